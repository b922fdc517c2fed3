// The watermark text tokens: names, stored form, and the text each kind gives for a photo.
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/model/MCFile.h"
#include "app/stages/MCWatermarkTextToken.h"
#include "platform/imageio/MCImageProperties.h"
#include "tests/app/engine/watermark/WatermarkTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace MCWatermarkText;

// Builds a token of one kind with optional settings. The tests use kinds 0 to 22; 0 and 22 lie
// outside the named range and give empty names and empty text.
MCWatermarkTextToken token(quint64 kind, const QVariantMap &settings = {})
{
    return MCWatermarkTextToken::itemWithKind(kind, settings);
}

// Passes its arguments to compoundText in that function's order: bitmap, metadata, file. Bitmap
// and file default to null, so a kind that needs pixels or a path gives nothing unless the caller
// supplies them.
QString textOf(const QVariantList &elements, const QVariantMap &metadata = {}, const MCFile *file = nullptr,
               const MCBitmap *bitmap = nullptr)
{
    return compoundText(elements, bitmap, metadata, file);
}

// Wraps one token as a one-element list, so single-token checks take the same compoundText path as
// mixed lists.
QString textOf(const MCWatermarkTextToken &t, const QVariantMap &metadata = {}, const MCFile *file = nullptr)
{
    return textOf(QVariantList{element(t)}, metadata, file);
}

// Only sets the path, with no disk access. The name and folder kinds read it from there; the
// creation-date check calls reloadFileInfo itself.
std::shared_ptr<MCFile> fileAt(const QString &path)
{
    auto file = MCFile::fileWithID(7);
    file->setFilePath(path);
    return file;
}

// Builds metadata with one sub-dictionary holding one entry. For example, sub(TIFF, XResolution,
// 300) gives {TIFF: {XResolution: 300}}.
QVariantMap sub(const QString &dictionary, const QString &key, const QVariant &value)
{
    return {{dictionary, QVariantMap{{key, value}}}};
}

// The expected value for captureDate, and the fixed "now" that current-date tokens format.
QDateTime local(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

} // namespace

TEST(WatermarkTextToken, DisplayNamesByKindAndDatePattern)
{
    // Indexed by kind - 1, so the order must follow the kind numbering from 1 to 21.
    const char *names[] = {"<Capture Date>",  "<Current Date>",  "<Image Width>",  "<Image Height>", "<Image DPI>",
                           "<Color Profile>", "<Camera Maker>",  "<Camera Model>", "<Lens Model>",   "<Keywords>",
                           "<Copyright>",     "<Owner>",         "<File Name>",    "<Original Name>",
                           "<Original Folder>", "<IPTC Title>",  "<IPTC Caption>", "<IPTC City>",    "<IPTC Country>",
                           "<IPTC Province>", "<IPTC Location>"};
    for (quint64 kind = 1; kind <= 21; ++kind)
        EXPECT_EQ(token(kind).displayTokenName(), QString::fromLatin1(names[kind - 1])) << kind;
    EXPECT_EQ(token(0).displayTokenName(), QString());
    EXPECT_EQ(token(22).displayTokenName(), QString());
    EXPECT_EQ(token(22, {{"CaseKind", 1}}).displayTokenName(), QString());

    // Kinds 1 and 2 with settings show their pattern; other kinds keep their fixed name.
    EXPECT_EQ(token(1, {{"DateFormatID", 5}, {"TimeFormatID", 0}}).displayTokenName(),
              QStringLiteral("<Capture Date:yyyy-MM-dd>"));
    EXPECT_EQ(token(2, {{"DateFormatID", 1}, {"TimeFormatID", 3}}).displayTokenName(),
              QStringLiteral("<Current Date:MMMM dd, yyyy HH:mm>"));
    // With DateFormatID missing only the time pattern remains, and with TimeFormatID 0 (as above)
    // only the date remains, so ID 0 adds nothing to the pattern.
    EXPECT_EQ(token(1, {{"TimeFormatID", 10}}).displayTokenName(), QStringLiteral("<Capture Date:hh-mm-ss a>"));
    EXPECT_EQ(token(14, {{"CaseKind", 1}}).displayTokenName(), QStringLiteral("<Original Name>"));
    // hasSettings follows whether a settings map was given at all, not its values: an entry
    // holding 0 still counts.
    EXPECT_FALSE(token(3).hasSettings());
    EXPECT_TRUE(token(3, {{"CaseKind", 0}}).hasSettings());
}

