// What the metadata stages write reaches the converted file: each stage runs in a real
// conversion of a small JPEG into JPEG, TIFF and PNG, and exiftool reads the result.
#include "app/engine/bitmap/MCBitmap.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/model/MCFile.h"
#include "app/stages/MCConvertCaptureDate.h"
#include "app/stages/MCConvertKeywords.h"
#include "app/stages/MCConvertOwnerInfo.h"
#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/MCImageProperties.h"
#include "tests/app/engine/pipeline/PipelineTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <clocale>
#include <functional>

namespace {

// Finds exiftool on the executable search path. SetUp skips every test of the fixture when it is
// missing, because each check reads the written files back through it.
bool haveExifTool() { return !QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty(); }

// exiftool's numeric view (-n) of the files, tags named with their group ("IPTC:Keywords").
QList<QJsonObject> exifTool(const QStringList &paths)
{
    // All paths go to a single exiftool run. The callers pair the answered objects with their
    // paths by index, so they depend on getting one object per file in argument order, and they
    // check the count before indexing.
    QProcess process;
    process.start(QStringLiteral("exiftool"), QStringList{"-j", "-n", "-G1"} + paths);
    // Waits at most 60 seconds. A run that fails or overruns leaves output that does not parse as
    // a JSON array, so the list comes back short and the callers' size assertions report it.
    process.waitForFinished(60000);
    QList<QJsonObject> objects;
    // QJsonDocument::fromJson gives a null document for unparsable text, and array() of that is
    // empty, so the loop then adds nothing.
    for (const QJsonValue &value : QJsonDocument::fromJson(process.readAllStandardOutput()).array())
        objects << value.toObject();
    return objects;
}

// An 8 × 6 gray photo written as a JPEG with `properties`.
QString writeSource(const QString &path, const QVariantMap &properties)
{
    // Eight by six pixels of four bytes each makes 192 bytes, every byte 100, alpha included. The
    // 32 passed below as the row length matches eight pixels of four bytes.
    QByteArray data(8 * 6 * 4, char(100));
    auto bitmap = MCBitmap::createWithCGImage(
        CGImage::create(8, 6, 8, 32, 32, CGColorSpace::createWithName(kCGColorSpaceSRGB), kCGImageAlphaLast, data));
    // JPEG holds no alpha channel, so the bitmap is turned into one without alpha before saving.
    // EXPECT rather than ASSERT lets the caller go on and report its own failures.
    EXPECT_TRUE(bitmap->convertToBitmapInfo(kCGImageAlphaNone, 8, {1, 1, 1}));
    // The properties become the source's metadata, the dictionary the stages later edit. The path
    // is answered so a caller can write and name the source in one expression.
    EXPECT_TRUE(bitmap->saveAtURL(path, "public.jpeg", properties));
    return path;
}

// Every table row starts from this metadata, and the rows' expectations follow from it. The
// keyword holding a comma shows whether a stage splits existing keywords. The Exif offset shows
// whether writing a date drops it. The GPS altitude shows whether a position is kept whole or
// replaced. The leap-day capture date, moved by one year, lands on kDateTime.
QVariantMap sourceProperties()
{
    return {
        {kCGImagePropertyIPTCDictionary,
         QVariantMap{{kCGImagePropertyIPTCKeywords, QVariantList{"old", "Smith, John"}},
                     {kCGImagePropertyIPTCCaptionAbstract, "source caption"}}},
        {kCGImagePropertyExifDictionary,
         QVariantMap{{kCGImagePropertyExifDateTimeOriginal, "2020:02:29 12:00:00"},
                     {kCGImagePropertyExifDateTimeDigitized, "2020:02:29 12:00:00"},
                     {kCGImagePropertyExifOffsetTimeOriginal, "+02:00"}}},
        {kCGImagePropertyTIFFDictionary,
         QVariantMap{{kCGImagePropertyTIFFMake, "Quillon Test Camera"}, {kCGImagePropertyTIFFDateTime, "2020:02:29 12:00:00"}}},
        {kCGImagePropertyGPSDictionary,
         QVariantMap{{kCGImagePropertyGPSLatitude, 1.5}, {kCGImagePropertyGPSLatitudeRef, "N"},
                     {kCGImagePropertyGPSLongitude, 2.5}, {kCGImagePropertyGPSLongitudeRef, "E"},
                     {kCGImagePropertyGPSAltitude, 100.0}}},
    };
}

// Builds the stage the factory registers under Stage::StageID and downcasts it.
// dynamic_pointer_cast answers null when the factory's stage is of another type, and nothing here
// reports that.
template <typename Stage> std::shared_ptr<Stage> make()
{
    return std::dynamic_pointer_cast<Stage>(MCConvertStage::convertStageWithID(Stage::StageID));
}

// Set IPTC Info that edits only the fields of `texts` (text key, text).
std::shared_ptr<MCConvertSetIPTCInfo> iptcStage(const std::vector<std::pair<QString, QString>> &texts)
{
    // Every field the stage knows is visited. A field not named in texts therefore gets its switch
    // turned off explicitly instead of keeping the stage's own setting.
    auto stage = make<MCConvertSetIPTCInfo>();
    for (const MCConvertSetIPTCInfo::Field &field : MCConvertSetIPTCInfo::fields()) {
        const auto text = std::find_if(texts.begin(), texts.end(), [&](const auto &t) { return t.first == field.textKey; });
        // The switch is on exactly when texts names the field. A named field with an empty text,
        // like the caption in the "iptc" row, is switched on with "", which empties that field in
        // the file.
        stage->setValueForKey(field.switchKey, text != texts.end());
        if (text != texts.end())
            stage->setValueForKey(field.textKey, text->second);
    }
    return stage;
}

// One conversion case. The name is the file-name stem and the trace label, stages builds the stage
// list, and the three JSON parts say what exiftool must and must not report.
struct Row
{
    const char *name;
    // A factory rather than a list. It is called once per row and format in convertEachRow, so
    // each conversion starts from freshly configured stages.
    std::function<QList<MCConvertStageRef>()> stages;
    QJsonObject expected;  // group:tag → value (numbers compared to a millionth)
    QStringList absent;    // group:tag that must not be in the file
    QJsonObject pngOnly;   // what a PNG holds besides (its own text chunks)
};

// What all three date tags must read after both date rows. "set-date" gives it directly;
// "shift-date" reaches it by adding a year to the source's leap day, clamped to the 28th.
const QString kDateTime = QStringLiteral("2021:02:28 12:00:00");

std::vector<Row> rows()
{
    // Each row runs alone on the same source. "gps-kept" uses a default GPS stage, which only sets
    // a position when none is there, so the source's 1.5 N and 100 m altitude survive. "iptc"
    // switches on creator, city and caption only, so the headline the source lacks stays absent
    // and the keywords stay. "remove-private" at its defaults takes keywords, position, capture
    // dates and the camera make.
    return {
        {"add",
         [] {
             auto stage = make<MCConvertAddKeyword>();
             // The leading blank and the trailing comma with blanks add nothing. "OLD" matches the
             // existing "old" regardless of case, so only "new" is appended after the two source
             // keywords.
             stage->setKeywords(" new,OLD,  ");
             return QList<MCConvertStageRef>{stage};
         },
         QJsonObject{{"IPTC:Keywords", QJsonArray{"old", "Smith, John", "new"}}}, {}, {}},
        {"replace",
         [] {
             auto stage = make<MCConvertReplaceKeyword>();
             stage->setFind("old");
             // The match "old" is removed and its replacement appended at the end. That is why the
             // expected list starts with the keyword holding a comma.
             stage->setReplace("OLD");
             return QList<MCConvertStageRef>{stage};
         },
         QJsonObject{{"IPTC:Keywords", QJsonArray{"Smith, John", "OLD"}}}, {}, {}},
        {"set-date",
         [] {
             auto stage = make<MCConvertSetCaptureDate>();
             // Local time, so the wall-clock text reaches the file unchanged. The source's
             // "+02:00" offset must be gone afterwards, because it no longer describes the new
             // date.
             stage->setDate(QDateTime(QDate(2021, 2, 28), QTime(12, 0), Qt::LocalTime));
             return QList<MCConvertStageRef>{stage};
         },
         QJsonObject{{"ExifIFD:DateTimeOriginal", kDateTime}, {"ExifIFD:CreateDate", kDateTime}, {"IFD0:ModifyDate", kDateTime}},
         {"ExifIFD:OffsetTimeOriginal"}, {}},
        {"shift-date",
         [] {
             auto stage = make<MCConvertShiftCaptureDate>();
             // Only years are set; the other amounts stay zero. The result is written into both
             // Exif dates and the TIFF date.
             stage->setYears(1);
             return QList<MCConvertStageRef>{stage};
         },
         QJsonObject{{"ExifIFD:DateTimeOriginal", kDateTime}, {"ExifIFD:CreateDate", kDateTime}, {"IFD0:ModifyDate", kDateTime}},
         {"ExifIFD:OffsetTimeOriginal"}, {}},
        {"gps",
         [] {
             auto stage = make<MCConvertSetGPS>();
             stage->setLatitude(-33.5);
             // Negative degrees reach the file as magnitudes with S and W references. exiftool's
             // numeric view of GPS:GPSLatitude carries no sign.
             stage->setLongitude(-122.44015);
             // Overwriting is required here because the source already has a position. Replacing
             // it also drops the source's altitude, hence GPS:GPSAltitude in the absent list.
             stage->setSetsOnlyIfMissing(false);
             return QList<MCConvertStageRef>{stage};
         },
         QJsonObject{{"GPS:GPSLatitude", 33.5}, {"GPS:GPSLatitudeRef", "S"}, {"GPS:GPSLongitude", 122.44015},
                     {"GPS:GPSLongitudeRef", "W"}},
         {"GPS:GPSAltitude"}, {}},
        {"gps-kept",
         [] { return QList<MCConvertStageRef>{make<MCConvertSetGPS>()}; },
         QJsonObject{{"GPS:GPSLatitude", 1.5}, {"GPS:GPSLatitudeRef", "N"}, {"GPS:GPSAltitude", 100}}, {}, {}},
        {"copyright",
         [] {
             auto stage = make<MCConvertSetCopyrightAndOwner>();
             stage->setCopyright("(c) Ann Example");
             stage->setOwner("Ann Example");
             return QList<MCConvertStageRef>{stage};
         },
         QJsonObject{{"IPTC:CopyrightNotice", "(c) Ann Example"}, {"IFD0:Copyright", "(c) Ann Example"},
                     {"IFD0:Artist", "Ann Example"}, {"XMP-aux:OwnerName", "Ann Example"}},
         {}, QJsonObject{{"PNG:Copyright", "(c) Ann Example"}, {"PNG:Author", "Ann Example"}}},
        {"rating",
         [] {
             auto stage = make<MCConvertSetRating>();
             // Zero is a real rating: the row expects XMP-xmp:Rating 0 to be present, not the
             // rating to be left out.
             stage->setRating(0);
             return QList<MCConvertStageRef>{stage};
         },
         QJsonObject{{"XMP-xmp:Rating", 0}}, {}, {}},
        {"iptc",
         [] {
             // The caption is emptied, not removed.
             return QList<MCConvertStageRef>{iptcStage({{"creator", "Ann Example"}, {"city", "Oslo"}, {"caption", ""}})};
         },
         QJsonObject{{"IPTC:By-line", "Ann Example"}, {"IPTC:City", "Oslo"}, {"IPTC:Caption-Abstract", ""},
                     {"IPTC:Keywords", QJsonArray{"old", "Smith, John"}}},
         {"IPTC:Headline"}, {}},
        {"remove-private",
         [] { return QList<MCConvertStageRef>{make<MCConvertRemovePrivateTags>()}; },
         QJsonObject{},
         {"IPTC:Keywords", "GPS:GPSLatitude", "ExifIFD:DateTimeOriginal", "IFD0:ModifyDate", "IFD0:Make"}, {}},
    };
}

// An output format paired with the extension of its written file. The format constant goes to the
// converter; the extension only goes into the file name.
struct Format
{
    quint64 format;
    const char *extension;
};
// The formats whose fields the first test reads back under the table's own IPTC, Exif and GPS
// names.
const Format kFormats[] = {{MCImageFormatJPEG, "jpg"}, {MCImageFormatTIFF, "tiff"}, {MCImageFormatPNG, "png"}};
// Formats without an IPTC record: they carry its fields as their XMP equivalents.
const Format kXmpFormats[] = {{MCImageFormatHEIC, "heic"}, {MCImageFormatJPEG2000, "jp2"}};

// Turns an IPTC tag name into its XMP equivalent for the formats in kXmpFormats. Names without an
// entry, such as Exif, GPS or XMP ones, come back unchanged, so one table serves both kinds of
// format.
QString xmpName(const QString &iptcName)
{
    static const QHash<QString, QString> names = {
        {"IPTC:Keywords", "XMP-dc:Subject"},       {"IPTC:CopyrightNotice", "XMP-dc:Rights"},
        {"IPTC:By-line", "XMP-dc:Creator"},        {"IPTC:City", "XMP-photoshop:City"},
        {"IPTC:Caption-Abstract", "XMP-dc:Description"}, {"IPTC:Headline", "XMP-photoshop:Headline"},
    };
    // For example, "IPTC:City" becomes "XMP-photoshop:City", while "GPS:GPSLatitude" is answered
    // as it is.
    return names.value(iptcName, iptcName);
}

// An emptied IPTC field has no XMP form: it is left out (and the old text with it).
QJsonObject inXmp(const QJsonObject &fields)
{
    // For the "iptc" row, By-line, City and Keywords are renamed to XMP-dc:Creator,
    // XMP-photoshop:City and XMP-dc:Subject, and the caption expected as "" is dropped.
    QJsonObject renamed;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (it.value() != QJsonValue(""))
            renamed.insert(xmpName(it.key()), it.value());
    return renamed;
}

// The XMP names of fields expected as "". The HEIC test adds them to the absent list, so for the
// "iptc" row XMP-dc:Description must be missing, with no old caption left behind.
QStringList emptied(const QJsonObject &fields)
{
    QStringList names;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (it.value() == QJsonValue(""))
            names << xmpName(it.key());
    return names;
}

// The absent list renamed the same way: "IPTC:Headline" becomes "XMP-photoshop:Headline", and
// "IFD0:Make" stays as it is.
QStringList inXmp(const QStringList &names)
{
    QStringList renamed;
    for (const QString &name : names)
        renamed << xmpName(name);
    return renamed;
}

// A missing expected key stops only this helper call, printing every tag exiftool found. The
// caller's loop still checks the remaining rows or files.
void expectFields(const QJsonObject &tags, const QJsonObject &expected, const QStringList &absent)
{
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_TRUE(tags.contains(it.key())) << QJsonDocument(tags).toJson().toStdString();
        const QJsonValue got = tags.value(it.key());
        // JSON numbers are doubles. Comparing within 1e-6 lets values such as 122.44015, stored as
        // rationals in Exif, come back with small rounding differences, while strings and keyword
        // arrays must match exactly.
        if (it.value().isDouble() && got.isDouble())
            EXPECT_NEAR(got.toDouble(), it.value().toDouble(), 1e-6);
        else
            EXPECT_EQ(got, it.value()) << QJsonDocument(QJsonArray{got}).toJson().toStdString();
    }
    // Keys in absent must be missing entirely; an empty value under such a key still fails.
    for (const QString &key : absent)
        EXPECT_FALSE(tags.contains(key)) << key.toStdString();
}

