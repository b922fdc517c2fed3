// Sources a rename or move set aside under "(moving)" names survive a run that ends before
// putting them back: the journal records them first, and the next start's recovery puts
// each back, beside its name when that was taken.
#include "FileOperationSupport.h"

#include "app/library/MCFileManager.h"
#include "app/library/MCSetAsideJournal.h"
#include "app/model/MCPathManager.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using namespace fileops;

namespace {

using Contents = QMap<QString, QByteArray>;

// A rename that stops once its sources are set aside, as a run that crashed there would.
class InterruptedRename : public MCRenameOperation
{
public:
    void setAsideAndStop()
    {
        const std::shared_ptr<MCFileOperationContext> context = contexts().first();
        setAsideSources(*context, preparedDestinations(*context));
    }
};

QStringList waitingNames(const QList<MCSetAsideJournal::Entry> &entries)
{
    QStringList names;
    for (const MCSetAsideJournal::Entry &entry : entries)
        names << QFileInfo(entry.waitingPath).fileName();
    names.sort();
    return names;
}

// The id of a process that has ended.
qint64 endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A child that has ended but is not reaped: a zombie, which still answers kill(pid, 0).
// Reaped when the holder goes.
class Zombie
{
public:
    explicit Zombie(pid_t child) : m_child(child)
    {
        siginfo_t info{};
        ::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT); // waits for the end, leaves it unreaped
    }
    Zombie() : Zombie(forkEnding()) {}
    ~Zombie() { ::waitpid(m_child, nullptr, 0); }
    Zombie(const Zombie &) = delete;
    Zombie &operator=(const Zombie &) = delete;
    qint64 pid() const { return m_child; }

private:
    static pid_t forkEnding()
    {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        return child;
    }
    pid_t m_child;
};

} // namespace

TEST(SetAsideRecovery, InterruptedRenameIsPutBackAtTheNextStart)
{
    MCFileManager &manager = MCFileManager::defaultManager(); // its own first recovery is done
    MCSetAsideJournal &journal = MCSetAsideJournal::sharedJournal();
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("interrupted"));
    MCFileList files;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        writeFile(folder + "/" + name, QByteArray(name).left(1));
        files << libraryFile(folder + "/" + name);
    }
    {
        // A swap a <-> b and a chain c -> d -> e: b and d wait for their turn.
        auto operation = std::make_shared<InterruptedRename>();
        operation->setAllItems(files, QStringList{folder + "/b.jpg", folder + "/a.jpg", folder + "/d.jpg",
                                                  folder + "/e.jpg"});
        operation->setAsideAndStop();
        EXPECT_EQ(snapshot(folder), Contents({{"a.jpg", sum("a")}, {"b (moving).jpg", sum("b")},
                                              {"c.jpg", sum("c")}, {"d (moving).jpg", sum("d")}}));
        EXPECT_EQ(waitingNames(journal.entries()), QStringList({"b (moving).jpg", "d (moving).jpg"}));
        // While the operation is at work its files are its own.
        EXPECT_EQ(manager.recoverSetAsideFiles(), 0);
        EXPECT_TRUE(QFileInfo::exists(folder + "/b (moving).jpg"));
        // The first item had happened when the run ended: a took b's name.
        ASSERT_TRUE(QFile::rename(folder + "/a.jpg", folder + "/b.jpg"));
    } // dropped without putting anything back

    EXPECT_EQ(manager.recoverSetAsideFiles(), 2);
    EXPECT_EQ(snapshot(folder), Contents({{"b.jpg", sum("a")}, {"b 2.jpg", sum("b")}, {"c.jpg", sum("c")},
                                          {"d.jpg", sum("d")}}));
    EXPECT_TRUE(journal.entries().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(journal.path()));
    EXPECT_EQ(manager.recoverSetAsideFiles(), 0);
}

