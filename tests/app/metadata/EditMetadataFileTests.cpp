// Edit Metadata against the real `exiftool` on generated photos: what each stage writes, an
// unchanged second edit, and photos that must come out of every failure byte-identical.
#include "app/model/MCFile.h"
#include "app/model/MCResourceManager.h"
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCMetadataConverter.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/MCImageProperties.h"
#include "platform/imageio/MCMetadataReader.h"
#include "platform/imageio/MCWebpHeader.h"

#include "ExifToolFileTest.h"
#include "FakeExifTool.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::contents;
using testsupport::make;
using testsupport::makePhoto;
using testsupport::validationWarnings;

// What `exiftool -j -n` says of the photo (one value per tag name, lists as arrays).
QJsonObject toolView(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-n"), path});
    if (!process.waitForFinished(30000))
        return {};
    const QJsonArray files = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    return files.isEmpty() ? QJsonObject() : files.first().toObject();
}

std::shared_ptr<MCFile> libraryFile(const QString &path, const QVariantMap &properties = {})
{
    static quint64 nextID = 100;
    auto file = MCFile::fileWithID(nextID++);
    file->setFilePath(path);
    file->setFileName(QFileInfo(path).fileName());
    file->reloadFileInfo();
    file->fileInfo().reloadAllPropertiesFromImageInfo(properties);
    file->reloadCaptureDate();
    return file;
}

// The library file of `path` with its metadata read as the photo list reads it.
std::shared_ptr<MCFile> loadedFile(const QString &path)
{
    return libraryFile(path, platform::readImageMetadata(contents(path)));
}

// Runs exiftool on `path` with `arguments` (a fixture's tags); true when it wrote them.
bool writeTags(const QString &path, QStringList arguments)
{
    arguments << QStringLiteral("-q") << QStringLiteral("-overwrite_original") << path;
    QProcess process;
    process.start(QStringLiteral("exiftool"), arguments);
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

// Every tag exiftool finds, unknown and repeated ones too, as "Group:Tag" -> printed value
// (lists as arrays), without the file system's own facts.
QJsonObject everyTag(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-a"), QStringLiteral("-u"),
                                               QStringLiteral("-G1"), QStringLiteral("--System:all"),
                                               QStringLiteral("--File:all"), path});
    if (!process.waitForFinished(30000))
        return {};
    const QJsonArray files = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    QJsonObject tags = files.isEmpty() ? QJsonObject() : files.first().toObject();
    for (const QString &key : tags.keys())
        if (key.startsWith(QLatin1String("System:")) || key.startsWith(QLatin1String("File:")) ||
            key.startsWith(QLatin1String("ExifTool:")) || key == QLatin1String("SourceFile"))
            tags.remove(key);
    return tags;
}

// The tags of `tags` whose value holds `text`, as "Group:Tag".
QStringList holding(const QJsonObject &tags, const QString &text, bool withComposite = false)
{
    QStringList found;
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        if (!withComposite && it.key().startsWith(QLatin1String("Composite:")))
            continue;
        const QString value = it.value().isArray() ? QJsonDocument(it.value().toArray()).toJson() : it.value().toVariant().toString();
        if (value.contains(text))
            found << it.key();
    }
    return found;
}

struct FileState
{
    QByteArray bytes;
    struct timespec modified {};
    ino_t inode = 0;
    bool operator==(const FileState &other) const
    {
        return bytes == other.bytes && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && inode == other.inode;
    }
};

FileState stateOf(const QString &path)
{
    FileState state;
    state.bytes = contents(path);
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    state.modified = st.st_mtim;
    state.inode = st.st_ino;
    return state;
}

// Set IPTC Info writing `texts` (field -> text) and no other field.
std::shared_ptr<MCEditMetadataSetIPTCInfo> iptcStage(const QList<QPair<QString, QString>> &texts)
{
    auto stage = make<MCEditMetadataSetIPTCInfo>();
    for (const MCConvertSetIPTCInfo::Field &field : MCConvertSetIPTCInfo::fields())
        stage->setShouldEdit(field.textKey, false);
    for (const auto &[field, text] : texts) {
        stage->setShouldEdit(field, true);
        stage->setText(field, text);
    }
    return stage;
}

// The exiftool processes that are children of this process.
QList<pid_t> toolChildren()
{
    QList<pid_t> pids;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return pids;
    while (dirent *entry = ::readdir(proc)) {
        const pid_t pid = pid_t(QByteArray(entry->d_name).toInt());
        if (pid <= 0)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray fields = stat.readAll();
        const QList<QByteArray> afterName = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        if (afterName.size() > 1 && afterName[1].toInt() == ::getpid() && cmdline.readAll().contains("exiftool"))
            pids << pid;
    }
    ::closedir(proc);
    return pids;
}

class EditMetadataFileTest : public testsupport::ExifToolFileTest
{
protected:
    EditMetadataFileTest() : ExifToolFileTest(QStringLiteral("edit")) {}
    void TearDown() override { MCMetadataManager::defaultManager().setExifToolPath({}); }
};

} // namespace

TEST_F(EditMetadataFileTest, EveryStageInEveryFormatAndAnUnchangedSecondEdit)
{
    auto keywords = make<MCEditMetadataAddKeyword>();
    keywords->setKeywords(QStringLiteral("sea, Sky"));
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setCopyright(QStringLiteral("(c) Ånne"));
    owner->setOwner(QStringLiteral("Ånne"));
    auto rating = make<MCEditMetadataSetRating>();
    rating->setRating(3);
    auto gps = make<MCEditMetadataSetGPS>();
    gps->setLatitude(-33.5);
    gps->setLongitude(151.25);
    auto date = make<MCEditMetadataSetCaptureDate>();
    date->setDate(QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10)));
    auto iptc = iptcStage({{"creator", QStringLiteral("Smith, John")}, {"title", QStringLiteral("Bay")}});

    struct Step
    {
        const char *what;
        MCEditMetadataStageRef stage;
        std::function<void(const QJsonObject &)> check;
    };
    const std::vector<Step> steps = {
        {"keywords", keywords,
         [](const QJsonObject &tags) {
             // The photo's own "Smith, John" stays one keyword.
             EXPECT_EQ(tags.value("Subject").toArray(), (QJsonArray{"Smith, John", "sea", "Sky"}));
         }},
        {"copyright and owner", owner,
         [](const QJsonObject &tags) {
             EXPECT_EQ(tags.value("Copyright").toString(), QStringLiteral("(c) Ånne"));
             EXPECT_EQ(tags.value("Artist").toString(), QStringLiteral("Ånne"));
             EXPECT_EQ(tags.value("OwnerName").toString(), QStringLiteral("Ånne"));
         }},
        {"rating", rating, [](const QJsonObject &tags) { EXPECT_EQ(tags.value("Rating").toInt(), 3); }},
        {"GPS", gps,
         [](const QJsonObject &tags) {
             EXPECT_DOUBLE_EQ(tags.value("GPSLatitude").toDouble(), -33.5);
             EXPECT_DOUBLE_EQ(tags.value("GPSLongitude").toDouble(), 151.25);
         }},
        {"capture date", date,
         [](const QJsonObject &tags) {
             EXPECT_EQ(tags.value("DateTimeOriginal").toString(), "2021:06:07 08:09:10");
             EXPECT_EQ(tags.value("CreateDate").toString(), "2021:06:07 08:09:10");
             EXPECT_FALSE(tags.contains("OffsetTimeOriginal"));
         }},
        {"IPTC info", iptc,
         [](const QJsonObject &tags) {
             EXPECT_EQ(tags.value("Creator").toString(), "Smith, John"); // one creator, not two
             EXPECT_EQ(tags.value("Title").toString(), "Bay");
         }},
    };
    for (const char *name : {"photo.jpg", "photo.tif", "photo.png", "photo.heic"}) {
        SCOPED_TRACE(name);
        const QString path = makePhoto(m_folder, QString::fromLatin1(name));
        if (path.isEmpty() && QByteArray(name).endsWith("heic")) {
            ADD_FAILURE() << "no HEIC encoder here (ImageMagick's convert with HEIC support): HEIC not tested";
            continue;
        }
        ASSERT_FALSE(path.isEmpty());
        // The photo's own keyword, which the edit reads with the tool (the photo list's entry shows none).
        ASSERT_TRUE(writeTags(path, {"-XMP-dc:Subject=Smith, John"}));
        const auto file = libraryFile(path);
        for (const Step &step : steps) {
            SCOPED_TRACE(step.what);
            MCError error;
            bool changed = false;
            ASSERT_TRUE(edit(*file, {step.stage}, &error, &changed)) << error.toString().toStdString();
            EXPECT_TRUE(changed);
            step.check(toolView(path));
            // The same edit again finds nothing to change and leaves the photo as it is.
            const QByteArray after = contents(path);
            struct stat before {};
            ::stat(QFile::encodeName(path).constData(), &before);
            ASSERT_TRUE(edit(*file, {step.stage}, &error, &changed)) << error.toString().toStdString();
            EXPECT_FALSE(changed);
            EXPECT_EQ(contents(path), after);
            struct stat again {};
            ::stat(QFile::encodeName(path).constData(), &again);
            EXPECT_EQ(again.st_ino, before.st_ino); // not even replaced by a copy of itself
        }
        // Removing private tags takes the GPS position, the XMP and the IPTC record.
        MCError error;
        ASSERT_TRUE(edit(*file, {make<MCEditMetadataRemovePrivateTags>()}, &error)) << error.toString().toStdString();
        const QJsonObject stripped = toolView(path);
        EXPECT_FALSE(stripped.contains("GPSLatitude"));
        EXPECT_FALSE(stripped.contains("Subject"));
        EXPECT_FALSE(stripped.contains("Keywords"));
        EXPECT_FALSE(stripped.contains("DateTimeOriginal"));
        EXPECT_FALSE(stripped.contains("Title"));
        // Rebuilding keeps what is left and the photo readable.
        ASSERT_TRUE(edit(*file, {make<MCEditMetadataRebuildMetadata>()}, &error)) << error.toString().toStdString();
        EXPECT_EQ(toolView(path).value("ImageWidth").toInt(), 16);
        EXPECT_TRUE(QDir(m_folder).entryList({".quillonx-tmp-*", "quillonx-edit-*"},
                                             QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        .isEmpty());
    }
}

TEST_F(EditMetadataFileTest, AwkwardValuesArriveExactly)
{
    const QString path = makePhoto(m_folder, QStringLiteral("values.jpg"));
    ASSERT_FALSE(path.isEmpty());
    const auto file = libraryFile(path);
    auto iptc = make<MCEditMetadataSetIPTCInfo>();
    const std::pair<const char *, QString> values[] = {
        {"caption", QStringLiteral("line one\nline two")},
        {"headline", QStringLiteral("#not a comment")},
        {"title", QStringLiteral("-o /elsewhere.jpg")},
        {"city", QStringLiteral("=equals")},
        {"country", QStringLiteral("a, b; c")},
        {"province", QStringLiteral("$dollar @at")},
        {"location", QStringLiteral("-all=")},
    };
    for (const auto &[key, text] : values)
        iptc->setText(QString::fromLatin1(key), text);
    iptc->setShouldEdit(QStringLiteral("creator"), false);
    iptc->setShouldEdit(QStringLiteral("copyright"), false);
    auto keywords = make<MCEditMetadataAddKeyword>();
    keywords->setKeywords(QStringLiteral("-x=y,#z"));
    MCError error;
    ASSERT_TRUE(edit(*file, {iptc, keywords}, &error)) << error.toString().toStdString();
    const QJsonObject tags = toolView(path);
    EXPECT_EQ(tags.value("Caption-Abstract").toString(), values[0].second);
    EXPECT_EQ(tags.value("ImageDescription").toString(), values[0].second);
    EXPECT_EQ(tags.value("Headline").toString(), values[1].second);
    EXPECT_EQ(tags.value("ObjectName").toString(), values[2].second);
    EXPECT_EQ(tags.value("City").toString(), values[3].second);
    EXPECT_EQ(tags.value("Country-PrimaryLocationName").toString(), values[4].second);
    EXPECT_EQ(tags.value("Province-State").toString(), values[5].second);
    EXPECT_EQ(tags.value("Sub-location").toString(), values[6].second);
    EXPECT_EQ(tags.value("Keywords").toArray(), (QJsonArray{"-x=y", "#z"}));
    EXPECT_EQ(tags.value("ImageWidth").toInt(), 16); // "-all=" deleted nothing
}