class MetadataStageFiles : public ::testing::Test
{
protected:
    // GTEST_SKIP in SetUp skips the test body as well, so no test below runs without exiftool.
    void SetUp() override
    {
        if (!haveExifTool())
            GTEST_SKIP() << "exiftool is not installed";
    }

    // Converts `source` with `stages` into every format; answers the written paths by format.
    QStringList convert(const QString &source, const QString &name, const QList<MCConvertStageRef> &stages,
                        const Format *formats, size_t count)
    {
        // The library file with ID 1 points at the source and serves every format of this call.
        auto file = MCFile::fileWithID(1);
        file->setFilePath(source);
        file->setFileName(QFileInfo(source).fileName());
        QStringList paths;
        // Each format gets a new converter with the fixture's defaults and fresh copies of the
        // stages, so no stage object is shared between two conversions.
        for (size_t i = 0; i < count; ++i) {
            MCBitmapConverter converter(defaults.get());
            converter.setImageFormat(formats[i].format);
            QList<MCConvertStageRef> copies;
            for (const MCConvertStageRef &stage : stages)
                copies << stage->copy();
            converter.setStagesFromArray(copies);
            // For example, convertEachRow passes the name "add-jpg" with the jpg format, giving
            // "add-jpg.jpg" in the fixture's folder.
            const QString path = QDir(folder).filePath(QStringLiteral("%1.%2").arg(name, formats[i].extension));
            MCError error;
            // A failed conversion is reported with its error text, but its path is still listed,
            // which keeps the answered paths aligned with the formats.
            EXPECT_TRUE(converter.convertFile(*file, path, &error)) << error.toString().toStdString();
            paths << path;
        }
        return paths;
    }

