/*
 * Tests the import and update operations against real temporary folders and the shared file
 * container. runImport and runUpdate each queue one operation and observe its notifications on the
 * default center, filtered by that operation as sender. They pump the event loop until the finish
 * notification arrives, then remove the observers, which capture locals by reference. The shared
 * container is process-wide state, so tests that add or claim files remove or unregister them
 * before ending; later tests then find those paths free. TimedUpdate replaces real reads with a
 * fake clock that advances per file, so batch throttling is tested without real waiting.
 */
#include "app/library/MCImportOperation.h"
#include "app/library/MCLibraryServices.h"
#include "app/library/MCUpdateOperation.h"
#include "platform/core/MCNotificationCenter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace {

// Type identifiers the imports accept; notes.txt falls outside them and is skipped, while the test
// expects .JFIF and .mpo names to count as JPEG.
const QSet<QString> kPhotoTypes{QStringLiteral("public.jpeg"), QStringLiteral("public.png")};

// Creates an empty file, making its parent folders first. A failed ASSERT here returns only from
// this helper, so the calling test records the failure and goes on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// What one import delivered on the GUI thread.
struct ImportResult
{
    bool started = false;
    bool finished = false;
    // True when the finish notification carries both keys, checked even when there is nothing to
    // report (a cancel, or a single dropped file).
    bool hadBothKeys = false;
    MCFileList files;
    QStringList folders;

    // Formats each file as its path relative to root, then " @", then its folder-relative path.
    // For example, root/Trip/Day 1/b.jpg scanned from Trip gives "Trip/Day 1/b.jpg @Trip/Day 1"; a
    // file dropped by itself has an empty folder path and ends in " @".
    QStringList relativeNames(const QString &root) const
    {
        QStringList names;
        for (const auto &file : files)
            names << QDir(root).relativeFilePath(file->filePath()) + QStringLiteral(" @") + file->folderRelativePath();
        return names;
    }
};

// Runs one import to its end and returns what its notifications delivered; cancelFirst cancels
// before queueing, so the test can check that a cancelled operation still finishes.
ImportResult runImport(const QStringList &paths, bool cancelFirst = false)
{
    auto operation = std::make_shared<MCImportOperation>();
    operation->setImportURLs(paths);
    operation->setImportTypes(kPhotoTypes);
    ImportResult result;
    MCNotificationCenter &center = MCNotificationCenter::defaultCenter();
    // Passing operation.get() as the object limits these observers to this operation's
    // notifications.
    const auto startToken = center.addObserverForName(kMCImportOperationDidStartNotification, operation.get(),
                                                      [&](const MCNotification &) { result.started = true; });
    const auto finishToken = center.addObserverForName(
        kMCImportOperationDidFinishNotification, operation.get(), [&](const MCNotification &note) {
            result.finished = true;
            result.hadBothKeys = note.userInfo.contains(kMCImportOperationCreatedFilesKey)
                                 && note.userInfo.contains(kMCImportOperationCreatedFolderURLsKey);
            result.files = MCImportOperation::createdFilesFromUserInfo(note.userInfo);
            result.folders = note.userInfo.value(kMCImportOperationCreatedFolderURLsKey).toStringList();
        });
    MCOperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    // Cancelled before it is queued, so the operation never gets to do any work.
    if (cancelFirst)
        operation->cancel();
    queue.addOperation(operation);
    // Pumps the GUI event loop so queued notifications reach the observers; a false return fails
    // the test.
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return result.finished; }));
    // The observers reference the local result, so they must be removed before it goes out of
    // scope.
    center.removeObserver(startToken);
    center.removeObserver(finishToken);
    return result;
}