TEST_F(EditMetadataFileTest, FailuresLeaveThePhotoByteIdentical)
{
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setOwner(QStringLiteral("Never"));
    auto expectFailure = [&](const MCFile &file, const MCCancellationCheck &hook, const char *what) {
        SCOPED_TRACE(what);
        MCError error;
        bool changed = true;
        EXPECT_FALSE(edit(file, {owner}, &error, &changed, hook));
        EXPECT_FALSE(changed);
        EXPECT_FALSE(error.isNull());
        EXPECT_FALSE(error.localizedDescription().isEmpty());
        EXPECT_TRUE(QDir(m_folder).entryList({".quillonx-tmp-*", "quillonx-edit-*"},
                                             QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        .isEmpty());
        return error;
    };

    // A read-only photo.
    const QString locked = makePhoto(m_folder, QStringLiteral("locked.jpg"));
    ASSERT_FALSE(locked.isEmpty());
    const QByteArray lockedBytes = contents(locked);
    ::chmod(QFile::encodeName(locked).constData(), 0444);
    const MCError readOnly = expectFailure(*libraryFile(locked), {}, "read-only");
    EXPECT_TRUE(readOnly.is(MCErrorDomain, 3));
    EXPECT_EQ(readOnly.localizedDescription(), QStringLiteral("Metadata of \"locked.jpg\" couldn't be edited."));
    EXPECT_EQ(contents(locked), lockedBytes);
    ::chmod(QFile::encodeName(locked).constData(), 0644); // so the test folder can be removed

    // The tool killed while it edits: the photo stays, and the next edit starts a new tool.
    const QString photo = makePhoto(m_folder, QStringLiteral("photo.jpg"));
    ASSERT_FALSE(photo.isEmpty());
    const QByteArray before = contents(photo);
    const auto file = libraryFile(photo);
    int kills = 0;
    expectFailure(*file,
                  [&] {
                      for (pid_t pid : toolChildren())
                          kills += ::kill(pid, SIGKILL) == 0;
                      return false;
                  },
                  "tool killed");
    EXPECT_GT(kills, 0);
    EXPECT_EQ(contents(photo), before);
    MCError error;
    EXPECT_TRUE(edit(*file, {owner}, &error)) << error.toString().toStdString();
    EXPECT_EQ(toolView(photo).value("Artist").toString(), "Never");

    // The photo deleted while it is being edited is not brought back.
    const QString doomed = makePhoto(m_folder, QStringLiteral("doomed.jpg"));
    ASSERT_FALSE(doomed.isEmpty());
    expectFailure(*libraryFile(doomed), [&] { QFile::remove(doomed); return false; }, "deleted");
    EXPECT_FALSE(QFileInfo::exists(doomed));

    // A tool that dies without answering and one that fails.
    QDir(m_folder).mkpath(QStringLiteral("fake"));
    const QString fake = fakeexiftool::install(m_folder + QStringLiteral("/fake"));
    ASSERT_FALSE(fake.isEmpty());
    MCMetadataManager::defaultManager().setExifToolPath(fake);
    for (const char *mode : {"die", "error"}) {
        fakeexiftool::setMode(fake, QString::fromLatin1(mode));
        const QByteArray current = contents(photo);
        expectFailure(*file, {}, mode);
        EXPECT_EQ(contents(photo), current);
    }
    MCMetadataManager::defaultManager().setExifToolPath({});
}

namespace {

QByteArray runTool(const QString &program, const QStringList &arguments, QByteArray *errors = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    if (errors)
        *errors = process.readAllStandardError();
    return process.readAllStandardOutput();
}

// exiftool's listing of every tag, repeated and unknown ones included: one "Group:Name=value"
// line per tag, by family 1 group ("XMP-tiff:Make=CamCo", "Canon:OwnerName=…").
QStringList toolListing(const QString &path)
{
    QStringList lines;
    static const QRegularExpression line(QStringLiteral("^\\[([^\\]]+)\\]\\s+(\\S+)\\s*: ?(.*)$"));
    for (const QString &text : QString::fromUtf8(runTool("exiftool", {"-a", "-u", "-G1", "-s", path})).split('\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch())
            lines << m.captured(1) + ':' + m.captured(2) + '=' + m.captured(3);
    }
    return lines;
}

// The lines of `listing` whose tag is one of `names` (in any group) or whose group is one of
// `groups`.
QStringList linesOf(const QStringList &listing, const QStringList &names, const QStringList &groups = {})
{
    QStringList found;
    for (const QString &line : listing) {
        const QString group = line.section(':', 0, 0);
        const QString name = line.section(':', 1).section('=', 0, 0);
        if (names.contains(name, Qt::CaseInsensitive) || groups.contains(group, Qt::CaseInsensitive))
            found << line;
    }
    return found;
}

// What the XMP toolkit says reading the photo's packet (exiv2 -px): its complaints, empty when
// it reads the packet; `properties` receives what it read.
QString toolkitComplaints(const QString &path, QString *properties = nullptr)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiv2")).isEmpty()) {
        ADD_FAILURE() << "exiv2 is not installed (scripts/install-deps.sh installs it)";
        return {};
    }
    QByteArray errors;
    const QByteArray read = runTool("exiv2", {"-px", path}, &errors);
    if (properties)
        *properties = QString::fromUtf8(read);
    return QString::fromUtf8(errors).trimmed();
}

// Replaces the XMP of `path` with `packet` as it stands, repeats and all.
bool setXmpPacket(const QString &path, const QByteArray &packet)
{
    const QString packetPath = path + QStringLiteral(".xmp");
    QFile file(packetPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(packet) != packet.size())
        return false;
    file.close();
    runTool("exiftool", {"-overwrite_original", "-XMP<=" + packetPath, path});
    QFile::remove(packetPath);
    return toolListing(path).join('\n').contains("XMP-");
}

QByteArray xmpPacket(const QByteArray &descriptions)
{
    return R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
)" + descriptions + R"(
</rdf:RDF></x:xmpmeta>
<?xpacket end="w"?>)";
}


} // namespace