// A run killed in the middle of a rename, and the recovery started at once, before the
// killed process is reaped: it is a zombie, still answering kill(pid, 0), and its photos go
// back all the same.
TEST(SetAsideRecovery, RunKilledMidRenameIsRecoveredBeforeItIsReaped)
{
    MCFileManager &manager = MCFileManager::defaultManager();
    manager.takeRecoveredSetAsideFiles(); // what earlier recoveries put back
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("killed"));
    MCFileList files;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        writeFile(folder + "/" + name, QByteArray(name).left(1));
        files << libraryFile(folder + "/" + name);
    }
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The run: it sets b and d aside, says so, and waits to be killed.
        ::close(ready[0]);
        auto operation = std::make_shared<InterruptedRename>();
        operation->setAllItems(files, QStringList{folder + "/b.jpg", folder + "/a.jpg", folder + "/d.jpg",
                                                  folder + "/e.jpg"});
        operation->setAsideAndStop();
        (void)!::write(ready[1], "!", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char said = 0;
    const bool setAside = ::read(ready[0], &said, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    const Zombie killed(child);
    ASSERT_TRUE(setAside);
    EXPECT_EQ(snapshot(folder), Contents({{"a.jpg", sum("a")}, {"b (moving).jpg", sum("b")}, {"c.jpg", sum("c")},
                                          {"d (moving).jpg", sum("d")}}));
    ASSERT_EQ(::kill(child, 0), 0); // the number alone still looks alive

    EXPECT_EQ(manager.recoverSetAsideFiles(), 2);
    EXPECT_EQ(snapshot(folder), Contents({{"a.jpg", sum("a")}, {"b.jpg", sum("b")}, {"c.jpg", sum("c")},
                                          {"d.jpg", sum("d")}}));
    EXPECT_EQ(manager.takeRecoveredSetAsideFiles().size(), 2);
    EXPECT_TRUE(manager.takeRecoveredSetAsideFiles().isEmpty());
    EXPECT_TRUE(MCSetAsideJournal::sharedJournal().entries().isEmpty());
}

// A recovery asked for while an operation of this run is at work (the window became active
// during a batch) moves nothing under it: it waits on the queue and runs when it has ended.
TEST(SetAsideRecovery, RecoveryWaitsForTheOperationAtWork)
{
    MCFileManager &manager = MCFileManager::defaultManager();
    manager.takeRecoveredSetAsideFiles(); // what earlier recoveries put back
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("waits"));
    writeFile(folder + "/a.jpg", "a");
    MCSetAsideJournal::Entry entry =
        MCSetAsideJournal::entryForSetAside(folder + "/a.jpg", folder + "/a (moving).jpg");
    entry.processIdentifier = endedProcess();
    ASSERT_TRUE(QFile::rename(entry.originalPath, entry.waitingPath));
    ASSERT_TRUE(MCSetAsideJournal::sharedJournal().record({entry}));

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    manager.queue().addOperationWithBlock([&started, released] {
        started.set_value();
        released.wait();
    });
    started.get_future().wait();

    EXPECT_EQ(manager.recoverSetAsideFiles(), 0);
    EXPECT_EQ(manager.recoverSetAsideFiles(), 0);
    EXPECT_EQ(snapshot(folder), Contents({{"a (moving).jpg", sum("a")}}));
    EXPECT_EQ(MCSetAsideJournal::sharedJournal().entries().size(), 1);

    release.set_value();
    manager.queue().waitUntilAllOperationsAreFinished();
    EXPECT_EQ(snapshot(folder), Contents({{"a.jpg", sum("a")}}));
    EXPECT_TRUE(MCSetAsideJournal::sharedJournal().entries().isEmpty());
    EXPECT_EQ(manager.takeRecoveredSetAsideFiles().size(), 1); // once, though asked twice
}

// Whether /proc/locks shows a process waiting for an flock on this file.
bool someoneWaitsForLock(quint64 inode)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "1: -> FLOCK ADVISORY WRITE <pid> <major>:<minor>:<inode> 0 EOF"
        if (fields.size() > 6 && fields[1] == "->" && fields[2] == "FLOCK" &&
            fields[6].endsWith(':' + QByteArray::number(inode)))
            return true;
    }
    return false;
}