TEST(ImportOperation, ScansFoldersWithRelativePathsHiddenItemsAndTypes)
{
    const QString root = testsupport::makeTemporaryFolder(QStringLiteral("import"));
    touch(root + "/Trip/a.jpg");
    touch(root + "/Trip/.hidden.jpg");
    touch(root + "/Trip/notes.txt");
    touch(root + "/Trip/.cache/c.jpg");
    touch(root + "/Trip/Day 1/b.jpg");
    // JPEGs under the names a browser saves them (JFIF) and a stereo camera writes them (MPO).
    touch(root + "/Trip/Day 1/saved.JFIF");
    touch(root + "/Trip/Day 1/stereo.mpo");
    touch(root + "/.dropped.png");

    // Inside a scanned folder, hidden files and hidden folders (.cache) are skipped, as is any
    // file of another type. Folder-relative paths start at the dropped folder's own name.
    const ImportResult folder = runImport({root + "/Trip"});
    EXPECT_TRUE(folder.started);
    EXPECT_TRUE(folder.hadBothKeys);
    EXPECT_EQ(folder.relativeNames(root), (QStringList{"Trip/a.jpg @Trip", "Trip/Day 1/b.jpg @Trip/Day 1",
                                                       "Trip/Day 1/saved.JFIF @Trip/Day 1",
                                                       "Trip/Day 1/stereo.mpo @Trip/Day 1"}));
    // Every folder that was scanned is listed once, the dropped folder first; the hidden .cache is
    // absent.
    EXPECT_EQ(folder.folders, (QStringList{root + "/Trip", root + "/Trip/Day 1"}));

    // A hidden file dropped by itself is imported; no folder was scanned.
    const ImportResult single = runImport({root + "/.dropped.png"});
    EXPECT_EQ(single.relativeNames(root), QStringList{".dropped.png @"});
    EXPECT_TRUE(single.folders.isEmpty());
    EXPECT_TRUE(single.hadBothKeys);
}

// A path reached twice in one import yields one file, and a path the container already holds or
// has claimed yields none.
TEST(ImportOperation, EveryPathBecomesOneFileOnce)
{
    const QString root = testsupport::makeTemporaryFolder(QStringLiteral("once"));
    touch(root + "/a.jpg");
    touch(root + "/b.jpg");
    touch(root + "/c.jpg");
    MCFileContainer &library = MCFileContainer::sharedContainer();
    // Held before the import, so c.jpg must be skipped.
    const auto held = MCFileContainer::newFileWithURL(root + "/c.jpg");
    library.addFiles({held});

    // a.jpg given by itself and inside its folder: one file; c.jpg is held already.
    ImportResult first = runImport({root + "/a.jpg", root});
    EXPECT_EQ(first.relativeNames(root).size(), 2);
    // a.jpg keeps the empty folder path of its direct drop rather than the folder name it would
    // get from the scan; b.jpg comes only from the scan.
    EXPECT_EQ(first.relativeNames(root), (QStringList{"a.jpg @", "b.jpg @" + QFileInfo(root).fileName()}));

    // While the first import's files wait for their update, a second import of the same
    // folder makes no second file for those paths.
    EXPECT_TRUE(runImport({root}).files.isEmpty());

    // Once the first import's files are added, they are held; once thrown away, free again.
    library.addFiles({first.files.first()});
    // a.jpg is now held by the library; b.jpg is still claimed because first.files keeps its file
    // alive.
    first.files.removeFirst();
    // Neither path is free (a.jpg held, b.jpg claimed), so nothing new is made.
    EXPECT_EQ(runImport({root}).relativeNames(root), QStringList{});
    // Dropping the last reference to b.jpg's file ends its claim, so the next import makes b.jpg
    // again, while a.jpg stays held.
    first.files.clear();
    EXPECT_EQ(runImport({root}).relativeNames(root), (QStringList{"b.jpg @" + QFileInfo(root).fileName()}));

    // Empties the shared container so later tests start with no held paths.
    library.removeFiles(library.allFiles());
}

