/*
 * Tests for the batch renamer, which builds the file name for a library file from a pattern of
 * literal texts and tokens. Small helpers build pattern elements and in-memory files whose
 * metadata is loaded from a property dictionary, with no file on disk except in the creation-date
 * test. Each name comes from provideNameForItem, optionally given a bitmap converter whose stages
 * predict the converted size, resolution, date and extension; provideNamesForItems names a whole
 * list by position and can be cancelled. The last tests cover the predefined token list and the
 * pattern for copying kept in user defaults.
 */
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/engine/pipeline/MCConvertStage.h"
#include "app/library/MCBatchRenamePreset.h"
#include "app/library/MCBatchRenamer.h"
#include "app/model/MCFile.h"
#include "app/model/MCFileContainer.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/imageio/MCImageProperties.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>

#include <atomic>
#include <thread>

namespace {

using Pattern = QList<MCBatchRenameElement>;

// Plain text elements are stored as a QVariant holding a QString.
MCBatchRenameElement text(const char *literal) { return QVariant(QString::fromUtf8(literal)); }
MCBatchRenameElement token(quint64 kind, const QVariantMap &settings = {}) { return MCBatchRenameToken(kind, settings); }
// Index counter: the number is start plus the item's position, padded with zeros to digits.
MCBatchRenameElement counter(qint64 start, qint64 digits)
{
    return token(MCBatchRenameTokenKindIndex, {{kMCRenameStartIndexKey, start}, {kMCRenameNumberOfDigitsKey, digits}});
}
// dateID and timeID pick a date and a time layout; the cases show that an out-of-range ID adds
// nothing for its half.
MCBatchRenameElement captureDate(qint64 dateID, qint64 timeID)
{
    return token(MCBatchRenameTokenKindCaptureDate, {{kMCRenameDateFormatIDKey, dateID}, {kMCRenameTimeFormatIDKey, timeID}});
}
// caseKind picks the letter case applied to the token's text; the case kinds test shows values 1,
// 2, 3 and 9.
MCBatchRenameElement withCase(quint64 kind, qint64 caseKind) { return token(kind, {{kMCRenameCaseKindKey, caseKind}}); }
MCBatchRenameElement findReplace(const char *find, const char *replace)
{
    return token(MCBatchRenameTokenKindFindAndReplace,
                 {{kMCRenameFindStringKey, QString::fromUtf8(find)}, {kMCRenameReplaceStringKey, QString::fromUtf8(replace)}});
}
// With trims true only the part of the name before its digits is kept, the digits being what the
// original index token reads.
MCBatchRenameElement originalName(bool trims)
{
    return token(MCBatchRenameTokenKindOriginalName, {{kMCRenameFilenameTrimsIndexKey, trims}});
}

// A library file at `path` with the given property dictionary (no file on disk).
std::shared_ptr<MCFile> photo(const QString &path, const QVariantMap &properties)
{
    // Properties are set from the dictionary and the capture date is reread from them, so the date
    // tokens see the EXIF date.
    auto file = MCFileContainer::newFileWithURL(path);
    file->fileInfo().reloadAllPropertiesFromImageInfo(properties);
    file->reloadCaptureDate();
    return file;
}

// A camera photo with every field the tokens read, some of them hostile to file names.
std::shared_ptr<MCFile> cameraPhoto()
{
    // Orientation 6 matters to the converter test; the title, caption, city and sub-location hold
    // a slash, a line break, a NUL and .., none of which may reach a file name.
    return photo(QStringLiteral("/Photos/Trip 2019/IMG_0042.JPG"),
                 {
                     {kCGImagePropertyPixelWidth, 4000},
                     {kCGImagePropertyPixelHeight, 3000},
                     {kCGImagePropertyOrientation, 6},
                     {kCGImagePropertyDPIWidth, 300.0},
                     {kCGImagePropertyColorModel, kCGImagePropertyColorModelRGB},
                     {kCGImagePropertyProfileName, QStringLiteral("Display P3")},
                     {kCGImagePropertyExifDictionary,
                      QVariantMap{{kCGImagePropertyExifDateTimeOriginal, QStringLiteral("2019:07:14 21:05:03")}}},
                     {kCGImagePropertyTIFFDictionary,
                      QVariantMap{{kCGImagePropertyTIFFMake, QStringLiteral("Canon")},
                                  {kCGImagePropertyTIFFModel, QStringLiteral("EOS 5D mark iv")}}},
                     {kCGImagePropertyExifAuxDictionary,
                      QVariantMap{{kCGImagePropertyExifAuxLensModel, QStringLiteral("EF 24-70mm f/2.8L")},
                                  {kCGImagePropertyExifAuxOwnerName, QStringLiteral("Ann")}}},
                     {kCGImagePropertyIPTCDictionary,
                      QVariantMap{{kCGImagePropertyIPTCKeywords, QStringList{"beach", "sun set"}},
                                  {kCGImagePropertyIPTCCopyrightNotice, QStringLiteral("© Ann")},
                                  {kCGImagePropertyIPTCObjectName, QStringLiteral("Tide/Pool")},
                                  {kCGImagePropertyIPTCCaptionAbstract, QStringLiteral("Line1\nLine2")},
                                  {kCGImagePropertyIPTCCity, QString("Ni") + QChar(0) + QString("ce")},
                                  {kCGImagePropertyIPTCCountryPrimaryLocationName, QStringLiteral("France")},
                                  {kCGImagePropertyIPTCProvinceState, QStringLiteral("PACA")},
                                  {kCGImagePropertyIPTCSubLocation, QStringLiteral("..")}}},
                 });
}

// A scan with no metadata at all and no digits in its name.
std::shared_ptr<MCFile> bareScan() { return photo(QStringLiteral("/Scans/scan.tiff"), {}); }

// A name whose digits are followed by more text, and no extension.
std::shared_ptr<MCFile> copiedPhoto() { return photo(QStringLiteral("/x/DSC1234 copy"), {}); }

// Registers the bitmap converter's defaults with autorotation overridden; the renamer's own
// defaults are not registered, so its copying pattern starts empty.
std::unique_ptr<MCUserDefaults> makeDefaults(bool shouldAutorotate)
{
    auto defaults = std::make_unique<MCUserDefaults>(
        QDir(testsupport::makeTemporaryFolder(QStringLiteral("defaults"))).filePath(QStringLiteral("Preferences.plist")));
    QVariantMap registered = MCBitmapConverter::userDefaultsDictionary();
    registered.insert(kMCShouldAutorotateKey, shouldAutorotate);
    defaults->registerDefaults(registered);
    return defaults;
}

// A stage whose predictions halve the size, double the resolution and drop the capture date.
class PredictingStage : public MCConvertStage
{
public:
    // 4000x3000 becomes 2000x1500; the orientation argument is left as it is.
    QSizeF imageSizeForSize(const QSizeF &size, quint64 &) const override { return size / 2; }
    // 300 dpi becomes 600, and the 72 given to a file without a resolution becomes 144.
    quint64 resolutionForResolution(quint64 resolution) const override { return resolution * 2; }
    std::optional<QDateTime> captureDateForDate(const std::optional<QDateTime> &,
                                                const std::optional<QDateTime> &) const override
    {
        // Dropping the date makes the renamer fall back to the file's creation date.
        return std::nullopt;
    }
};

class BatchRenamer : public ::testing::Test
{
protected:
    // US English fixes the month names, weekdays and AM/PM that the expected names spell out;
    // TearDown restores the system locale.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // Declared before renamer so the defaults exist when renamer is built with their pointer.
    std::unique_ptr<MCUserDefaults> defaults = makeDefaults(true);
    MCBatchRenamer renamer{defaults.get()};
};

// One naming case: a factory for a fresh file, the pattern, the item's position in the batch and
// the expected name.
struct NameCase
{
    const char *what;
    std::function<std::shared_ptr<MCFile>()> file;
    Pattern pattern;
    quint64 position;
    QString expected;
};

} // namespace

