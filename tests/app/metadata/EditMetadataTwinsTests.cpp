// Edit Metadata on photos as other programs leave them, against the real `exiftool`: every
// value asked for lands in EXIF, IPTC and XMP alike, also where the XMP has the defects that
// other photo software writes, and a removal leaves the value readable nowhere; the
// conversion's removal agrees with the edit's on the same photos.
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCMetadataConverter.h"
#include "app/model/MCFile.h"
#include "app/stages/MCConvertKeywords.h"
#include "app/stages/MCConvertOwnerInfo.h"
#include "platform/core/MCUserDefaults.h"
#include "tests/app/engine/pipeline/PipelineTestSupport.h"
#include "tests/app/metadata/ExifToolFileTest.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs exiftool with the given arguments, waiting up to 60000 ms, and returns its standard output
// followed by its standard error in one string, so a caller can search either for a warning. The
// exit code is written only when the caller passes a pointer.
QString runTool(const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), arguments);
    process.waitForFinished(60000);
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// Every tag exiftool reads, named with its group ("IPTC:By-line"), numbers as numbers.
QJsonObject groupedView(const QString &path)
{
    // The flags are -j for JSON output, -a to keep duplicate tags, -n for numeric values and -G1
    // for group-qualified names. Unparsable output or an empty array gives an empty object, so
    // every later lookup simply misses.
    QProcess process;
    process.start(QStringLiteral("exiftool"), {"-j", "-a", "-n", "-G1", path});
    process.waitForFinished(60000);
    const QJsonArray files = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    return files.isEmpty() ? QJsonObject() : files.first().toObject();
}

// The XMP packets other programs leave: an empty creator list, and the photo namespace under
// a URI with a trailing slash (as one raw converter writes it).
const char kEmptyCreatorXmp[] = R"(<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>
<x:xmpmeta xmlns:x='adobe:ns:meta/'>
<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>
 <rdf:Description rdf:about=''
  xmlns:dc='http://purl.org/dc/elements/1.1/'
  xmlns:xmp='http://ns.adobe.com/xap/1.0/'
  xmlns:exif='http://ns.adobe.com/exif/1.0/'
  xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'>
  <xmp:Rating>1</xmp:Rating>
  <dc:creator>
   <rdf:Seq>
   </rdf:Seq>
  </dc:creator>
  <dc:subject><rdf:Bag><rdf:li>old</rdf:li></rdf:Bag></dc:subject>
  <exif:GPSLatitude>48,51.504N</exif:GPSLatitude>
  <exif:GPSLongitude>2,17.67E</exif:GPSLongitude>
  <exif:DateTimeOriginal>2019-01-02T03:04:05</exif:DateTimeOriginal>
  <photoshop:DateCreated>2019-01-02T03:04:05</photoshop:DateCreated>
 </rdf:Description>
</rdf:RDF>
</x:xmpmeta>
<?xpacket end='w'?>)";

// It has the same defect as the first packet, and also carries a creator, rights, keywords and a
// position of its own. The third fixture reuses it without EXIF GPS, so the position then exists
// only here.
const char kWrongUriXmp[] = R"(<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>
<x:xmpmeta xmlns:x='adobe:ns:meta/'>
<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>
 <rdf:Description rdf:about=''
  xmlns:MicrosoftPhoto='http://ns.microsoft.com/photo/1.0/'
  xmlns:dc='http://purl.org/dc/elements/1.1/'
  xmlns:xmp='http://ns.adobe.com/xap/1.0/'
  xmlns:exif='http://ns.adobe.com/exif/1.0/'>
  <MicrosoftPhoto:Rating>20</MicrosoftPhoto:Rating>
  <xmp:Rating>1</xmp:Rating>
  <dc:creator><rdf:Seq><rdf:li>Old Owner</rdf:li></rdf:Seq></dc:creator>
  <dc:rights><rdf:Alt><rdf:li xml:lang='x-default'>(c) Old</rdf:li></rdf:Alt></dc:rights>
  <dc:subject><rdf:Bag><rdf:li>old</rdf:li></rdf:Bag></dc:subject>
  <exif:GPSLatitude>48,51.504N</exif:GPSLatitude>
  <exif:GPSLongitude>2,17.67E</exif:GPSLongitude>
 </rdf:Description>