TEST(ImportOperation, HostileTreesEndWithoutHangsOrMangledNames)
{
    const QString root = testsupport::makeTemporaryFolder(QStringLiteral("hostile"));
    touch(root + "/Trip/ok.jpg");
    // A link loop and a second way into a folder: each folder is scanned once.
    ASSERT_EQ(::symlink("..", QFile::encodeName(root + "/Trip/loop").constData()), 0);
    touch(root + "/Other/o.jpg");
    ASSERT_EQ(::symlink("../Other", QFile::encodeName(root + "/Trip/other").constData()), 0);
    // A dangling link named like a photo; it must be skipped rather than turned into a file.
    ASSERT_EQ(::symlink("missing.jpg", QFile::encodeName(root + "/Trip/dangling.jpg").constData()), 0);
    // A FIFO with a photo's name would block a reader for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/Trip/pipe.jpg").constData(), 0600), 0);
    // A name that is not valid UTF-8 cannot be kept byte for byte: skipped, never mangled.
    const QByteArray bad = QFile::encodeName(root + "/Trip/") + QByteArray("bad\xff.jpg");
    {
        // Created with raw bytes through fopen, because a QString cannot carry the invalid byte.
        FILE *f = std::fopen(bad.constData(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // Twenty levels of folders.
    QString deep = root + "/Trip";
    // Nests L0 to L19 under Trip, and deep.jpg at the bottom must still be found.
    for (int level = 0; level < 20; ++level)
        deep += QStringLiteral("/L%1").arg(level);
    touch(deep + "/deep.jpg");

    const ImportResult result = runImport({root + "/Trip"});
    QStringList names;
    for (const auto &file : result.files)
        names << file->fileName();
    names.sort();
    // Only real, readable regular files under valid names survive: the dangling link, the FIFO and
    // the bad name are absent.
    EXPECT_EQ(names, (QStringList{"deep.jpg", "o.jpg", "ok.jpg"}));
    for (const auto &file : result.files)
        EXPECT_FALSE(file->filePath().contains(QChar::ReplacementCharacter));
    // Trip, L0…L19, the root through the loop (once; Trip inside it is not scanned again) and
    // Other inside it; the second link to Other leads nowhere new.
    EXPECT_EQ(result.folders.size(), 1 + 1 + 1 + 20);
    QStringList folders = result.folders;
    // removeDuplicates returns how many entries it dropped, so 0 means no folder is listed twice.
    EXPECT_EQ(folders.removeDuplicates(), 0);
    ::unlink(bad.constData()); // Qt could not remove it with the folder
}

// A cancel before the start still posts the finish with both keys, only with no files.
TEST(ImportOperation, CancelledImportStillFinishes)
{
    const QString root = testsupport::makeTemporaryFolder(QStringLiteral("cancel"));
    touch(root + "/a.jpg");
    const ImportResult result = runImport({root}, /*cancelFirst=*/true);
    EXPECT_TRUE(result.finished);
    EXPECT_TRUE(result.hadBothKeys);
    EXPECT_TRUE(result.files.isEmpty());
}

// The container holds at most one file per path: a repeat of the same object is ignored, and a new
// object for a held path replaces the old one.
TEST(FileContainer, NeverHoldsOrShowsTwoFilesForOnePath)
{
    MCFileContainer &library = MCFileContainer::sharedContainer();
    const auto older = MCFileContainer::newFileWithURL(QStringLiteral("/photos/x.jpg"));
    const auto newer = MCFileContainer::newFileWithURL(QStringLiteral("/photos/x.jpg"));
    MCFileList added, removed;
    MCNotificationCenter &center = MCNotificationCenter::defaultCenter();
    const auto a = center.addObserverForName(kMCFileContainerDidAddFiles, &library, [&](const MCNotification &n) {
        added += MCFileContainer::filesFromUserInfo(n.userInfo);
    });
    const auto r = center.addObserverForName(kMCFileContainerDidRemoveFiles, &library, [&](const MCNotification &n) {
        removed += MCFileContainer::filesFromUserInfo(n.userInfo);
    });
    // The same object twice in one call, then again in a second call, is added only once.
    library.addFiles({older, older});
    library.addFiles({older});
    // Same path, different object, so older is removed (posting a remove) and newer is added.
    library.addFiles({newer});
    center.removeObserver(a);
    center.removeObserver(r);
    EXPECT_EQ(added, (MCFileList{older, newer}));
    EXPECT_EQ(removed, MCFileList{older}) << "the replaced file must leave every observer's list";
    EXPECT_EQ(library.fileWithPath(QStringLiteral("/photos/x.jpg")), newer);
    // Leaves the shared container without this test's path.
    library.removeFiles({newer});
}

// A claim given up frees its path at once, while the file is still held; another file's
// claim on the same path is left alone.
TEST(FileContainer, GivenUpClaimsFreeTheirPaths)
{
    MCFileContainer &library = MCFileContainer::sharedContainer();
    const auto claimed = MCFileContainer::newFileWithURL(QStringLiteral("/claims/a.jpg"));
    const auto other = MCFileContainer::newFileWithURL(QStringLiteral("/claims/b.jpg"));
    library.registerPendingFile(claimed);
    library.registerPendingFile(other);
    const auto stranger = MCFileContainer::newFileWithURL(QStringLiteral("/claims/b.jpg"));
    // Claims belong to objects, not paths: stranger shares b.jpg's path but never claimed it, so
    // other's claim stays, and the null entry is ignored.
    library.unregisterPendingFiles({claimed, stranger, nullptr});
    EXPECT_FALSE(library.isPathHeldOrPending(QStringLiteral("/claims/a.jpg")));
    EXPECT_TRUE(library.isPathHeldOrPending(QStringLiteral("/claims/b.jpg")));
    library.unregisterPendingFiles({other});
    EXPECT_FALSE(library.isPathHeldOrPending(QStringLiteral("/claims/b.jpg")));
}

// Stopped at any moment, an import leaves no path claimed but by files it handed over, so
// the same folder dropped right after the stop is imported in full.
TEST(ImportOperation, AStoppedImportLeavesNoClaims)
{
    const QString root = testsupport::makeTemporaryFolder(QStringLiteral("stopped"));
    // Enough files that the cancel from the start observer lands while the scan is still under
    // way.
    for (int i = 0; i < 400; ++i)
        touch(root + QStringLiteral("/f%1.jpg").arg(i));
    auto operation = std::make_shared<MCImportOperation>();
    operation->setImportURLs({root});
    operation->setImportTypes(kPhotoTypes);
    bool finished = false;
    MCFileList handed;
    MCNotificationCenter &center = MCNotificationCenter::defaultCenter();
    const auto start = center.addObserverForName(kMCImportOperationDidStartNotification, operation.get(),
                                                 [&](const MCNotification &) { operation->cancel(); });
    const auto finish = center.addObserverForName(kMCImportOperationDidFinishNotification, operation.get(),
                                                  [&](const MCNotification &n) {
                                                      finished = true;
                                                      handed = MCImportOperation::createdFilesFromUserInfo(n.userInfo);
                                                  });
    MCOperationQueue queue;
    queue.addOperation(operation);
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return finished; }));
    center.removeObserver(start);
    center.removeObserver(finish);
    QSet<QString> handedPaths;
    for (const auto &file : handed)
        handedPaths.insert(file->filePath());
    for (int i = 0; i < 400; ++i) {
        const QString path = root + QStringLiteral("/f%1.jpg").arg(i);
        // Each path must be claimed exactly when a handed-over file has it; a path scanned but not
        // handed over must be free.
        ASSERT_EQ(MCFileContainer::sharedContainer().isPathHeldOrPending(path), handedPaths.contains(path)) << i;
    }
    // Releases the handed-over claims so they do not leak into later tests.
    MCFileContainer::sharedContainer().unregisterPendingFiles(handed);
}

