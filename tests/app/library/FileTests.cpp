/*
 * Checks what a library photo reports about itself and how the shared file container keeps photos.
 * Facts come from disk (type, size, label through a replaceable label source), and capture date,
 * sizes and filter or group values come from loaded image properties. Capture-date reloads are
 * raced and replayed out of order to show an older property set never replaces a newer date. The
 * container's add and remove notifications, its identifiers and its lookups are exercised across
 * threads. The remaining cases cover the pasteboard, the keyed values that predicates read, and
 * the single sandbox grant asked for photos in sibling folders.
 */
#include "app/model/MCFile.h"
#include "app/model/MCFileContainer.h"
#include "app/library/MCSandboxHelperQuillon.h"

#include "halvard/system/MCSandboxHelper.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCNotificationCenter.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/imageio/MCImageProperties.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A label source that returns the same stored number for every path, so a test can set the number
// a reload will read.
class FixedLabel : public MCFileLabelSource
{
public:
    std::optional<qint64> label;
    std::optional<qint64> labelNumberAtPath(const QString &) const override { return label; }
};

// Creates the file with the given number of 'x' bytes. QFile closes it when it goes out of scope,
// before the path is returned.
QString writeFile(const QString &folder, const QString &name, int bytes)
{
    const QString path = folder + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
    return path;
}

// Builds image properties whose EXIF dictionary holds only the dates given. A null leaves that
// date out.
QVariantMap withExifDates(const char *original, const char *digitized)
{
    QVariantMap exif;
    if (original)
        exif.insert(kCGImagePropertyExifDateTimeOriginal, original);
    if (digitized)
        exif.insert(kCGImagePropertyExifDateTimeDigitized, digitized);
    return {{kCGImagePropertyExifDictionary, exif}};
}

} // namespace

TEST(File, LabelMapAndFacts)
{
    // The number each label number from 0 to 7 maps to, checked index by index.
    const qint64 expected[] = {0, 7, 4, 6, 5, 3, 1, 2};
    for (qint64 number = 0; number < 8; ++number)
        EXPECT_EQ(MCFile::fileLabelFromLabelNumber(number), expected[number]);
    // A number outside the table is returned unchanged.
    EXPECT_EQ(MCFile::fileLabelFromLabelNumber(9), 9);

    const QString folder = testsupport::makeTemporaryFolder();
    auto file = MCFileContainer::newFileWithURL(writeFile(folder, "a.jpg", 2500));
    EXPECT_TRUE(file->reloadFileInfo());
    EXPECT_EQ(file->fileType(), "public.jpeg");
    EXPECT_TRUE(file->filteredIsJPEGFile());
    EXPECT_FALSE(file->filteredIsPNGFile());
    EXPECT_EQ(file->fileSize(), 2500u);
    EXPECT_FALSE(file->fileLabel().has_value()); // Linux keeps no labels
    EXPECT_TRUE(file->fileModificationDate().has_value());
    EXPECT_EQ(file->fileLabelString(), "Not defined");
    // The size text uses thousands: 2500 bytes reads "2.50 KB".
    EXPECT_EQ(file->fileSizeString(), "2.50 KB");
    EXPECT_FALSE(file->fileTypeString().isEmpty());
    EXPECT_NE(file->fileTypeString(), "Unknown");
    auto odd = MCFileContainer::newFileWithURL(writeFile(folder, "notes.qxz", 1));
    ASSERT_TRUE(odd->reloadFileInfo());
    EXPECT_EQ(odd->fileTypeString(), "Unknown"); // an extension nobody declared

    // Installs the fixed source so the reloads below read its numbers. It is reset to null
    // afterwards so later tests do not see it.
    FixedLabel source;
    MCFile::setLabelSource(&source);
    struct Case
    {
        std::optional<qint64> number;
        std::optional<qint64> stored;
        const char *text;
    } cases[] = {{6, 1, "Red"}, {0, 0, "Not defined"}, {1, 7, "Gray"}, {9, 9, "Not defined"}, {std::nullopt, std::nullopt, "Not defined"}};
    for (const Case &c : cases) {
        source.label = c.number;
        ASSERT_TRUE(file->reloadFileInfo());
        EXPECT_EQ(file->fileLabel(), c.stored);
        EXPECT_EQ(file->fileLabelString(), c.text);
    }
    MCFile::setLabelSource(nullptr);

    // A vanished file keeps its earlier facts.
    ASSERT_TRUE(QFile::remove(file->filePath()));
    // The reload fails once the file is gone, and the size read earlier stays.
    EXPECT_FALSE(file->reloadFileInfo());
    EXPECT_EQ(file->fileSize(), 2500u);
}