TEST_F(BatchRenamer, NamesFromTokensAndSettings)
{
    // Cut to 255 bytes with the four-byte .jpg kept: 125 é take 250 bytes for a total of 254,
    // while 126 would give 256.
    const QString longTitle(300, QChar(u'é')); // 600 bytes of UTF-8
    const auto longPhoto = [longTitle] {
        return photo(QStringLiteral("/a/long.jpg"),
                     {{kCGImagePropertyIPTCDictionary, QVariantMap{{kCGImagePropertyIPTCObjectName, longTitle}}}});
    };
    // Worked cases: counter(7, 0) at position 5 gives 7+5=12 unpadded; counter(1, 3) at position 9
    // gives 10 padded to 010; a huge digit count yields 32 digits. An empty result, or one of ..,
    // becomes <Unknown> before the extension. Slashes, line breaks and NULs turn into a hyphen.
    // The trimmed name of DSC1234 copy stops at DSC, and with no extension nothing is appended.
    // The case test shows kind 1 upper case, 2 lower, 3 capitalised words and 9 unchanged.
    const std::vector<NameCase> cases = {
        {"literal text only", cameraPhoto, {text("Holiday")}, 0, "Holiday.JPG"},
        {"empty pattern", cameraPhoto, {}, 0, "<Unknown>.JPG"},
        {"only empty pieces", bareScan, {token(MCBatchRenameTokenKindCameraModel), text("")}, 0, "<Unknown>.tiff"},
        {"counter first", cameraPhoto, {counter(1, 3)}, 0, "001.JPG"},
        {"counter second", cameraPhoto, {counter(1, 3)}, 1, "002.JPG"},
        {"counter tenth", cameraPhoto, {counter(1, 3)}, 9, "010.JPG"},
        {"counter without padding", cameraPhoto, {counter(7, 0)}, 5, "12.JPG"},
        {"huge digit count is clamped", cameraPhoto, {counter(1, 1'000'000'000'000)}, 0,
         QString(31, QChar(u'0')) + "1.JPG"},
        {"capture date and time", cameraPhoto, {captureDate(5, 1)}, 0, "2019-07-14 21:05:03.JPG"},
        {"capture date, time out of range", cameraPhoto, {captureDate(5, 13)}, 0, "2019-07-14.JPG"},
        {"capture date, both out of range", cameraPhoto, {text("a"), captureDate(16, -1), text("b")}, 0, "ab.JPG"},
        {"capture date, no patterns", cameraPhoto, {text("a"), captureDate(0, 0), text("b")}, 0, "ab.JPG"},
        {"month names and 12-hour clock", cameraPhoto, {captureDate(1, 2)}, 0, "July 14, 2019 09:05:03 PM.JPG"},
        {"weekday and short year", cameraPhoto, {captureDate(14, 0), text(" "), captureDate(9, 6)}, 0,
         "Sunday 19 09 PM.JPG"},
        {"no capture date nor creation date", bareScan, {text("a"), captureDate(5, 0)}, 0, "a.tiff"},
        {"original name trimmed", cameraPhoto, {originalName(true)}, 0, "IMG_.JPG"},
        {"original name whole", cameraPhoto, {originalName(false)}, 0, "IMG_0042.JPG"},
        {"original index", cameraPhoto, {token(MCBatchRenameTokenKindOriginalIndex)}, 0, "0042.JPG"},
        {"trimmed name stops at the digits", copiedPhoto, {originalName(true), text("|"),
                                                            token(MCBatchRenameTokenKindOriginalIndex)},
         0, "DSC|1234"},
        {"original folder", cameraPhoto, {token(MCBatchRenameTokenKindOriginalFolder)}, 0, "Trip 2019.JPG"},
        {"find and replace ignores case", cameraPhoto, {findReplace("img", "Photo")}, 0, "Photo_0042.JPG"},
        {"find and replace is literal", [] { return photo(QStringLiteral("/a/x.y.z.png"), {}); },
         {findReplace(".", "-")}, 0, "x-y-z.png"},
        {"replacement made safe", cameraPhoto, {findReplace("0", "/")}, 0, "IMG_--42.JPG"},
        {"size and resolution as stored", cameraPhoto,
         {token(MCBatchRenameTokenKindImageWidth), text("x"), token(MCBatchRenameTokenKindImageHeight), text("_"),
          token(MCBatchRenameTokenKindImageDPI)},
         0, "4000x3000_300.JPG"},
        {"no size, resolution 72", bareScan,
         {token(MCBatchRenameTokenKindImageWidth), text("x"), token(MCBatchRenameTokenKindImageHeight), text("_"),
          token(MCBatchRenameTokenKindImageDPI)},
         0, "0x0_72.tiff"},
        {"colour profile", cameraPhoto, {token(MCBatchRenameTokenKindColorProfile)}, 0, "Display P3.JPG"},
        {"no colour profile", bareScan, {token(MCBatchRenameTokenKindColorProfile)}, 0, "<Unknown>.tiff"},
        {"camera, slash in the lens", cameraPhoto,
         {token(MCBatchRenameTokenKindCameraMaker), text(" "), token(MCBatchRenameTokenKindCameraModel), text(" "),
          token(MCBatchRenameTokenKindLensModel)},
         0, "Canon EOS 5D mark iv EF 24-70mm f-2.8L.JPG"},
        {"case kinds", cameraPhoto,
         {withCase(MCBatchRenameTokenKindCameraMaker, 1), text(" "), withCase(MCBatchRenameTokenKindCameraModel, 3),
          text(" "), withCase(MCBatchRenameTokenKindLensModel, 2), text(" "), withCase(MCBatchRenameTokenKindOwner, 9)},
         0, "CANON Eos 5d Mark Iv ef 24-70mm f-2.8l Ann.JPG"},
        {"keywords", cameraPhoto, {token(MCBatchRenameTokenKindKeywords)}, 0, "beach, sun set.JPG"},
        {"copyright and owner", cameraPhoto,
         {token(MCBatchRenameTokenKindCopyright), text(" "), token(MCBatchRenameTokenKindOwner)}, 0, "© Ann Ann.JPG"},
        {"title with a slash", cameraPhoto, {token(MCBatchRenameTokenKindIPTCTitle)}, 0, "Tide-Pool.JPG"},
        {"caption with a line break", cameraPhoto, {token(MCBatchRenameTokenKindIPTCCaption)}, 0, "Line1-Line2.JPG"},
        {"city with a NUL", cameraPhoto, {token(MCBatchRenameTokenKindIPTCCity)}, 0, "Ni-ce.JPG"},
        {"country and province", cameraPhoto,
         {token(MCBatchRenameTokenKindIPTCCountry), text(" "), token(MCBatchRenameTokenKindIPTCProvince)}, 0,
         "France PACA.JPG"},
        {"a name of \"..\" is refused", cameraPhoto, {token(MCBatchRenameTokenKindIPTCLocation)}, 0, "<Unknown>.JPG"},
        {"\"..\" without an extension", copiedPhoto, {text("..")}, 0, "<Unknown>"},
        {"a literal cannot make a path", cameraPhoto, {text("../"), originalName(false)}, 0, "..-IMG_0042.JPG"},
        {"unknown kind and stored numbers add nothing", cameraPhoto, {text("a"), token(99), QVariant(5)}, 0, "a.JPG"},
        {"cut to 255 bytes keeping the extension", longPhoto, {token(MCBatchRenameTokenKindIPTCTitle)}, 0,
         QString(125, QChar(u'é')) + ".jpg"},
    };
    // Each case builds a new file so no state carries from one case to the next.
    for (const NameCase &c : cases) {
        const auto file = c.file();
        const QString name = renamer.provideNameForItem(*file, c.position, MCBatchRenameSettings(c.pattern));
        EXPECT_EQ(name, c.expected) << c.what;
        // These two hold for every case: a name fits a 255-byte file name and never contains a
        // path separator.
        EXPECT_LE(name.toUtf8().size(), 255) << c.what;
        EXPECT_FALSE(name.contains(QLatin1Char('/'))) << c.what;
    }
}