// An update whose reads take a set time on a clock of its own.
class TimedUpdate : public MCUpdateOperation
{
public:
    // cancelAfter is the read count at which the update cancels itself; the default of -1 is never
    // reached, because reads is at least 1 after its first increment.
    explicit TimedUpdate(double secondsPerFile, int cancelAfter = -1)
        : m_secondsPerFile(secondsPerFile)
        , m_cancelAfter(cancelAfter)
    {
        // Replaces the operation's clock with the fake time, so throttling follows simulated
        // seconds.
        setClock([this] { return m_now.load(); });
    }
    // Counts reloadFile calls, so tests can see exactly where a cancel stopped the work.
    std::atomic<int> reads{0};

protected:
    // Replaces the real file read: each file advances the clock by m_secondsPerFile, and the read
    // numbered m_cancelAfter cancels the operation.
    void reloadFile(const std::shared_ptr<MCFile> &) override
    {
        m_now = m_now + m_secondsPerFile;
        if (++reads == m_cancelAfter)
            cancel();
    }

private:
    const double m_secondsPerFile;
    const int m_cancelAfter;
    // Fake time in seconds, moved only by reloadFile.
    std::atomic<double> m_now{1000.0};
};

struct UpdateResult
{
    bool started = false, finished = false, cancelled = false;
    // The progress value of each batch, in order of arrival.
    QList<double> progress;
    // The files of every batch, joined in order of arrival.
    MCFileList reported;
};