    // The source converted once per row into `format`, and what exiftool reads of each result.
    QList<QJsonObject> convertEachRow(const QString &source, const std::vector<Row> &table, const Format &format)
    {
        // One conversion per row, then a single exiftool run over all of them. The answered object
        // at index i belongs to row i as long as none went missing.
        QStringList paths;
        for (const Row &row : table)
            paths << convert(source, QStringLiteral("%1-%2").arg(row.name, format.extension), row.stages(), &format, 1);
        return exifTool(paths);
    }

    // gtest builds a new fixture object for each test, so each test gets its own defaults and its
    // own temporary folder, and names like "source.jpg" can repeat across tests.
    std::unique_ptr<MCUserDefaults> defaults = pipelinetest::makeDefaults();
    QString folder = testsupport::makeTemporaryFolder("metadata-files");
};

} // namespace

TEST_F(MetadataStageFiles, EachStageIsSeenByExifToolInJpegTiffAndPng)
{
    // One source serves all formats and rows.
    const QString source = writeSource(QDir(folder).filePath("source.jpg"), sourceProperties());
    const std::vector<Row> table = rows();
    for (const Format &format : kFormats) {
        SCOPED_TRACE(format.extension);
        const QList<QJsonObject> tags = convertEachRow(source, table, format);
        // A shorter list means exiftool failed or dropped a file. ASSERT stops here before the
        // loop indexes past the end.
        ASSERT_EQ(tags.size(), qsizetype(table.size()));
        for (size_t i = 0; i < table.size(); ++i) {
            SCOPED_TRACE(table[i].name);
            expectFields(tags[qsizetype(i)], table[i].expected, table[i].absent);
            if (format.format == MCImageFormatPNG)
                expectFields(tags[qsizetype(i)], table[i].pngOnly, {});
        }
    }
}