</rdf:RDF>
</x:xmpmeta>
<?xpacket end='w'?>)";

// Describes one kind of camera photo to build. makePhoto rejects the result unless defectMarker is
// still present in the file's bytes afterwards.
struct Fixture
{
    const char *name;
    const char *xmp;           // put into the photo as it is (null: none)
    bool exifGPS;              // the position also in the EXIF GPS block
    const char *defectMarker;  // bytes that show the defect survived the making
    bool misnamedExif = false; // the EXIF segment named "EXIF": a minor error the tool stops at
};

// In both packets the XMP position 48,51.504N is 48 + 51.504/60 = 48.8584, and 2,17.67E is 2 +
// 17.67/60 = 2.2945. These are the same values makePhoto writes to EXIF GPS and libraryFile
// reports, so the sources agree before any edit.
const Fixture kFixtures[] = {
    {"empty-creator", kEmptyCreatorXmp, true, "<rdf:Seq>\n   </rdf:Seq>"},
    {"wrong-uri", kWrongUriXmp, true, "http://ns.microsoft.com/photo/1.0/'"},
    {"gps-only-in-xmp", kWrongUriXmp, false, "exif:GPSLatitude"},
};

class EditMetadataTwins : public ::testing::Test
{
protected:
    // Each test needs the real tool, so without it the whole test is skipped rather than failed.
    // The manager's tool path is then set to an empty value before every test.
    void SetUp() override
    {
        if (MCExifTool::toolPath().isEmpty())
            GTEST_SKIP() << "exiftool is not installed";
        MCMetadataManager::defaultManager().setExifToolPath({});
    }

