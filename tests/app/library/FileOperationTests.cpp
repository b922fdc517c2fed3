// Copy, move and rename on real files: results, callbacks, conflicts answered by script, and
// the failures a disk and a file system produce, injected through the file-call layer. After
// every case the checksums of the sources and of every file in the destination are what the
// user expects: nothing lost, nothing overwritten unasked, no temporary file left.
#include "FileOperationSupport.h"

#include "app/library/MCFileManager.h"
#include "app/library/MCFileOperationImpl.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

using namespace fileops;

namespace {

using Contents = QMap<QString, QByteArray>;

// Each Folders value gets its own temporary root holding a source and a destination folder.
// Members are initialised in declaration order, so root exists before source and destination are
// built from it.
struct Folders
{
    QString root = testsupport::makeTemporaryFolder(QStringLiteral("ops"));
    QString source = root + QStringLiteral("/source");
    QString destination = root + QStringLiteral("/destination");
    // Creates both folders up front so a case can write photos into source and place conflicting
    // files in destination right away.
    Folders()
    {
        QDir().mkpath(source);
        QDir().mkpath(destination);
    }
    // Writes the bytes into the source folder under the given name, then returns a library file
    // for that path with source as its folder. The photo therefore exists on disk before any
    // operation sees it.
    std::shared_ptr<MCFile> photo(const QString &name, const QByteArray &bytes)
    {
        writeFile(source + QLatin1Char('/') + name, bytes);
        return libraryFile(source + QLatin1Char('/') + name, source);
    }
};

// Gives item i the destination folder joined with file i's own name, in list order, so every photo
// keeps its name. For a.jpg, b.jpg into /d the result is /d/a.jpg, /d/b.jpg.
QStringList pathsIn(const QString &folder, const MCFileList &files)
{
    QStringList urls;
    for (const auto &file : files)
        urls << folder + QLatin1Char('/') + file->fileName();
    return urls;
}

// Builds an operation of the requested kind from the files and their destinations, and hands it
// the fault-injecting call layer. calls defaults to null for cases that inject no faults.
template <typename Operation>
std::shared_ptr<Operation> operationFor(const MCFileList &files, const std::optional<QStringList> &destinations,
                                        MCFileSystemCalls *calls = nullptr)
{
    auto operation = std::make_shared<Operation>();
    operation->setAllItems(files, destinations);
    operation->setFileSystemCalls(calls);
    return operation;
}

} // namespace