TEST(File, CaptureDateAndParts)
{
    auto file = MCFile::fileWithID(1);
    EXPECT_FALSE(file->captureDate().has_value());

    // With only the digitised date present, the capture date falls back to it.
    file->fileInfo().reloadAllPropertiesFromImageInfo(withExifDates(nullptr, "2019:12:31 23:30:00"));
    file->reloadCaptureDate();
    ASSERT_TRUE(file->captureDate().has_value());
    EXPECT_EQ(file->captureDate()->date(), QDate(2019, 12, 31));
    EXPECT_EQ(file->captureYear(), 2019);
    EXPECT_EQ(file->captureMonth(), 12);
    EXPECT_EQ(file->captureDay(), 31);
    EXPECT_EQ(file->captureHour(), 23);

    // The original date wins over the digitised one.
    file->fileInfo().reloadAllPropertiesFromImageInfo(withExifDates("2020:06:01 08:00:00", "2019:12:31 23:30:00"));
    file->reloadCaptureDate();
    EXPECT_EQ(file->captureYear(), 2020);
    EXPECT_EQ(file->captureHour(), 8);

    // A capture date that disappears takes its parts with it.
    file->fileInfo().reloadAllPropertiesFromImageInfo({});
    file->reloadCaptureDate();
    EXPECT_FALSE(file->captureDate().has_value());
    EXPECT_FALSE(file->captureYear().has_value());
    EXPECT_FALSE(file->captureHour().has_value());
    // With no capture date, the filtered value is distantPast, so filters still get a date to
    // compare.
    EXPECT_EQ(file->filteredCaptureDate(), MCFile::distantPast());
}

// A reload racing one that follows newer properties: once both are done the capture date is
// always the one of the properties in place, never the older one the first reload read.
TEST(File, OverlappingCaptureDateReloadsNeverKeepAStaleDate)
{
    auto file = MCFile::fileWithID(7);
    const QVariantMap dates[2] = {withExifDates("2001:01:01 10:00:00", nullptr), withExifDates("2002:02:02 10:00:00", nullptr)};
    int stale = 0;
    // Round r loads dates[r % 2], then reloads on a second thread while the main thread loads the
    // other set and reloads. The last set loaded decides: in round 0 it is 2002.
    for (int round = 0; round < 400; ++round) {
        file->fileInfo().reloadAllPropertiesFromImageInfo(dates[round % 2]);
        std::atomic<bool> go{false};
        std::thread racing([&] {
            // The thread spins until go is set, so its reload starts as close as possible to the
            // main thread's.
            while (!go.load())
                std::this_thread::yield();
            file->reloadCaptureDate();
        });
        go = true;
        file->fileInfo().reloadAllPropertiesFromImageInfo(dates[(round + 1) % 2]);
        file->reloadCaptureDate();
        racing.join();
        if (file->captureYear() != ((round + 1) % 2 == 0 ? 2001 : 2002))
            ++stale;
    }
    EXPECT_EQ(stale, 0);
}