TEST_F(BatchRenamer, ConversionPredictsExtensionSizeResolutionAndDates)
{
    const Pattern measures{token(MCBatchRenameTokenKindImageWidth), text("x"), token(MCBatchRenameTokenKindImageHeight),
                           text("_"), token(MCBatchRenameTokenKindImageDPI)};
    // Repeated with autorotation on and off, each run with its own defaults, renamer and
    // converter.
    for (const bool autorotate : {true, false}) {
        auto store = makeDefaults(autorotate);
        MCBatchRenamer local(store.get());
        MCBitmapConverter converter(store.get());
        converter.setImageFormat(MCImageFormatPNG);
        // With PNG output and the halving stage, the predicted name takes png and the stage's size
        // and resolution: 300 dpi doubles to 600.
        converter.addStage(std::make_shared<PredictingStage>());
        // Orientation 6 exchanges the sides only when photos are turned upright.
        EXPECT_EQ(local.provideNameForItem(*cameraPhoto(), 0, MCBatchRenameSettings(measures), &converter),
                  autorotate ? "1500x2000_600.png" : "2000x1500_600.png");
        // The bare scan has no size, so 0x0 stays, and its default 72 dpi is doubled to 144.
        EXPECT_EQ(local.provideNameForItem(*bareScan(), 0, MCBatchRenameSettings(measures), &converter), "0x0_144.png");
        // Without a converter the size is the stored one, unturned, whatever autorotation says.
        EXPECT_EQ(local.imageSizeForItem(*cameraPhoto()), QSizeF(4000, 3000));

        // The stage drops the capture date, so the (missing) creation date is used: nothing.
        EXPECT_EQ(local.provideNameForItem(*cameraPhoto(), 0, MCBatchRenameSettings({text("a"), captureDate(5, 0)}),
                                           &converter),
                  "a.png");
        // The stored profile name is used when present; otherwise the name is whatever the
        // converter gives for empty names.
        EXPECT_EQ(local.colorProfileForItem(*cameraPhoto(), &converter), "Display P3");
        EXPECT_EQ(local.colorProfileForItem(*bareScan(), &converter),
                  converter.colorProfileNameForOriginalName(QString(), QString()));
    }
}