// Three small photos copied into an empty destination. Every file and callback is checked, and so
// is the copied modification time.
TEST(FileOperation, CopyWritesEveryFileAndReportsInOrder)
{
    Folders f;
    const MCFileList files{f.photo("a.jpg", "AAAA"), f.photo("b.jpg", "BBBB"), f.photo("c.jpg", "CCCC")};
    const auto before = snapshot(f.source);
    auto operation = operationFor<MCCopyOperation>(files, pathsIn(f.destination, files));
    operation->setProgressTimeInterval(3600); // only the first item is reported
    Recorder recorder;
    // run drives the operation and records each callback as an event. With the hour-long interval
    // only a.jpg gets a "will" event, while processed and result lists still name all three.
    run(operation, recorder);

    EXPECT_EQ(recorder.events, QStringList({"start", "will a.jpg", "completion", "finish"}));
    EXPECT_FALSE(recorder.cancelled);
    EXPECT_EQ(recorder.processedNames(), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(recorder.resultNames(), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(operation->maxProgress(), 3u);
    EXPECT_EQ(operation->currentProgress(), 3u);
    // snapshot maps each file name in the folder to its checksum, so equal snapshots mean the same
    // names with the same bytes and no extra file.
    EXPECT_EQ(snapshot(f.source), before);
    EXPECT_EQ(snapshot(f.destination), before); // same names, same contents, nothing else
    // The copy keeps the source's modification time.
    EXPECT_EQ(QFileInfo(f.destination + "/b.jpg").lastModified(), QFileInfo(f.source + "/b.jpg").lastModified());
}

// Edge cases in how many items run: fewer destinations than files, no destinations at all, and a
// cancel that comes before the run.
TEST(FileOperation, ItemCountsAndEmptyWork)
{
    Folders f;
    const MCFileList files{f.photo("a.jpg", "A"), f.photo("b.jpg", "B"), f.photo("c.jpg", "C")};
    {
        // Fewer destinations than sources: only as many items; the progress counts all files.
        auto operation = operationFor<MCCopyOperation>(files, QStringList{f.destination + "/a.jpg", f.destination + "/b.jpg"});
        // An interval of zero lets every item report, so both copied photos appear as "will"
        // events.
        operation->setProgressTimeInterval(0);
        Recorder recorder;
        run(operation, recorder);
        // maxProgress counts all three files even though only two have destinations and only a.jpg
        // and b.jpg are processed.
        EXPECT_EQ(operation->maxProgress(), 3u);
        EXPECT_EQ(recorder.processedNames(), QStringList({"a.jpg", "b.jpg"}));
        EXPECT_EQ(recorder.events, QStringList({"start", "will a.jpg", "will b.jpg", "completion", "finish"}));
    }
    {
        // No destinations for a kind that needs them: no item, empty lists, both callbacks.
        auto operation = operationFor<MCMoveOperation>(files, std::nullopt);
        Recorder recorder;
        run(operation, recorder);
        EXPECT_EQ(recorder.events, QStringList({"start", "completion", "finish"}));
        ASSERT_TRUE(recorder.results.has_value());
        EXPECT_TRUE(recorder.results->isEmpty());
        // The move never ran, so the source photo is still in place.
        EXPECT_TRUE(QFileInfo::exists(f.source + "/a.jpg"));
    }
    {
        // Cancelled before it started: the completion still comes, cancelled.
        auto operation = operationFor<MCCopyOperation>(files, pathsIn(f.root + "/never", files));
        operation->cancel();
        Recorder recorder;
        run(operation, recorder);
        EXPECT_TRUE(recorder.cancelled);
        EXPECT_EQ(recorder.events, QStringList({"start", "completion", "finish"}));
    }
}

// Copy and then move each photo onto the path it already has. Both kinds must finish with the file
// intact and count it as unchanged.
TEST(FileOperation, OntoItsOwnPathNothingHappens)
{
    Folders f;
    const MCFileList files{f.photo("a.jpg", "AAAA")};
    for (bool move : {false, true}) {
        // One branch is converted explicitly to the base shared_ptr so the conditional operator
        // has a common type. The other branch then converts to it implicitly.
        std::shared_ptr<MCFileOperation> operation =
            move ? std::shared_ptr<MCFileOperation>(operationFor<MCMoveOperation>(files, pathsIn(f.source, files)))
                 : operationFor<MCCopyOperation>(files, pathsIn(f.source, files));
        Recorder recorder;
        run(operation, recorder);
        EXPECT_EQ(recorder.resultNames(), QStringList({"a.jpg"}));
        EXPECT_EQ(snapshot(f.source), Contents({{"a.jpg", sum("AAAA")}}));
        // Done as asked, yet nothing was copied or moved: the outcome says the photo was left.
        EXPECT_EQ(operation->outcome().done, 1u);
        EXPECT_EQ(operation->outcome().unchanged, 1u);
        EXPECT_EQ(operation->outcome().itemOutcomes, QList<MCItemOutcome>{MCItemOutcome::Unchanged});
    }
}

// Each case puts files named in existing into the destination with contents "old", then answers
// the single conflict alert for a.jpg. It checks which photos were reported and what the
// destination and source hold afterwards.
TEST(FileOperation, ConflictAnswers)
{
    struct Case
    {
        const char *name;
        bool move;
        QList<ScriptedAlerts::Answer> answers;
        QStringList existing;             // names already in the destination
        QStringList processed;            // files reported done
        QStringList results;              // their destinations' names
        Contents after;  // the destination folder afterwards
        // Whether a.jpg is still in the source folder after the run: true for every copy, and for
        // a move that skipped or stopped.
        bool sourceStays;
    } cases[] = {
        {"skip", false, {{"Skip"}}, {"a.jpg"}, {}, {}, {{"a.jpg", sum("old")}}, true},
        {"keep both", false, {{"Keep Both Files"}}, {"a.jpg"}, {"a.jpg"}, {"a 2.jpg"},
         {{"a.jpg", sum("old")}, {"a 2.jpg", sum("new")}}, true},
        {"keep both after a 2", true, {{"Keep Both Files"}}, {"a.jpg", "a 2.jpg"}, {"a.jpg"}, {"a 3.jpg"},
         {{"a.jpg", sum("old")}, {"a 2.jpg", sum("old")}, {"a 3.jpg", sum("new")}}, false},
        {"replace", false, {{"Replace"}}, {"a.jpg"}, {"a.jpg"}, {"a.jpg"}, {{"a.jpg", sum("new")}}, true},
        {"replace by moving", true, {{"Replace"}}, {"a.jpg"}, {"a.jpg"}, {"a.jpg"}, {{"a.jpg", sum("new")}}, false},
        {"stop", true, {{"Stop"}}, {"a.jpg"}, {}, {}, {{"a.jpg", sum("old")}}, true},
    };
    // Every case starts from fresh folders, so no file or remembered answer carries over from an
    // earlier case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folders f;
        // b.jpg has no conflict. Whether it arrives shows if the run went on after the answer
        // about a.jpg.
        const MCFileList files{f.photo("a.jpg", "new"), f.photo("b.jpg", "second")};
        for (const QString &name : c.existing)
            writeFile(f.destination + "/" + name, "old");
        ScriptedAlerts alerts;
        alerts.answers = c.answers;
        std::shared_ptr<MCFileOperation> operation =
            c.move ? std::shared_ptr<MCFileOperation>(operationFor<MCMoveOperation>(files, pathsIn(f.destination, files)))
                   : operationFor<MCCopyOperation>(files, pathsIn(f.destination, files));
        Recorder recorder;
        run(operation, recorder);

        // Exactly one alert is expected, because b.jpg never conflicts and a case's single answer
        // never ticks "Apply to All".
        ASSERT_EQ(alerts.seen.size(), 1);
        EXPECT_EQ(alerts.seen[0].buttonTitles, QStringList({"Skip", "Keep Both Files", "Replace", "Stop"}));
        EXPECT_EQ(alerts.seen[0].suppressionButtonTitle, "Apply to All");
        // The message names the photo and only the last component of the destination folder, and
        // its verb follows the operation's kind.
        EXPECT_EQ(alerts.seen[0].messageText, c.move ? "\"a.jpg\" couldn't be moved to \"destination\"."
                                                     : "\"a.jpg\" couldn't be copied to \"destination\".");
        // Only "Stop" cancels the run. In every other case b.jpg follows, so its name and checksum
        // are added to the expectations.
        const bool stopped = c.answers[0].button == "Stop";
        EXPECT_EQ(recorder.cancelled, stopped);
        QStringList processed = c.processed;
        QStringList results = c.results;
        Contents after = c.after;
        if (!stopped) { // b.jpg follows
            processed << "b.jpg";
            results << "b.jpg";
            after.insert("b.jpg", sum("second"));
        }
        EXPECT_EQ(recorder.processedNames(), processed);
        EXPECT_EQ(recorder.resultNames(), results);
        EXPECT_EQ(snapshot(f.destination), after);
        // A move removes the source only when a.jpg actually arrived in the destination, as with
        // "keep both after a 2" and "replace by moving".
        EXPECT_EQ(QFileInfo::exists(f.source + "/a.jpg"), c.sourceStays);
        // The failing file was named just before its alert.
        EXPECT_TRUE(recorder.events.count("will a.jpg") >= 1);
    }
}

// All three photos conflict with files holding "old" in the destination. The first block remembers
// an answer; the second shows that "Try Again" is not remembered.
TEST(FileOperation, RememberedAnswersAndTryAgain)
{
    Folders f;
    const MCFileList files{f.photo("a.jpg", "A1"), f.photo("b.jpg", "B1"), f.photo("c.jpg", "C1")};
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        writeFile(f.destination + "/" + name, "old");
    {
        // "Replace" with "Apply to All": one alert for all three conflicts.
        ScriptedAlerts alerts;
        // The second field ticks "Apply to All", so one answer covers the conflicts of b.jpg and
        // c.jpg as well.
        alerts.answers = {{"Replace", true}};
        Recorder recorder;
        auto operation = operationFor<MCCopyOperation>(files, pathsIn(f.destination, files));
        run(operation, recorder);
        EXPECT_EQ(alerts.seen.size(), 1);
        EXPECT_EQ(recorder.processed.size(), 3);
        EXPECT_EQ(snapshot(f.destination), snapshot(f.source));
        // The remembered answer is kept in resolveErrorActions under a key made of the error's
        // domain and code. This case reads back the conflict's key and finds Replace.
        EXPECT_EQ(operation->resolveErrorActions().value("NSCocoaErrorDomain:516").actionType, MCResolveActionReplace);
    }
    {
        // "Try Again" is never remembered: the next failure of its kind asks again, with the
        // box ticked.
        FaultyCalls calls;
        // A nonzero errno returned by a hook is injected as the call's failure, and zero lets the
        // call proceed.
        int failures = 0;
        calls.onOpen = [&](const QByteArray &path, int flags) {
            // The post-increment runs only when the earlier conditions hold, so the first two
            // creations of a temporary file fail (failures 0 and 1) and every later one succeeds.
            return (flags & O_CREAT) && path.contains(".quillonx-tmp") && failures++ < 2 ? EIO : 0;
        };
        ScriptedAlerts alerts;
        // The first answer ticks the box and the second does not. The second alert still opens
        // with the box ticked, and both failures are asked about.
        alerts.answers = {{"Try Again", true}, {"Try Again", false}};
        const QString target = f.root + "/fresh";
        QDir().mkpath(target);
        Recorder recorder;
        run(operationFor<MCCopyOperation>(files, pathsIn(target, files), &calls), recorder);
        ASSERT_EQ(alerts.seen.size(), 2);
        // An I/O failure offers no "Keep Both Files" or "Replace", only skip, stop or retry.
        EXPECT_EQ(alerts.seen[0].buttonTitles, QStringList({"Skip", "Stop", "Try Again"}));
        EXPECT_FALSE(alerts.seen[0].suppressionButtonChecked);
        EXPECT_TRUE(alerts.seen[1].suppressionButtonChecked);
        // After the retries every photo reached the fresh folder whole, and no temporary file is
        // left beside them.
        EXPECT_EQ(snapshot(target), snapshot(f.source));
    }
}

TEST(FileOperation, RememberedReplaceThatFailsAgainIsRetriedOnceThenAsked)
{
    Folders f;
    const MCFileList files{f.photo("a.jpg", "new"), f.photo("b.jpg", "new b")};
    writeFile(f.destination + "/a.jpg", "old");
    writeFile(f.destination + "/b.jpg", "old b");
    // Replacing fails as if the name were taken again each time.
    FaultyCalls calls;
    // Every replacing rename onto a.jpg is counted and fails with EEXIST. Renames onto any other
    // name, and non-replacing ones, go through.
    int replaces = 0;
    calls.onRename = [&](const QByteArray &, const QByteArray &to, bool replace) {
        if (replace && to.endsWith("a.jpg")) {
            ++replaces;
            return EEXIST;
        }
        return 0;
    };
    ScriptedAlerts alerts;
    // Answers in order: Replace for all (a.jpg), Skip (a.jpg again after the retry), and Replace
    // (b.jpg, which the remembered answer no longer covers).
    alerts.answers = {{"Replace", true}, {"Skip"}, {"Replace"}};
    Recorder recorder;
    run(operationFor<MCCopyOperation>(files, pathsIn(f.destination, files), &calls), recorder);
    // The answer, one retry with the remembered answer, then the question again (answered
    // "Skip", which is what b.jpg's conflict then asks about anew).
    EXPECT_EQ(replaces, 2);
    EXPECT_EQ(alerts.seen.size(), 3);
    // a.jpg was skipped, so its destination keeps "old". b.jpg was replaced on its own answer.
    EXPECT_EQ(recorder.processedNames(), QStringList({"b.jpg"}));
    EXPECT_EQ(readFile(f.destination + "/a.jpg"), "old");
    EXPECT_EQ(readFile(f.destination + "/b.jpg"), "new b");
}

TEST(FileOperation, KeepBothNeverTakesANameThatWasTakenMeanwhile)
{
    Folders f;
    const MCFileList files{f.photo("a.jpg", "mine")};
    writeFile(f.destination + "/a.jpg", "old");
    // Another program writes "a 2.jpg" between the free-name check and the rename.
    FaultyCalls calls;
    // The hook writes "a 2.jpg" only when it does not exist yet, so it fires once, just before the
    // first rename aimed at that name. The result a 3.jpg shows the operation moved on to the next
    // number instead of overwriting "theirs".
    calls.onRename = [&](const QByteArray &, const QByteArray &to, bool) {
        if (to.endsWith("/a 2.jpg") && !QFileInfo::exists(f.destination + "/a 2.jpg"))
            writeFile(f.destination + "/a 2.jpg", "theirs");
        return 0;
    };
    ScriptedAlerts alerts;
    alerts.answers = {{"Keep Both Files", true}};
    Recorder recorder;
    run(operationFor<MCCopyOperation>(files, pathsIn(f.destination, files), &calls), recorder);
    EXPECT_EQ(alerts.seen.size(), 1);
    EXPECT_EQ(recorder.resultNames(), QStringList({"a 3.jpg"}));
    EXPECT_EQ(snapshot(f.destination),
              Contents({{"a.jpg", sum("old")}, {"a 2.jpg", sum("theirs")}, {"a 3.jpg", sum("mine")}}));
}

// The first half copies or moves two photos of one name. The second half checks conflicts with
// files that are themselves sources of the same batch.
TEST(FileOperation, BatchCollisionsAreNumberedAndOwnFilesNeverReplaced)
{
    Folders f;
    // Two photos named alike from two folders into one: numbered, never a question.
    writeFile(f.source + "/x/a.jpg", "first");
    writeFile(f.source + "/y/a.jpg", "second");
    // Both photos are named a.jpg, so pathsIn gives them the same destination.
    const MCFileList alike{libraryFile(f.source + "/x/a.jpg"), libraryFile(f.source + "/y/a.jpg")};
    for (bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        const QString target = f.root + (move ? "/moved" : "/copied");
        QDir().mkpath(target);
        // "a 2.jpg" already holds another file, so the second photo takes "a 3.jpg" and leaves it
        // alone.
        writeFile(target + "/a 2.jpg", "already there");
        std::shared_ptr<MCFileOperation> operation =
            move ? std::shared_ptr<MCFileOperation>(operationFor<MCMoveOperation>(alike, pathsIn(target, alike)))
                 : operationFor<MCCopyOperation>(alike, pathsIn(target, alike));
        Recorder recorder;
        run(operation, recorder);
        // The first photo keeps its name and the second is numbered, with no alert asked.
        EXPECT_EQ(recorder.resultNames(), QStringList({"a.jpg", "a 3.jpg"}));
        EXPECT_EQ(snapshot(target), Contents({{"a.jpg", sum("first")},
                                                               {"a 2.jpg", sum("already there")},
                                                               {"a 3.jpg", sum("second")}}));
    }

    // A photo copied onto another source of the same batch, one not copied yet: "Replace" is
    // not offered, and a remembered "Replace" does not reach it.
    writeFile(f.root + "/p/b.jpg", "p");
    writeFile(f.root + "/q/b.jpg", "q");
    writeFile(f.root + "/q/c.jpg", "q c");
    writeFile(f.root + "/r/c.jpg", "r c");
    QDir().mkpath(f.root + "/z");
    // r/c.jpg goes onto q/c.jpg, an existing file outside the batch. p/b.jpg goes onto q/b.jpg,
    // which is the next source and not yet copied. q/b.jpg goes into the empty folder z.
    const MCFileList crossing{libraryFile(f.root + "/r/c.jpg"), libraryFile(f.root + "/p/b.jpg"),
                              libraryFile(f.root + "/q/b.jpg")};
    ScriptedAlerts alerts;
    alerts.answers = {{"Replace", true}, {"Skip"}};
    Recorder recorder;
    run(operationFor<MCCopyOperation>(crossing, QStringList{f.root + "/q/c.jpg", f.root + "/q/b.jpg", f.root + "/z/b.jpg"}),
        recorder);
    // The first alert (c.jpg) offers Replace and gets Replace for all. The second (b.jpg onto a
    // pending source) neither offers nor inherits it and is answered Skip.
    ASSERT_EQ(alerts.seen.size(), 2);
    EXPECT_EQ(alerts.seen[0].buttonTitles, QStringList({"Skip", "Keep Both Files", "Replace", "Stop"}));
    EXPECT_EQ(alerts.seen[1].buttonTitles, QStringList({"Skip", "Keep Both Files", "Stop"}));
    EXPECT_EQ(recorder.resultNames(), QStringList({"c.jpg", "b.jpg"}));
    // q/b.jpg survived the skipped copy, so its own copy to z still carries "q".
    EXPECT_EQ(readFile(f.root + "/q/b.jpg"), "q");
    EXPECT_EQ(readFile(f.root + "/z/b.jpg"), "q");
    EXPECT_EQ(readFile(f.root + "/q/c.jpg"), "r c");
}

// Renames that chain, swap, cycle or share a new name must keep every photo's contents, with no
// question asked.
TEST(FileOperation, RenameChainsAndSwapsLoseNothing)
{
    Folders f;
    struct Case
    {
        const char *name;
        QStringList from, to;
        Contents after;
    } cases[] = {
        {"swap", {"a.jpg", "b.jpg"}, {"b.jpg", "a.jpg"}, {{"a.jpg", sum("b")}, {"b.jpg", sum("a")}}},
        {"chain", {"a.jpg", "b.jpg"}, {"b.jpg", "c.jpg"}, {{"b.jpg", sum("a")}, {"c.jpg", sum("b")}}},
        {"cycle", {"a.jpg", "b.jpg", "c.jpg"}, {"b.jpg", "c.jpg", "a.jpg"},
         {{"a.jpg", sum("c")}, {"b.jpg", sum("a")}, {"c.jpg", sum("b")}}},
        {"same new names", {"a.jpg", "b.jpg"}, {"x.jpg", "x.jpg"}, {{"x.jpg", sum("a")}, {"x 2.jpg", sum("b")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so names left by an earlier case cannot collide.
        const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("rename"));
        MCFileList files;
        for (const QString &name : c.from) {
            // Each file holds its base name ("a" for a.jpg), so the expected checksums show which
            // photo ended under which name.
            writeFile(folder + "/" + name, QFileInfo(name).completeBaseName().toUtf8());
            files << libraryFile(folder + "/" + name);
        }
        ScriptedAlerts alerts; // no question expected
        Recorder recorder;
        // The rename is started through the shared file manager with the recorder's completion.
        // The recorder is also made the delegate so it sees each item.
        auto operation = MCFileManager::defaultManager().asyncRenameFiles(files, c.to, recorder.completion());
        operation->setDelegate(&recorder);
        // Spins the event loop until the completion has run. The ASSERT ends the case if the wait
        // reports failure.
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return recorder.finished; }));
        EXPECT_EQ(recorder.processed.size(), c.from.size());
        EXPECT_EQ(snapshot(folder), c.after);
    }

    // A swap whose second half fails: the photo set aside comes back beside the one that
    // took its name.
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("rename"));
    ScriptedAlerts alerts;
    Recorder recorder;
    runFailedSwap(folder, recorder, alerts);
    EXPECT_EQ(recorder.processedNames(), QStringList({"a.jpg"}));
    EXPECT_EQ(alerts.seen.size(), 1);
    EXPECT_EQ(alerts.seen[0].messageText, "\"b.jpg\" couldn't be renamed to \"a.jpg\".");
    // The contents "a" now sit under b.jpg, and the contents "b", set aside, come back as b 2.jpg.
    EXPECT_EQ(snapshot(folder), Contents({{"b.jpg", sum("a")}, {"b 2.jpg", sum("b")}}));
}