// The same overlap made deterministic: a reload that read the properties, stalled, and
// finishes after a reload of newer properties leaves the newer date in place.
TEST(File, ACaptureDateFromOlderPropertiesNeverReplacesANewerOne)
{
    auto file = MCFile::fileWithID(8);
    file->fileInfo().reloadAllPropertiesFromImageInfo(withExifDates("2001:01:01 10:00:00", nullptr));
    // Keeps the 2001 values to replay them after the newer 2002 set has been loaded and applied.
    const std::shared_ptr<const MCFileInfo::Values> older = file->fileInfo().values();
    file->fileInfo().reloadAllPropertiesFromImageInfo(withExifDates("2002:02:02 10:00:00", nullptr));
    file->reloadCaptureDate();
    // This reload uses the older values and finishes last, yet the 2002 date stays.
    file->reloadCaptureDate(older);
    EXPECT_EQ(file->captureYear(), 2002);

    // Newer properties still replace it, also when they hold no date.
    file->fileInfo().reloadAllPropertiesFromImageInfo({});
    file->reloadCaptureDate();
    EXPECT_FALSE(file->captureYear().has_value());
}

TEST(File, BrowserFilterAndGroupValues)
{
    auto file = MCFileContainer::newFileWithURL("/Photos/Trip/a.jpg");
    // Without properties, mask 42 shows only the size text.
    EXPECT_EQ(file->browserItemSubtitleWithMask(42), "0.0 B");

    file->fileInfo().reloadAllPropertiesFromImageInfo({
        {kCGImagePropertyPixelWidth, 4000},
        {kCGImagePropertyPixelHeight, 3000},
        {kCGImagePropertyOrientation, 6},
        {kCGImagePropertyExifDictionary,
         QVariantMap{{kCGImagePropertyExifDateTimeOriginal, "2019:12:31 23:30:00"}, {kCGImagePropertyExifFNumber, 2.79999},
                     {kCGImagePropertyExifFocalLength, 35.05}, {kCGImagePropertyExifFlash, 0x19}}},
        {kCGImagePropertyIPTCDictionary, QVariantMap{{kCGImagePropertyIPTCStarRating, 5}}},
    });
    const QString date = MCFileInfo::mediumDateString(QDate(2019, 12, 31));
    // With this orientation the shown sizes swap to 3000x4000, while the stored width stays 4000.
    EXPECT_EQ(file->browserItemSubtitleWithMask(42), date + "  3000x4000  0.0 B");
    EXPECT_EQ(file->browserItemSubtitleWithMask(16 | 2), QString::fromUtf8("3000x4000  5★"));
    EXPECT_EQ(file->filteredImageWidth(), 3000u);
    EXPECT_EQ(file->filteredImageHeight(), 4000u);
    EXPECT_EQ(file->filteredCanvasFormat(), 1);
    EXPECT_EQ(file->fileInfo().width().toInt(), 4000);
    // The aperture 2.79999 reads as 2.8 and the focal length 35.05 as 35.1, both rounded to one
    // decimal.
    EXPECT_DOUBLE_EQ(file->filteredImageFNumber(), 2.8);
    EXPECT_DOUBLE_EQ(file->filteredImageFocalLength(), 35.1);
    EXPECT_EQ(file->filteredImageIsFlashFired(), 1);
    // With no resolution, colour mode or depth in the properties, the defaults are 72 DPI, RGB and
    // 8.
    EXPECT_DOUBLE_EQ(file->filteredImageDPI(), 72.0);
    EXPECT_EQ(file->filteredImageColorMode(), "RGB");
    EXPECT_EQ(file->filteredImageColorDepth(), 8);
    EXPECT_FALSE(file->filteredImageIsGPSLocationSet());
    EXPECT_EQ(file->filteredParentFolderName(), "Trip");
    EXPECT_EQ(file->browserItemThumbnailPaths(), QStringList{"/Photos/Trip/a.jpg"});

    const MCMutableOrderedDictionary metadata = file->browserItemMetadata();
    EXPECT_EQ(metadata.count(), 6 + 39);
    EXPECT_EQ(metadata.keyAtIndex(0), "File name");
    EXPECT_EQ(metadata.objectAtIndex(0).toString(), "a.jpg");
    EXPECT_EQ(metadata.objectForKey("File size").toString(), "Unknown");
    EXPECT_EQ(metadata.keyAtIndex(6), "Image size");

    struct Megapixels
    {
        int width, height;
        double value;
    } sizes[] = {{4000, 3000, 12.0}, {4001, 3000, 12.1}, {640, 480, 0.4}, {0, 3000, 0.0}};
    for (const Megapixels &m : sizes) {
        file->fileInfo().reloadMainPropertiesFromImageInfo({{kCGImagePropertyPixelWidth, m.width}, {kCGImagePropertyPixelHeight, m.height}});
        EXPECT_DOUBLE_EQ(file->groupItemMegapixels(), m.value) << m.width;
    }
    auto none = MCFile::fileWithID(2);
    EXPECT_DOUBLE_EQ(none->groupItemMegapixels(), 0.0);
    EXPECT_EQ(none->filteredCanvasFormat(), 2);
    EXPECT_EQ(none->browserItemSubtitleWithMask(0), "");
}