// Uses a real empty file so its creation date can stand in for the missing capture date.
TEST_F(BatchRenamer, CaptureDateFallsBackToTheCreationDate)
{
    const QString path = QDir(testsupport::makeTemporaryFolder("created")).filePath("IMG_1.jpg");
    {
        QFile data(path);
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    }
    auto file = MCFileContainer::newFileWithURL(path);
    ASSERT_TRUE(file->reloadFileInfo());
    // Some file systems record no creation time; the test is skipped there rather than failing.
    if (!file->fileCreationDate())
        GTEST_SKIP() << "this file system keeps no creation time";
    // stringFromDate with date layout 5 and time layout 1 gives the expected stem, and further
    // down a missing date gives a null string.
    const QString expected = MCBatchRenamer::stringFromDate(file->fileCreationDate(), 5, 1);
    ASSERT_FALSE(expected.isEmpty());
    const MCBatchRenameSettings pattern({captureDate(5, 1)});
    EXPECT_EQ(renamer.provideNameForItem(*file, 0, pattern), expected + ".jpg");
    MCBitmapConverter converter(defaults.get());
    converter.addStage(std::make_shared<PredictingStage>());
    // The stage drops the capture date, yet the creation date still fills the token, so the name
    // matches the one made without a converter.
    EXPECT_EQ(renamer.provideNameForItem(*file, 0, pattern, &converter), expected + ".jpg");
    EXPECT_TRUE(MCBatchRenamer::stringFromDate(std::nullopt, 5, 1).isNull());
}