// Packets that name a property in several descriptions (as one camera body writes its make and
// model, and one program the references of its GPS position): every occurrence goes, and the
// rest of the packet stays, readable by the XMP toolkit. A GPS reference outside the schema
// goes too, also where it is the only change.
TEST_F(EditMetadataFileTest, RemovalTakesEveryOccurrenceOfARepeatedXmpProperty)
{
    const char *tiff = R"(xmlns:tiff="http://ns.adobe.com/tiff/1.0/")";
    const char *exif = R"(xmlns:exif="http://ns.adobe.com/exif/1.0/")";
    const struct
    {
        const char *what;
        QByteArray packet;
        QStringList gone;
        qsizetype listed; // how many of them exiftool lists in the fixture, at least
    } cases[] = {
        {"camera body", xmpPacket(QByteArray(R"(
 <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" )") + tiff + R"(>
  <xmp:Label>Red</xmp:Label><tiff:Make>CamCo</tiff:Make><tiff:Model>Body 1</tiff:Model>
  <tiff:Software>Body 1 v1.2</tiff:Software><tiff:ImageDescription>OLYMPUS DIGITAL CAMERA</tiff:ImageDescription>
 </rdf:Description>
 <rdf:Description rdf:about="" )" + tiff + R"(>
  <tiff:Make>CamCo</tiff:Make><tiff:Model>Body 1</tiff:Model><tiff:Software>Body 1 v1.2</tiff:Software>
 </rdf:Description>
 <rdf:Description rdf:about="" )" + tiff + R"( tiff:Model="Body 1" tiff:ImageDescription="OLYMPUS DIGITAL CAMERA"/>)"),
         {"Make", "Model", "Software", "ImageDescription"}, 9},
        {"GPS references", xmpPacket(QByteArray(R"(
 <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" )") + exif + R"(>
  <xmp:Label>Red</xmp:Label>
  <exif:GPSLatitude>48,51.5N</exif:GPSLatitude><exif:GPSLatitudeRef>N</exif:GPSLatitudeRef>
  <exif:GPSLongitude>2,17.4E</exif:GPSLongitude><exif:GPSLongitudeRef>E</exif:GPSLongitudeRef>
 </rdf:Description>
 <rdf:Description rdf:about="" )" + exif + R"(>
  <exif:GPSLatitudeRef>N</exif:GPSLatitudeRef><exif:GPSLongitudeRef>E</exif:GPSLongitudeRef>
 </rdf:Description>)"),
         {"GPSLatitude", "GPSLatitudeRef", "GPSLongitude", "GPSLongitudeRef"}, 6},
        // A reference alone, named once: no property of the schema, which the tool cannot remove.
        {"a GPS reference alone", xmpPacket(QByteArray(R"(
 <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" )") + exif + R"(>
  <xmp:Label>Red</xmp:Label><exif:GPSLatitudeRef>N</exif:GPSLatitudeRef>
 </rdf:Description>)"),
         {"GPSLatitudeRef"}, 1},
    };
    auto removal = make<MCEditMetadataRemovePrivateTags>();
    removal->setRemovesIPTC(false); // which would take the whole XMP
    removal->setRemovesOwnerCopyrightInfo(false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = makePhoto(m_folder, QStringLiteral("repeated.jpg"));
        ASSERT_FALSE(path.isEmpty());
        ASSERT_TRUE(setXmpPacket(path, c.packet));
        ASSERT_GE(linesOf(toolListing(path), c.gone).size(), c.listed) << toolListing(path).join('\n').toStdString();
        const QByteArray before = testsupport::decodedPixels(path);
        ASSERT_FALSE(before.isEmpty());
        MCError error;
        bool changed = false;
        ASSERT_TRUE(edit(*libraryFile(path), {removal}, &error, &changed)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        const QStringList after = toolListing(path);
        EXPECT_EQ(linesOf(after, c.gone), QStringList()) << after.join('\n').toStdString();
        EXPECT_EQ(linesOf(after, {"Label"}), QStringList{"XMP-xmp:Label=Red"});
        EXPECT_EQ(toolkitComplaints(path), QString());
        EXPECT_EQ(testsupport::decodedPixels(path), before);
        QFile::remove(path);
    }
}

// A property repeated as a Bag and as a Seq (one photo manager's last keywords), and the pair
// merged into one property, as an earlier edit left it: after an edit the XMP toolkit reads
// the packet, the program's own reader finds the new rating and the caption, and the first
// value of the pair stands. An edit that changes nothing else leaves such a photo as it is.
TEST_F(EditMetadataFileTest, AnEditLeavesAnXmpPacketTheToolkitReads)
{
    const QByteArray head = R"(
 <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/"
   xmlns:MicrosoftPhoto="http://ns.microsoft.com/photo/1.0/">
  <xmp:Rating>1</xmp:Rating>
  <dc:description><rdf:Alt><rdf:li xml:lang="x-default">Harbour at dusk</rdf:li></rdf:Alt></dc:description>
  <MicrosoftPhoto:LastKeywordXMP><rdf:Bag><rdf:li>boat</rdf:li><rdf:li>sea</rdf:li></rdf:Bag>)";
    const QByteArray seq = "<rdf:Seq><rdf:li>sea</rdf:li><rdf:li>boat</rdf:li></rdf:Seq>";
    const struct
    {
        const char *what;
        QByteArray packet;
    } cases[] = {
        {"in two descriptions", xmpPacket(head + R"(</MicrosoftPhoto:LastKeywordXMP>
 </rdf:Description>
 <rdf:Description rdf:about="" xmlns:MicrosoftPhoto="http://ns.microsoft.com/photo/1.0/">
  <MicrosoftPhoto:LastKeywordXMP>)" + seq + R"(</MicrosoftPhoto:LastKeywordXMP>
 </rdf:Description>)")},
        {"merged into one property", xmpPacket(head + seq + R"(</MicrosoftPhoto:LastKeywordXMP>
 </rdf:Description>)")},
    };
    auto rating = make<MCEditMetadataSetRating>();
    rating->setRating(3);
    auto same = make<MCEditMetadataSetRating>();
    same->setRating(1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = makePhoto(m_folder, QStringLiteral("keywords.jpg"));
        ASSERT_FALSE(path.isEmpty());
        ASSERT_TRUE(setXmpPacket(path, c.packet));
        ASSERT_FALSE(toolkitComplaints(path).isEmpty()) << "fixture: a packet the toolkit refuses";
        const auto file = libraryFile(path);

        const QByteArray untouched = contents(path);
        MCError error;
        bool changed = true;
        ASSERT_TRUE(edit(*file, {same}, &error, &changed)) << error.toString().toStdString();
        EXPECT_FALSE(changed);
        EXPECT_EQ(contents(path), untouched);

        const QByteArray before = testsupport::decodedPixels(path);
        ASSERT_FALSE(before.isEmpty());
        ASSERT_TRUE(edit(*file, {rating}, &error, &changed)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        QString properties;
        EXPECT_EQ(toolkitComplaints(path, &properties), QString());
        EXPECT_TRUE(properties.contains(QRegularExpression("Xmp\\.xmp\\.Rating\\s+XmpText\\s+1\\s+3"))) << properties.toStdString();
        const QStringList after = toolListing(path);
        EXPECT_EQ(linesOf(after, {"LastKeywordXMP"}), QStringList{"XMP-microsoft:LastKeywordXMP=boat, sea"});
        EXPECT_EQ(linesOf(after, {"Description"}), QStringList{"XMP-dc:Description=Harbour at dusk"});
        const CGImageSourceRef read = CGImageSource::createWithURL(path);
        ASSERT_TRUE(read);
        const QVariantMap iptc = read->copyPropertiesAtIndex(0).value(kCGImagePropertyIPTCDictionary).toMap();
        EXPECT_EQ(iptc.value(kCGImagePropertyIPTCStarRating).toInt(), 3);
        EXPECT_EQ(iptc.value(kCGImagePropertyIPTCCaptionAbstract).toString(), "Harbour at dusk");
        EXPECT_EQ(testsupport::decodedPixels(path), before);
        QFile::remove(path);
    }
}

// Camera information goes from every type of photo but a camera raw file: from the EXIF, from
// every XMP namespace and with the maker note whole, so that no serial number or owner name
// stays, readable or hidden in the maker note's bytes. A raw file keeps its make and model.
TEST_F(EditMetadataFileTest, CameraInformationGoesFromEveryPlaceAndTheMakerNoteWhole)
{
    auto removal = make<MCEditMetadataRemovePrivateTags>();
    for (auto setter : {&MCEditMetadataRemovePrivateTags::setRemovesCaptureDate, &MCEditMetadataRemovePrivateTags::setRemovesGPS,
                        &MCEditMetadataRemovePrivateTags::setRemovesOwnerCopyrightInfo,
                        &MCEditMetadataRemovePrivateTags::setRemovesIPTC, &MCEditMetadataRemovePrivateTags::setRemovesBurst})
        ((*removal).*setter)(false);
    const QStringList camera = {"Make", "Model", "SerialNumber", "LensSerialNumber", "Lens", "LensID", "LensModel",
                                "InternalSerialNumber", "OwnerName", "Firmware"};
    const QStringList secrets = {"Synthetic Owner", "Firmware 9.8.7", "AUX4711", "BODY4711", "LENS4711"};
    const QStringList xmpCamera = {"-XMP-aux:Lens=EF 50mm", "-XMP-aux:LensID=61", "-XMP-aux:SerialNumber=AUX4711",
                                   "-XMP-tiff:Make=Canon", "-XMP-tiff:Model=Canon EOS Test",
                                   "-XMP-exifEX:SerialNumber=BODY4711", "-XMP-exifEX:LensSerialNumber=LENS4711",
                                   "-XMP-xmp:Label=Red"};
    const struct
    {
        const char *name;
        QStringList tags;
    } cases[] = {
        {"canon.jpg", xmpCamera + QStringList{"-ExifIFD:SerialNumber=BODY4711", "-ExifIFD:LensModel=EF 50mm"}},
        {"camera.png", {"-XMP-tiff:Make=CamCo", "-XMP-tiff:Model=Body 1", "-XMP-aux:SerialNumber=AUX4711",
                        "-XMP-xmp:Label=Red"}},
        {"camera.tif", {"-Make=CamCo", "-Model=Body 1", "-SerialNumber=BODY4711", "-LensModel=Lens 1",
                        "-XMP-xmp:Label=Red"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString path = m_folder + QLatin1Char('/') + QLatin1String(c.name);
        if (QByteArray(c.name) == "canon.jpg")
            ASSERT_TRUE(QFile::copy(testsupport::dataPath("metadata/synthetic-makernote.jpg"), path));
        else
            path = makePhoto(m_folder, QLatin1String(c.name));
        ASSERT_FALSE(path.isEmpty());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        runTool("exiftool", QStringList{"-overwrite_original"} + c.tags + QStringList{path});
        ASSERT_FALSE(linesOf(toolListing(path), {"Make", "Model"}).isEmpty()) << "fixture";
        const QByteArray before = testsupport::decodedPixels(path);
        ASSERT_FALSE(before.isEmpty());
        MCError error;
        bool changed = false;
        ASSERT_TRUE(edit(*libraryFile(path), {removal}, &error, &changed)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        const QStringList after = toolListing(path);
        EXPECT_EQ(linesOf(after, camera, {"Canon", "MakerUnknown"}), QStringList()) << after.join('\n').toStdString();
        EXPECT_EQ(linesOf(after, {"Label"}), QStringList{"XMP-xmp:Label=Red"});
        const QByteArray bytes = contents(path);
        for (const QString &secret : secrets)
            EXPECT_FALSE(bytes.contains(secret.toUtf8())) << secret.toStdString();
        EXPECT_EQ(toolkitComplaints(path), QString());
        EXPECT_EQ(testsupport::decodedPixels(path), before);
    }
    // The photo's exposure stays: only the camera went.
    EXPECT_EQ(linesOf(toolListing(m_folder + "/canon.jpg"), {"ExposureTime"}), QStringList{"ExifIFD:ExposureTime=1/250"});

    // A raw file keeps what it cannot be developed without; its serial numbers and lens go.
    const QString tiff = makePhoto(m_folder, QStringLiteral("raw.tif"));
    ASSERT_FALSE(tiff.isEmpty());
    const QString raw = m_folder + QStringLiteral("/raw.dng");
    ASSERT_TRUE(QFile::rename(tiff, raw));
    runTool("exiftool", {"-overwrite_original", "-DNGVersion=1 4 0 0", "-UniqueCameraModel=CamCo Body 1", "-Make=CamCo",
                         "-Model=Body 1", "-SerialNumber=BODY4711", "-LensModel=Lens 1", raw});
    const auto rawFile = libraryFile(raw);
    ASSERT_TRUE(MCResourceManager::isRAWImageType(rawFile->fileType())) << rawFile->fileType().toStdString();
    EXPECT_TRUE(removal->keepsMakeAndModel(*rawFile));
    MCError error;
    ASSERT_TRUE(edit(*rawFile, {removal}, &error)) << error.toString().toStdString();
    const QStringList after = toolListing(raw);
    EXPECT_EQ(linesOf(after, camera), (QStringList{"IFD0:Make=CamCo", "IFD0:Model=Body 1"})) << after.join('\n').toStdString();
    EXPECT_FALSE(removal->keepsMakeAndModel(*libraryFile(m_folder + "/canon.jpg")));
}

// A photographer's preset for publishing: the camera removed and the copyright and owner set, in
// one edit. The maker note goes whole, its owner field with it, whatever that field held (cameras
// leave it empty, "unknown" or the name set in the camera), and the owner and copyright are in
// every place that stays.
TEST_F(EditMetadataFileTest, CameraRemovalWithTheOwnerSetTakesTheMakerNoteWhole)
{
    auto camera = make<MCEditMetadataRemovePrivateTags>();
    for (auto setter : {&MCEditMetadataRemovePrivateTags::setRemovesCaptureDate, &MCEditMetadataRemovePrivateTags::setRemovesGPS,
                        &MCEditMetadataRemovePrivateTags::setRemovesOwnerCopyrightInfo,
                        &MCEditMetadataRemovePrivateTags::setRemovesIPTC, &MCEditMetadataRemovePrivateTags::setRemovesBurst})
        ((*camera).*setter)(false);
    camera->setRemovesCameraInfo(true);
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setCopyright(QStringLiteral("(c) Anne Berg"));
    owner->setOwner(QStringLiteral("Anne Berg"));
    const QStringList names = {"Artist", "Copyright", "OwnerName", "By-line", "Creator", "Rights", "CopyrightNotice"};
    const QStringList expected = {"IFD0:Artist=Anne Berg", "IFD0:Copyright=(c) Anne Berg", "ExifIFD:OwnerName=Anne Berg",
                                  "IPTC:By-line=Anne Berg", "IPTC:CopyrightNotice=(c) Anne Berg", "XMP-dc:Creator=Anne Berg",
                                  "XMP-dc:Rights=(c) Anne Berg"};
    for (const char *held : {"-Canon:OwnerName^=", "-Canon:OwnerName=unknown", "-Canon:OwnerName=Kim Maker"}) {
        SCOPED_TRACE(held);
        const QString path = m_folder + QStringLiteral("/publish.jpg");
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(testsupport::dataPath("metadata/synthetic-makernote.jpg"), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(writeTags(path, {QString::fromLatin1(held)}));
        ASSERT_EQ(linesOf(toolListing(path), {"OwnerName"}, {}).size(), 1) << "fixture";
        const QByteArray before = testsupport::decodedPixels(path);
        MCError error;
        bool changed = false;
        ASSERT_TRUE(edit(*loadedFile(path), {camera, owner}, &error, &changed)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        const QStringList after = toolListing(path);
        QStringList found = linesOf(after, names);
        found.sort();
        QStringList sorted = expected;
        sorted.sort();
        EXPECT_EQ(found, sorted) << after.join('\n').toStdString();
        EXPECT_EQ(linesOf(after, {"Make", "Model", "SerialNumber"}, {"Canon", "MakerUnknown"}), QStringList());
        EXPECT_EQ(testsupport::decodedPixels(path), before);
    }
}

// A DNG made from a camera's raw file keeps that file's maker note in its private data, which
// the tool decodes by the make alone: the camera's removal takes the note with the serial
// numbers, firmware and owner it holds, on its own and among every other kind, while the make
// and the models the DNG is developed by stay, as the removal says, and its pictures too.
TEST_F(EditMetadataFileTest, ADngLosesItsRawFilesMakerNoteWithTheCameraAndKeepsItsMakeAndModel)
{
    const struct
    {
        const char *what;
        bool everyKind;
    } cases[] = {{"every kind", true}, {"the camera alone", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = m_folder + QStringLiteral("/canon.dng");
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(testsupport::dataPath("metadata/dng-canon-makernote.dng"), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_EQ(testsupport::linesOf(toolListing(path), {"Canon:SerialNumber"}), QStringList{"Canon:SerialNumber=0012345678"})
            << "fixture";
        // The pictures the DNG holds beside its raw data, as the tool takes them out.
        const auto pictures = [&] {
            QList<QByteArray> all;
            for (const char *picture : {"-ThumbnailTIFF", "-PreviewImage", "-JpgFromRaw"})
                all << testsupport::runTool({"-m", "-b", picture, path});
            return all;
        };
        const QList<QByteArray> before = pictures();
        ASSERT_FALSE(before.contains(QByteArray()));
        const auto removal = std::static_pointer_cast<MCEditMetadataRemovePrivateTags>(
            testsupport::removal(c.everyKind, c.everyKind, c.everyKind, true, c.everyKind));
        const auto file = libraryFile(path);
        MCError error;
        bool changed = false;
        ASSERT_TRUE(edit(*file, {removal}, &error, &changed)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        EXPECT_TRUE(removal->keepsMakeAndModel(*file));
        const QStringList after = toolListing(path);
        EXPECT_EQ(testsupport::linesOf(after, {"IFD0:Make", "IFD0:Model", "UniqueCameraModel", "LocalizedCameraModel"}),
                  (QStringList{"IFD0:Make=Canon", "IFD0:Model=Canon EOS 350D DIGITAL", "IFD0:UniqueCameraModel=Canon EOS 350D",
                               "IFD0:LocalizedCameraModel=Canon EOS 350D Digital"}))
            << after.join('\n').toStdString();
        // Neither the note nor any serial number, decoded or in bytes no tag shows.
        const QByteArray bytes = contents(path);
        for (const char *secret : {"12345678", "Firmware 1.0.2"})
            EXPECT_FALSE(bytes.contains(secret)) << secret;
        EXPECT_FALSE(testsupport::runTool({"-v3", path}).contains("MakN"));
        EXPECT_EQ(pictures(), before);
    }
}

TEST_F(EditMetadataFileTest, FileNamesThatAreNotUTF8)
{
    // A name holding a byte that is no UTF-8: the photo is edited, or the edit fails with a
    // clear error and the photo (and any file of a similar name) stays as it is.
    const QByteArray folder = QFile::encodeName(m_folder);
    const QByteArray rawName = folder + "/caf\xe9.jpg";
    const QString source = makePhoto(m_folder, QStringLiteral("source.jpg"));
    ASSERT_FALSE(source.isEmpty());
    ASSERT_EQ(::rename(QFile::encodeName(source).constData(), rawName.constData()), 0);
    // The path as the program can spell it (the byte cannot be decoded).
    const QString listed = QFile::decodeName(rawName);
    const auto bytesAtRawName = [&] {
        const int fd = ::open(rawName.constData(), O_RDONLY);
        QByteArray data;
        if (fd >= 0) {
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
                data.append(buffer, n);
            ::close(fd);
        }
        return data;
    };
    const QByteArray before = bytesAtRawName();
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setOwner(QStringLiteral("Me"));
    MCError error;
    bool changed = false;
    const bool edited = edit(*libraryFile(listed), {owner}, &error, &changed);
    if (edited) {
        EXPECT_TRUE(changed);
        EXPECT_NE(bytesAtRawName(), before);
    } else {
        EXPECT_FALSE(error.isNull());
        EXPECT_EQ(bytesAtRawName(), before);
    }
    // Nothing else appeared beside it (listed by bytes: Qt cannot list such a name).
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != ".." && name != "Preferences.plist")
                names << name;
        }
        ::closedir(dir);
    }
    EXPECT_EQ(names, QList<QByteArray>{"caf\xe9.jpg"});
    ::unlink(rawName.constData()); // the test folder's cleanup cannot name it
}

TEST_F(EditMetadataFileTest, DatesAndKeywordReplacementInAJPEG)
{
    const QString path = makePhoto(m_folder, QStringLiteral("dates.jpg"));
    ASSERT_FALSE(path.isEmpty());
    // The keywords the photo holds, one of them with a comma; the photo list's entry shows none.
    ASSERT_TRUE(writeTags(path, {"-IPTC:Keywords=boat", "-IPTC:Keywords=Smith, John"}));
    const auto undated = libraryFile(path, {});
    ASSERT_TRUE(undated->fileCreationDate() || undated->fileModificationDate());

    // The file's creation date becomes the capture date when there is none.
    auto fromCreated = make<MCEditMetadataSetCaptureDateFromCreated>();
    auto replace = make<MCEditMetadataReplaceKeyword>();
    replace->setFind(QStringLiteral("BOAT"));
    replace->setReplace(QStringLiteral("ship, sail"));
    MCError error;
    ASSERT_TRUE(edit(*undated, {fromCreated, replace}, &error)) << error.toString().toStdString();
    QJsonObject tags = toolView(path);
    if (const std::optional<QDateTime> created = undated->fileCreationDate()) {
        EXPECT_EQ(tags.value("DateTimeOriginal").toString(), MCCaptureDate::exifText(*created));
    }
    EXPECT_EQ(tags.value("Keywords").toArray(), (QJsonArray{"Smith, John", "ship", " sail"}));

    // Shifting moves the photo's dates.
    ASSERT_TRUE(writeTags(path, {"-AllDates=2020:02:28 23:30:00"}));
    const auto dated = loadedFile(path);
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setDays(1);
    shift->setHours(1);
    ASSERT_TRUE(edit(*dated, {shift}, &error)) << error.toString().toStdString();
    tags = toolView(path);
    EXPECT_EQ(tags.value("DateTimeOriginal").toString(), "2020:03:01 00:30:00");
    EXPECT_EQ(tags.value("ModifyDate").toString(), "2020:03:01 00:30:00");
}

// Shift Capture Date moves the capture date the photo records and nothing else: a photo whose
// capture date is only in IPTC and XMP, or only in XMP, keeps it (moved), not its modification
// or creation date made into one; a photo with only a modification date gets nothing and
// stays as it was.
TEST_F(EditMetadataFileTest, ShiftMovesOnlyTheRecordedCaptureDate)
{
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setDays(1);
    shift->setUsesCreatedDateIfMissing(false);

    MCError error;
    bool changed = false;
    // A new photo holding `written`, shifted and read back: the shift must change it.
    auto shifted = [&](const QString &name, const QStringList &written) {
        const QString path = makePhoto(m_folder, name);
        EXPECT_TRUE(writeTags(path, written));
        EXPECT_TRUE(edit(*loadedFile(path), {shift}, &error, &changed)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        return everyTag(path);
    };
    auto expectNowhere = [](const QJsonObject &tags, const QString &moment) {
        EXPECT_TRUE(holding(tags, moment).isEmpty()) << holding(tags, moment).join(' ').toStdString();
    };

    // Capture date only in IPTC and XMP, beside an editor's modification date.
    QJsonObject tags = shifted(QStringLiteral("iptc-xmp.jpg"),
                               {"-IPTC:DateCreated=2003:08:30", "-IPTC:TimeCreated=10:20:30+02:00",
                                "-XMP-photoshop:DateCreated=2003:08:30 10:20:30+02:00",
                                "-XMP-xmp:CreateDate=2003:08:30 10:20:30", "-IFD0:ModifyDate=2008:05:09 14:03:06"});
    EXPECT_EQ(tags.value("IPTC:DateCreated").toString(), "2003:08:31");
    EXPECT_TRUE(tags.value("IPTC:TimeCreated").toString().startsWith("10:20:30"));
    EXPECT_TRUE(tags.value("XMP-photoshop:DateCreated").toString().startsWith("2003:08:31 10:20:30"));
    EXPECT_EQ(tags.value("ExifIFD:DateTimeOriginal").toString(), "2003:08:31 10:20:30");
    // The modification date moves from its own value; it is never made the capture date.
    EXPECT_EQ(tags.value("IFD0:ModifyDate").toString(), "2008:05:10 14:03:06");
    expectNowhere(tags, QStringLiteral("2003:08:30"));

    // Capture date only in XMP: it is the one moved, even where the file's creation date would
    // stand in for a missing one.
    shift->setUsesCreatedDateIfMissing(true);
    tags = shifted(QStringLiteral("xmp-only.jpg"), {"-XMP-photoshop:DateCreated=2003:08:30 10:20:30+02:00",
                                                    "-XMP-xmp:CreateDate=2003:08:30 10:20:30",
                                                    "-IFD0:ModifyDate=2008:05:09 14:03:06"});
    EXPECT_TRUE(tags.value("XMP-photoshop:DateCreated").toString().startsWith("2003:08:31 10:20:30"));
    EXPECT_TRUE(tags.value("XMP-xmp:CreateDate").toString().startsWith("2003:08:31 10:20:30"));
    EXPECT_EQ(tags.value("ExifIFD:DateTimeOriginal").toString(), "2003:08:31 10:20:30");
    EXPECT_EQ(tags.value("IFD0:ModifyDate").toString(), "2008:05:10 14:03:06");
    expectNowhere(tags, QStringLiteral("2003:08:30"));
    shift->setUsesCreatedDateIfMissing(false);

    // Only a modification date (an image editor's export): nothing to shift, nothing touched.
    const QString modifiedOnly = makePhoto(m_folder, QStringLiteral("modified-only.jpg"));
    ASSERT_TRUE(writeTags(modifiedOnly, {"-IFD0:ModifyDate=2008:05:09 14:03:06", "-Software=Editor"}));
    const FileState before = stateOf(modifiedOnly);
    changed = true;
    ASSERT_TRUE(edit(*loadedFile(modifiedOnly), {shift}, &error, &changed)) << error.toString().toStdString();
    EXPECT_FALSE(changed);
    EXPECT_TRUE(stateOf(modifiedOnly) == before);
    tags = everyTag(modifiedOnly);
    EXPECT_FALSE(tags.contains("ExifIFD:DateTimeOriginal"));
    EXPECT_EQ(tags.value("IFD0:ModifyDate").toString(), "2008:05:09 14:03:06");

    // With "use the creation date if missing" it gets the file's creation date, where the
    // file system keeps one, and that date only.
    shift->setUsesCreatedDateIfMissing(true);
    const auto file = loadedFile(modifiedOnly);
    ASSERT_TRUE(edit(*file, {shift}, &error, &changed)) << error.toString().toStdString();
    if (const std::optional<QDateTime> created = file->fileCreationDate()) {
        EXPECT_EQ(everyTag(modifiedOnly).value("ExifIFD:DateTimeOriginal").toString(), MCCaptureDate::exifText(*created));
    } else {
        EXPECT_FALSE(changed);
    }

    // A camera's photo: its Exif date moves, with every copy of it.
    shift->setUsesCreatedDateIfMissing(false);
    tags = shifted(QStringLiteral("camera.jpg"),
                   {"-AllDates=2019:07:01 12:00:00", "-XMP-exif:DateTimeOriginal=2019:07:01 12:00:00"});
    EXPECT_EQ(tags.value("ExifIFD:DateTimeOriginal").toString(), "2019:07:02 12:00:00");
    EXPECT_EQ(tags.value("ExifIFD:CreateDate").toString(), "2019:07:02 12:00:00");
    EXPECT_TRUE(tags.value("XMP-exif:DateTimeOriginal").toString().startsWith("2019:07:02 12:00:00"));
    expectNowhere(tags, QStringLiteral("2019:07:01"));
}

// A GIF's capture date kept only in its XMP, in any of the three properties that hold one, is
// the GIF's capture date as it is a PNG's: Shift moves it, and File Creation to Capture Date
// (only where missing) leaves it.
TEST_F(EditMetadataFileTest, ACaptureDateOnlyTheXmpOfAGifKeepsIsShifted)
{
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setDays(1);
    shift->setUsesCreatedDateIfMissing(false);
    auto fromCreated = make<MCEditMetadataSetCaptureDateFromCreated>();
    fromCreated->setSetsOnlyIfMissing(true);
    for (const char *property : {"XMP-exif:DateTimeOriginal", "XMP-photoshop:DateCreated", "XMP-xmp:CreateDate"}) {
        SCOPED_TRACE(property);
        const QString path = makePhoto(m_folder, QString::fromLatin1(property).section(':', 0, 0) + ".gif");
        ASSERT_FALSE(path.isEmpty());
        ASSERT_TRUE(writeTags(path, {QStringLiteral("-%1=2003:08:30 10:20:30").arg(property)}));
        MCError error;
        bool changed = true;
        ASSERT_TRUE(edit(*loadedFile(path), {fromCreated}, &error, &changed)) << error.toString().toStdString();
        EXPECT_FALSE(changed);

        ASSERT_TRUE(edit(*loadedFile(path), {shift}, &error, &changed)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        const QJsonObject tags = everyTag(path);
        // The date moves where it is; a GIF holds no EXIF for the stage's other dates.
        EXPECT_EQ(tags.value(property).toString(), "2003:08:31 10:20:30");
        EXPECT_TRUE(holding(tags, "2003:08:30").isEmpty()) << holding(tags, "2003:08:30").join(' ').toStdString();
        EXPECT_EQ(loadedFile(path)->captureDate(), QDateTime(QDate(2003, 8, 31), QTime(10, 20, 30)));
    }
}

// Removing the capture date leaves it nowhere: not in the Exif sub-seconds and zones, not in
// an XMP property the tool does not know (another photo manager's exif:DateTime), not in the
// XMP date of the metadata; the rest of the XMP stays.
TEST_F(EditMetadataFileTest, RemovingTheCaptureDateLeavesNoCopyOfIt)
{
    const QString path = makePhoto(m_folder, QStringLiteral("manager.jpg"));
    const QString packet = m_folder + QStringLiteral("/manager.xmp");
    QFile xmp(packet);
    ASSERT_TRUE(xmp.open(QIODevice::WriteOnly));
    xmp.write("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
              "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
              " <rdf:Description rdf:about='' xmlns:exif='http://ns.adobe.com/exif/1.0/'"
              " xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n"
              "  <exif:DateTime>2019-07-01T12:00:00</exif:DateTime>\n"
              "  <exif:DateTimeOriginal>2019-07-01T12:00:00</exif:DateTimeOriginal>\n"
              "  <exif:ExposureTime>1/250</exif:ExposureTime>\n"
              "  <xmp:MetadataDate>2019-07-01T12:00:00</xmp:MetadataDate>\n"
              "  <xmp:Rating>2</xmp:Rating>\n"
              " </rdf:Description>\n</rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>\n");
    xmp.close();
    ASSERT_TRUE(writeTags(path, {"-XMP<=" + packet}));
    ASSERT_TRUE(writeTags(path, {"-AllDates=2019:07:01 12:00:00", "-SubSecTimeOriginal=45", "-OffsetTimeOriginal=+02:00",
                                 "-IPTC:DateCreated=2019:07:01", "-IPTC:TimeCreated=12:00:00+02:00",
                                 "-GPSDateStamp=2019:07:01", "-GPSTimeStamp=10:00:00"}));
    ASSERT_FALSE(holding(everyTag(path), "2019:07:01 12:00:00").isEmpty());

    auto remove = make<MCEditMetadataRemovePrivateTags>();
    remove->setRemovesGPS(false);
    remove->setRemovesBurst(false);
    remove->setRemovesIPTC(false);
    remove->setRemovesOwnerCopyrightInfo(false);
    remove->setRemovesCameraInfo(false);
    MCError error;
    bool changed = false;
    ASSERT_TRUE(edit(*loadedFile(path), {remove}, &error, &changed)) << error.toString().toStdString();
    EXPECT_TRUE(changed);
    const QJsonObject tags = everyTag(path);
    for (const char *moment : {"2019:07:01", "2019-07-01", "12:00:00"})
        EXPECT_TRUE(holding(tags, QString::fromLatin1(moment), true).isEmpty())
            << moment << ": " << holding(tags, QString::fromLatin1(moment), true).join(' ').toStdString();
    EXPECT_FALSE(tags.contains("ExifIFD:SubSecTimeOriginal"));
    EXPECT_EQ(tags.value("XMP-xmp:Rating").toInt(), 2);
    EXPECT_EQ(tags.value("XMP-exif:ExposureTime").toString(), "1/250");

    // A photo without any date: nothing to remove, and it stays as it was.
    const QString undated = makePhoto(m_folder, QStringLiteral("undated.jpg"));
    ASSERT_TRUE(writeTags(undated, {"-XMP-xmp:Rating=4", "-IPTC:Keywords=one"}));
    const FileState before = stateOf(undated);
    changed = true;
    ASSERT_TRUE(edit(*loadedFile(undated), {remove}, &error, &changed)) << error.toString().toStdString();
    EXPECT_FALSE(changed);
    EXPECT_TRUE(stateOf(undated) == before);
}

// Add Keywords and Find and Replace Keywords work on every keyword the photo has: those of
// IPTC in their order, then those only the XMP has; both places get the result.
TEST_F(EditMetadataFileTest, KeywordsAreTheUnionOfIPTCAndXMP)
{
    const QString path = makePhoto(m_folder, QStringLiteral("keywords.jpg"));
    ASSERT_TRUE(writeTags(path, {"-IPTC:Keywords=alpha", "-IPTC:Keywords=beta", "-XMP-dc:Subject=Beta",
                                 "-XMP-dc:Subject=gamma"}));
    auto add = make<MCEditMetadataAddKeyword>();
    add->setKeywords(QStringLiteral("KeyA"));
    MCError error;
    ASSERT_TRUE(edit(*loadedFile(path), {add}, &error)) << error.toString().toStdString();
    QJsonObject tags = everyTag(path);
    const QJsonArray added{"alpha", "beta", "gamma", "KeyA"};
    EXPECT_EQ(tags.value("IPTC:Keywords").toArray(), added);
    EXPECT_EQ(tags.value("XMP-dc:Subject").toArray(), added);

    ASSERT_TRUE(writeTags(path, {"-XMP-dc:Subject+=delta"}));
    auto replace = make<MCEditMetadataReplaceKeyword>();
    replace->setFind(QStringLiteral("gamma"));
    replace->setReplace(QStringLiteral("epsilon"));
    ASSERT_TRUE(edit(*loadedFile(path), {replace}, &error)) << error.toString().toStdString();
    tags = everyTag(path);
    const QJsonArray replaced{"alpha", "beta", "KeyA", "delta", "epsilon"};
    EXPECT_EQ(tags.value("IPTC:Keywords").toArray(), replaced);
    EXPECT_EQ(tags.value("XMP-dc:Subject").toArray(), replaced);
}

// Where nothing asked applies, the photo stays byte for byte and date for date, also where
// the tool would lay the same metadata out anew (two Photoshop segments it merges, with the
// IPTC digest it stores again).
TEST_F(EditMetadataFileTest, NothingToChangeLeavesThePhotoAsItWas)
{
    const QString path = makePhoto(m_folder, QStringLiteral("segments.jpg"));
    QByteArray jpeg = contents(path);
    ASSERT_TRUE(jpeg.startsWith("\xff\xd8"));
    auto resource = [](quint16 id, const QByteArray &data) {
        QByteArray block = "8BIM";
        block += char(id >> 8);
        block += char(id & 0xff);
        block += QByteArray(2, '\0'); // an empty name, padded
        for (int shift : {24, 16, 8, 0})
            block += char((data.size() >> shift) & 0xff);
        block += data;
        if (data.size() % 2)
            block += '\0';
        return block;
    };
    auto segment = [](const QByteArray &resources) {
        const QByteArray body = QByteArray("Photoshop 3.0", 14) + resources;
        QByteArray bytes("\xff\xed");
        bytes += char(((body.size() + 2) >> 8) & 0xff);
        bytes += char((body.size() + 2) & 0xff);
        return bytes + body;
    };
    const QByteArray iptc = QByteArray("\x1c\x02\x00\x00\x02\x00\x04", 7) + QByteArray("\x1c\x02\x19\x00\x03one", 8);
    const QByteArray digest = QCryptographicHash::hash(iptc, QCryptographicHash::Md5);
    jpeg.insert(2, segment(resource(0x0404, iptc) + resource(0x0425, digest)) + segment(resource(0x03f3, QByteArray(8, '\0'))));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(jpeg) == jpeg.size());
    out.close();
    ASSERT_EQ(everyTag(path).value("IPTC:Keywords").toString(), "one");

    auto burst = make<MCEditMetadataRemovePrivateTags>();
    burst->setRemovesCaptureDate(false);
    burst->setRemovesGPS(false);
    burst->setRemovesIPTC(false);
    burst->setRemovesOwnerCopyrightInfo(false);
    burst->setRemovesCameraInfo(false);
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setHours(2);
    shift->setUsesCreatedDateIfMissing(false);
    auto rating = make<MCEditMetadataSetRating>();
    rating->setRating(0);
    ASSERT_TRUE(writeTags(path, {"-XMP-xmp:Rating=0"}));
    const FileState before = stateOf(path);
    for (const MCEditMetadataStageRef &stage : std::initializer_list<MCEditMetadataStageRef>{burst, shift, rating}) {
        SCOPED_TRACE(stage->stageName().toStdString());
        MCError error;
        bool changed = true;
        ASSERT_TRUE(edit(*loadedFile(path), {stage}, &error, &changed)) << error.toString().toStdString();
        EXPECT_FALSE(changed);
        EXPECT_TRUE(stateOf(path) == before);
    }
}

namespace {

// Gives the JPEG at `path` a thumbnail (`thumbnailPath`) in IFD1, then leaves IFD0 without an
// entry and IFD1 without a resolution, as some programs write them.
bool emptyIfd0WithThumbnail(const QString &path, const QString &thumbnailPath)
{
    return writeTags(path, {"-ThumbnailImage<=" + thumbnailPath}) &&
           writeTags(path, {"-IFD0:XResolution=", "-IFD0:YResolution=", "-IFD0:ResolutionUnit=", "-IFD0:YCbCrPositioning=",
                            "-IFD1:XResolution=", "-IFD1:YResolution=", "-IFD1:ResolutionUnit="});
}

} // namespace

// The tool gives an EXIF directory it creates, or rewrites while it holds nothing, the tags the
// standard asks of each, with its own values (a resolution of 72 dpi, the colour space
// "Uncalibrated", a positioning): an edit adds only the tags it was asked for and the version of
// a directory it creates, on photos without EXIF (a PNG that keeps its 300 dpi in its pHYs chunk,
// a JPEG without a profile), with EXIF but no Exif directory, with an empty IFD0 beside a
// thumbnail's IFD1 that holds no resolution, and a TIFF.
TEST_F(EditMetadataFileTest, AnEditAddsNoTagOfTheToolsOwn)
{
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setCopyright(QStringLiteral("(c) Ånne"));
    owner->setOwner(QStringLiteral("Ånne"));
    auto gps = make<MCEditMetadataSetGPS>();
    gps->setLatitude(-33.5);
    gps->setLongitude(151.25);
    auto iptc = iptcStage({{"creator", QStringLiteral("Ånne")}, {"caption", QStringLiteral("Bay")}});
    const struct
    {
        MCEditMetadataStageRef stage;
        QStringList asked; // the EXIF tags the stage writes, with the version of a directory it makes
    } stages[] = {
        {owner, {"IFD0:Copyright", "IFD0:Artist", "ExifIFD:OwnerName", "ExifIFD:ExifVersion"}},
        {gps, {"GPS:GPSVersionID", "GPS:GPSLatitude", "GPS:GPSLatitudeRef", "GPS:GPSLongitude", "GPS:GPSLongitudeRef"}},
        {iptc, {"IFD0:Artist", "IFD0:ImageDescription"}},
    };
    const QStringList exifGroups = {"IFD0", "ExifIFD", "GPS", "InteropIFD", "IFD1"};
    const QString thumbnail = m_folder + QStringLiteral("/thumbnail.jpg");
    QImage small(8, 6, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(thumbnail, "JPEG"));
    struct Case
    {
        const char *what;
        const char *name;
        QStringList fixtureTags;
        bool emptyIfd0 = false; // then an empty IFD0 beside a thumbnail's IFD1
    };
    const Case cases[] = {
        {"PNG with 300 dpi and no EXIF", "dpi.png", {}},
        {"JPEG without EXIF or profile", "plain.jpg", {}},
        {"JPEG with EXIF but no Exif directory", "ifd0.jpg", {"-IFD0:Make=CamCo"}},
        {"JPEG with an empty IFD0 and a thumbnail", "empty-ifd0.jpg", {}, true},
        {"TIFF", "photo.tif", {}},
    };
    for (const Case &c : cases) {
        for (const auto &[stage, asked] : stages) {
            SCOPED_TRACE(std::string(c.what) + ", " + stage->stageName().toStdString());
            QString path;
            if (QByteArray(c.name).endsWith(".png")) {
                QImage image(16, 12, QImage::Format_RGB32);
                image.fill(Qt::darkCyan);
                image.setDotsPerMeterX(11811); // 300 dpi
                image.setDotsPerMeterY(11811);
                path = m_folder + QLatin1Char('/') + QLatin1String(c.name);
                ASSERT_TRUE(image.save(path, "PNG"));
            } else {
                path = makePhoto(m_folder, QLatin1String(c.name));
            }
            ASSERT_FALSE(path.isEmpty());
            if (!c.fixtureTags.isEmpty()) {
                ASSERT_TRUE(writeTags(path, c.fixtureTags));
            }
            if (c.emptyIfd0) {
                ASSERT_TRUE(emptyIfd0WithThumbnail(path, thumbnail));
            }
            const QJsonObject before = everyTag(path);
            ASSERT_FALSE(before.contains("ExifIFD:ExifVersion") || before.contains("GPS:GPSVersionID"));
            ASSERT_FALSE(before.contains("IFD0:Artist"));
            const QByteArray image = testsupport::decodedPixels(path);
            ASSERT_FALSE(image.isEmpty());

            MCError error;
            ASSERT_TRUE(edit(*loadedFile(path), {stage}, &error)) << error.toString().toStdString();
            const QJsonObject after = everyTag(path);
            QStringList added;
            for (const QString &key : after.keys())
                if (!before.contains(key) && exifGroups.contains(key.section(':', 0, 0)))
                    added << key;
            added.sort();
            QStringList expected = asked;
            expected.sort();
            EXPECT_EQ(added.join(", ").toStdString(), expected.join(", ").toStdString());
            if (after.contains("ExifIFD:ExifVersion")) {
                EXPECT_EQ(after.value("ExifIFD:ExifVersion").toString(), QStringLiteral("0232"));
            }
            if (after.contains("GPS:GPSVersionID")) {
                EXPECT_EQ(after.value("GPS:GPSVersionID").toString(), QStringLiteral("2.3.0.0"));
            }
            for (const char *kept : {"PNG-pHYs:PixelsPerUnitX", "IFD0:XResolution", "IFD0:Make", "IFD1:ThumbnailLength"})
                EXPECT_EQ(after.value(kept), before.value(kept)) << kept;
            EXPECT_EQ(testsupport::decodedPixels(path), image);
            QFile::remove(path);
        }
    }
    // A rebuild, which lays every directory out anew, adds none of the tool's values either, and
    // the thumbnail beside the empty IFD0 stays.
    const QString rebuilt = makePhoto(m_folder, QStringLiteral("rebuilt.jpg"));
    ASSERT_FALSE(rebuilt.isEmpty());
    ASSERT_TRUE(emptyIfd0WithThumbnail(rebuilt, thumbnail));
    const QJsonObject before = everyTag(rebuilt);
    const QByteArray thumbnailBytes = runTool("exiftool", {"-b", "-ThumbnailImage", rebuilt});
    ASSERT_FALSE(thumbnailBytes.isEmpty());
    MCError error;
    ASSERT_TRUE(edit(*loadedFile(rebuilt), {make<MCEditMetadataRebuildMetadata>()}, &error)) << error.toString().toStdString();
    QStringList added;
    for (const QString &key : everyTag(rebuilt).keys())
        if (!before.contains(key) && exifGroups.contains(key.section(':', 0, 0)))
            added << key;
    EXPECT_EQ(added.join(", ").toStdString(), "");
    EXPECT_EQ(runTool("exiftool", {"-b", "-ThumbnailImage", rebuilt}), thumbnailBytes);
}

// An edit adds no warning to what the tool's validation finds in a photo. A camera's photo, whose
// directories hold every tag the standard asks of them, passes as it did before after Set GPS
// (which makes the GPS directory), Set Copyright and Owner and Shift Capture Date. An Exif
// directory of EXIF 2.2 that gets a tag of a later version (the owner's name, a date's zone) is
// raised to that version, never lowered; a digest stored beside no IPTC record (all zeros) keeps
// describing the record once an edit writes one; a GPS directory without its version gets it
// when an edit writes into it. A version changes only for a tag that needs it.
TEST_F(EditMetadataFileTest, AnEditAddsNoValidationWarning)
{
    const QString thumbnail = m_folder + QStringLiteral("/thumbnail.jpg");
    QImage small(8, 6, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(thumbnail, "JPEG"));
    auto gps = make<MCEditMetadataSetGPS>();
    auto gpsAnyway = make<MCEditMetadataSetGPS>();
    gpsAnyway->setSetsOnlyIfMissing(false);
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setCopyright(QStringLiteral("(c) Ånne"));
    owner->setOwner(QStringLiteral("Ånne"));
    auto shift = make<MCEditMetadataShiftCaptureDate>();
    shift->setHours(1);
    auto keywords = make<MCEditMetadataAddKeyword>();
    keywords->setKeywords(QStringLiteral("sea, Sky"));
    auto iptc = iptcStage({{"caption", QStringLiteral("Bay")}});

    struct Photo
    {
        const char *name;
        QStringList tags = {}; // written by the tool over the camera's tags
        QStringList more = {}; // then, in a command of their own
    };
    const Photo camera = {"camera"};
    const Photo exif22 = {"exif-2.2", {"-ExifIFD:ExifVersion=0220"}};
    // An agency's modification date with its zone in the value, which a shift writes back in the
    // EXIF form with the zone in a tag of its own.
    const Photo exif22Zone = {"exif-2.2-zone", {"-ExifIFD:ExifVersion=0220", "-IFD0:ModifyDate#=2012-09-17T15:53:45-04:00"}};
    const Photo zeroDigest = {"zero-digest", {"-IPTCDigest=00000000000000000000000000000000"}};
    const Photo gpsPosition = {"gps-position",
                               {"-GPSLatitude=10", "-GPSLatitudeRef=N", "-GPSLongitude=20", "-GPSLongitudeRef=E",
                                "-GPSAltitude=5", "-GPSAltitudeRef=0"},
                               {"-GPSVersionID="}};
    const Photo gpsAltitude = {"gps-altitude", {"-GPSAltitude=5", "-GPSAltitudeRef=0"}, {"-GPSVersionID="}};
    const struct
    {
        const Photo *photo;
        MCEditMetadataStageRef stage;
        int version = 0;         // the ExifVersion after the edit; 0: as before
        const char *mended = ""; // a warning of the photo the edit takes away
    } rows[] = {
        {&camera, gps},
        {&camera, owner},
        {&camera, shift},
        {&exif22, owner, 230},
        {&exif22, keywords},
        {&exif22Zone, shift, 231},
        {&zeroDigest, keywords},
        {&zeroDigest, owner},
        {&zeroDigest, iptc},
        {&gpsPosition, gpsAnyway, 0, "GPSVersionID"},
        {&gpsAltitude, gps, 0, "GPSVersionID"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.photo->name) + ", " + row.stage->stageName().toStdString());
        const QString path = makePhoto(m_folder, QStringLiteral("camera.jpg"));
        ASSERT_FALSE(path.isEmpty());
        ASSERT_TRUE(writeTags(path, QStringList{"-IFD0:Make=CamCo", "-ExifIFD:DateTimeOriginal=2019:07:01 12:00:00",
                                                "-ExifIFD:CreateDate=2019:07:01 12:00:00", "-ExifIFD:ExifImageWidth=16",
                                                "-ExifIFD:ExifImageHeight=12", "-ThumbnailImage<=" + thumbnail} +
                                        row.photo->tags));
        if (!row.photo->more.isEmpty()) {
            ASSERT_TRUE(writeTags(path, row.photo->more));
        }
        const QStringList before = validationWarnings(path);
        if (*row.mended) {
            ASSERT_TRUE(before.join('\n').contains(QLatin1String(row.mended)));
        }
        auto exifVersion = [&] { return runTool("exiftool", {"-s3", "-ExifIFD:ExifVersion", path}).trimmed().toInt(); };
        const int versionBefore = exifVersion();
        bool changed = false;
        MCError error;
        ASSERT_TRUE(edit(*loadedFile(path), {row.stage}, &error, &changed)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        const QStringList after = validationWarnings(path);
        QStringList added = after;
        added.removeIf([&](const QString &line) { return before.contains(line); });
        EXPECT_EQ(added.join('\n').toStdString(), "");
        if (*row.mended) {
            EXPECT_FALSE(after.join('\n').contains(QLatin1String(row.mended))) << after.join('\n').toStdString();
        }
        EXPECT_EQ(exifVersion(), row.version ? row.version : versionBefore);
        QFile::remove(path);
    }
}

namespace {

// Makes the EXIF GPS directory of the JPEG at `path` (written by the tool with one tag) empty:
// the photo then holds no GPS tag, but the directory a rewrite drops, moving what follows.
bool emptyGpsDirectory(const QString &path)
{
    QByteArray jpeg = contents(path);
    const qsizetype tiff = jpeg.indexOf(QByteArray("Exif\0\0", 6)) + 6;
    if (tiff < 6 || tiff + 8 > jpeg.size())
        return false;
    const bool motorola = jpeg.at(tiff) == 'M';
    auto number = [&](qsizetype at, int size) {
        quint32 value = 0;
        for (int i = 0; i < size; ++i) {
            const quint32 byte = quint8(jpeg.at(tiff + at + (motorola ? i : size - 1 - i)));
            value = (value << 8) | byte;
        }
        return value;
    };
    const quint32 ifd0 = number(4, 4);
    for (quint32 i = 0; i < number(ifd0, 2); ++i) {
        const quint32 entry = ifd0 + 2 + 12 * i;
        if (number(entry, 2) != 0x8825)
            continue;
        const quint32 gps = number(entry + 8, 4);
        // No entries; the next-directory link (zero) right after the count.
        jpeg.replace(tiff + gps, 6, QByteArray(6, '\0'));
        QFile out(path);
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(jpeg) == jpeg.size();
    }
    return false;
}

} // namespace

// Where nothing asked applies, the tool may still lay the metadata out anew (an empty GPS
// directory dropped, the thumbnail moved, the IPTC digest stored again): the photo stays byte
// for byte and date for date and counts as unchanged. Removals of tags the photo does not hold,
// and values it already holds.
TEST_F(EditMetadataFileTest, AnEditThatAppliesNothingLeavesALaidOutPhotoAsItWas)
{
    QImage thumbnail(8, 6, QImage::Format_RGB32);
    thumbnail.fill(Qt::red);
    const QString thumbnailPath = m_folder + QStringLiteral("/thumbnail.jpg");
    ASSERT_TRUE(thumbnail.save(thumbnailPath, "JPEG"));
    auto exifPhoto = [&](const QString &name, const QStringList &more) {
        const QString path = makePhoto(m_folder, name);
        if (path.isEmpty() || !writeTags(path, QStringList{"-IFD0:Make=CamCo", "-ExifIFD:DateTimeOriginal=2003:01:02 03:04:05",
                                                           "-ThumbnailImage<=" + thumbnailPath, "-GPS:GPSVersionID=2.3.0.0"} +
                                                   more) ||
            !emptyGpsDirectory(path))
            return QString();
        return path;
    };
    auto removal = [&](bool gps, bool burst) {
        auto stage = make<MCEditMetadataRemovePrivateTags>();
        stage->setRemovesCaptureDate(false);
        stage->setRemovesIPTC(false);
        stage->setRemovesOwnerCopyrightInfo(false);
        stage->setRemovesCameraInfo(false);
        stage->setRemovesGPS(gps);
        stage->setRemovesBurst(burst);
        return stage;
    };
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setCopyright(QStringLiteral("(c) Ånne"));
    owner->setOwner(QStringLiteral("Ånne"));

    const QString thumbnailed = exifPhoto(QStringLiteral("thumbnailed.jpg"), {});
    const QString digested = exifPhoto(QStringLiteral("digested.jpg"), {"-IPTC:Keywords=one", "-IPTCDigest=new"});
    // Copyright and owner already in every place the edit writes them.
    const QString owned = exifPhoto(QStringLiteral("owned.jpg"), {});
    const QString emptyIfd0 = makePhoto(m_folder, QStringLiteral("empty-ifd0.jpg"));
    ASSERT_FALSE(thumbnailed.isEmpty() || digested.isEmpty() || owned.isEmpty() || emptyIfd0.isEmpty());
    ASSERT_TRUE(emptyIfd0WithThumbnail(emptyIfd0, thumbnailPath));
    {
        MCError error;
        ASSERT_TRUE(edit(*loadedFile(owned), {owner}, &error)) << error.toString().toStdString();
        ASSERT_TRUE(writeTags(owned, {"-GPS:GPSVersionID=2.3.0.0"}) && emptyGpsDirectory(owned));
    }
    for (const QString &path : {thumbnailed, digested, owned}) {
        const QJsonObject tags = everyTag(path);
        for (const QString &key : tags.keys())
            ASSERT_FALSE(key.startsWith(QLatin1String("GPS:"))) << key.toStdString();
        ASSERT_TRUE(tags.contains("IFD1:ThumbnailOffset"));
    }
    ASSERT_TRUE(everyTag(digested).contains("Photoshop:IPTCDigest"));
    auto everyPrivateTag = removal(true, true);
    everyPrivateTag->setRemovesCameraInfo(true);
    everyPrivateTag->setRemovesOwnerCopyrightInfo(true);
    everyPrivateTag->setRemovesCaptureDate(true);
    everyPrivateTag->setRemovesIPTC(true);

    struct Case
    {
        const char *what;
        QString path;
        MCEditMetadataStageRef stage;
    };
    const Case cases[] = {
        {"GPS removed from a photo without", thumbnailed, removal(true, false)},
        {"burst removed from a photo without", thumbnailed, removal(false, true)},
        {"GPS removed from a photo with an IPTC digest", digested, removal(true, false)},
        {"GPS and burst removed from a photo with an IPTC digest", digested, removal(true, true)},
        {"copyright and owner set as they are", owned, owner},
        {"every private tag removed from an empty IFD0 beside a thumbnail", emptyIfd0, everyPrivateTag},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const FileState before = stateOf(c.path);
        MCError error;
        bool changed = true;
        ASSERT_TRUE(edit(*loadedFile(c.path), {c.stage}, &error, &changed)) << error.toString().toStdString();
        EXPECT_FALSE(changed);
        EXPECT_TRUE(stateOf(c.path) == before);
    }

    // A maker note the tool cannot decode shows no tag, yet the camera information removal takes
    // it: the thumbnail moves with the same bytes, and the photo is edited all the same.
    const QString makerNotePath = m_folder + QStringLiteral("/makernote.bin");
    QFile makerNote(makerNotePath);
    QByteArray unknown;
    for (char byte = 1; byte <= 64; ++byte) // neither a maker's header nor text
        unknown += byte;
    ASSERT_TRUE(makerNote.open(QIODevice::WriteOnly) && makerNote.write(unknown) == unknown.size());
    makerNote.close();
    const QString undecoded = makePhoto(m_folder, QStringLiteral("undecoded.jpg"));
    ASSERT_TRUE(writeTags(undecoded, {"-ExifIFD:DateTimeOriginal=2003:01:02 03:04:05", "-MakerNotes<=" + makerNotePath,
                                      "-ThumbnailImage<=" + thumbnailPath}));
    const QString warning = QStringLiteral("ExifTool:Warning=[minor] Unrecognized MakerNotes");
    ASSERT_TRUE(toolListing(undecoded).contains(warning)) << toolListing(undecoded).join('\n').toStdString();
    auto camera = removal(false, false);
    camera->setRemovesCameraInfo(true);
    MCError error;
    bool changed = false;
    ASSERT_TRUE(edit(*loadedFile(undecoded), {camera}, &error, &changed)) << error.toString().toStdString();
    EXPECT_TRUE(changed);
    EXPECT_FALSE(toolListing(undecoded).contains(warning));
}

// Shift Capture Date moves every date a photo holds from its own value by exactly the amount
// asked: an editor's dates keep their zone, a camera's its sub-seconds and zone, a date alone or
// a time to the minute its precision, and an IPTC date moves with its time. Of the places
// without a date only the Exif ones get the capture date moved; no copy is made in XMP or IPTC.
// Dates that are no capture or modification date (the XMP metadata date, an edit history) stay.
TEST_F(EditMetadataFileTest, ShiftMovesEveryDateFromItsOwnValueInItsOwnZone)
{
    struct Photo
    {
        const char *name;
        QByteArray packet; // the photo's XMP as another program wrote it (empty: none)
        QStringList tags;  // then written by the tool
        QStringList more = {}; // then written by the tool in a command of their own
    };
    const Photo editor = {"editor", xmpPacket(R"( <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/"
  xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/" xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#"
  xmp:CreateDate="2017-04-24T17:46:13-07:00" xmp:MetadataDate="2017-04-24T17:46:13-07:00"
  xmp:ModifyDate="2017-04-24T17:46:13-07:00">
  <xmpMM:History><rdf:Seq><rdf:li stEvt:action="created" stEvt:when="2017-04-24T17:46:13-07:00"/></rdf:Seq></xmpMM:History>
 </rdf:Description>)"), {}};
    const Photo camera = {"camera", {},
                          {"-AllDates=2019:07:01 12:00:00", "-SubSecTimeOriginal=52", "-OffsetTimeOriginal=+02:00",
                           "-XMP-exif:DateTimeOriginal=2019:07:01 12:00:00.52+02:00", "-IPTC:DateCreated=2019:07:01",
                           "-IPTC:TimeCreated=12:00:00+02:00"}};
    const Photo agency = {"agency", {},
                          {"-IPTC:DateCreated=2003:08:30", "-XMP-xmp:CreateDate=2003:09:05 16:30",
                           "-XMP-photoshop:DateCreated=2003:08:30"}};
    // A photo manager's copies of the camera's Exif dates, in the Exif text form and without a
    // zone.
    const Photo manager = {"manager", xmpPacket(R"( <rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/'>
  <exif:DateTimeOriginal>2014:04:29 14:25:26</exif:DateTimeOriginal>
  <exif:DateTimeDigitized>2014:04:29 14:25:26</exif:DateTimeDigitized>
 </rdf:Description>)"), {"-EXIF:DateTimeOriginal=2014:04:29 14:25:26"}};

    // IPTC times stored without a zone, as agencies' systems write them (the tool itself always
    // writes one), beside a camera's date with its zone; with an IPTC digest.
    const QString zonelessRecord = m_folder + QStringLiteral("/zoneless.iptc");
    QFile record(zonelessRecord);
    auto dataset = [](int number, const QByteArray &value) {
        return QByteArray("\x1c\x02", 2) + char(number) + char(0) + char(value.size()) + value;
    };
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(dataset(0, QByteArray("\0\4", 2)) + dataset(55, "20200102") + dataset(60, "154444") +
                 dataset(62, "20200102") + dataset(63, "154444"));
    record.close();
    const Photo zoneless = {"zoneless", {},
                            {"-IPTC<=" + zonelessRecord, "-ExifIFD:DateTimeOriginal=2020:01:02 15:44:44",
                             "-ExifIFD:OffsetTimeOriginal=-05:00"},
                            {"-IPTCDigest=new"}};
    // An agency's photo: its modification date in EXIF in other forms than EXIF's own, its
    // capture date in the XMP to the minute.
    const QString agencyDate = QStringLiteral("-XMP-xmp:CreateDate=2012:06:29 09:29-04:00");
    const Photo agencyIso = {"agency-iso", {}, {"-IFD0:ModifyDate#=2012-09-17T15:53:45-04:00", agencyDate}};
    const Photo agencyMinutes = {"agency-minutes", {}, {"-IFD0:ModifyDate#=2012:09:17 15:53", agencyDate}};
    const Photo agencyUnreadable = {"agency-unreadable", {}, {"-IFD0:ModifyDate#=Monday 17 September", agencyDate}};

    struct Row
    {
        const Photo *photo;
        std::array<qint64, 6> amounts; // years, months, days, hours, minutes, seconds
        QList<QPair<QString, QString>> expected; // "Group:Tag" and its value read back; empty: none
    };
    const QString none;
    const Row rows[] = {
        {&editor, {0, 0, 1, 0, 0, 0},
         {{"XMP-xmp:CreateDate", "2017:04:25 17:46:13-07:00"}, {"XMP-xmp:ModifyDate", "2017:04:25 17:46:13-07:00"},
          {"XMP-xmp:MetadataDate", "2017:04:24 17:46:13-07:00"}, {"XMP-xmpMM:HistoryWhen", "2017:04:24 17:46:13-07:00"},
          {"ExifIFD:DateTimeOriginal", "2017:04:25 17:46:13"}, {"IFD0:ModifyDate", "2017:04:25 17:46:13"},
          {"XMP-exif:DateTimeOriginal", none}, {"IPTC:TimeCreated", none}}},
        {&editor, {0, 1, 0, -2, 0, 0},
         {{"XMP-xmp:CreateDate", "2017:05:24 15:46:13-07:00"}, {"XMP-xmp:ModifyDate", "2017:05:24 15:46:13-07:00"},
          {"ExifIFD:DateTimeOriginal", "2017:05:24 15:46:13"}}},
        {&camera, {0, 0, 1, 0, 0, 0},
         {{"ExifIFD:DateTimeOriginal", "2019:07:02 12:00:00"}, {"ExifIFD:CreateDate", "2019:07:02 12:00:00"},
          {"IFD0:ModifyDate", "2019:07:02 12:00:00"}, {"ExifIFD:SubSecTimeOriginal", "52"},
          {"ExifIFD:OffsetTimeOriginal", "+02:00"}, {"XMP-exif:DateTimeOriginal", "2019:07:02 12:00:00.52+02:00"},
          {"IPTC:DateCreated", "2019:07:02"}, {"IPTC:TimeCreated", "12:00:00+02:00"}}},
        {&camera, {0, 0, 0, 13, 0, 0},
         {{"ExifIFD:DateTimeOriginal", "2019:07:02 01:00:00"}, {"XMP-exif:DateTimeOriginal", "2019:07:02 01:00:00.52+02:00"},
          {"IPTC:DateCreated", "2019:07:02"}, {"IPTC:TimeCreated", "01:00:00+02:00"}}},
        {&agency, {0, 0, 1, 0, 0, 0},
         {{"IPTC:DateCreated", "2003:08:31"}, {"IPTC:TimeCreated", none}, {"IPTC:DigitalCreationTime", none},
          {"XMP-xmp:CreateDate", "2003:09:06 16:30"}, {"XMP-photoshop:DateCreated", "2003:08:31"}}},
        {&agency, {-1, 1, 0, 0, 0, 0},
         {{"IPTC:DateCreated", "2002:09:30"}, {"XMP-xmp:CreateDate", "2002:10:05 16:30"},
          {"XMP-photoshop:DateCreated", "2002:09:30"}}},
        {&manager, {0, 0, 1, 0, 0, 0},
         {{"XMP-exif:DateTimeOriginal", "2014:04:30 14:25:26"}, {"XMP-exif:DateTimeDigitized", "2014:04:30 14:25:26"},
          {"ExifIFD:DateTimeOriginal", "2014:04:30 14:25:26"}}},
        {&zoneless, {0, 0, 0, 1, 0, 0},
         {{"IPTC:DateCreated", "2020:01:02"}, {"IPTC:TimeCreated", "16:44:44"}, {"IPTC:DigitalCreationTime", "16:44:44"},
          {"ExifIFD:DateTimeOriginal", "2020:01:02 16:44:44"}, {"ExifIFD:OffsetTimeOriginal", "-05:00"}}},
        {&zoneless, {0, 0, 0, 9, 0, 0},
         {{"IPTC:DateCreated", "2020:01:03"}, {"IPTC:TimeCreated", "00:44:44"}, {"IPTC:DigitalCreationDate", "2020:01:03"},
          {"IPTC:DigitalCreationTime", "00:44:44"}}},
        {&agencyIso, {0, 0, 1, 0, 0, 0},
         {{"IFD0:ModifyDate", "2012:09:18 15:53:45"}, {"ExifIFD:OffsetTime", "-04:00"},
          {"XMP-xmp:CreateDate", "2012:06:30 09:29-04:00"}}},
        {&agencyMinutes, {0, 0, 1, 0, 0, 0},
         {{"IFD0:ModifyDate", "2012:09:18 15:53:00"}, {"ExifIFD:OffsetTime", none},
          {"XMP-xmp:CreateDate", "2012:06:30 09:29-04:00"}}},
        {&agencyUnreadable, {0, 0, 1, 0, 0, 0},
         {{"IFD0:ModifyDate", "Monday 17 September"}, {"XMP-xmp:CreateDate", "2012:06:30 09:29-04:00"}}},
    };
    for (const Row &row : rows) {
        const QString name = QStringLiteral("%1-%2.jpg").arg(QLatin1String(row.photo->name)).arg(&row - rows);
        SCOPED_TRACE(name.toStdString());
        const QString path = makePhoto(m_folder, name);
        ASSERT_FALSE(path.isEmpty());
        if (!row.photo->packet.isEmpty()) {
            ASSERT_TRUE(setXmpPacket(path, row.photo->packet));
        }
        for (const QStringList &tags : {row.photo->tags, row.photo->more})
            if (!tags.isEmpty()) {
                ASSERT_TRUE(writeTags(path, tags));
            }
        const QByteArray before = testsupport::decodedPixels(path);
        auto shift = make<MCEditMetadataShiftCaptureDate>();
        const auto [years, months, days, hours, minutes, seconds] = row.amounts;
        shift->setYears(years);
        shift->setMonths(months);
        shift->setDays(days);
        shift->setHours(hours);
        shift->setMinutes(minutes);
        shift->setSeconds(seconds);
        shift->setUsesCreatedDateIfMissing(false);
        MCError error;
        bool changed = false;
        ASSERT_TRUE(edit(*loadedFile(path), {shift}, &error, &changed)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        const QJsonObject tags = everyTag(path);
        for (const auto &[key, value] : row.expected)
            EXPECT_EQ(tags.value(key).toVariant().toString(), value) << key.toStdString();
        EXPECT_EQ(testsupport::decodedPixels(path), before);
        // A digest that was current stays current.
        const QJsonObject numbers = toolView(path);
        if (!row.photo->more.isEmpty()) {
            EXPECT_FALSE(numbers.value("IPTCDigest").toString().isEmpty());
            EXPECT_EQ(numbers.value("IPTCDigest").toString(), numbers.value("CurrentIPTCDigest").toString());
        }
    }
}

// A value set reaches the copies other programs keep of it (the IFD0 tags in the XMP, the maker
// note's owner, other managers' ratings and keyword lists), or takes out those the tool cannot
// write, and a date set leaves nothing of the old one; afterwards no old value is readable
// anywhere in the photo.
TEST_F(EditMetadataFileTest, ANewValueReplacesEveryCopyOtherProgramsKeep)
{
    const QByteArray packet = xmpPacket(R"( <rdf:Description xmlns:tiff='http://ns.adobe.com/tiff/1.0/'>
  <tiff:Artist>Old Owner</tiff:Artist>
 </rdf:Description>
 <rdf:Description xmlns:xmp='http://ns.adobe.com/xap/1.0/'>
  <xmp:Rating>4</xmp:Rating>
  <xmp:Rating>4</xmp:Rating>
 </rdf:Description>
 <rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/'>
  <exif:Copyright>(c) Old Owner</exif:Copyright>
  <exif:Artist>Old Owner</exif:Artist>
 </rdf:Description>
 <rdf:Description xmlns:acdsee='http://ns.acdsee.com/iptc/1.0/'>
  <acdsee:rating>4</acdsee:rating>
 </rdf:Description>
 <rdf:Description xmlns:digiKam='http://www.digikam.org/ns/1.0/'>
  <digiKam:TagsList><rdf:Seq><rdf:li>Close-up</rdf:li><rdf:li>Things/Colors</rdf:li></rdf:Seq></digiKam:TagsList>
  <digiKam:TagsList><rdf:Bag><rdf:li>Close-up</rdf:li><rdf:li>Things/Colors</rdf:li></rdf:Bag></digiKam:TagsList>
 </rdf:Description>
 <rdf:Description xmlns:MicrosoftPhoto='http://ns.microsoft.com/photo/1.0/'>
  <MicrosoftPhoto:Rating>75</MicrosoftPhoto:Rating>
  <MicrosoftPhoto:LastKeywordXMP><rdf:Bag><rdf:li>Close-up</rdf:li><rdf:li>Colors</rdf:li></rdf:Bag></MicrosoftPhoto:LastKeywordXMP>
  <MicrosoftPhoto:Rating>75</MicrosoftPhoto:Rating>
  <MicrosoftPhoto:LastKeywordXMP><rdf:Seq><rdf:li>Close-up</rdf:li><rdf:li>Colors</rdf:li></rdf:Seq></MicrosoftPhoto:LastKeywordXMP>
 </rdf:Description>
 <rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'>
  <dc:subject><rdf:Bag><rdf:li>Close-up</rdf:li><rdf:li>Colors</rdf:li></rdf:Bag></dc:subject>
 </rdf:Description>
 <rdf:Description xmlns:lr='http://ns.adobe.com/lightroom/1.0/'>
  <lr:hierarchicalSubject><rdf:Seq><rdf:li>Close-up</rdf:li><rdf:li>Things|Colors</rdf:li></rdf:Seq></lr:hierarchicalSubject>
 </rdf:Description>)");

    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setCopyright(QStringLiteral("(c) New Owner"));
    owner->setOwner(QStringLiteral("New Owner"));
    auto rating = make<MCEditMetadataSetRating>();
    rating->setRating(2);
    auto keywords = make<MCEditMetadataAddKeyword>();
    keywords->setKeywords(QStringLiteral("Only"));
    keywords->setRemovesExistingKeywords(true);
    auto date = make<MCEditMetadataSetCaptureDate>();
    date->setDate(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    const struct
    {
        const char *what;
        MCEditMetadataStageRef stage;
        QStringList names;    // the tags of the value, in any group
        QStringList expected; // every one of them read back, as "Group:Tag=value"
        QStringList gone;     // texts no longer anywhere in the photo's bytes
    } rows[] = {
        {"owner", owner, {"Artist", "Copyright", "OwnerName", "By-line", "Creator", "Rights", "CopyrightNotice"},
         {"IFD0:Artist=New Owner", "IFD0:Copyright=(c) New Owner", "ExifIFD:OwnerName=New Owner", "Canon:OwnerName=New Owner",
          "IPTC:By-line=New Owner", "IPTC:CopyrightNotice=(c) New Owner", "XMP-tiff:Artist=New Owner",
          "XMP-dc:Creator=New Owner", "XMP-dc:Rights=(c) New Owner"},
         {"Old Owner", "Synthetic Owner"}},
        {"rating", rating, {"Rating", "RatingPercent"},
         {"XMP-xmp:Rating=2", "XMP-acdsee:Rating=2", "XMP-microsoft:RatingPercent=25"}, {}},
        {"keywords replaced", keywords, {"Keywords", "Subject", "TagsList", "LastKeywordXMP", "HierarchicalSubject"},
         {"IPTC:Keywords=Only", "XMP-digiKam:TagsList=Only", "XMP-microsoft:LastKeywordXMP=Only", "XMP-dc:Subject=Only",
          "XMP-lr:HierarchicalSubject=Only"},
         {"Close-up", "Colors"}},
        // The old date's fraction and zone go with it.
        {"capture date", date, {"DateTimeOriginal", "SubSecTimeOriginal", "OffsetTimeOriginal"},
         {"ExifIFD:DateTimeOriginal=2020:01:02 03:04:05", "XMP-exif:DateTimeOriginal=2020:01:02 03:04:05"}, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = m_folder + QStringLiteral("/copies-%1.jpg").arg(&row - rows);
        ASSERT_TRUE(QFile::copy(testsupport::dataPath("metadata/synthetic-makernote.jpg"), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(writeTags(path, {"-EXIF:Artist=Old Owner", "-EXIF:Copyright=(c) Old Owner", "-IPTC:By-line=Old Owner",
                                     "-IPTC:Keywords=Close-up", "-IPTC:Keywords=Colors", "-SubSecTimeOriginal=52",
                                     "-OffsetTimeOriginal=+02:00"}));
        ASSERT_TRUE(setXmpPacket(path, packet));
        ASSERT_FALSE(linesOf(toolListing(path), {"OwnerName"}, {}).isEmpty()) << "fixture";
        const QByteArray before = testsupport::decodedPixels(path);
        MCError error;
        bool changed = false;
        ASSERT_TRUE(edit(*loadedFile(path), {row.stage}, &error, &changed)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        QStringList found = linesOf(toolListing(path), row.names);
        found.sort();
        QStringList expected = row.expected;
        expected.sort();
        EXPECT_EQ(found, expected);
        const QByteArray bytes = contents(path);
        for (const QString &old : row.gone)
            EXPECT_FALSE(bytes.contains(old.toUtf8())) << old.toStdString();
        EXPECT_EQ(toolkitComplaints(path), QString());
        EXPECT_EQ(testsupport::decodedPixels(path), before);
    }
}

// Another program's paths hold commas ("People|Doe, Jane", a person filed by surname): a
// keyword added keeps each such path whole, as one path.
TEST_F(EditMetadataFileTest, AKeywordAddedKeepsPathsWithACommaWhole)
{
    const QString path = makePhoto(m_folder, QStringLiteral("paths.jpg"));
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(writeTags(path, {"-IPTC:Keywords=Doe, Jane", "-XMP-dc:Subject=Doe, Jane",
                                 "-XMP-lr:HierarchicalSubject=People|Doe, Jane", "-XMP-digiKam:TagsList=People/Doe, Jane"}));
    auto keywords = make<MCEditMetadataAddKeyword>();
    keywords->setKeywords(QStringLiteral("sea"));
    MCError error;
    ASSERT_TRUE(edit(*loadedFile(path), {keywords}, &error)) << error.toString().toStdString();
    const QJsonObject tags = toolView(path);
    EXPECT_EQ(tags.value("HierarchicalSubject").toVariant().toStringList(), (QStringList{"People|Doe, Jane", "sea"}));
    EXPECT_EQ(tags.value("TagsList").toVariant().toStringList(), (QStringList{"People/Doe, Jane", "sea"}));
}

// A lossless WebP with transparency and no extended header: the tool rewrites its header as an
// extended one to hold the metadata and leaves the alpha flag out, so that readers going by the
// flag (vips) lose the alpha channel. Every edit gives back the picture the photo gave, alpha
// included.
TEST_F(EditMetadataFileTest, ALosslessWebpKeepsItsTransparency)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setCopyright(QStringLiteral("(c) Jane Doe"));
    owner->setOwner(QStringLiteral("Jane Doe"));
    auto keywords = make<MCEditMetadataAddKeyword>();
    keywords->setKeywords(QStringLiteral("Alpha, Beta"));
    auto gps = make<MCEditMetadataSetGPS>();
    gps->setLatitude(55.5);
    gps->setLongitude(12.25);
    for (const MCEditMetadataStageRef &stage : std::initializer_list<MCEditMetadataStageRef>{owner, keywords, gps}) {
        SCOPED_TRACE(stage->stageName().toStdString());
        const QString path = m_folder + QStringLiteral("/alpha.webp");
        QFile::remove(path);
        QProcess process;
        process.start(convert, {QStringLiteral("-size"), QStringLiteral("16x12"), QStringLiteral("gradient:rgba(0,128,128,0.2)-rgba(200,40,0,0.9)"),
                                QStringLiteral("-define"), QStringLiteral("webp:lossless=true"), path});
        ASSERT_TRUE(process.waitForFinished(30000) && process.exitCode() == 0);
        const std::optional<platform::WebpAlpha> made = platform::webpAlpha(contents(path));
        ASSERT_TRUE(made && !made->extended && made->shown()) << "the fixture is no simple lossless WebP with alpha";
        const QByteArray pixels = testsupport::decodedPixels(path);
        MCError error;
        bool changed = false;
        ASSERT_TRUE(edit(*loadedFile(path), {stage}, &error, &changed)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        const std::optional<platform::WebpAlpha> edited = platform::webpAlpha(contents(path));
        ASSERT_TRUE(edited.has_value());
        EXPECT_TRUE(edited->extended);
        EXPECT_TRUE(edited->shown());
        EXPECT_EQ(testsupport::decodedPixels(path), pixels);
    }
}