TEST(FileContainer, AddRemoveNotificationsAndIdentifiers)
{
    MCFileContainer &container = MCFileContainer::sharedContainer();
    EXPECT_EQ(&container, &MCFileContainer::sharedContainer());
    QList<std::pair<QString, qint64>> posted;
    auto &center = MCNotificationCenter::defaultCenter();
    auto observe = [&](const QString &name) {
        return center.addObserverForName(name, &container, [&posted, name](const MCNotification &n) {
            posted.append({name, MCFileContainer::filesFromUserInfo(n.userInfo).size()});
        });
    };
    auto added = observe(kMCFileContainerDidAddFiles);
    auto removed = observe(kMCFileContainerDidRemoveFiles);

    // Adding or removing an empty list posts no notification.
    container.addFiles({});
    container.removeFiles({});
    EXPECT_TRUE(posted.isEmpty());

    auto a = MCFileContainer::newFileWithURL("/Photos/Trip/a.jpg");
    auto b = MCFileContainer::newFileWithURL("/Photos/Trip/a.jpg");
    EXPECT_EQ(a->fileName(), "a.jpg");
    EXPECT_EQ(a->folderPath(), "/Photos/Trip");
    EXPECT_LT(a->fileID(), b->fileID());
    EXPECT_NE(a, b); // same path, two objects: identity decides
    EXPECT_FALSE(container.containsFileWithPath(a->filePath())); // made, not added

    container.addFiles({a});
    container.addFiles({b}); // replaces the file stored under the path: a leaves, b comes
    EXPECT_EQ(container.numberOfFiles(), 1);
    EXPECT_EQ(container.fileWithPath("/Photos/Trip/a.jpg"), b);
    container.removeFiles({a}); // removes whatever is stored under its path
    EXPECT_EQ(container.numberOfFiles(), 0);
    EXPECT_EQ(container.fileWithPath("/Photos/Trip/a.jpg"), nullptr);
    // Each real add and remove posts once, and each carries one file in its user info.
    const QList<std::pair<QString, qint64>> expected = {
        {kMCFileContainerDidAddFiles, 1},
        {kMCFileContainerDidRemoveFiles, 1},
        {kMCFileContainerDidAddFiles, 1},
        {kMCFileContainerDidRemoveFiles, 1}};
    EXPECT_EQ(posted, expected);
    // The observers capture local variables, so they are removed before those go out of scope.
    center.removeObserver(added);
    center.removeObserver(removed);

    // Identifiers stay strictly increasing across threads.
    constexpr int kPerThread = 2000;
    // Four threads each make 2000 files. Every thread's identifiers must rise strictly, and all
    // 8000 must differ.
    std::vector<quint64> ids[4];
    std::vector<std::thread> threads;
    for (auto &list : ids)
        threads.emplace_back([&list] {
            for (int i = 0; i < kPerThread; ++i)
                list.push_back(MCFileContainer::newFileWithURL("/x")->fileID());
        });
    for (auto &thread : threads)
        thread.join();
    QSet<quint64> all;
    for (const auto &list : ids) {
        // Sorted with no equal neighbours means strictly increasing within one thread.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()) && std::adjacent_find(list.begin(), list.end()) == list.end());
        for (quint64 id : list)
            all.insert(id);
    }
    EXPECT_EQ(all.size(), 4 * kPerThread);

    // An import's worker looks files up while the GUI thread adds files (the map grows and
    // rehashes) and removes them.
    std::atomic<bool> done{false};
    std::atomic<qint64> found{0};
    // The reader keeps looking files up and listing them while the main thread adds 100 batches of
    // 64 (6400 files) and then removes them all.
    std::thread reader([&] {
        while (!done) {
            for (int i = 0; i < 64; ++i)
                if (container.fileWithPath(QStringLiteral("/race/%1.jpg").arg(i)))
                    ++found;
            found += container.allFiles().size();
        }
    });
    MCFileList raced;
    for (int round = 0; round < 100; ++round) {
        MCFileList batch;
        for (int i = 0; i < 64; ++i)
            batch.append(MCFileContainer::newFileWithURL(QStringLiteral("/race/%1.jpg").arg(round * 64 + i)));
        container.addFiles(batch);
        raced += batch;
    }
    EXPECT_EQ(container.numberOfFiles(), 6400);
    container.removeFiles(raced);
    // The flag is set only after the removal, and the reader is joined before the final count is
    // read.
    done = true;
    reader.join();
    EXPECT_EQ(container.numberOfFiles(), 0);
}