// Each case injects one disk or file-system failure while big.jpg is handled and answers the one
// alert with Skip. small.jpg must still arrive, and no partial or temporary file may remain.
TEST(FileOperation, FailuresLeaveSourcesAndDestinationsWhole)
{
    struct Case
    {
        const char *name;
        bool move;
        // Installs the case's hooks on the call layer, given the source and destination folder
        // paths.
        std::function<void(FaultyCalls &, const QString &source, const QString &destination)> fault;
        QStringList buttons; // of the alert
    };
    // Every failure here is one without a special answer, so all cases expect the same three
    // buttons.
    const QStringList unhandled{"Skip", "Stop", "Try Again"};
    const Case cases[] = {
        {"disk full mid-copy", false,
         [](FaultyCalls &calls, const QString &, const QString &) {
             // Once the reported write count reaches 1 << 20 (1 MiB), writes fail with ENOSPC. The
             // 3 MiB big.jpg hits this midway.
             calls.onWrite = [](int, size_t written) { return written >= (1 << 20) ? ENOSPC : 0; };
         },
         unhandled},
        {"disk full mid-move across file systems", true,
         [](FaultyCalls &calls, const QString &, const QString &) {
             // Every rename fails with EXDEV except the one from a temporary file. The move then
             // has to copy, and the copy's final rename still works.
             calls.onRename = [](const QByteArray &from, const QByteArray &, bool) {
                 return from.contains(".quillonx-tmp") ? 0 : EXDEV;
             };
             calls.onWrite = [](int, size_t written) { return written >= (1 << 20) ? ENOSPC : 0; };
         },
         unhandled},
        {"unwritable destination", false,
         [](FaultyCalls &calls, const QString &, const QString &) {
             calls.onOpen = [](const QByteArray &path, int flags) {
                 // Fails only when a path ending in "/big.jpg" is opened for creation. Other opens
                 // go through.
                 return (flags & O_CREAT) && path.endsWith("/big.jpg") ? EACCES : 0;
             };
         },
         unhandled},
        {"unwritable destination, moving", true,
         [](FaultyCalls &calls, const QString &, const QString &) {
             calls.onRename = [](const QByteArray &from, const QByteArray &, bool) {
                 return from.endsWith("/big.jpg") ? EACCES : 0;
             };
         },
         unhandled},
        {"source vanished before its turn", false,
         [](FaultyCalls &calls, const QString &source, const QString &) {
             // When the operation opens the source big.jpg, the hook deletes it first and returns
             // success. The open that follows finds the file gone.
             calls.onOpen = [source](const QByteArray &path, int) {
                 if (path == QFile::encodeName(source + "/big.jpg"))
                     QFile::remove(source + "/big.jpg");
                 return 0;
             };
         },
         unhandled},
        {"source vanished before its move", true,
         [](FaultyCalls &calls, const QString &source, const QString &) {
             calls.onRename = [source](const QByteArray &from, const QByteArray &, bool) {
                 if (from.endsWith("/big.jpg"))
                     QFile::remove(source + "/big.jpg");
                 return 0;
             };
         },
         unhandled},
        {"original cannot be removed after a move across file systems", true,
         [](FaultyCalls &calls, const QString &, const QString &) {
             calls.onRename = [](const QByteArray &from, const QByteArray &, bool) {
                 return from.contains(".quillonx-tmp") ? 0 : EXDEV;
             };
             // The copy across file systems succeeds, but removing the original big.jpg from the
             // source fails with EACCES.
             calls.onRemove = [](const QByteArray &path) { return path.endsWith("/source/big.jpg") ? EACCES : 0; };
         },
         unhandled},
    };
    // 3 MiB of 'x', with the first byte of each 4096-byte block set from the block's index. A
    // block lost, repeated or truncated therefore changes the checksum.
    QByteArray big(3 << 20, 'x');
    for (int i = 0; i < big.size(); i += 4096)
        big[i] = char(i / 4096);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folders f;
        const MCFileList files{f.photo("big.jpg", big), f.photo("small.jpg", "small")};
        const auto sources = snapshot(f.source);
        FaultyCalls calls;
        c.fault(calls, f.source, f.destination);
        ScriptedAlerts alerts;
        // One Skip answers the only alert expected; a second alert would fail the ASSERT below.
        alerts.answers = {{"Skip"}};
        std::shared_ptr<MCFileOperation> operation =
            c.move ? std::shared_ptr<MCFileOperation>(operationFor<MCMoveOperation>(files, pathsIn(f.destination, files), &calls))
                   : operationFor<MCCopyOperation>(files, pathsIn(f.destination, files), &calls);
        Recorder recorder;
        run(operation, recorder);
        ASSERT_EQ(alerts.seen.size(), 1);
        EXPECT_EQ(alerts.seen[0].buttonTitles, c.buttons);
        EXPECT_FALSE(alerts.seen[0].informativeText.isEmpty());
        EXPECT_FALSE(recorder.processedNames().contains("big.jpg"));

        // Every photo is somewhere, whole; the destination holds no partial file.
        auto afterSources = snapshot(f.source);
        auto afterDestination = snapshot(f.destination);
        // In the "source vanished" cases the hook deleted big.jpg, so its source checksum cannot
        // be compared.
        const bool vanished = QString(c.name).startsWith("source vanished");
        if (!vanished) {
            EXPECT_EQ(afterSources.value("big.jpg"), sources.value("big.jpg"));
            EXPECT_FALSE(afterDestination.contains("big.jpg"));
        }
        EXPECT_EQ(afterDestination.value("small.jpg"), sum("small"));
        // The destination holds exactly small.jpg, so neither a partial big.jpg nor a temporary
        // file is left. The stream prints what was found if it does not.
        EXPECT_EQ(afterDestination.size(), 1) << QStringList(afterDestination.keys()).join(", ").toStdString();
        // A move takes small.jpg out of the source, so its source checksum is checked only for
        // copies.
        if (!c.move) {
            EXPECT_EQ(afterSources.value("small.jpg"), sum("small"));
        }
    }
}