// The formats the tables above do not read fields from still take every stage's output: each
// row converts, and the result is a file exiftool reads.
TEST_F(MetadataStageFiles, EveryStageConvertsIntoGifPdfAndBmp)
{
    const QString source = writeSource(QDir(folder).filePath("source.jpg"), sourceProperties());
    const std::vector<Row> table = rows();
    // None of the tables read fields from these formats. The only check is that each row converts
    // and exiftool recognises a file type in the result.
    for (const Format &format : {Format{MCImageFormatGIF, "gif"}, Format{MCImageFormatPDF, "pdf"}, Format{MCImageFormatBMP, "bmp"}}) {
        SCOPED_TRACE(format.extension);
        const QList<QJsonObject> tags = convertEachRow(source, table, format);
        ASSERT_EQ(tags.size(), qsizetype(table.size()));
        for (size_t i = 0; i < table.size(); ++i)
            EXPECT_FALSE(tags[qsizetype(i)].value(QLatin1String("File:FileType")).toString().isEmpty()) << table[i].name;
    }
}

TEST_F(MetadataStageFiles, HeicAndJpeg2000HoldTheIPTCFieldsAsXmp)
{
    const QString source = writeSource(QDir(folder).filePath("source.jpg"), sourceProperties());
    const std::vector<Row> table = rows();
    for (const Format &format : kXmpFormats) {
        SCOPED_TRACE(format.extension);
        const QList<QJsonObject> tags = convertEachRow(source, table, format);
        ASSERT_EQ(tags.size(), qsizetype(table.size()));
        for (size_t i = 0; i < table.size(); ++i) {
            SCOPED_TRACE(table[i].name);
            // Expected values are checked under their XMP names. The missing ones are the renamed
            // absent list plus the fields emptied in IPTC, because an empty text has no XMP form.
            expectFields(tags[qsizetype(i)], inXmp(table[i].expected),
                         inXmp(table[i].absent) + emptied(table[i].expected));
        }
    }
}