    // A small camera-like JPEG: EXIF, GPS, IPTC with a current digest, then the fixture's
    // XMP packet copied in whole (so the tool does not repair it on the way).
    QString makePhoto(const Fixture &fixture, const QString &name)
    {
        // Each photo gets its own file in the per-test folder, named after the fixture. Callers
        // pass distinct names so that fixtures and rows do not overwrite one another.
        const QString path = m_folder.filePath(name + QStringLiteral(".jpg"));
        // The pixels vary by position, so pixels() comparisons would notice any recompression of
        // the image data.
        QImage image(24, 16, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x * 10, y * 15, 128));
        if (!image.save(path, "JPEG", 90))
            return {};
        QStringList arguments = {"-q", "-overwrite_original", "-EXIF:Make=Quillon", "-EXIF:Model=Test Body",
                                 "-EXIF:DateTimeOriginal=2019:01:02 03:04:05", "-EXIF:CreateDate=2019:01:02 03:04:05",
                                 "-EXIF:Artist=Old Owner", "-EXIF:Copyright=(c) Old", "-IPTC:By-line=Old Owner",
                                 "-IPTC:CopyrightNotice=(c) Old", "-IPTC:Keywords=old", "-IPTC:DateCreated=2019:01:02",
                                 "-EXIF:Rating=1"};
        if (fixture.exifGPS)
            arguments << "-GPSLatitude=48.8584" << "-GPSLatitudeRef=N" << "-GPSLongitude=2.2945" << "-GPSLongitudeRef=E";
        int exitCode = -1;
        runTool(arguments << path, &exitCode);
        // Setting IPTCDigest to "new" makes exiftool store the digest of the current IPTC data.
        // The first test can then check that the edit keeps it current. Only this second call's
        // exit code is checked.
        runTool({"-q", "-overwrite_original", "-IPTCDigest=new", path}, &exitCode);
        if (exitCode != 0)
            return {};
        const QString packet = m_folder.filePath(QStringLiteral("packet.xmp"));
        QFile file(packet);
        if (!file.open(QIODevice::WriteOnly) || file.write(fixture.xmp) < 0)
            return {};
        file.close();
        // "-XMP<=" takes the whole file as the XMP block instead of rebuilding it tag by tag.
        // Because of this, the defects reach the photo unchanged.
        runTool({"-q", "-overwrite_original", "-XMP<=" + packet, path}, &exitCode);
        QFile::remove(packet);
        QFile photo(path);
        if (exitCode != 0 || !photo.open(QIODevice::ReadWrite))
            return {};
        QByteArray bytes = photo.readAll();
        // The segment header is patched in the file and in the in-memory copy alike. This keeps
        // the marker check below seeing the bytes as they are on disk.
        if (fixture.misnamedExif) {
            const qsizetype at = bytes.indexOf(QByteArray("Exif\0\0", 6));
            if (at < 0 || !photo.seek(at) || photo.write("EXIF", 4) != 4)
                return {};
            bytes.replace(at, 4, "EXIF");
        }
        // An empty path is the failure signal for every step. Callers assert on it with "could not
        // make the fixture".
        return bytes.contains(fixture.defectMarker) ? path : QString();
    }

    std::shared_ptr<MCFile> libraryFile(const QString &path)
    {
        // The counter is shared by all tests in the process, so each library file gets a new ID
        // starting at 7000.
        static quint64 nextID = 7000;
        auto file = MCFile::fileWithID(nextID++);
        file->setFilePath(path);
        file->setFileName(QFileInfo(path).fileName());
        file->reloadFileInfo();
        // This feeds the record the same keyword, date and position that makePhoto wrote. The edit
        // stages therefore start from what the library would believe the photo holds. The keyword
        // "old" is why the first test expects it to survive beside the added ones.
        file->fileInfo().reloadAllPropertiesFromImageInfo(
            {{"{IPTC}", QVariantMap{{"Keywords", QStringList{"old"}}}},
             {"{Exif}", QVariantMap{{"DateTimeOriginal", "2019:01:02 03:04:05"}}},
             {"{GPS}", QVariantMap{{"Latitude", 48.8584}, {"LatitudeRef", "N"}, {"Longitude", 2.2945},
                                   {"LongitudeRef", "E"}}}});
        file->reloadCaptureDate();
        return file;
    }

    bool edit(const MCFile &file, const QList<MCEditMetadataStageRef> &stages, MCError *error)
    {
        // A fresh converter per call keeps the stages of one edit from carrying into the next.
        MCMetadataConverter converter(m_defaults.get());
        converter.addStagesFromArray(stages);
        return converter.editMedataInFile(file, error);
    }

    QStringList leftovers() const
    {
        // These patterns are the temporary names an edit or exiftool may leave beside the photo.
        // The tests require the list to be empty after each edit.
        return m_folder.entryList({".quillonx-tmp-*", "quillonx-edit-*", "*_exiftool_tmp"},
                                  QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Each test object gets its own temporary folder, so the fixed names used by makePhoto do not
    // collide across tests.
    QDir m_folder{testsupport::makeTemporaryFolder(QStringLiteral("twins"))};
    std::unique_ptr<MCUserDefaults> m_defaults = pipelinetest::makeDefaults();
};

using testsupport::make;

QImage pixels(const QString &path)
{
    // Conversion to one format lets two decodes compare equal whenever the JPEG image data was
    // left untouched.
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST_F(EditMetadataTwins, EveryValueLandsInExifIptcAndXmpAlike)
{
    auto rating = make<MCEditMetadataSetRating>();
    rating->setRating(4);
    auto keywords = make<MCEditMetadataAddKeyword>();
    // The comma-separated text becomes two keywords, and their case is kept. Together with the
    // existing "old", the expected list is old, sea, Sky.
    keywords->setKeywords(QStringLiteral("sea, Sky"));
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setCopyright(QStringLiteral("(c) Ånne Berg"));
    owner->setOwner(QStringLiteral("Ånne Berg"));
    auto date = make<MCEditMetadataSetCaptureDate>();
    date->setDate(QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10)));
    // This is the EXIF form of the date set above, with colons in the date part.
    const QString when = QStringLiteral("2021:06:07 08:09:10");

    // This fourth case exists only in this test. The first three come from kFixtures.
    const Fixture misnamed = {"misnamed-exif", kWrongUriXmp, true, "EXIF\0\0", true};
    for (const Fixture &fixture : {kFixtures[0], kFixtures[1], kFixtures[2], misnamed}) {
        SCOPED_TRACE(fixture.name);
        const QString path = makePhoto(fixture, QString::fromLatin1(fixture.name));
        ASSERT_FALSE(path.isEmpty()) << "could not make the fixture";
        const QImage before = pixels(path);
        ASSERT_FALSE(before.isNull());
        MCError error;
        // All four stages run in one edit, so the checks below see their combined result.
        ASSERT_TRUE(edit(*libraryFile(path), {rating, keywords, owner, date}, &error)) << error.toString().toStdString();

        const QJsonObject tags = groupedView(path);
        auto expectEverywhere = [&](const QJsonValue &value, std::initializer_list<const char *> keys) {
            for (const char *key : keys)
                EXPECT_EQ(tags.value(QLatin1String(key)), value) << key;
        };
        // With -n the ratings read back as the number 4, not as text.
        expectEverywhere(4, {"XMP-xmp:Rating", "IFD0:Rating"});
        if (tags.contains("XMP-microsoft:RatingPercent")) {
            EXPECT_EQ(tags.value("XMP-microsoft:RatingPercent").toInt(), 75); // four stars there too
        }
        expectEverywhere(QJsonArray{"old", "sea", "Sky"}, {"IPTC:Keywords", "XMP-dc:Subject"});
        expectEverywhere(QStringLiteral("Ånne Berg"), {"IFD0:Artist", "IPTC:By-line", "XMP-dc:Creator", "ExifIFD:OwnerName"});
        expectEverywhere(QStringLiteral("(c) Ånne Berg"), {"IFD0:Copyright", "IPTC:CopyrightNotice", "XMP-dc:Rights"});
        expectEverywhere(when, {"ExifIFD:DateTimeOriginal", "ExifIFD:CreateDate", "IFD0:ModifyDate",
                                "XMP-exif:DateTimeOriginal", "XMP-photoshop:DateCreated", "XMP-xmp:CreateDate",
                                "XMP-xmp:ModifyDate"});
        // IPTC keeps date and time in separate tags. The time is only checked by prefix, since
        // anything may follow 08:09:10.
        EXPECT_EQ(tags.value("IPTC:DateCreated").toString(), "2021:06:07");
        EXPECT_TRUE(tags.value("IPTC:TimeCreated").toString().startsWith("08:09:10"));
        // The digest that was current stays current.
        EXPECT_FALSE(runTool({"-validate", "-warning", "-a", path}).contains("IPTCDigest is not current"));
        // Only metadata changed: the picture decodes to the same pixels.
        EXPECT_EQ(pixels(path), before);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    }
}