TEST(File, DescriptorPasteboardAndKeyedValues)
{
    auto file = MCFileContainer::newFileWithURL("/Photos/Trip 1/a b.jpg");
    // The resource identifier is the file's identifier wrapped in a QVariant.
    EXPECT_EQ(file->resourceID(), QVariant::fromValue(file->fileID()));
    std::shared_ptr<MCResourceDescriptor> descriptor = file->resourceDescriptor();
    auto image = std::dynamic_pointer_cast<MCImageDescriptor>(descriptor);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->fileURL(), "/Photos/Trip 1/a b.jpg");
    EXPECT_EQ(image->estimatedPixelSize(), 0u); // size not known yet

    // The larger side as shown; the stored width stays as it is.
    file->fileInfo().reloadAllPropertiesFromImageInfo(
        {{kCGImagePropertyPixelWidth, 3000}, {kCGImagePropertyPixelHeight, 4500}, {kCGImagePropertyOrientation, 6}});
    // The estimate is the larger side, 4500, while the width read by the browser stays 3000.
    EXPECT_EQ(file->imageDescriptor()->estimatedPixelSize(), 4500u);
    EXPECT_EQ(file->browserItemImageWidth().toInt(), 3000);

    EXPECT_EQ(file->writableTypesForPasteboard(), QStringList{"public.file-url"});
    EXPECT_EQ(file->writingOptionsForType("public.file-url"), 512u);
    EXPECT_EQ(file->pasteboardPropertyListForType("public.file-url").toString(), "file:///Photos/Trip%201/a%20b.jpg");
    EXPECT_FALSE(file->pasteboardPropertyListForType("public.utf8-plain-text").isValid());
    EXPECT_EQ(file->previewItemURL().toLocalFile(), file->filePath());
    EXPECT_EQ(file->previewItemTitle(), "a b.jpg");

    auto other = MCFileContainer::newFileWithURL("/Photos/b.jpg");
    // The null entry is skipped, so the mime data carries exactly the two file URLs, in order.
    const std::unique_ptr<QMimeData> data = MCFile::newMimeDataForFiles({file, nullptr, other});
    ASSERT_TRUE(data->hasUrls());
    EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile("/Photos/Trip 1/a b.jpg"), QUrl::fromLocalFile("/Photos/b.jpg")}));

    // What a predicate or a grouping rule reads by key from a photo without properties.
    auto bare = MCFile::fileWithID(7);
    struct Keyed
    {
        const char *key;
        QVariant value;
    } fallbacks[] = {
        {"filteredFileName", QString("")},
        {"filteredCaptureDate", MCFile::distantPast()},
        {"filteredIsFlagged", false},
        {"filteredRating", qint64(0)},
        {"filteredKeywords", QStringList()},
        {"filteredIsRAWFile", false},
        {"filteredFileSize", quint64(0)},
        {"filteredImageWidth", quint64(0)},
        {"filteredCanvasFormat", qint64(2)},
        {"filteredImageDPI", 72.0},
        {"filteredImageIsFlashFired", qint64(0)},
        {"filteredCameraMaker", QString("")},
        {"filteredIPTCLocation", QString("")},
        {"groupItemMegapixels", 0.0},
        {"groupItemFileType", QVariant()},
        {"groupItemCaptureYear", QVariant()},
        {"groupItemImageAspectRatio", QVariant()},
        {"noSuchKey", QVariant()},
    };
    // Each key is read from a photo without properties. An unknown key and the group keys with no
    // data return an invalid QVariant.
    for (const Keyed &k : fallbacks)
        EXPECT_EQ(bare->valueForKey(k.key), k.value) << k.key;

    bare->fileInfo().reloadAllPropertiesFromImageInfo({
        {kCGImagePropertyPixelWidth, 4000},
        {kCGImagePropertyPixelHeight, 3000},
        {kCGImagePropertyExifDictionary, QVariantMap{{kCGImagePropertyExifDateTimeOriginal, "2019:12:31 23:30:00"}}},
        {kCGImagePropertyTIFFDictionary, QVariantMap{{kCGImagePropertyTIFFMake, "Maker"}}},
    });
    bare->reloadCaptureDate();
    EXPECT_EQ(bare->valueForKey("groupItemCaptureYear"), QVariant::fromValue(qint64(2019)));
    // 4000 by 3000 reduces to the fraction 4/3.
    EXPECT_EQ(bare->valueForKey("groupItemImageAspectRatio"), QVariant::fromValue(*MCFraction::fractionWithNumerator(4, 3)));
    EXPECT_EQ(bare->valueForKey("filteredCameraMaker").toString(), "Maker");
    EXPECT_DOUBLE_EQ(bare->valueForKey("groupItemMegapixels").toDouble(), 12.0);
}