// Keywords that only the XMP packet holds are the photo's keywords too: adding one keeps them.
TEST_F(MetadataStageFiles, KeywordsOnlyInXmpAreKept)
{
    // The source starts with no metadata. exiftool then writes two XMP subjects, one holding a
    // comma, so there are no IPTC keywords and the XMP packet alone names them.
    const QString source = writeSource(QDir(folder).filePath("xmp.jpg"), {});
    QProcess tool;
    tool.start("exiftool", {"-overwrite_original", "-XMP-dc:Subject=sky", "-XMP-dc:Subject=Smith, John", source});
    ASSERT_TRUE(tool.waitForFinished(60000));
    // A failure of exiftool itself stops the test with its error output, since nothing below means
    // anything without the XMP keywords.
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    auto add = make<MCConvertAddKeyword>();
    add->setKeywords("sea");
    // Adding "sea" must read the XMP subjects as existing keywords. Each format's IPTC list is the
    // two XMP keywords, the comma one whole, followed by the new one.
    const QStringList paths = convert(source, "xmp-out", {add}, kFormats, std::size(kFormats));
    for (const QJsonObject &tags : exifTool(paths))
        expectFields(tags, QJsonObject{{"IPTC:Keywords", QJsonArray{"sky", "Smith, John", "sea"}}}, {});
}