TEST(FileOperation, DestinationFolderProblemsAreReportedBeforeCopying)
{
    Folders f;
    const MCFileList files{f.photo("a.jpg", "A")};
    // A regular file used as a destination folder gives ENOTDIR. A folder that was never created
    // gives ENOENT.
    writeFile(f.root + "/not a folder", "file");
    struct Case
    {
        QString folder;
        int code;
    } cases[] = {{f.root + "/not a folder", ENOTDIR}, {f.root + "/removed", ENOENT}};
    for (const Case &c : cases) {
        ScriptedAlerts alerts;
        alerts.answers = {{"Skip"}};
        Recorder recorder;
        auto operation = operationFor<MCCopyOperation>(files, pathsIn(c.folder, files));
        run(operation, recorder);
        EXPECT_TRUE(recorder.processed.isEmpty());
        ASSERT_EQ(alerts.seen.size(), 1);
        // The Skip answer is stored under "NSPOSIXErrorDomain:" plus the case's errno. This shows
        // the failure was the folder's and came before any photo was copied.
        EXPECT_TRUE(operation->resolveErrorActions().contains(QStringLiteral("NSPOSIXErrorDomain:%1").arg(c.code)))
            << QStringList(operation->resolveErrorActions().keys()).join(", ").toStdString();
        EXPECT_EQ(readFile(f.source + "/a.jpg"), "A");
    }
}