// Two running copies of the program change one journal: a record waits while another holds
// the journal's lock, and then adds to what that one wrote.
TEST(SetAsideRecovery, RecordWaitsForTheJournalLock)
{
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("locked"));
    MCSetAsideJournal journal(folder + "/SetAsideFiles.plist");
    const auto entry = [&](const QString &name) {
        return MCSetAsideJournal::entryForSetAside(folder + "/" + name + ".jpg", folder + "/" + name + " (moving).jpg");
    };
    ASSERT_TRUE(journal.record({entry("first")}));

    // The other copy: its own open of the lock file.
    const int other = ::open(QFile::encodeName(folder + "/SetAsideFiles.lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    struct stat st {};
    ASSERT_EQ(::fstat(other, &st), 0);

    std::atomic<bool> done{false};
    std::thread recording([&] {
        journal.record({entry("second")});
        done = true;
    });
    while (!done && !someoneWaitsForLock(quint64(st.st_ino)))
        std::this_thread::yield();
    EXPECT_FALSE(done) << "the record did not wait for the lock";
    // Read through another object: the waiting record holds this one's in-process lock.
    EXPECT_EQ(waitingNames(MCSetAsideJournal(journal.path()).entries()), QStringList({"first (moving).jpg"}));
    ::close(other);
    recording.join();
    EXPECT_EQ(waitingNames(journal.entries()), QStringList({"first (moving).jpg", "second (moving).jpg"}));
}

// What recovery does with each kind of entry.
TEST(SetAsideRecovery, EntriesAreRestoredKeptOrDropped)
{
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("entries"));
    MCSetAsideJournal journal(folder + "/journal/SetAsideFiles.plist");
    const auto entry = [&](const QString &name, const QByteArray &contents, qint64 process, quint64 startTime = 0) {
        writeFile(folder + "/" + name + ".jpg", contents);
        MCSetAsideJournal::Entry made =
            MCSetAsideJournal::entryForSetAside(folder + "/" + name + ".jpg", folder + "/" + name + " (moving).jpg");
        made.processIdentifier = process;
        made.processStartTime = startTime; // 0: an entry of a build that did not record it
        EXPECT_TRUE(QFile::rename(made.originalPath, made.waitingPath));
        return made;
    };
    const qint64 ended = endedProcess();
    const Zombie zombie;
    const qint64 parent = ::getppid();
    const quint64 parentStart = MCPathManager::processStartTime(parent).value_or(0);
    const quint64 ownStart = MCPathManager::processStartTime(::getpid()).value_or(0);
    ASSERT_NE(parentStart, 0u);
    ASSERT_NE(ownStart, 0u);
    QList<MCSetAsideJournal::Entry> entries{
        entry("back", "back", ended),                             // put back
        entry("running", "running", parent, parentStart),         // its run still works on it: left alone
        entry("running-old", "running-old", parent),              // the same, judged by the number alone
        entry("reused", "reused", parent, parentStart + 1),       // its number names another process now: put back
        entry("restarted", "restarted", ::getpid(), ownStart + 1), // an ended run whose number this run got
        entry("zombie", "zombie", zombie.pid()),                  // killed, not yet reaped: put back
        entry("stuck", "stuck", ended),                           // cannot be moved: stays journalled
        entry("gone", "gone", ended),                             // went on before the run ended: dropped
        entry("stranger", "old", ended),                          // another file has the name now: dropped
    };
    ASSERT_TRUE(QFile::remove(folder + "/gone (moving).jpg"));
    // Made before the old one goes, so it cannot get the old one's inode.
    writeFile(folder + "/stranger.new", "new");
    ASSERT_TRUE(QFile::remove(folder + "/stranger (moving).jpg"));
    ASSERT_TRUE(QFile::rename(folder + "/stranger.new", folder + "/stranger (moving).jpg"));
    ASSERT_TRUE(journal.record(entries));

    FaultyCalls calls;
    calls.onRename = [](const QByteArray &from, const QByteArray &, bool) {
        return from.contains("stuck") ? EACCES : 0;
    };
    QList<MCSetAsideJournal::Restored> restored;
    EXPECT_EQ(journal.recover(calls, [](const QString &path) { return path + ".unused"; }, &restored), 4);
    EXPECT_EQ(restored.size(), 4);
    EXPECT_TRUE(QFileInfo::exists(journal.path()));
    Contents after = snapshot(folder);
    after.remove("journal/SetAsideFiles.plist");
    after.remove("journal/SetAsideFiles.lock");
    EXPECT_EQ(after, Contents({{"back.jpg", sum("back")},
                               {"running (moving).jpg", sum("running")},
                               {"running-old (moving).jpg", sum("running-old")},
                               {"reused.jpg", sum("reused")},
                               {"restarted.jpg", sum("restarted")},
                               {"zombie.jpg", sum("zombie")},
                               {"stuck (moving).jpg", sum("stuck")},
                               {"stranger (moving).jpg", sum("new")}}));
    EXPECT_EQ(waitingNames(journal.entries()),
              QStringList({"running (moving).jpg", "running-old (moving).jpg", "stuck (moving).jpg"}));
    // The start time is stored with the entry; an entry without one reads as 0.
    for (const MCSetAsideJournal::Entry &kept : journal.entries())
        EXPECT_EQ(kept.processStartTime, kept.waitingPath.endsWith("/running (moving).jpg") ? parentStart : 0u)
            << kept.waitingPath.toStdString();
}

// A finished rename leaves nothing in the journal, also when a source set aside had to be
// put back beside the name another item took.
TEST(SetAsideRecovery, FinishedRenamesLeaveTheJournalEmpty)
{
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("finished"));
    ScriptedAlerts alerts;
    Recorder recorder;
    runFailedSwap(folder, recorder, alerts);
    EXPECT_EQ(snapshot(folder), Contents({{"b.jpg", sum("a")}, {"b 2.jpg", sum("b")}}));
    EXPECT_TRUE(MCSetAsideJournal::sharedJournal().entries().isEmpty());
}