// Runs one update on files to its end, collecting what its notifications reported, as runImport
// does for imports.
UpdateResult runUpdate(const std::shared_ptr<TimedUpdate> &operation, const MCFileList &files)
{
    operation->setFiles(files);
    UpdateResult result;
    MCNotificationCenter &center = MCNotificationCenter::defaultCenter();
    QList<MCNotificationToken> tokens{
        center.addObserverForName(kMCUpdateOperationNotificationDidStart, operation.get(),
                                  [&](const MCNotification &) { result.started = true; }),
        center.addObserverForName(kMCUpdateOperationNotificationDidProgress, operation.get(),
                                  [&](const MCNotification &n) {
                                      result.progress << n.userInfo.value(kMCUpdateOperationProgressKey).toDouble();
                                      result.reported += MCUpdateOperation::filesFromUserInfo(n.userInfo);
                                  }),
        center.addObserverForName(kMCUpdateOperationNotificationDidFinish, operation.get(),
                                  [&](const MCNotification &n) {
                                      result.finished = true;
                                      result.cancelled = n.userInfo.value(kMCUpdateOperationIsCancelledKey).toBool();
                                  })};
    MCOperationQueue queue;
    queue.addOperation(operation);
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return result.finished; }));
    for (auto token : tokens)
        center.removeObserver(token);
    return result;
}

// Makes files for paths under /photos that do not exist on disk; TimedUpdate never reads them.
MCFileList makeFiles(int count)
{
    MCFileList files;
    for (int i = 0; i < count; ++i)
        files << MCFileContainer::newFileWithURL(QStringLiteral("/photos/%1.jpg").arg(i));
    return files;
}

TEST(UpdateOperation, ReportsEveryFileInThrottledBatches)
{
    struct Case
    {
        int count;
        double secondsPerFile;
        int minBatches, maxBatches;
    };
    // 1000 files in 2 s: about one batch per quarter second, the last file ending the last.
    for (const Case &c : {Case{0, 0.001, 0, 0}, Case{1, 0.001, 1, 1}, Case{1000, 0.002, 8, 9}, Case{50, 1.0, 50, 50}}) {
        SCOPED_TRACE(c.count);
        const MCFileList files = makeFiles(c.count);
        const UpdateResult result = runUpdate(std::make_shared<TimedUpdate>(c.secondsPerFile), files);
        EXPECT_TRUE(result.started);
        EXPECT_FALSE(result.cancelled);
        EXPECT_GE(result.progress.size(), c.minBatches);
        EXPECT_LE(result.progress.size(), c.maxBatches);
        EXPECT_EQ(result.reported, files) << "every file, once, in order";
        if (c.count > 0) {
            // The batch holding the last file reports the whole of the work, 1.0.
            EXPECT_EQ(result.progress.last(), 1.0);
        }
        // Progress never goes backwards between batches.
        EXPECT_TRUE(std::is_sorted(result.progress.begin(), result.progress.end()));
    }
}