// Moves a 2 MiB photo and one that conflicts into a folder on another file system. Both must end
// there, and the source folder must end empty.
TEST(FileOperation, MoveAcrossFileSystemsCopiesThenRemoves)
{
    // A real second file system when the machine has one (a memory file system), else one
    // made up by the file-call layer.
    const QString shm = QStringLiteral("/dev/shm");
    struct stat here {}, there {};
    // A real second file system is used only when both paths can be stat'ed, they lie on different
    // devices, and /dev/shm is writable.
    const bool realOther = ::stat(QFile::encodeName(testsupport::temporaryRoot()).constData(), &here) == 0 &&
                           ::stat(QFile::encodeName(shm).constData(), &there) == 0 && here.st_dev != there.st_dev &&
                           ::access(QFile::encodeName(shm).constData(), W_OK) == 0;
    // The injected case always runs. The real one is skipped when no second file system was found.
    for (bool real : {false, true}) {
        if (real && !realOther)
            continue;
        SCOPED_TRACE(real ? "real file systems" : "injected EXDEV");
        Folders f;
        // The XXXXXX in the template is replaced with a unique suffix. The folder is removed when
        // other goes out of scope.
        QTemporaryDir other(real ? shm + "/quillonx-test-XXXXXX" : f.root + "/other-XXXXXX");
        ASSERT_TRUE(other.isValid());
        writeFile(other.path() + "/b.jpg", "old b");
        const MCFileList files{f.photo("a.jpg", QByteArray(2 << 20, 'a')), f.photo("b.jpg", "new b")};
        FaultyCalls calls;
        if (!real)
            calls.onRename = [](const QByteArray &from, const QByteArray &, bool) {
                return from.contains(".quillonx-tmp") ? 0 : EXDEV;
            };
        ScriptedAlerts alerts;
        // b.jpg meets "old b" in the other folder, and the single Replace answer lets it through.
        alerts.answers = {{"Replace"}};
        Recorder recorder;
        run(operationFor<MCMoveOperation>(files, pathsIn(other.path(), files), &calls), recorder);
        EXPECT_EQ(recorder.processedNames(), QStringList({"a.jpg", "b.jpg"}));
        // Both originals were removed after their copies landed, so the source folder is empty.
        EXPECT_TRUE(snapshot(f.source).isEmpty());
        EXPECT_EQ(snapshot(other.path()),
                  Contents({{"a.jpg", sum(QByteArray(2 << 20, 'a'))}, {"b.jpg", sum("new b")}}));
    }
}