// A new position replaces the old one in the EXIF GPS block and in the XMP alike.
TEST_F(EditMetadataTwins, ANewPositionReplacesTheOldEverywhere)
{
    // The position is in the southern hemisphere so that the sign handling can be seen.
    auto gps = make<MCEditMetadataSetGPS>();
    gps->setLatitude(-33.5);
    gps->setLongitude(151.25);
    // Without this, the edit could keep the position the photo already has, and the test could not
    // show a replacement.
    gps->setSetsOnlyIfMissing(false);
    for (const Fixture &fixture : kFixtures) {
        SCOPED_TRACE(fixture.name);
        const QString path = makePhoto(fixture, QString::fromLatin1(fixture.name));
        ASSERT_FALSE(path.isEmpty()) << "could not make the fixture";
        MCError error;
        ASSERT_TRUE(edit(*libraryFile(path), {gps}, &error)) << error.toString().toStdString();
        const QJsonObject tags = groupedView(path);
        // EXIF GPS stores the unsigned value with a reference letter, 33.5 with S. The XMP and
        // composite values carry the sign instead, -33.5.
        EXPECT_DOUBLE_EQ(tags.value("GPS:GPSLatitude").toDouble(), 33.5);
        EXPECT_EQ(tags.value("GPS:GPSLatitudeRef").toString(), "S");
        EXPECT_DOUBLE_EQ(tags.value("XMP-exif:GPSLatitude").toDouble(), -33.5);
        EXPECT_DOUBLE_EQ(tags.value("XMP-exif:GPSLongitude").toDouble(), 151.25);
        EXPECT_EQ(tags.value("Composite:GPSPosition").toString(), "-33.5 151.25");
    }
}