TEST(SandboxHelperQuillon, FilesFoldersAreGrantedTogether)
{
    const QString root = testsupport::makeTemporaryFolder();
    ASSERT_TRUE(QDir().mkpath(root + "/Trip/Day 1") && QDir().mkpath(root + "/Trip/Day 2"));
    MCUserDefaults defaults(root + "/Preferences.plist");
    MCSandboxHelper helper(defaults);
    QStringList asked; // the grant dialog, answered with the folder it suggests
    // Approves every open-panel request with the folder it suggests, and records which folder was
    // asked for.
    MCScopedOpenPanelResponder grant([&](const MCOpenPanelRequest &request) {
        asked << request.directory;
        return MCOpenPanelAnswer{true, {request.directory}};
    });
    // Two photos in sibling folders plus a null entry need a single grant, for their shared parent
    // Trip, and a single dialog.
    MCSandboxHelperQuillon::prepareForAccessingFiles(
        helper, {MCFileContainer::newFileWithURL(root + "/Trip/Day 1/a.jpg"), nullptr,
                 MCFileContainer::newFileWithURL(root + "/Trip/Day 2/b.jpg")});
    ASSERT_EQ(helper.sandboxURLs().size(), 1);
    EXPECT_EQ(helper.sandboxURLs().first()->securityScopedURL(), root + "/Trip");
    EXPECT_EQ(asked, QStringList{root + "/Trip"});
}