TEST(WatermarkTextToken, CopiesOwnTheirSettingsAndCompareByKindAndSettings)
{
    const MCWatermarkTextToken first = token(14, {{"CaseKind", 1}});
    EXPECT_EQ(first, token(14, {{"CaseKind", 1}}));
    EXPECT_FALSE(first == token(13, {{"CaseKind", 1}}));
    EXPECT_FALSE(first == token(14, {{"CaseKind", 2}}));
    // Changing the copy's settings below must leave first unchanged, which shows each copy holds
    // its own map.
    MCWatermarkTextToken copy = first;
    EXPECT_EQ(copy, first);
    copy.settings().insert("CaseKind", 2);
    EXPECT_EQ(first.integerSetting("CaseKind"), 1);
    EXPECT_FALSE(copy == first);

    // Inside QVariant lists the comparison is the tokens' own.
    EXPECT_EQ(QVariantList({element(first)}), QVariantList({element(token(14, {{"CaseKind", 1}}))}));
    EXPECT_NE(QVariantList({element(first)}), QVariantList({element(copy)}));
}

TEST(WatermarkTextToken, StoredListReadsBackAsStringsAndTokens)
{
    // Stored form: literals stay plain strings, and each token is a map with "kind" and an
    // optional "settings" map.
    const QVariantList stored = {QStringLiteral("Photo: "),
                                 QVariantMap{{"kind", 14}, {"settings", QVariantMap{{"CaseKind", 1}}}}};
    const QVariantList elements = elementsFromStored(stored);
    ASSERT_EQ(elements.size(), 2);
    EXPECT_EQ(elements[0].toString(), QStringLiteral("Photo: "));
    const MCWatermarkTextToken *t = tokenInElement(elements[1]);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind(), 14u);
    const auto file = fileAt("/p/img_7.jpg");
    // The path has no index-trimming setting, so only the extension goes and CaseKind 1
    // upper-cases the rest: "img_7.jpg" gives "IMG_7".
    EXPECT_EQ(textOf(elements, {}, file.get()), QStringLiteral("Photo: IMG_7"));

    // Writing gives the dictionaries again; a token without settings reads as empty settings.
    const QVariantList again = storedElements(elements);
    EXPECT_EQ(again[0], stored[0]);
    EXPECT_EQ(MCWatermarkTextToken::itemWithDictionary(again[1].toMap()), *t);
    EXPECT_EQ(again[1].toMap().value("kind").toLongLong(), 14);
    const MCWatermarkTextToken bare = MCWatermarkTextToken::itemWithDictionary({{"kind", 3}});
    EXPECT_EQ(bare.kind(), 3u);
    EXPECT_FALSE(bare.hasSettings());
    // A kind that is not a number reads as 0, which gives no name and no text.
    EXPECT_EQ(MCWatermarkTextToken::itemWithDictionary({{"kind", "junk"}}).kind(), 0u);
}