// A new owner replaces the old one in every place, by the edit and by a conversion alike.
TEST_F(EditMetadataTwins, ANewOwnerReplacesTheOldEverywhereByEditAndByConversion)
{
    for (const Fixture &fixture : kFixtures) {
        SCOPED_TRACE(fixture.name);
        const QString source = makePhoto(fixture, QString::fromLatin1(fixture.name));
        ASSERT_FALSE(source.isEmpty()) << "could not make the fixture";
        // The conversion stage is fetched from the registry by its ID and cast to its type, so the
        // test drives the same object a conversion would use.
        auto convertStage = std::dynamic_pointer_cast<MCConvertSetCopyrightAndOwner>(
            MCConvertStage::convertStageWithID(MCConvertSetCopyrightAndOwner::StageID));
        convertStage->setOwner(QStringLiteral("Ånne Berg"));
        convertStage->setCopyright(QStringLiteral("(c) Ånne Berg"));
        MCBitmapConverter converter(m_defaults.get());
        converter.setImageFormat(MCImageFormatJPEG);
        converter.setStagesFromArray({convertStage});
        const QString converted = m_folder.filePath(QString::fromLatin1(fixture.name) + QStringLiteral("-converted.jpg"));
        MCError error;
        // The conversion reads the unedited source and writes a separate JPEG. Only afterwards is
        // the source edited in place, so the two results are independent.
        ASSERT_TRUE(converter.convertFile(*libraryFile(source), converted, &error)) << error.toString().toStdString();
        auto editStage = make<MCEditMetadataSetCopyrightAndOwner>();
        editStage->setOwner(QStringLiteral("Ånne Berg"));
        editStage->setCopyright(QStringLiteral("(c) Ånne Berg"));
        ASSERT_TRUE(edit(*libraryFile(source), {editStage}, &error)) << error.toString().toStdString();
        for (const QString &path : {source, converted}) {
            SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
            const QJsonObject tags = groupedView(path);
            // The edit writes every place; a conversion updates the XMP where it has the value.
            auto expect = [&](const char *key, const QString &value) {
                // For the converted file, an XMP tag that is absent is skipped rather than failed.
                // A tag that is present must hold the new value.
                if (path == converted && QByteArray(key).startsWith("XMP") && !tags.contains(QLatin1String(key)))
                    return;
                EXPECT_EQ(tags.value(QLatin1String(key)).toString(), value) << key;
            };
            for (const char *key : {"IFD0:Artist", "IPTC:By-line", "XMP-dc:Creator"})
                expect(key, QStringLiteral("Ånne Berg"));
            for (const char *key : {"IFD0:Copyright", "IPTC:CopyrightNotice", "XMP-dc:Rights"})
                expect(key, QStringLiteral("(c) Ånne Berg"));
        }
    }
}