// Stop is pressed from inside a write while b.jpg is half copied. a.jpg stays done, and nothing
// partial stays behind.
TEST(FileOperation, CancelMidBatchKeepsWhatWasDoneAndLeavesNoTemporaryFile)
{
    Folders f;
    const MCFileList files{f.photo("a.jpg", "first"), f.photo("b.jpg", QByteArray(4 << 20, 'b')),
                           f.photo("c.jpg", "third")};
    const auto sources = snapshot(f.source);
    FaultyCalls calls;
    // The hook is defined before the operation exists, so it reaches it through this weak pointer,
    // filled in once the operation is created.
    std::weak_ptr<MCFileOperation> weak;
    calls.onWrite = [&](int, size_t written) {
        // The user presses Stop while the second photo is half copied.
        if (written >= (2 << 20))
            if (auto operation = weak.lock())
                operation->cancel();
        return 0;
    };
    auto operation = operationFor<MCCopyOperation>(files, pathsIn(f.destination, files), &calls);
    weak = operation;
    Recorder recorder;
    run(operation, recorder);
    EXPECT_TRUE(recorder.cancelled);
    EXPECT_EQ(recorder.processedNames(), QStringList({"a.jpg"}));
    // The photo under way when Stop came is neither skipped nor failed: the run was stopped.
    EXPECT_TRUE(operation->outcome().stopped);
    EXPECT_EQ(operation->outcome().done, 1u);
    EXPECT_EQ(operation->outcome().skipped + operation->outcome().failed, 0u);
    // Only a.jpg arrived. Neither part of b.jpg nor any temporary file is left, and c.jpg was
    // never started.
    EXPECT_EQ(snapshot(f.destination), Contents({{"a.jpg", sum("first")}}));
    EXPECT_EQ(snapshot(f.source), sources);
}