// Values the source holds only in its XMP stay there through a conversion, with no stage and
// with a stage that edits one IPTC field: the IPTC may mirror them, the XMP keeps them.
TEST_F(MetadataStageFiles, XmpOnlyValuesStayInXmp)
{
    const QString source = writeSource(QDir(folder).filePath("xmp-only.jpg"), {});
    QProcess tool;
    tool.start("exiftool", {"-overwrite_original", "-XMP-photoshop:City=Tromsø", "-XMP-photoshop:Credit=Ana Lind",
                            "-XMP-photoshop:Headline=Northern lights", "-XMP-photoshop:Source=Own archive",
                            "-XMP-photoshop:DateCreated=2021:06:07 08:09:10+02:00", "-XMP-photoshop:Category=NAT",
                            source});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // XMP-only values that no stage here edits; they must survive both conversions unchanged.
    const QJsonObject kept{{"XMP-photoshop:Credit", "Ana Lind"}, {"XMP-photoshop:Headline", "Northern lights"},
                           {"XMP-photoshop:Source", "Own archive"}, {"XMP-photoshop:DateCreated", "2021:06:07 08:09:10+02:00"},
                           {"XMP-photoshop:Category", "NAT"}};
    // With no stages, the XMP city keeps the source's text.
    for (const QJsonObject &tags : exifTool(convert(source, "xmp-plain", {}, kFormats, std::size(kFormats)))) {
        SCOPED_TRACE(tags.value("SourceFile").toString().toStdString());
        expectFields(tags, kept, {});
        expectFields(tags, QJsonObject{{"XMP-photoshop:City", "Tromsø"}}, {});
    }
    // Editing the IPTC city writes the new text to both the IPTC and the XMP city, while every
    // other XMP-only value stays.
    for (const QJsonObject &tags : exifTool(convert(source, "xmp-city", {iptcStage({{"city", "Oslo"}})}, kFormats, std::size(kFormats)))) {
        SCOPED_TRACE(tags.value("SourceFile").toString().toStdString());
        expectFields(tags, kept, {});
        expectFields(tags, QJsonObject{{"XMP-photoshop:City", "Oslo"}, {"IPTC:City", "Oslo"}}, {});
    }
}

// Camera information goes from a converted photo as it goes from an edited one: the maker
// note whole (no owner name or serial number left in its bytes) and the camera properties of
// every XMP namespace; the photo's exposure and its other XMP stay.
TEST_F(MetadataStageFiles, RemovingCameraInfoTakesTheMakerNoteAndTheXmpCamera)
{
    // Camera properties in three XMP namespaces, plus a label that is not camera information and
    // must stay.
    const QStringList xmp = {"-XMP-aux:Lens=EF 50mm", "-XMP-aux:LensID=61", "-XMP-aux:SerialNumber=AUX4711",
                             "-XMP-aux:Firmware=Firmware 9.8.7", "-XMP-tiff:Make=Canon", "-XMP-tiff:Model=Canon EOS Test",
                             "-XMP-exifEX:SerialNumber=BODY4711", "-XMP-exifEX:LensModel=EF 50mm",
                             "-XMP-exifEX:LensSerialNumber=LENS4711", "-XMP-xmp:Label=Red"};
    const QStringList exif = {"-ExifIFD:SerialNumber=BODY4711", "-ExifIFD:LensModel=EF 50mm",
                              "-ExifIFD:LensSerialNumber=LENS4711"};
    // Only the camera-information switch stays on, so dates, position, owner and IPTC fields play
    // no part in this test.
    auto removal = make<MCConvertRemovePrivateTags>();
    removal->setRemovesCaptureDate(false);
    removal->setRemovesGPS(false);
    removal->setRemovesOwnerCopyrightInfo(false);
    removal->setRemovesIPTC(false);
    // Two passes: one also sets the Exif camera tags, one does not. The XMP camera properties must
    // go even when the Exif has none.
    for (const auto &[what, tags] : {std::pair{"XMP and Exif", xmp + exif}, std::pair{"XMP alone", xmp}}) {
        SCOPED_TRACE(what);
        const QString source = QDir(folder).filePath("camera.jpg");
        // Each pass starts from a fresh copy of the data file. The old copy is removed first
        // because QFile::copy does not overwrite an existing file.
        QFile::remove(source);
        ASSERT_TRUE(QFile::copy(testsupport::dataPath("metadata/synthetic-makernote.jpg"), source));
        // The copy may carry the data file's read-only permissions; owner read and write lets
        // exiftool rewrite it in place.
        QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner);
        QProcess tool;
        tool.start("exiftool", QStringList{"-overwrite_original"} + tags + QStringList{source});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        const QStringList paths = convert(source, "no-camera", {removal}, kFormats, std::size(kFormats));
        const QList<QJsonObject> converted = exifTool(paths);
        ASSERT_EQ(converted.size(), paths.size());
        for (qsizetype i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(paths[i].toStdString());
            const QJsonObject &tags = converted[i];
            for (auto it = tags.begin(); it != tags.end(); ++it) {
                // Splits "Group:Name" at the first colon. No tag may be in either listed
                // maker-note group, and no tag in any group may carry one of the listed camera or
                // owner names.
                const QString group = it.key().section(':', 0, 0), name = it.key().section(':', 1);
                EXPECT_FALSE(group == "Canon" || group == "MakerUnknown" ||
                             QStringList({"Make", "Model", "SerialNumber", "Lens", "LensID", "LensModel",
                                          "LensSerialNumber", "OwnerName", "Firmware"})
                                 .contains(name))
                    << it.key().toStdString();
            }
            QFile file(paths[i]);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // exiftool only lists what it parses, so the raw bytes are searched as well: for the
            // owner and firmware texts from the data file and for the three serial numbers written
            // above.
            for (const char *secret : {"Synthetic Owner", "Firmware 9.8.7", "AUX4711", "BODY4711", "LENS4711"})
                EXPECT_FALSE(bytes.contains(secret)) << secret;
            // The exposure time, expected as 0.004 seconds (1/250), and the XMP label must survive
            // the removal.
            expectFields(tags, QJsonObject{{"ExifIFD:ExposureTime", 0.004}, {"XMP-xmp:Label", "Red"}}, {});
        }
    }
}