// Remove Private Tags, by the edit in place and by a conversion, on one table of photos: a
// ticked group is readable nowhere afterwards.
TEST_F(EditMetadataTwins, RemovalLeavesNothingReadableByEditAndByConversion)
{
    struct Switches
    {
        const char *what;
        bool gps, owner, date;
        QStringList gone; // tag names (without group) that no group may hold
    };
    // Each row ticks one removal group. The gone list names every tag, in any group, that must not
    // remain afterwards.
    const Switches rows[] = {
        {"GPS", true, false, false,
         {"GPSLatitude", "GPSLongitude", "GPSLatitudeRef", "GPSLongitudeRef", "GPSPosition", "GPSVersionID"}},
        {"owner and copyright", false, true, false,
         {"Artist", "By-line", "Creator", "Copyright", "CopyrightNotice", "Rights", "OwnerName"}},
        {"capture date", false, false, true,
         {"DateTimeOriginal", "CreateDate", "DateCreated", "TimeCreated", "DigitalCreationDate", "DateTimeDigitized"}},
    };
    for (const Fixture &fixture : kFixtures) {
        for (const Switches &row : rows) {
            SCOPED_TRACE(std::string(fixture.name) + ", " + row.what);
            // The row index comes from the pointer difference, so the owner row for "wrong-uri" is
            // named "wrong-uri-1". Each fixture and row pair thus gets its own source and
            // converted files.
            const QString name = QStringLiteral("%1-%2").arg(QString::fromLatin1(fixture.name)).arg(&row - rows);
            const QString source = makePhoto(fixture, name);
            ASSERT_FALSE(source.isEmpty()) << "could not make the fixture";
            const QImage before = pixels(source);

            // The conversion of the photo, into a JPEG beside it.
            auto convertStage = std::dynamic_pointer_cast<MCConvertRemovePrivateTags>(
                MCConvertStage::convertStageWithID(MCConvertRemovePrivateTags::StageID));
            // Camera info and IPTC removal stay off, so Make and Keywords can show below that
            // unticked groups survive.
            convertStage->setRemovesGPS(row.gps);
            convertStage->setRemovesOwnerCopyrightInfo(row.owner);
            convertStage->setRemovesCaptureDate(row.date);
            convertStage->setRemovesCameraInfo(false);
            convertStage->setRemovesIPTC(false);
            MCBitmapConverter converter(m_defaults.get());
            converter.setImageFormat(MCImageFormatJPEG);
            converter.setStagesFromArray({convertStage});
            const QString converted = m_folder.filePath(name + QStringLiteral("-converted.jpg"));
            MCError error;
            ASSERT_TRUE(converter.convertFile(*libraryFile(source), converted, &error)) << error.toString().toStdString();

            // The edit of the photo itself.
            auto editStage = make<MCEditMetadataRemovePrivateTags>();
            editStage->setRemovesGPS(row.gps);
            editStage->setRemovesOwnerCopyrightInfo(row.owner);
            editStage->setRemovesCaptureDate(row.date);
            editStage->setRemovesCameraInfo(false);
            editStage->setRemovesIPTC(false);
            // Burst removal is set only on the edit stage.
            editStage->setRemovesBurst(false);
            ASSERT_TRUE(edit(*libraryFile(source), {editStage}, &error)) << error.toString().toStdString();
            // Removal must not touch the image data, so the edited source decodes to the same
            // pixels as before.
            EXPECT_EQ(pixels(source), before);

            for (const QString &path : {source, converted}) {
                SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
                const QJsonObject tags = groupedView(path);
                for (auto it = tags.begin(); it != tags.end(); ++it) {
                    // Only the part after the last colon is kept, for example Creator from
                    // XMP-dc:Creator. A gone name is therefore caught in whichever group holds it.
                    const QString tag = it.key().section(QLatin1Char(':'), -1);
                    // A blank value (the empty creator list some programs leave) tells nothing.
                    if (it.value().isString() && it.value().toString().trimmed().isEmpty())
                        continue;
                    EXPECT_FALSE(row.gone.contains(tag)) << it.key().toStdString() << " = "
                                                         << it.value().toVariant().toString().toStdString();
                }
                // What was not ticked stays.
                EXPECT_EQ(tags.contains("IPTC:Keywords"), true);
                EXPECT_EQ(tags.contains("IFD0:Make"), true);
                // When GPS is not ticked, the position must still be readable as the composite
                // tag.
                if (!row.gps) {
                    EXPECT_TRUE(tags.contains("Composite:GPSPosition"));
                }
            }
            // Both the conversion and the edit wrote into this folder, so this checks that neither
            // left temporary files.
            EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
        }
    }
}