TEST_F(BatchRenamer, SelectionNamesMatchOneByOneAndStopWhenCancelled)
{
    QList<std::shared_ptr<MCFile>> files;
    // Even positions get bare scans and odd ones camera photos, so names alternate between empty
    // and full metadata.
    for (int i = 0; i < 40; ++i)
        files << (i % 2 ? cameraPhoto() : bareScan());
    const MCBatchRenameSettings pattern({captureDate(5, 9), text("_"), token(MCBatchRenameTokenKindCameraModel),
                                         text("_"), counter(1, 3)});
    // Names are given by position in the list, so each must match provideNameForItem called with
    // the same index.
    const std::optional<QStringList> names = renamer.provideNamesForItems(files, pattern);
    ASSERT_TRUE(names);
    ASSERT_EQ(names->size(), files.size());
    for (qsizetype i = 0; i < files.size(); ++i)
        EXPECT_EQ(names->at(i), renamer.provideNameForItem(*files[i], quint64(i), pattern));
    // Position 1 is a camera photo, so its counter reads 002, and time layout 9 writes the time
    // with hyphens.
    EXPECT_EQ(names->at(1), "2019-07-14 21-05-03_EOS 5D mark iv_002.JPG");

    int asked = 0;
    // The cancel callback returns true on its fourth call; the whole result is then empty, and
    // asked being 4 shows naming stopped there.
    EXPECT_FALSE(renamer.provideNamesForItems(files, pattern, nullptr, [&] { return ++asked > 3; }));
    EXPECT_EQ(asked, 4);

    // Several threads naming at once get what one thread gets.
    std::atomic<int> mismatches{0};
    // Four threads each name the same list 20 times through one shared renamer; every result must
    // equal the single-thread one.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round)
                if (renamer.provideNamesForItems(files, pattern) != names)
                    ++mismatches;
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(BatchRenamer, CurrentDateIsToday)
{
    // The year is read before and after naming so a run across New Year still passes; date layout
    // 8 gives the year alone.
    const int before = QDate::currentDate().year();
    const QString name = renamer.provideNameForItem(
        *bareScan(), 0, MCBatchRenameSettings({token(MCBatchRenameTokenKindCurrentDate, {{kMCRenameDateFormatIDKey, 8}})}));
    const int after = QDate::currentDate().year();
    EXPECT_TRUE(name == QString::number(before) + ".tiff" || name == QString::number(after) + ".tiff") << name.toStdString();
}

TEST_F(BatchRenamer, PredefinedTokensAndStoredSettings)
{
    const QList<MCBatchRenameToken> &tokens = renamer.predefinedTokens();
    // 23 predefined tokens, each at the position equal to its kind and with no settings.
    ASSERT_EQ(tokens.size(), 23);
    for (quint64 kind = 0; kind < 23; ++kind) {
        EXPECT_EQ(tokens[qsizetype(kind)].kind(), kind);
        EXPECT_FALSE(tokens[qsizetype(kind)].hasSettings());
    }
    // Same address as the default renamer's list, so the list is shared rather than built for each
    // renamer.
    EXPECT_EQ(&renamer.predefinedTokens(), &MCBatchRenamer::defaultBatchRenamer().predefinedTokens());

    // Nothing is stored and no renamer defaults are registered, so the copying pattern starts
    // empty.
    EXPECT_TRUE(renamer.renameSettingsForCopying().tokens().isEmpty());
    const MCBatchRenameSettings pattern({text("x"), counter(3, 2), captureDate(5, 1)});
    renamer.saveRenameSettingsForCopying(pattern);
    // A new renamer on the same defaults reads the saved pattern back unchanged.
    EXPECT_EQ(MCBatchRenamer(defaults.get()).renameSettingsForCopying(), pattern);
}

TEST_F(BatchRenamer, RegisteredDefaultsComeFromTheFirstShippedPreset)
{
    const QList<MCPresetRef> shipped = MCPresetManager::defaultPresetsOfClass(MCBatchRenamePreset::presetClass());
    ASSERT_FALSE(shipped.isEmpty());
    const auto first = std::dynamic_pointer_cast<MCBatchRenamePreset>(shipped.first());
    ASSERT_TRUE(first);
    // The registered defaults set the install flag and take the first shipped preset's pattern, in
    // dictionary form, as the copying pattern.
    const QVariantMap registered = MCBatchRenamer::userDefaultsDictionary();
    EXPECT_EQ(registered.value(kMCRenamePresetsIsDefaultKey), QVariant(true));
    EXPECT_EQ(registered.value(kMCRenameDefaultSettingsForCopyingKey).toMap(),
              first->renameSettings().dictionaryRepresentation());
    EXPECT_FALSE(first->renameSettings().tokens().isEmpty());

    // The registered pattern is what copying starts with.
    defaults->registerDefaults(registered);
    // Once these are registered, a renamer with nothing saved starts from that pattern.
    EXPECT_EQ(renamer.renameSettingsForCopying(), first->renameSettings());
}