// With no interval every item reports once, framed by start, completion and finish.
TEST(FileOperation, ProgressIsThrottled)
{
    Folders f;
    MCFileList files;
    for (int i = 0; i < 5; ++i)
        files << f.photo(QStringLiteral("p%1.jpg").arg(i), "x");
    auto operation = operationFor<MCCopyOperation>(files, pathsIn(f.destination, files));
    operation->setProgressTimeInterval(0);
    Recorder recorder;
    run(operation, recorder);
    // Five "will" events, one per photo, plus start, completion and finish, make eight.
    EXPECT_EQ(recorder.events.count(), 5 + 3); // every item when no time must pass
    EXPECT_EQ(recorder.events.first(), "start");
    EXPECT_EQ(recorder.events.last(), "finish");
    EXPECT_EQ(recorder.events.at(recorder.events.size() - 2), "completion");
}

TEST(FileOperation, OutcomeCountsEveryItemByWhatBecameOfIt)
{
    // Photos a to d; the ones named in `failing` cannot be read. Each alert gets the next
    // answer.
    struct Case
    {
        const char *name;
        QStringList failing;
        QList<ScriptedAlerts::Answer> answers;
        // In "skipped, then stopped", a.jpg fails and is skipped, b.jpg is done, and c.jpg fails
        // and Stop ends the run. d.jpg is then counted neither done, skipped nor failed, so the
        // total of 4 exceeds the sum.
        MCFileOperationOutcome outcome;
    } cases[] = {
        {"all done", {}, {}, {4, 4, 0, 0, false}},
        {"one skipped", {"b.jpg"}, {{"Skip"}}, {4, 3, 1, 0, false}},
        {"skipped for all", {"b.jpg", "c.jpg", "d.jpg"}, {{"Skip", true}}, {4, 1, 3, 0, false}},
        {"stopped at the second", {"b.jpg"}, {{"Stop"}}, {4, 1, 0, 0, true}},
        {"skipped, then stopped", {"a.jpg", "c.jpg"}, {{"Skip"}, {"Stop"}}, {4, 1, 1, 0, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folders f;
        const MCFileList files{f.photo("a.jpg", "A"), f.photo("b.jpg", "B"), f.photo("c.jpg", "C"),
                               f.photo("d.jpg", "D")};
        FaultyCalls calls;
        // Fails with EIO only reads (opens without O_CREAT) of source photos whose names the case
        // lists. Writes and other files go through.
        calls.onOpen = [&](const QByteArray &path, int flags) {
            const QString name = QFileInfo(QString::fromUtf8(path)).fileName();
            return !(flags & O_CREAT) && path.contains("/source/") && c.failing.contains(name) ? EIO : 0;
        };
        ScriptedAlerts alerts;
        alerts.answers = c.answers;
        auto operation = operationFor<MCCopyOperation>(files, pathsIn(f.destination, files), &calls);
        Recorder recorder;
        MCFileOperationOutcome seen;
        // Wraps the recorder's completion to copy the outcome at the moment the completion runs,
        // then forwards every argument.
        operation->setCompletionHandler([&](MCFileOperation &done, bool cancelled, const MCFileList &processed,
                                            const std::optional<QStringList> &urls) {
            seen = done.outcome(); // complete when the completion runs
            recorder.completion()(done, cancelled, processed, urls);
        });
        run(operation, recorder);
        // Every scripted answer was used, so each alert the case expected was shown.
        EXPECT_TRUE(alerts.answers.isEmpty());
        EXPECT_EQ(seen.total, c.outcome.total);
        EXPECT_EQ(seen.done, c.outcome.done);
        EXPECT_EQ(seen.skipped, c.outcome.skipped);
        EXPECT_EQ(seen.failed, c.outcome.failed);
        EXPECT_EQ(seen.stopped, c.outcome.stopped);
        // The done count matches the photos reported as processed.
        EXPECT_EQ(seen.done, quint64(recorder.processed.size()));
    }

    // Items that fail with nobody to ask (here an edit without its editor) are failed, not
    // skipped.
    Folders f;
    // An edit operation given no editor, so each item fails and nobody is asked.
    auto operation = std::make_shared<MCEditMetadataOperation>();
    operation->setAllItems({f.photo("a.jpg", "A"), f.photo("b.jpg", "B")});
    Recorder recorder;
    run(operation, recorder);
    const MCFileOperationOutcome &outcome = operation->outcome();
    EXPECT_EQ(outcome.total, 2u);
    EXPECT_EQ(outcome.done + outcome.skipped, 0u);
    EXPECT_EQ(outcome.failed, 2u);
    EXPECT_FALSE(outcome.stopped);
}