TEST(WatermarkTextToken, EachKindReadsItsEntry)
{
    const QVariantMap metadata = {
        {kCGImagePropertyProfileName, "Display P3"},
        {kCGImagePropertyTIFFDictionary,
         QVariantMap{{kCGImagePropertyTIFFMake, "Quillon Optics"}, {kCGImagePropertyTIFFModel, "Q-1"},
                     {kCGImagePropertyTIFFXResolution, 299.9}, {kCGImagePropertyTIFFArtist, "Tiff Artist"},
                     {kCGImagePropertyTIFFCopyright, "Tiff Copyright"}}},
        {kCGImagePropertyExifDictionary, QVariantMap{{kCGImagePropertyExifLensModel, "50mm f/1.8"}}},
        {kCGImagePropertyExifAuxDictionary, QVariantMap{{kCGImagePropertyExifAuxOwnerName, "Aux Owner"}}},
        {kCGImagePropertyIPTCDictionary,
         QVariantMap{{kCGImagePropertyIPTCObjectName, "Title"},
                     {kCGImagePropertyIPTCCaptionAbstract, "Caption"},
                     {kCGImagePropertyIPTCCity, "new york"},
                     {kCGImagePropertyIPTCCountryPrimaryLocationName, "Country"},
                     {kCGImagePropertyIPTCProvinceState, "Province"},
                     {kCGImagePropertyIPTCSubLocation, "Location"},
                     {kCGImagePropertyIPTCCopyrightNotice, "IPTC Copyright"},
                     {kCGImagePropertyIPTCKeywords, QVariantList{"sea", "sand"}}}},
        {kMCQuillonDictionaryKey, QVariantMap{{kMCQuillonFilenameKey, "Out_0012.tiff"}}},
    };
    // The file supplies kind 14 (base name without extension) and kind 15 (parent folder name).
    const auto file = fileAt("/photos/Holiday 2026/IMG_0042.jpg");
    struct Case
    {
        quint64 kind;
        const char *text;
    };
    // Kind 5 truncates 299.9 to 299, kind 10 joins keywords with ", ", and kind 13 drops ".tiff"
    // from the written name. Kind 11 prefers the IPTC notice and kind 12 the Exif aux owner over
    // the TIFF entries.
    const Case cases[] = {
        {5, "299"},           {6, "Display P3"}, {7, "Quillon Optics"}, {8, "Q-1"},          {9, "50mm f/1.8"},
        {10, "sea, sand"},    {11, "IPTC Copyright"}, {12, "Aux Owner"}, {13, "Out_0012"},   {14, "IMG_0042"},
        {15, "Holiday 2026"}, {16, "Title"},      {17, "Caption"},       {18, "new york"},   {19, "Country"},
        {20, "Province"},     {21, "Location"},   {0, ""},               {22, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textOf(token(c.kind), metadata, file.get()), QString::fromUtf8(c.text)) << c.kind;

    // The copyright and owner fall back in order; a missing sub-dictionary is a missing entry.
    QVariantMap fewer = metadata;
    fewer.remove(kCGImagePropertyIPTCDictionary);
    fewer.remove(kCGImagePropertyExifAuxDictionary);
    EXPECT_EQ(textOf(token(11), fewer), QStringLiteral("Tiff Copyright"));
    EXPECT_EQ(textOf(token(12), fewer), QStringLiteral("Tiff Artist"));
    const QVariantMap png = {{kCGImagePropertyPNGDictionary, QVariantMap{{kCGImagePropertyPNGCopyright, "PNG (c)"},
                                                                         {kCGImagePropertyPNGAuthor, "PNG Author"}}}};
    EXPECT_EQ(textOf(token(11), png), QStringLiteral("PNG (c)"));
    EXPECT_EQ(textOf(token(12), png), QStringLiteral("PNG Author"));
    // With no metadata and no file, each listed kind gives empty text.
    for (quint64 kind : {6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21})
        EXPECT_EQ(textOf(token(kind), {}), QString()) << kind;

    // Without a profile name in the dictionary the file's own is used.
    file->fileInfo().reloadAllPropertiesFromImageInfo({{kCGImagePropertyProfileName, "Adobe RGB (1998)"}});
    EXPECT_EQ(textOf(token(6), {}, file.get()), QStringLiteral("Adobe RGB (1998)"));
}

TEST(WatermarkTextToken, ResolutionPrintsItsWholePart)
{
    const auto dpi = [](const QVariant &value) {
        // CaseKind 1 is set to show that case settings do not touch the digits.
        return textOf(token(5, {{"CaseKind", 1}}), sub(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFXResolution, value));
    };
    // No TIFF dictionary, or one without a resolution, gives the default 72.
    EXPECT_EQ(textOf(token(5), {}), QStringLiteral("72"));
    EXPECT_EQ(textOf(token(5), {{kCGImagePropertyTIFFDictionary, QVariantMap()}}), QStringLiteral("72"));
    // The whole part is taken, not rounded: 299.9 gives 299.
    EXPECT_EQ(dpi(299.9), QStringLiteral("299"));
    EXPECT_EQ(dpi(300), QStringLiteral("300"));
    EXPECT_EQ(dpi(0), QString()); // precision 0 prints nothing for 0
    // 0.5 truncates to 0 and so also prints nothing, and so does a negative value.
    EXPECT_EQ(dpi(0.5), QString());
    EXPECT_EQ(dpi(-5), QString());
}

TEST(WatermarkTextToken, PixelSizeIsTheFullSizePhotosAndNeverCaseConverted)
{
    // A bitmap of 1000 by 600 at scale 0.5 stands for a full-size photo of 2000 by 1200, found by
    // dividing each side by its scale.
    auto preview = watermarktest::plainBitmap(1000, 600);
    ASSERT_TRUE(preview);
    preview->setScaleX(0.5);
    preview->setScaleY(0.5);
    const QVariantList elements = {element(token(3, {{"CaseKind", 1}})), QStringLiteral(" x "),
                                   element(token(4, {{"CaseKind", 2}}))};
    // CaseKind 1 and 2 leave the numbers as they are; the literal " x " joins them.
    EXPECT_EQ(textOf(elements, {}, nullptr, preview.get()), QStringLiteral("2000 x 1200"));
    // A scale that does not divide evenly rounds to the nearest pixel.
    preview->setScaleX(0.3);
    // 1000 / 0.3 = 3333.33…, so the nearest pixel is 3333.
    EXPECT_EQ(textOf({element(token(3))}, {}, nullptr, preview.get()), QStringLiteral("3333"));
    // No bitmap (a prediction without pixels): nothing.
    EXPECT_EQ(textOf({element(token(3))}), QString());
}

TEST(WatermarkTextToken, KeywordsJoinWithoutEmptyEntries)
{
    const auto keywords = [](const QVariant &value, const QVariantMap &settings = {}) {
        return textOf(token(10, settings), sub(kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCKeywords, value));
    };
    EXPECT_EQ(keywords(QVariantList{"sea", "sand"}), QStringLiteral("sea, sand"));
    // Empty entries are dropped before joining, so no separator leads or doubles.
    EXPECT_EQ(keywords(QVariantList{"", "sea"}), QStringLiteral("sea"));
    EXPECT_EQ(keywords(QVariantList{"sea", "", "sand"}), QStringLiteral("sea, sand"));
    EXPECT_EQ(keywords(QVariantList{}), QString());
    // A single string instead of a list is used whole.
    EXPECT_EQ(keywords(QStringLiteral("one keyword")), QStringLiteral("one keyword"));
    // The case setting applies to the joined text as a whole.
    EXPECT_EQ(keywords(QVariantList{"sea", "sand"}, {{"CaseKind", 1}}), QStringLiteral("SEA, SAND"));
}

TEST(WatermarkTextToken, FileNamesLoseTheirExtensionAndOptionallyTheirIndex)
{
    struct Case
    {
        const char *name;
        bool trims;
        const char *text;
    };
    // With trimming, the text is cut at the first run of digits and everything after it goes:
    // "IMG_0042_edit" gives "IMG_", and "0042" gives nothing. Without trimming, only the last
    // extension is dropped, and a name that starts with a dot stays whole.
    const Case cases[] = {
        {"IMG_0042.jpg", true, "IMG_"},       {"IMG_0042_edit.jpg", true, "IMG_"}, {"Beach.jpg", true, "Beach"},
        {"IMG_0042.jpg", false, "IMG_0042"},  {"archive.tar.gz", false, "archive.tar"},
        {".hidden", false, ".hidden"},        {"0042.jpg", true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap settings = {{"FilenameTrimsIndex", c.trims}};
        const auto file = fileAt(QStringLiteral("/photos/") + QString::fromUtf8(c.name));
        EXPECT_EQ(textOf(token(14, settings), {}, file.get()), QString::fromUtf8(c.text));
        const QVariantMap written = {{kMCQuillonDictionaryKey, QVariantMap{{kMCQuillonFilenameKey, c.name}}}};
        // Kind 13 applies the same rules to the name written in the Quillon dictionary, so both
        // kinds must agree in each case.
        EXPECT_EQ(textOf(token(13, settings), written), QString::fromUtf8(c.text));
    }
    // The preview's empty name adds nothing.
    EXPECT_EQ(textOf(token(13), {{kMCQuillonDictionaryKey, QVariantMap{{kMCQuillonFilenameKey, ""}}}}), QString());
}

TEST(WatermarkTextToken, CaseKindsApplyToTokensNotToLiterals)
{
    const QVariantMap city = sub(kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCity, "new york");
    // CaseKind 1 upper-cases, 2 lower-cases and 3 capitalises each word; 4, or no setting, leaves
    // the text as read.
    EXPECT_EQ(textOf(token(18, {{"CaseKind", 1}}), city), QStringLiteral("NEW YORK"));
    EXPECT_EQ(textOf(token(18, {{"CaseKind", 2}}), city), QStringLiteral("new york"));
    EXPECT_EQ(textOf(token(18, {{"CaseKind", 3}}), city), QStringLiteral("New York"));
    EXPECT_EQ(textOf(token(18, {{"CaseKind", 4}}), city), QStringLiteral("new york"));
    EXPECT_EQ(textOf(token(18), city), QStringLiteral("new york"));
    const QVariantList mixed = {QStringLiteral("in "), element(token(18, {{"CaseKind", 1}})), QStringLiteral(" city")};
    // Literals keep their case; only the token's own text changes.
    EXPECT_EQ(textOf(mixed, city), QStringLiteral("in NEW YORK city"));
    EXPECT_EQ(textOf(QVariantList{}), QString());
    // Tokens with nothing to read add empty text, so the whole result is empty.
    EXPECT_EQ(textOf(QVariantList{element(token(16)), element(token(17))}), QString());
}

TEST(WatermarkTextToken, CaptureDateFallsBackInOrder)
{
    // DateFormatID 5 with TimeFormatID 1 turns "2020:01:02 03:04:05" into "2020-01-02 03:04:05".
    const QVariantMap settings = {{"DateFormatID", 5}, {"TimeFormatID", 1}};
    // A null argument leaves that entry out, while both dictionaries are always present, so a
    // missing entry is tested inside an existing dictionary.
    const auto dated = [&](const char *original, const char *digitized, const char *tiff) {
        QVariantMap exif, tiffs;
        if (original)
            exif.insert(kCGImagePropertyExifDateTimeOriginal, original);
        if (digitized)
            exif.insert(kCGImagePropertyExifDateTimeDigitized, digitized);
        if (tiff)
            tiffs.insert(kCGImagePropertyTIFFDateTime, tiff);
        return QVariantMap{{kCGImagePropertyExifDictionary, exif}, {kCGImagePropertyTIFFDictionary, tiffs}};
    };
    // The path does not exist, so the creation-date fallback finds nothing and the metadata order
    // alone decides the result.
    const auto file = fileAt("/nowhere/photo.jpg"); // no creation date
    // Exif DateTimeOriginal wins over DateTimeDigitized.
    EXPECT_EQ(textOf(token(1, settings), dated("2020:01:02 03:04:05", "2021:01:01 00:00:00", nullptr), file.get()),
              QStringLiteral("2020-01-02 03:04:05"));
    // Without the original, the digitized date wins over the TIFF date.
    EXPECT_EQ(textOf(token(1, settings), dated(nullptr, "2021:06:07 08:09:10", "2022:01:01 00:00:00"), file.get()),
              QStringLiteral("2021-06-07 08:09:10"));
    // A present entry that does not read as a date counts as missing.
    EXPECT_EQ(textOf(token(1, settings), dated("garbage", "0000:00:00 00:00:00", "2022:12:31 23:59:58"), file.get()),
              QStringLiteral("2022-12-31 23:59:58"));
    // No date entries and no creation date: empty text.
    EXPECT_EQ(textOf(token(1, settings), {}, file.get()), QString());
    // Both pattern IDs 0: an empty pattern adds nothing.
    EXPECT_EQ(textOf(token(1), dated("2020:01:02 03:04:05", nullptr, nullptr)), QString());
    // captureDate gives the TIFF date as a local-time QDateTime when it is the only entry.
    EXPECT_EQ(captureDate(dated(nullptr, nullptr, "2022:12:31 23:59:58"), nullptr), local(2022, 12, 31, 23, 59, 58));

    // Without any entry, the file's creation date where the file system keeps one.
    const QString path = QDir(testsupport::makeTemporaryFolder("created")).filePath("photo.jpg");
    // One byte is written so the file exists when reloadFileInfo reads its attributes.
    QFile disk(path);
    ASSERT_TRUE(disk.open(QIODevice::WriteOnly));
    disk.write("x");
    disk.close();
    const auto onDisk = fileAt(path);
    onDisk->reloadFileInfo();
    // Skipped rather than failed where the file system records no creation date.
    if (!onDisk->fileCreationDate())
        GTEST_SKIP() << "this file system keeps no creation dates";
    // The expected value is the creation date's year in local time, so DateFormatID 8 must render
    // as "yyyy".
    EXPECT_EQ(textOf(token(1, {{"DateFormatID", 8}}), {}, onDisk.get()),
              onDisk->fileCreationDate()->toLocalTime().toString("yyyy"));
}

TEST(WatermarkTextToken, DatesAreDisplayTextInTheUsersLocale)
{
    const QDateTime date = local(2026, 12, 5, 15, 7, 9);
    const QVariantList elements = {element(token(2, {{"DateFormatID", 1}, {"TimeFormatID", 2}}))};
    // The default locale is saved and restored before any expectation runs, so a failure cannot
    // leave a changed locale for later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The extra argument is the "now" that kind 2 formats.
    const QString english = compoundText(elements, nullptr, {}, nullptr, date);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString german = compoundText(elements, nullptr, {}, nullptr, date);
    const QString weekday = stringFromDate(date, QStringLiteral("EEEE"));
    QLocale::setDefault(saved);
    // DateFormatID 1 with TimeFormatID 2 gives a full month name and a 12-hour clock with seconds
    // and an AM/PM marker.
    EXPECT_EQ(english, QStringLiteral("December 05, 2026 03:07:09 PM"));
    // Only a prefix is checked, since the AM/PM marker differs by locale.
    EXPECT_TRUE(german.startsWith(QStringLiteral("Dezember 05, 2026 03:07:09"))) << german.toStdString();
    // "EEEE" gives the full weekday name in the default locale, German at the moment it was
    // formatted.
    EXPECT_EQ(weekday, QStringLiteral("Samstag"));
    // An empty pattern or an invalid date gives empty text.
    EXPECT_EQ(stringFromDate(date, QString()), QString());
    EXPECT_EQ(stringFromDate(QDateTime(), QStringLiteral("yyyy")), QString());
}

TEST(WatermarkTextToken, DatesFormatConsistentlyOnManyThreads)
{
    const QDateTime date = local(2024, 2, 29, 23, 1, 2);
    const QVariantList patterns[] = {
        {element(token(2, {{"DateFormatID", 5}, {"TimeFormatID", 1}}))},
        {element(token(2, {{"DateFormatID", 14}}))},
        {element(token(2, {{"DateFormatID", 9}, {"TimeFormatID", 4}}))},
    };
    // The reference texts are built on one thread first; each worker compares its results against
    // them.
    QString expected[3];
    for (int i = 0; i < 3; ++i)
        expected[i] = compoundText(patterns[i], nullptr, {}, nullptr, date);
    EXPECT_EQ(expected[0], QStringLiteral("2024-02-29 23:01:02"));
    EXPECT_EQ(expected[2], QStringLiteral("24 11:01 PM"));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 400; ++round) {
                // (t + round) % 3 rotates the patterns, so different threads format different
                // patterns at the same time: 6 threads times 400 rounds gives 2400 calls.
                const int i = (t + round) % 3;
                if (compoundText(patterns[i], nullptr, {}, nullptr, date) != expected[i])
                    ++mismatches;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    // Workers only count mismatches in the atomic; the single check runs after every thread has
    // joined.
    EXPECT_EQ(mismatches.load(), 0);
}