// Remove Private Tags followed by stages that set values of the kinds it removed: the photo
// converts to every output format, with the new values and without the removed ones. The
// writer tells the values given anew from the removed ones here; each chain once damaged the
// heap while it did (seen as a crash of the TIFF conversion, and by AddressSanitizer in all).
TEST_F(MetadataStageFiles, RemovalFollowedBySetsConvertsToEveryFormat)
{
    QVariantMap properties = sourceProperties();
    properties.insert(kCGImagePropertyTIFFDictionary,
                      QVariantMap{{kCGImagePropertyTIFFMake, "Quillon Test Camera"},
                                  {kCGImagePropertyTIFFArtist, "Old Owner"},
                                  {kCGImagePropertyTIFFCopyright, "(c) Old Owner"}});
    const QString source = writeSource(QDir(folder).filePath("private.jpg"), properties);
    auto owner = make<MCConvertSetCopyrightAndOwner>();
    owner->setCopyright("(c) Ann Example");
    owner->setOwner("Ann Example");
    auto add = make<MCConvertAddKeyword>();
    add->setKeywords("fresh");
    const auto iptc = iptcStage({{"creator", "Ann Example"}, {"copyright", "(c) Ann Example"}});
    // Each chain begins with its own Remove Private Tags stage at default switches. The later
    // stages are shared between chains, but convert copies them for each conversion.
    const struct
    {
        const char *name;
        QList<MCConvertStageRef> stages;
        QJsonObject expected; // in the formats with an IPTC record
    } chains[] = {
        {"owner", {make<MCConvertRemovePrivateTags>(), owner},
         QJsonObject{{"IFD0:Artist", "Ann Example"}, {"IPTC:CopyrightNotice", "(c) Ann Example"}}},
        {"keywords", {make<MCConvertRemovePrivateTags>(), add}, QJsonObject{{"IPTC:Keywords", "fresh"}}},
        {"both", {make<MCConvertRemovePrivateTags>(), owner, add},
         QJsonObject{{"IFD0:Artist", "Ann Example"}, {"IPTC:Keywords", "fresh"}}},
        // A creator and a copyright given in the IPTC alone after the removal are the
        // photographer's new ones, not what was removed.
        {"iptc", {make<MCConvertRemovePrivateTags>(), iptc},
         QJsonObject{{"IPTC:By-line", "Ann Example"}, {"IPTC:CopyrightNotice", "(c) Ann Example"}}},
    };
    // All eight formats, in the order convert returns the paths, so everyFormat[i] describes
    // paths[i].
    const Format everyFormat[] = {{MCImageFormatGIF, "gif"},  {MCImageFormatJPEG, "jpg"}, {MCImageFormatJPEG2000, "jp2"},
                                  {MCImageFormatPDF, "pdf"},  {MCImageFormatPNG, "png"},  {MCImageFormatTIFF, "tiff"},
                                  {MCImageFormatBMP, "bmp"},  {MCImageFormatHEIC, "heic"}};
    // What the removal took, in both IPTC/Exif and XMP names; no format may hold any of it
    // afterwards. GIF, PDF, PNG and BMP get only this check.
    const QStringList removed = {"IFD0:Make", "GPS:GPSLatitude", "ExifIFD:DateTimeOriginal", "IPTC:Caption-Abstract",
                                 "XMP-dc:Description", "XMP-exif:GPSLatitude"};
    for (const auto &chain : chains) {
        SCOPED_TRACE(chain.name);
        const QStringList paths = convert(source, chain.name, chain.stages, everyFormat, std::size(everyFormat));
        const QList<QJsonObject> converted = exifTool(paths);
        ASSERT_EQ(converted.size(), paths.size());
        for (qsizetype i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(paths[i].toStdString());
            const quint64 format = everyFormat[i].format;
            // JPEG and TIFF hold the IPTC record and are checked under IPTC names; HEIC and JPEG
            // 2000 are checked under the XMP names. exiftool answers a lone keyword as a plain
            // string, hence "fresh" rather than an array.
            if (format == MCImageFormatJPEG || format == MCImageFormatTIFF)
                expectFields(converted[i], chain.expected, removed);
            else if (format == MCImageFormatHEIC || format == MCImageFormatJPEG2000)
                expectFields(converted[i], inXmp(chain.expected), inXmp(removed));
            else
                expectFields(converted[i], {}, removed);
        }
    }
}