TEST(UpdateOperation, CancelStopsAndSaysSo)
{
    const MCFileList files = makeFiles(100);
    auto operation = std::make_shared<TimedUpdate>(0.1, /*cancelAfter=*/10);
    const UpdateResult result = runUpdate(operation, files);
    EXPECT_TRUE(result.cancelled);
    // Exactly 10 reads, so the cancel made during the tenth read is seen before an eleventh read
    // starts.
    EXPECT_EQ(operation->reads.load(), 10);
    EXPECT_LE(result.reported.size(), 10);
    // Whatever was reported is a prefix of the input, in order.
    EXPECT_EQ(result.reported, files.mid(0, result.reported.size()));

    // Cancelled before it ran: the start and finish notifications still arrive.
    auto early = std::make_shared<TimedUpdate>(0.1);
    early->cancel();
    const UpdateResult skipped = runUpdate(early, files);
    EXPECT_TRUE(skipped.started);
    EXPECT_TRUE(skipped.cancelled);
    // An update cancelled before it runs reads nothing.
    EXPECT_EQ(early->reads.load(), 0);
}

// The files of a stopped update are never added: their import's claims end with it, though
// the files are still held (here by the test, in the app by notifications on their way).
TEST(UpdateOperation, AStoppedUpdateGivesUpItsFilesClaims)
{
    MCFileContainer &library = MCFileContainer::sharedContainer();
    // The same check for two cases: cancelled before the update runs, and cancelled during its
    // second read.
    for (const bool early : {false, true}) {
        SCOPED_TRACE(early ? "stopped before it ran" : "stopped after two files");
        const MCFileList files = makeFiles(5);
        for (const auto &file : files)
            library.registerPendingFile(file);
        auto operation = std::make_shared<TimedUpdate>(0.1, early ? -1 : 2);
        if (early)
            operation->cancel();
        EXPECT_TRUE(runUpdate(operation, files).cancelled);
        for (const auto &file : files)
            EXPECT_FALSE(library.isPathHeldOrPending(file->filePath())) << file->filePath().toStdString();
    }
    // An update that runs to its end keeps them: the files are about to be added.
    const MCFileList files = makeFiles(3);
    for (const auto &file : files)
        library.registerPendingFile(file);
    EXPECT_FALSE(runUpdate(std::make_shared<TimedUpdate>(0.1), files).cancelled);
    // The claim is kept only after a run that ends without a cancel.
    EXPECT_TRUE(library.isPathHeldOrPending(files[0]->filePath()));
    // Releases the claims this test made.
    library.unregisterPendingFiles(files);
}

TEST(UpdateOperation, ReadsRealFilesAndSurvivesVanishedOnes)
{
    // Puts the real metadata readers in place, so MCUpdateOperation's reads parse the file.
    quillon::installLibraryServices();
    const QString root = testsupport::makeTemporaryFolder(QStringLiteral("update"));
    const QString present = root + "/present.png";
    // A real 4x3 PNG; the test checks only its size and type, never its pixels.
    QImage(4, 3, QImage::Format_RGB32).save(present);
    const MCFileList files{MCFileContainer::newFileWithURL(present), MCFileContainer::newFileWithURL(root + "/gone.jpg")};
    auto operation = std::make_shared<MCUpdateOperation>();
    operation->setFiles(files);
    bool finished = false;
    MCFileList reported;
    MCNotificationCenter &center = MCNotificationCenter::defaultCenter();
    const auto p = center.addObserverForName(kMCUpdateOperationNotificationDidProgress, operation.get(),
                                             [&](const MCNotification &n) { reported += MCUpdateOperation::filesFromUserInfo(n.userInfo); });
    const auto f = center.addObserverForName(kMCUpdateOperationNotificationDidFinish, operation.get(),
                                             [&](const MCNotification &) { finished = true; });
    MCOperationQueue queue;
    queue.addOperation(operation);
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return finished; }));
    center.removeObserver(p);
    center.removeObserver(f);
    // The file that no longer exists is still reported, in its place.
    EXPECT_EQ(reported, files);
    EXPECT_EQ(files[0]->fileType(), QStringLiteral("public.png"));
    EXPECT_TRUE(files[0]->fileSize().has_value());
    EXPECT_EQ(files[0]->browserItemImageWidth().toInt(), 4);
    // A file that could not be read has no size.
    EXPECT_FALSE(files[1]->fileSize().has_value());
}

} // namespace