// A news agency's photo names its photographer in the IPTC by-line and the by-line's title:
// removing the owner takes both, and the photo converts with its other IPTC fields.
TEST_F(MetadataStageFiles, RemovingTheOwnerTakesTheBylineTitle)
{
    // No source metadata at first. exiftool then writes the IPTC fields and declares UTF-8 as the
    // coded character set.
    const QString source = writeSource(QDir(folder).filePath("press.jpg"), {});
    QProcess tool;
    tool.start("exiftool", {"-overwrite_original", "-IPTC:By-line=Ana Lind", "-IPTC:By-lineTitle=Staff Photographer",
                            "-IPTC:Credit=Northlight", "-IPTC:ObjectName=Harbour", "-IPTC:CodedCharacterSet=UTF8",
                            source});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    auto removal = make<MCConvertRemovePrivateTags>();
    removal->setRemovesCaptureDate(false);
    removal->setRemovesGPS(false);
    removal->setRemovesCameraInfo(false);
    removal->setRemovesIPTC(false);
    const QStringList paths = convert(source, "press-out", {removal}, kFormats, std::size(kFormats));
    for (const QJsonObject &tags : exifTool(paths)) {
        SCOPED_TRACE(tags.value("SourceFile").toString().toStdString());
        // Credit and object name stay, while the by-line and its title go from the IPTC and from
        // their XMP forms.
        expectFields(tags, QJsonObject{{"IPTC:Credit", "Northlight"}, {"IPTC:ObjectName", "Harbour"}},
                     {"IPTC:By-line", "IPTC:By-lineTitle", "XMP-dc:Creator", "XMP-photoshop:AuthorsPosition"});
    }
}

// Numbers reach the file the same whatever the user's locale writes a decimal point as.
TEST_F(MetadataStageFiles, CommaLocaleWritesTheSameNumbers)
{
    // Copied into a std::string because the pointer setlocale answers may be overwritten by the
    // next setlocale call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The German locale writes 1.5 as "1,5". A null answer means the system lacks the compiled
    // locale.
    const char *german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!german) {
        // Build the locale where the system has its source but not the compiled form.
        const QString root = QDir(testsupport::temporaryRoot()).filePath("locale");
        QDir().mkpath(root);
        // Compiles the locale into a temporary folder and points LOCPATH at it for the C library.
        // If localedef is missing or fails, the second setlocale answers null and the test is
        // skipped.
        QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", QDir(root).filePath("de_DE.UTF-8")});
        qputenv("LOCPATH", root.toLocal8Bit());
        german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    if (!german)
        GTEST_SKIP() << "no German locale";
    const QLocale previousLocale;
    // Qt's default locale is switched too, so both the C library and Qt format numbers with a
    // comma during the conversion.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // Confirms the switch took hold before the test relies on it.
    EXPECT_STREQ(probe, "1,5"); // the locale is in force

    const QString source = writeSource(QDir(folder).filePath("de.jpg"), {});
    auto gps = make<MCConvertSetGPS>();
    gps->setLatitude(37.786996);
    gps->setLongitude(-122.440154);
    // The shift stage runs under the comma locale too, next to the GPS stage, with zero amounts
    // and no creation-date fallback.
    auto shift = make<MCConvertShiftCaptureDate>();
    shift->setUsesCreatedDateIfMissing(false);
    const QStringList paths = convert(source, "de", {gps, shift}, kFormats, std::size(kFormats));
    // Both locales go back right after the conversions, before exiftool's output is parsed and
    // compared.
    std::setlocale(LC_ALL, previous.c_str());
    QLocale::setDefault(previousLocale);
    for (const QJsonObject &tags : exifTool(paths))
        expectFields(tags, QJsonObject{{"GPS:GPSLatitude", 37.786996}, {"GPS:GPSLongitude", 122.440154}}, {});
    for (const QString &path : paths) {
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // "37,78" would be the latitude written with the locale's comma, for example as text in
        // the XMP; no such bytes may appear.
        EXPECT_FALSE(written.readAll().contains("37,78")) << path.toStdString();
    }
}
