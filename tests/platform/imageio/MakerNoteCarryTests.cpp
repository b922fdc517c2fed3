// A photo's maker note carried into every output format with each value as the camera stored
// it, whatever form its header takes and what its offsets count from; a note that cannot be
// carried whole is left out and said in the log. The photos are made by the test: a small JPEG
// with an Exif block whose maker note is laid out as a maker lays it out.
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/ImageDecoder.h"
#include "platform/imageio/MCImageDestination.h"
#include "platform/imageio/MCImageProperties.h"
#include "platform/imageio/MCMakerNote.h"
#include "platform/imageio/MCMetadataValuePlaces.h"
#include "platform/types/UTType.h"
#include "tests/platform/imageio/ImageFixtures.h"
#include "tests/platform/imageio/LargestAllocation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <exiv2/exiv2.hpp>

#include <functional>
#include <map>
#include <mutex>

namespace {

struct NoteEntry
{
    quint16 tag, type;
    quint32 count;
    QByteArray value; // as stored, in the note's byte order
};

// What the offsets of a note's values count from.
enum class Base { TiffHeader, Note, OwnTiffHeader };

struct NoteForm
{
    const char *name;
    bool littleEndian;
    QByteArray make, model;
    QByteArray header; // the maker's signature before the directory
    Base base;
    qsizetype ownHeaderAt; // where the note's own TIFF header stands (Base::OwnTiffHeader)
    std::vector<NoteEntry> entries;
    const char *tag;   // a value of the maker's exiftool reads from it (group:name)
    const char *value; // and what it reads
};

class Bytes
{
public:
    explicit Bytes(bool little) : m_little(little) {}
    QByteArray u16(quint16 v) const
    {
        char b[2];
        m_little ? qToLittleEndian(v, b) : qToBigEndian(v, b);
        return QByteArray(b, 2);
    }
    QByteArray u32(quint32 v) const
    {
        char b[4];
        m_little ? qToLittleEndian(v, b) : qToBigEndian(v, b);
        return QByteArray(b, 4);
    }

private:
    bool m_little;
};

// A directory at `at` of a note whose offsets are written as `at`-relative places plus `base`,
// with its values behind it.
QByteArray directory(const Bytes &b, const std::vector<NoteEntry> &entries, qint64 at, qint64 base)
{
    QByteArray head = b.u16(quint16(entries.size())), data;
    const qint64 dataAt = at + 2 + 12 * qint64(entries.size()) + 4;
    for (const NoteEntry &e : entries) {
        head += b.u16(e.tag) + b.u16(e.type) + b.u32(e.count);
        if (e.value.size() <= 4) {
            head += e.value.leftJustified(4, '\0');
        } else {
            head += b.u32(quint32(dataAt + data.size() + base));
            data += e.value + QByteArray(e.value.size() % 2, '\0');
        }
    }
    return head + b.u32(0) + data;
}

// A JPEG's bytes with an Exif block holding the make, the model and the maker note of `form`;
// `note`, where given, lays out the note's bytes instead of the form's entries, from the number
// its offsets add to a place in the note.
QByteArray withMakerNote(const QByteArray &jpeg, const NoteForm &form,
                         const std::function<QByteArray(qint64 base)> &note = {})
{
    const Bytes b(form.littleEndian);
    const QByteArray make = form.make + '\0', model = form.model + '\0';
    const quint32 ifd0 = 8, makeAt = ifd0 + 2 + 3 * 12 + 4, modelAt = makeAt + quint32(make.size());
    const quint32 exifAt = (modelAt + quint32(model.size()) + 1) & ~1u, noteAt = exifAt + 2 + 12 + 4;
    QByteArray tiff = QByteArray(form.littleEndian ? "II" : "MM") + b.u16(42) + b.u32(ifd0);
    tiff += b.u16(3) + b.u16(0x010f) + b.u16(2) + b.u32(quint32(make.size())) + b.u32(makeAt);
    tiff += b.u16(0x0110) + b.u16(2) + b.u32(quint32(model.size())) + b.u32(modelAt);
    tiff += b.u16(0x8769) + b.u16(4) + b.u32(1) + b.u32(exifAt) + b.u32(0) + make + model;
    tiff = tiff.leftJustified(exifAt, '\0');
    const qint64 base = form.base == Base::TiffHeader ? noteAt : form.base == Base::Note ? 0 : -form.ownHeaderAt;
    const QByteArray noteBytes = note ? note(base) : form.header + directory(b, form.entries, form.header.size(), base);
    tiff += b.u16(1) + b.u16(0x927c) + b.u16(7) + b.u32(quint32(noteBytes.size())) + b.u32(noteAt) + b.u32(0) + noteBytes;
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1");
    segment += char((body.size() + 2) >> 8);
    segment += char((body.size() + 2) & 0xff);
    return jpeg.left(2) + segment + body + jpeg.mid(2);
}

QByteArray text(const char *s, int size = -1)
{
    QByteArray bytes(s);
    bytes += '\0';
    return size < 0 ? bytes : bytes.leftJustified(size, '\0');
}

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int v : values)
        bytes += char(v);
    return bytes;
}

// The block of shot information a Sony phone writes: its byte order, the offset of the face
// information, the moment and the picture's height and width.
QByteArray sonyShotInfo()
{
    QByteArray shot(0x40, '\0');
    shot.replace(0, 4, bytesOf({'I', 'I', 0x5e, 0}));
    shot.replace(6, 20, text("2014:09:23 16:38:23"));
    shot.replace(0x1a, 4, bytesOf({0x90, 0x09, 0xc0, 0x0c})); // 2448, 3264
    shot.replace(0x32, 2, bytesOf({0x1a, 0}));
    return shot;
}

// One form of each kind the writer tells apart: offsets from the Exif block's TIFF header behind
// a signature (Sony's phones, Epson's Olympus-type note), behind a header that names the byte
// order (Pentax), from the note's start (Olympus's newer note) and from a TIFF header of the
// note's own (Nikon); and a note exiv2 writes anew (Sony's cameras).
std::vector<NoteForm> noteForms()
{
    const Bytes le(true), be(false);
    return {
        {"sony-phone", true, "Sony", "D5403", QByteArray("SONY MOBILE\0", 12), Base::TiffHeader, 0,
         {{0x200f, 4, 1, le.u32(0)}, {0x2024, 7, 22, QByteArray("IIN\0\0\x01" "2014:09:23 16:38", 22)},
          {0x3000, 7, 0x40, sonyShotInfo()}},
         "Sony:SonyDateTime", "2014:09:23 16:38:23"},
        {"pentax", false, "PENTAX Corporation", "PENTAX *ist DS", QByteArray("AOC\0MM", 6), Base::TiffHeader, 0,
         {{0x0000, 1, 4, bytesOf({3, 0, 0, 0})},
          {0x0006, 7, 4, bytesOf({0x07, 0xd4, 10, 2})},
          {0x0007, 7, 3, bytesOf({23, 29, 52})},
          {0x003c, 7, 4, bytesOf({0x02, 0x72, 0xe0, 0x20})},
          {0x0229, 2, 12, text("SERIAL12345")}},
         "Pentax:AFPointsInFocus", "32"}, // "Center"; exiv2 would write it for "Top, Bottom"
        {"epson", true, "SEIKO EPSON CORP.", "PhotoPC 3000Z", QByteArray("EPSON\0\x01\0", 8), Base::TiffHeader, 0,
         {{0x0200, 4, 3, le.u32(0) + le.u32(1) + le.u32(0)},
          {0x0207, 2, 13, text("E3000Z-V1.02")},
          {0x0209, 7, 32, QByteArray("SEIKO EPSON 3000Z CAMERA ID 1234")}},
         "Olympus:CameraID", "SEIKO EPSON 3000Z CAMERA ID 1234"},
        {"olympus", true, "OLYMPUS IMAGING CORP.", "E-510", QByteArray("OLYMPUS\0II\x03\0", 12), Base::Note, 0,
         {{0x0000, 7, 4, QByteArray("0100")},
          {0x0104, 7, 12, QByteArray("BODYFIRMWARE")},
          {0x0209, 7, 32, text("OLYMPUS DIGITAL CAMERA 2", 32)}},
         "Olympus:CameraID", "OLYMPUS DIGITAL CAMERA 2"},
        {"nikon", false, "NIKON CORPORATION", "NIKON D70", QByteArray("Nikon\0\x02\x10\0\0MM\0*\0\0\0\x08", 18),
         Base::OwnTiffHeader, 10,
         {{0x0001, 7, 4, QByteArray("0210")},
          {0x0002, 3, 2, be.u16(0) + be.u16(200)},
          {0x0004, 2, 8, text("NORMAL ")},
          {0x001d, 2, 8, text("1234567")}},
         "Nikon:SerialNumber", "1234567"},
        // A Sony camera's note, which exiv2 decodes and writes anew in the written block's byte
        // order, its shot information as the stored bytes: it reads as stored only in a block of
        // the note's order, in a container's (HEIF) as in a JPEG's.
        {"sony-dsc", true, "SONY", "DSC-HX5V", QByteArray("SONY DSC \0\0\0", 12), Base::TiffHeader, 0,
         {{0xb020, 2, 9, text("Standard")}, {0x3000, 7, 0x40, sonyShotInfo()}, {0xb001, 3, 1, le.u16(0x011d)}},
         "Sony:SonyImageHeight", "2448"},
    };
}

// A Sanyo's note: a signature, then a big-endian directory that reads in the Exif block's byte
// order, its offsets from the TIFF header; exiv2 would write it with other values.
NoteForm sanyoForm()
{
    const Bytes be(false);
    return {"sanyo", false, "SANYO Electric Co.,Ltd.", "SR6", QByteArray("SANYO\0\x01\0", 8), Base::TiffHeader, 0,
            {{0x0200, 4, 3, be.u32(0) + be.u32(0) + be.u32(0)},
             {0x0207, 2, 12, text("SR6 V1.0.0a")},
             {0x0209, 7, 32, QByteArray("SANYO CAMERA ID NUMBER 0987654\0\0", 32)}},
            "Sanyo:SoftwareVersion", "SR6 V1.0.0a"};
}

// A note behind `header` of `levels` directories of `count` entries each, every entry of each but
// the last pointing to the next directory: a few kilobytes that a reader following every pointer
// reads as count^levels entries. The offsets are places in the note plus `base`.
QByteArray nestedDirectories(const Bytes &b, const QByteArray &header, int count, int levels, qint64 base)
{
    QByteArray note = header;
    for (int level = 0; level < levels; ++level) {
        const qint64 next = note.size() + 2 + 12 * count + 4;
        note += b.u16(quint16(count));
        for (int i = 0; i < count; ++i)
            note += b.u16(quint16(0x0100 + i)) +
                    (level + 1 < levels ? b.u16(13) + b.u32(1) + b.u32(quint32(next + base))
                                        : b.u16(3) + b.u32(1) + b.u16(quint16(i)) + b.u16(0));
        note += b.u32(0);
    }
    return note;
}

// An Olympus note whose camera settings directory is pointed to by its raw development entry as
// well; the preview's pointers come first in it, the settings after them.
QByteArray sharedDirectory(const Bytes &b)
{
    QByteArray note = QByteArray("OLYMPUS\0II\x03\0", 12);
    const quint32 shared = 12 + 2 + 3 * 12 + 4;
    note += b.u16(3) + b.u16(0x0000) + b.u16(7) + b.u32(4) + "0100";
    note += b.u16(0x2020) + b.u16(13) + b.u32(1) + b.u32(shared);
    note += b.u16(0x2030) + b.u16(13) + b.u32(1) + b.u32(shared) + b.u32(0);
    note += b.u16(6);
    for (const quint16 tag : {0x0100, 0x0101, 0x0102}) // the preview: whether there is one, its start, length
        note += b.u16(tag) + b.u16(4) + b.u32(1) + b.u32(0);
    note += b.u16(0x0200) + b.u16(3) + b.u32(1) + b.u16(2) + b.u16(0); // exposure mode: program
    note += b.u16(0x0201) + b.u16(3) + b.u32(1) + b.u16(1) + b.u16(0); // AE lock: on
    note += b.u16(0x0300) + b.u16(3) + b.u32(1) + b.u16(1) + b.u16(0); // macro mode: on
    return note + b.u32(0);
}

// exiftool's reading of the maker note's values (numbers as numbers): group:name to value.
QJsonObject makerNoteValues(const QString &path)
{
    QProcess process;
    process.start("exiftool", {"-j", "-n", "-a", "-u", "-G1", "-MakerNotes:all", path});
    process.waitForFinished(60000);
    const QJsonArray files = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    QJsonObject values = files.isEmpty() ? QJsonObject() : files.first().toObject();
    values.remove("SourceFile");
    return values;
}

// exiv2's reading of the maker note's values (as this program's reader reads them): key to value.
// A HEIF's Exif block is found by its decoder, where this exiv2 reads no HEIF.
std::map<std::string, std::string> exiv2MakerNoteValues(const QString &path)
{
    const QByteArray file = fixtures::read(path);
    Exiv2::ExifData exif;
    try {
        if (path.endsWith(".heic")) {
            const std::unique_ptr<platform::ImageDecoder> decoder = platform::createDecoder(file);
            const QByteArray block = decoder ? decoder->exifBlock() : QByteArray();
            Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(block.constData()), uint32_t(block.size()));
        } else {
            Exiv2::Image::AutoPtr image =
                Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(file.constData()), long(file.size()));
            image->readMetadata();
            exif = image->exifData();
        }
    } catch (const Exiv2::AnyError &) {
    }
    std::map<std::string, std::string> values;
    for (const Exiv2::Exifdatum &datum : exif)
        if (Exiv2::ExifTags::isMakerGroup(datum.groupName()) && datum.groupName() != "MakerNote") // not where it stands
            values[datum.key()] = datum.toString();
    return values;
}

// The lines this test's conversions log about maker notes.
class MakerNoteLog
{
public:
    MakerNoteLog()
    {
        std::lock_guard<std::mutex> guard(s_lock);
        s_lines.clear();
        m_previous = qInstallMessageHandler(&handler);
    }
    ~MakerNoteLog() { qInstallMessageHandler(m_previous); }
    QStringList lines() const
    {
        std::lock_guard<std::mutex> guard(s_lock);
        return s_lines;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (context.category && QByteArray(context.category).endsWith("makernotes")) {
            std::lock_guard<std::mutex> guard(s_lock);
            s_lines.append(message);
        }
    }
    static inline std::mutex s_lock;
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

struct OutputFormat
{
    const QString &type;
    const char *extension;
};

const OutputFormat kFormats[] = {
    {kUTTypeJPEG, "jpg"},
    {kUTTypeTIFF, "tif"},
    {kUTTypePNG, "png"},
    {kUTTypeHEIC, "heic"},
};

class MakerNoteCarryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!fixtures::haveTools())
            GTEST_SKIP() << "ImageMagick's convert and exiftool are needed";
        m_folder = testsupport::makeTemporaryFolder(QStringLiteral("makernote"));
        const QString plain = fixtures::make(m_folder, "plain.jpg", {"-size", "32x24", "gradient:red-blue", "-strip"});
        ASSERT_FALSE(plain.isEmpty());
        m_jpeg = fixtures::read(plain);
    }

    QString source(const NoteForm &form)
    {
        const QString path = QDir(m_folder).filePath(QString::fromLatin1(form.name) + ".jpg");
        EXPECT_TRUE(fixtures::write(path, withMakerNote(m_jpeg, form)));
        return path;
    }

    // Converts `sourcePath` to `format` with its dictionary as read (changed by `edit`, as a stage
    // changes it), as the conversion does.
    QString convert(const QString &sourcePath, const OutputFormat &format, const std::function<void(QVariantMap &)> &edit = {})
    {
        const QString path = QFileInfo(sourcePath).path() + "/out-" + QFileInfo(sourcePath).baseName() + "." +
                             QString::fromLatin1(format.extension);
        QString why;
        const bool written = fixtures::convertCarryingMetadata(sourcePath, path, format.type, &why, edit);
        EXPECT_TRUE(written) << why.toStdString();
        return written ? path : QString();
    }

    QString m_folder;
    QByteArray m_jpeg;
};

// Every value of the note reads in each output format as it reads in the source.
TEST_F(MakerNoteCarryTest, EveryValueComesOutAsStored)
{
    for (const NoteForm &form : noteForms()) {
        SCOPED_TRACE(form.name);
        const QString path = source(form);
        const QJsonObject stored = makerNoteValues(path);
        ASSERT_EQ(stored.value(form.tag).toVariant().toString(), form.value) << "fixture";
        for (const OutputFormat &format : kFormats) {
            SCOPED_TRACE(format.extension);
            const MakerNoteLog log;
            EXPECT_EQ(makerNoteValues(convert(path, format)), stored);
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
        }
    }
}

// A note that reads in the Exif block's byte order travels where the written block keeps that
// order: every format's block is written in the note's, a PNG's big-endian one too.
TEST_F(MakerNoteCarryTest, ANoteThatReadsInTheBlocksByteOrderTravelsInEveryFormat)
{
    const NoteForm form = sanyoForm();
    const QString path = source(form);
    const QJsonObject stored = makerNoteValues(path);
    ASSERT_EQ(stored.value(form.tag).toVariant().toString(), form.value) << "fixture";
    for (const OutputFormat &format : kFormats) {
        SCOPED_TRACE(format.extension);
        const MakerNoteLog log;
        EXPECT_EQ(makerNoteValues(convert(path, format)), stored);
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    }
}

// exiv2, and with it this program's reader, reads a note whose header names its byte order
// (Pentax's "AOC\0MM") in the Exif block's byte order all the same: a big-endian one reads to it
// in every output format as in the source, and to exiftool as well.
TEST_F(MakerNoteCarryTest, ANoteThatNamesItsByteOrderReadsToExiv2InEveryFormat)
{
    const NoteForm form = noteForms()[1];
    const QString path = source(form);
    const std::map<std::string, std::string> stored = exiv2MakerNoteValues(path);
    ASSERT_EQ(stored.size(), form.entries.size()) << "fixture";
    for (const OutputFormat &format : kFormats) {
        SCOPED_TRACE(format.extension);
        const QString written = convert(path, format);
        EXPECT_EQ(exiv2MakerNoteValues(written), stored);
        EXPECT_EQ(makerNoteValues(written), makerNoteValues(path));
    }
}

// Maker data kept outside the maker note has no place in the written file: a Samsung phone's
// trailer after the picture is left behind, and the log says so.
TEST_F(MakerNoteCarryTest, MakerDataOutsideTheNoteLeftBehindIsLogged)
{
    const QString path = QDir(m_folder).filePath("trailer.jpg");
    // A trailer's directory ends the file: its length, then "SEFT".
    const QByteArray trailer = QByteArray("\0\0\x0a\x01Image_UTC_Data1486666298918") + "SEFH" +
                               QByteArray(8, '\0') + QByteArray("\x10\0\0\0", 4) + "SEFT";
    ASSERT_TRUE(fixtures::write(path, m_jpeg + trailer));
    const MakerNoteLog log;
    EXPECT_FALSE(convert(path, kFormats[0]).isEmpty());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().contains("trailer.jpg")) << log.lines().first().toStdString();
    EXPECT_TRUE(log.lines().first().contains("Samsung trailer")) << log.lines().first().toStdString();
}

// A maker's camera data in a segment of its own has no place in the written file: a Canon's CIFF
// segment (APP0) and a Casio's QVCI segment (APP1) are left behind, and the log says so.
TEST_F(MakerNoteCarryTest, AMakersOwnSegmentLeftBehindIsLogged)
{
    struct Case {
        const char *name;
        char marker;
        QByteArray payload;
        const char *logged;
    };
    const Case cases[] = {
        // A heap's header ("II", its length, "HEAPJPGM"), then the owner's name and a directory of
        // one record that points to it (tag 0x0810, 6 bytes at 0), found by the heap's last word.
        {"ciff.jpg", '\xe0',
         QByteArray("II\x1a\0\0\0HEAPJPGM", 14) + QByteArray(12, '\0') + QByteArray("Owner\0", 6) +
             QByteArray("\x01\0\x10\x08\x06\0\0\0\0\0\0\0\x06\0\0\0", 16),
         "Canon CIFF"},
        // "QVCI" and a zero, then the camera's fields (its model name among them).
        {"qvci.jpg", '\xe1', QByteArray("QVCI\0", 5) + QByteArray(0x2c, '\0') + QByteArray("QV-2000UX\0", 10),
         "Casio QVCI"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(m_folder).filePath(QString::fromLatin1(c.name));
        QByteArray segment("\xff");
        segment += c.marker;
        segment += char((c.payload.size() + 2) >> 8);
        segment += char((c.payload.size() + 2) & 0xff);
        ASSERT_TRUE(fixtures::write(path, m_jpeg.left(2) + segment + c.payload + m_jpeg.mid(2)));
        for (const OutputFormat &format : {kFormats[0], kFormats[3]}) {
            SCOPED_TRACE(format.extension);
            const MakerNoteLog log;
            EXPECT_FALSE(convert(path, format).isEmpty());
            ASSERT_EQ(log.lines().size(), 1);
            EXPECT_TRUE(log.lines().first().contains(c.name)) << log.lines().first().toStdString();
            EXPECT_TRUE(log.lines().first().contains(c.logged)) << log.lines().first().toStdString();
        }
    }
}

// A note of a few kilobytes whose directories point to one another over and over (each entry of
// three directories to the next) costs a reader following every pointer up to 512^4 entries: it
// is left out of every output, the log says so, and the run reads it within its bytes, in a JPEG,
// a PNG's eXIf chunk and behind a Nikon's header alike.
TEST_F(MakerNoteCarryTest, DirectoriesPointingToOneAnotherOverAndOverAreLeftOutAndLogged)
{
    const NoteForm plain{"nested", true, "Canon", "Canon PowerShot G2", {}, Base::TiffHeader, 0, {}, "", ""};
    const NoteForm nikon = noteForms()[4];
    const struct
    {
        const char *name;
        const NoteForm &form;
        int count;
        bool png;
    } cases[] = {
        {"nested-64", plain, 64, false},
        {"nested-512", plain, 512, false},
        {"nested-png", plain, 64, true},
        {"nested-nikon", nikon, 64, false},
    };
    const QString plainPng = fixtures::make(m_folder, "plain.png", {"-size", "32x24", "gradient:red-blue", "-strip", "-depth", "8"});
    ASSERT_FALSE(plainPng.isEmpty());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes b(c.form.littleEndian);
        const QByteArray header = c.form.header;
        const QByteArray jpeg = withMakerNote(m_jpeg, c.form, [&](qint64 base) {
            return nestedDirectories(b, header, c.count, 4, base);
        });
        QByteArray file = jpeg;
        if (c.png) {
            const qsizetype length = qFromBigEndian<quint16>(jpeg.constData() + 4) - 2 - 6;
            const QByteArray png = fixtures::read(plainPng);
            file = png.left(33) + testsupport::pngChunk("eXIf", jpeg.mid(2 + 4 + 6, length)) + png.mid(33);
        }
        const QString path = QDir(m_folder).filePath(QString::fromLatin1(c.name) + (c.png ? ".png" : ".jpg"));
        ASSERT_TRUE(fixtures::write(path, file));
        for (const OutputFormat &format : kFormats) {
            SCOPED_TRACE(format.extension);
            const MakerNoteLog log;
            largestallocation::resetPeak();
            const QString written = convert(path, format);
            if (largestallocation::canMeasurePeak()) {
                EXPECT_LT(largestallocation::peakSinceReset(), size_t(32) << 20);
            }
            EXPECT_EQ(makerNoteValues(written), QJsonObject());
            ASSERT_EQ(log.lines().size(), 1) << log.lines().join('\n').toStdString();
            EXPECT_TRUE(log.lines().first().contains(QString::fromLatin1(c.name))) << log.lines().first().toStdString();
            EXPECT_TRUE(log.lines().first().contains("left out")) << log.lines().first().toStdString();
        }
    }
}

// Where two entries point to one directory, it is read and changed once: taking the preview's
// pointers out of it leaves the camera settings behind them in place.
TEST_F(MakerNoteCarryTest, ADirectoryTwoEntriesPointToLosesOnlyThePreviewPointers)
{
    const NoteForm form = noteForms()[3];
    const QString path = QDir(m_folder).filePath("shared.jpg");
    ASSERT_TRUE(fixtures::write(path, withMakerNote(m_jpeg, form, [](qint64) { return sharedDirectory(Bytes(true)); })));
    QJsonObject stored = makerNoteValues(path);
    ASSERT_EQ(stored.value("Olympus:ExposureMode").toInt(), 2) << "fixture";
    ASSERT_TRUE(stored.contains("Olympus:PreviewImageStart")) << "fixture";
    for (const char *pointer : {"Olympus:PreviewImageValid", "Olympus:PreviewImageStart", "Olympus:PreviewImageLength"})
        stored.remove(pointer);
    for (const OutputFormat &format : kFormats) {
        SCOPED_TRACE(format.extension);
        const MakerNoteLog log;
        EXPECT_EQ(makerNoteValues(convert(path, format)), stored);
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    }
}

// A note moved in its Exif block has each offset that counts from the block's TIFF header moved
// with it; one that counts from the note's start stays as it is.
TEST(MakerNoteLayout, OffsetsMoveWithTheNoteWhereTheyCountFromTheTiffHeader)
{
    const NoteForm forms[] = {noteForms()[0], noteForms()[3]};
    for (const NoteForm &form : forms) {
        SCOPED_TRACE(form.name);
        const QByteArray jpeg = withMakerNote(QByteArray("\xff\xd8\xff\xd9", 4), form);
        const std::optional<platform::StoredMakerNote> note = platform::findMakerNote(jpeg.mid(2 + 4 + 6));
        ASSERT_TRUE(note);
        const std::optional<platform::MakerNoteLayout> layout = platform::makerNoteLayout(note->bytes, note->offset);
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->fromTiffHeader, form.base == Base::TiffHeader);
        const QByteArray moved = platform::movedMakerNote(note->bytes, *layout, note->offset, note->offset + 1000);
        const std::vector<platform::MakerNoteEntry> before = platform::makerNoteEntries(note->bytes, note->offset, *layout);
        const std::vector<platform::MakerNoteEntry> after = platform::makerNoteEntries(moved, note->offset + 1000, *layout);
        ASSERT_EQ(before.size(), form.entries.size());
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(before[i].value, form.entries[i].value);
            EXPECT_EQ(after[i].value, before[i].value);
        }
        EXPECT_EQ(moved == note->bytes, form.base != Base::TiffHeader);
    }
}

// A damaged Exif block or note (any byte changed, the block cut anywhere) is read within its
// bytes: the note is found or not, its layout told or refused, and moving it, taking entries out
// and setting values stay inside it. Run under the sanitizers, this is what shows a read or write
// past the end.
TEST(MakerNoteLayout, DamagedNotesAreReadWithinTheirBytes)
{
    for (const NoteForm &form : noteForms()) {
        SCOPED_TRACE(form.name);
        const QByteArray jpeg = withMakerNote(QByteArray("\xff\xd8\xff\xd9", 4), form);
        const QByteArray tiff = jpeg.mid(2 + 4 + 6, jpeg.size() - 2 - 4 - 6 - 2);
        const std::optional<platform::StoredMakerNote> whole = platform::findMakerNote(tiff);
        ASSERT_TRUE(whole) << "fixture";
        ASSERT_TRUE(platform::makerNoteLayout(whole->bytes, whole->offset)) << "fixture";
        const auto exercise = [](const QByteArray &block) {
            // A copy of exactly the block's size, so that the sanitizers see any read past it.
            const QByteArray exact(block.constData(), block.size());
            const std::optional<platform::StoredMakerNote> note = platform::findMakerNote(exact);
            if (!note)
                return;
            platform::MakerNoteLayout reaching;
            if (const auto longer = platform::makerNoteReachingItsValues(exact, *note, {}, &reaching, 16))
                platform::movedMakerNote(longer->bytes, reaching, longer->offset, longer->offset + 8);
            const std::optional<platform::MakerNoteLayout> layout =
                platform::makerNoteLayout(note->bytes, note->offset, [](quint16 tag) { return tag == 0x0004; });
            if (!layout)
                return;
            const std::vector<platform::MakerNoteEntry> entries =
                platform::makerNoteEntries(note->bytes, note->offset, *layout);
            platform::movedMakerNote(note->bytes, *layout, note->offset, note->offset + 64);
            QByteArray changed = note->bytes;
            for (const platform::MakerNoteEntry &entry : entries)
                platform::setMakerNoteEntryValue(changed, note->offset, *layout, entry.entryAt, entry.value);
            if (!entries.empty()) {
                platform::withoutMakerNoteEntries(note->bytes, note->offset, *layout, {entries.front().entryAt});
                platform::removeMakerNoteEntry(changed, layout->littleEndian, entries.front().directoryAt,
                                               entries.front().entryAt);
            }
        };
        for (qsizetype length = 0; length < tiff.size(); ++length)
            exercise(tiff.left(length));
        for (qsizetype at = 0; at < tiff.size(); ++at)
            for (const char byte : {char(0x00), char(0x7f), char(0xff)}) {
                QByteArray damaged = tiff;
                damaged[at] = byte;
                exercise(damaged);
            }
    }
}

// exiftool's warnings on a file.
QString toolWarnings(const QString &path)
{
    QProcess process;
    process.start("exiftool", {"-a", "-s3", "-Warning", path});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Camera photos whose maker notes a plain conversion once left out or garbled, each read in every
// output format as in the source. The preview of a Nikon stays behind with its directory (it
// shows the source's pixels): those values aside, and nothing else.
TEST_F(MakerNoteCarryTest, CameraNotesOfEveryShapeComeOutAsTheSourceReads)
{
    const struct
    {
        const char *file;
        const char *shape;
        int values; // exiftool reads more than these in the source
    } cases[] = {
        {"camera-canon-compact-note.jpg", "a tag held twice in the directory", 20},
        {"camera-nikon-d70.jpg", "the last value runs past the note's stated length", 20},
        {"camera-canon-note-base-moved.jpg", "offsets left behind by a move, the footer naming the old place", 20},
        {"camera-canon-note-offset-schema.jpg", "offsets left behind by a move recorded in OffsetSchema", 20},
        {"camera-nikon-coolpix-preview.jpg", "a preview directory outside the note", 20},
        {"camera-ricoh-camera-info.jpg", "a big-endian directory inside a value, its offsets from the TIFF header", 20},
        {"camera-ricoh-rr1-camera-info.jpg", "a directory inside a value, its offsets from the value's start", 20},
        {"camera-jvc-note.jpg", "the directory behind a signature of four bytes", 2},
        {"camera-kodak-subifd-past-note.jpg", "a directory a plain number points to, behind a byte order mark its offsets "
                                              "count from, its last value past the note's stated length", 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.shape);
        const QString path = QDir(m_folder).filePath(QString::fromLatin1(c.file));
        ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("metadata/") + c.file), path));
        QJsonObject stored = makerNoteValues(path);
        ASSERT_GT(stored.size(), c.values) << "fixture";
        for (const QString &key : stored.keys())
            if (key.startsWith("PreviewIFD:"))
                stored.remove(key);
        for (const OutputFormat &format : kFormats) {
            SCOPED_TRACE(format.extension);
            const MakerNoteLog log;
            const QString output = convert(path, format);
            EXPECT_EQ(makerNoteValues(output), stored);
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
            const QString warnings = toolWarnings(output);
            for (const char *wrong : {"Adjusted", "footer", "PreviewIFD", "Invalid"})
                EXPECT_FALSE(warnings.contains(QLatin1String(wrong))) << warnings.toStdString();
        }
    }
}

// A directory a maker keeps below its note's own in an entry of another type than a directory's:
// a plain number (a LONG) that says where it starts, or undefined bytes that hold it behind
// `signature`, in a byte order of its own.
struct DirectoryBelow
{
    quint16 tag;
    bool pointer;
    QByteArray signature;
    bool littleEndian;
    std::vector<NoteEntry> entries;
};

// A note behind `header` of the `entries` of its own directory and, last, the entry that leads to
// `below`: its directory behind the note's own values, or its bytes as that entry's value. The
// offsets are places in the note plus `base`, in the directory below as in the note's own.
QByteArray noteWithDirectoryBelow(bool littleEndian, const QByteArray &header, std::vector<NoteEntry> entries,
                                  const DirectoryBelow &below, qint64 base)
{
    const Bytes b(littleEndian), own(below.littleEndian);
    const qint64 at = header.size();
    if (below.pointer) {
        entries.push_back({below.tag, 4, 1, b.u32(0)});
        const qint64 belowAt = at + directory(b, entries, at, base).size();
        entries.back().value = b.u32(quint32(belowAt + base));
        return header + directory(b, entries, at, base) + directory(own, below.entries, belowAt, base);
    }
    // Where the value lands tells where the directory it holds starts.
    const QByteArray sized = below.signature + directory(own, below.entries, 0, 0);
    entries.push_back({below.tag, 7, quint32(sized.size()), sized});
    const QByteArray first = directory(b, entries, at, base);
    const char *stored = first.constData() + 2 + 12 * (entries.size() - 1) + 8;
    const qint64 valueAt = qint64(littleEndian ? qFromLittleEndian<quint32>(stored) : qFromBigEndian<quint32>(stored)) - base;
    entries.back().value = below.signature + directory(own, below.entries, valueAt + below.signature.size(), base);
    return header + directory(b, entries, at, base);
}

// A directory a maker keeps below its note in an entry of another type than a directory's has
// its offsets moved with the note's: every value reads in each output format as in the source,
// and a plain number of none stays none.
TEST_F(MakerNoteCarryTest, DirectoriesBelowTheNoteInOtherEntriesMoveWithIt)
{
    const Bytes be(false);
    const QByteArray ricoh("Ricoh\0\0\0", 8), cameraInfo("[Ricoh Camera Info]\0", 20);
    const std::vector<NoteEntry> manufactured = {{0x0004, 2, 20, QByteArray("2005:06:06          ")},
                                                 {0x0005, 2, 20, QByteArray("2003:08:19          ")},
                                                 {0x000a, 5, 1, be.u32(65534) + be.u32(2238)}};
    const struct
    {
        const char *name;
        bool littleEndian;
        QByteArray make, model, header;
        std::vector<NoteEntry> entries;
        DirectoryBelow below;
        const char *tag; // a value of the directory below
    } cases[] = {
        {"ricoh-camera-info-little-endian", true, "RICOH", "Caplio GX100", ricoh, {{0x0001, 2, 4, text("Rdc")}},
         {0x2001, false, cameraInfo, false, manufactured}, "Ricoh:ManufactureDate2"},
        {"ricoh-theta", false, "RICOH", "RICOH THETA S", ricoh, {{0x0001, 2, 4, text("Rdc")}},
         {0x4001, true, {}, false, {{0x0003, 10, 2, be.u32(3) + be.u32(100) + be.u32(quint32(-7)) + be.u32(100)},
                                    {0x0004, 5, 1, be.u32(2715) + be.u32(10)},
                                    {0x000a, 2, 7, text("+09:00")}}},
         "Ricoh:TimeZone"},
        {"ricoh-no-theta-directory", false, "RICOH", "RICOH THETA S", ricoh,
         {{0x0002, 2, 8, text("Rev0104")}, {0x4001, 4, 1, be.u32(0)}},
         {0x2001, false, cameraInfo, false, manufactured}, "Ricoh:ManufactureDate1"},
        {"sony-a100-minolta-directory", true, "SONY", "DSLR-A100", QByteArray("SONY DSC \0\0\0", 12),
         {{0xb020, 2, 9, text("Standard")}},
         {0xb028, true, {}, true, {{0x0000, 7, 4, QByteArray("MLT0")}, {0x0fff, 2, 12, text("A100 BODY 1")}}},
         "Minolta:MakerNoteVersion"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const NoteForm form{c.name, c.littleEndian, c.make, c.model, c.header, Base::TiffHeader, 0, {}, nullptr, nullptr};
        const QString path = QDir(m_folder).filePath(QString::fromLatin1(c.name) + ".jpg");
        ASSERT_TRUE(fixtures::write(path, withMakerNote(m_jpeg, form, [&](qint64 base) {
            return noteWithDirectoryBelow(c.littleEndian, c.header, c.entries, c.below, base);
        })));
        const QJsonObject stored = makerNoteValues(path);
        ASSERT_TRUE(stored.contains(c.tag)) << "fixture: " << QJsonDocument(stored).toJson().toStdString();
        for (const OutputFormat &format : kFormats) {
            SCOPED_TRACE(format.extension);
            const MakerNoteLog log;
            const QString output = convert(path, format);
            EXPECT_EQ(makerNoteValues(output), stored);
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
            EXPECT_EQ(toolWarnings(output), toolWarnings(path));
        }
    }
}

// A directory of the maker's below the note whose values the note does not hold is told (the
// log names its tag): a plain number that points past the note to a directory of entries, bytes
// that read as a directory whose values lie outside them by either reckoning. Not so a number
// that points to no directory, nor a directory whose offsets count from the start of the value
// that holds it (a Caplio RR1's), which moves whole with it.
TEST(MakerNoteLayout, DirectoriesOfTheMakerOutsideTheNoteAreTold)
{
    const Bytes be(false);
    constexpr quint32 at = 200; // where the note stands in the Exif block
    const QByteArray ricoh("Ricoh\0\0\0", 8), info("[Ricoh Camera Info]\0", 20);
    const std::vector<NoteEntry> own = {{0x0001, 2, 4, text("Rdc")}, {0x0002, 2, 8, text("Rev0104")}};
    const std::vector<NoteEntry> made = {{0x0004, 2, 20, QByteArray("2005:06:06          ")}};
    const auto pointing = [&](quint32 pointer) {
        std::vector<NoteEntry> entries = own;
        entries.push_back({0x4001, 4, 1, be.u32(pointer)});
        return ricoh + directory(be, entries, ricoh.size(), at);
    };
    // Camera information whose offsets add `base` to a place in the value.
    const auto holding = [&](qint64 base) {
        std::vector<NoteEntry> entries = own;
        const QByteArray value = info + directory(be, made, info.size(), base);
        entries.push_back({0x2001, 7, quint32(value.size()), value});
        return ricoh + directory(be, entries, ricoh.size(), at);
    };
    const qsizetype pointingSize = pointing(0).size();
    const struct
    {
        const char *name;
        QByteArray note;
        std::vector<quint16> outside;
    } cases[] = {
        {"a Theta directory right past the note", pointing(at + quint32(pointingSize)), {0x4001}},
        {"a Theta number past the Exif block", pointing(100000), {}},
        {"camera information counted from its value's start", holding(0), {}},
        {"camera information pointing outside the note", holding(100000), {0x2001}},
    };
    platform::MakerDirectories below;
    below.offsetTags = {0x4001};
    below.embedded = {{0x2001, QByteArray("[Ricoh Camera Info]"), 20, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The Exif block: the note at `at`, a directory of one entry right behind it.
        const QByteArray tiff = QByteArray(at, '\0') + c.note + directory(be, {{0x000a, 2, 7, text("+09:00")}}, at + c.note.size(), 0);
        const std::optional<platform::MakerNoteLayout> layout = platform::makerNoteLayout(c.note, at, {}, 0, below);
        ASSERT_TRUE(layout);
        EXPECT_TRUE(layout->fromTiffHeader);
        EXPECT_EQ(platform::makerDirectoriesOutside(c.note, at, *layout, tiff), c.outside);
    }
}

// A note moved with the shift recorded is written with its offsets where it stands: the recorded
// shift is none.
TEST_F(MakerNoteCarryTest, ARecordedShiftIsNoneOnceTheOffsetsAreSet)
{
    const QString path = QDir(m_folder).filePath("schema.jpg");
    ASSERT_TRUE(QFile::copy(testsupport::dataPath("metadata/camera-canon-note-offset-schema.jpg"), path));
    auto offsetSchema = [](const QString &file) {
        QProcess process;
        process.start("exiftool", {"-s3", "-n", "-ExifIFD:OffsetSchema", file});
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    ASSERT_EQ(offsetSchema(path), "16") << "fixture";
    for (const OutputFormat &format : kFormats) {
        SCOPED_TRACE(format.extension);
        EXPECT_EQ(offsetSchema(convert(path, format)), "0");
    }
}

// The maker-note shapes of the broken-file corpus read within their bytes: each directory once,
// however many entries point to it, so that the entries read fit the note's bytes; a note whose
// directories a reader following every pointer would read over and over is told apart.
TEST(MakerNoteLayout, CorpusNotesAreReadOnceWithinTheirBytes)
{
    const QDir corpus(testsupport::dataPath(QStringLiteral("broken")));
    const QStringList files = corpus.entryList({QStringLiteral("maker-note-*")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray file = fixtures::read(corpus.filePath(name));
        const std::optional<platform::StoredMakerNote> note = platform::findMakerNote(platform::exifTiffOf(file));
        ASSERT_TRUE(note);
        const std::optional<platform::MakerNoteLayout> layout = platform::makerNoteLayout(note->bytes, note->offset);
        ASSERT_TRUE(layout);
        EXPECT_EQ(platform::makerNoteReadsWithinItsBytes(note->bytes, note->offset, *layout), name.contains("shared"));
        const std::function<size_t(const std::vector<platform::MakerNoteEntry> &)> count = [&](const auto &entries) {
            size_t n = entries.size();
            for (const platform::MakerNoteEntry &entry : entries)
                n += count(entry.directory);
            return n;
        };
        EXPECT_LE(12 * count(platform::makerNoteEntries(note->bytes, note->offset, *layout)), size_t(note->bytes.size()));
        const QByteArray moved = platform::movedMakerNote(note->bytes, *layout, note->offset, note->offset + 64);
        EXPECT_EQ(moved.size(), note->bytes.size());
    }
}

// exiftool's reading of one maker-note tag (group:name), each time the note holds it.
QStringList toolValues(const QString &path, const char *tag)
{
    QProcess process;
    process.start("exiftool", {"-a", "-s3", QStringLiteral("-%1").arg(QLatin1String(tag)), path});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// What Set Copyright and Owner does to a photo's dictionary: the owner's name set, as the stage
// records it.
std::function<void(QVariantMap &)> ownerSet(const QString &owner)
{
    return [owner](QVariantMap &properties) {
        QVariantMap aux = properties.value(kCGImagePropertyExifAuxDictionary).toMap();
        aux.insert(kCGImagePropertyExifAuxOwnerName, owner);
        properties.insert(kCGImagePropertyExifAuxDictionary, aux);
        platform::recordMetadataValueSet(properties, platform::MetadataValue::CameraOwner, owner);
    };
}

// A Canon EOS note: its image type and firmware texts, the owner fields `owners` (tag 0x0009, each
// as stored), a serial number; with `shared`, the first owner field's offset is the image type's
// (two tags pointing to one field).
QByteArray canonNote(const std::vector<QByteArray> &owners, bool shared, qint64 base)
{
    const Bytes le(true);
    std::vector<NoteEntry> entries = {{0x0006, 2, 32, text("Canon EOS 6D", 32)}, {0x0007, 2, 32, text("Firmware Version 1.1.2", 32)}};
    for (const QByteArray &owner : owners)
        entries.push_back({0x0009, 2, quint32(owner.size()), owner});
    entries.push_back({0x000c, 4, 1, le.u32(123456789)});
    QByteArray note = directory(le, entries, 0, base);
    if (shared)
        note.replace(2 + 2 * 12 + 8, 4, note.mid(2 + 8, 4));
    return note;
}

// A value Set Copyright and Owner gives a Canon's owner field that does not fit it costs the note
// nothing: every other value reads as in the source, the owner field the new name, in every
// format, and nothing is left out: an empty field, one shorter than the name, a field another tag
// points to as well, a field the note holds twice, and a Canon EOS 6D's own note whose field
// holds no byte.
TEST_F(MakerNoteCarryTest, AnOwnerThatDoesNotFitItsFieldCostsTheNoteNothing)
{
    const QString longOwner = QStringLiteral("Anne-Marie Christensen-Oldenburg of Aarhus, Denmark");
    const struct
    {
        const char *name;
        std::vector<QByteArray> owners;
        bool shared;
        QString owner;
    } cases[] = {
        {"canon-empty-field", {QByteArray()}, false, QStringLiteral("New Owner")},
        {"canon-short-field", {text("Old Owner", 32)}, false, longOwner},
        {"canon-shared-field", {text("Canon EOS 6D", 32)}, true, QStringLiteral("New Owner")},
        {"canon-field-twice", {text("Old Owner", 32), text("Old Owner", 32)}, false, QStringLiteral("New Owner")},
        {"camera-canon-eos6d-empty-owner", {}, false, longOwner},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString path = QDir(m_folder).filePath(QString::fromLatin1(c.name) + ".jpg");
        if (c.owners.empty()) {
            ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("metadata/%1.jpg").arg(QLatin1String(c.name))), path));
        } else {
            const NoteForm form{c.name, true, "Canon", "Canon EOS 6D", {}, Base::TiffHeader, 0, {}, nullptr, nullptr};
            ASSERT_TRUE(fixtures::write(path, withMakerNote(m_jpeg, form, [&](qint64 base) { return canonNote(c.owners, c.shared, base); })));
        }
        QJsonObject stored = makerNoteValues(path);
        const qsizetype owners = toolValues(path, "Canon:OwnerName").size() + (c.owners.empty() || !c.owners[0].isEmpty() ? 0 : 1);
        ASSERT_GT(stored.size(), 3) << "fixture";
        stored.remove("Canon:OwnerName");
        for (const OutputFormat &format : kFormats) {
            SCOPED_TRACE(format.extension);
            const MakerNoteLog log;
            const QString output = convert(path, format, ownerSet(c.owner));
            QJsonObject written = makerNoteValues(output);
            written.remove("Canon:OwnerName");
            EXPECT_EQ(written, stored);
            const QStringList names = toolValues(output, "Canon:OwnerName");
            EXPECT_EQ(names.size(), std::max<qsizetype>(owners, 1));
            for (const QString &name : names)
                EXPECT_EQ(name, c.owner);
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
        }
    }
}

// A value grown out of its field takes bytes of its own at the note's end, before a Canon's
// footer, which stays last: every other value reads where it did, and the note moves whole.
TEST(MakerNoteLayout, AValueGrownOutOfItsFieldLeavesTheOthersWhereTheyAre)
{
    const Bytes le(true);
    constexpr quint32 at = 300;
    for (const bool footer : {false, true}) {
        SCOPED_TRACE(footer ? "with a footer" : "without");
        QByteArray note = canonNote({text("Old Owner", 32), text("Canon EOS 6D", 32)}, false, at);
        if (footer)
            note += QByteArray("II*\0", 4) + le.u32(at);
        const std::optional<platform::MakerNoteLayout> layout = platform::makerNoteLayout(note, at);
        ASSERT_TRUE(layout);
        const std::vector<platform::MakerNoteEntry> before = platform::makerNoteEntries(note, at, *layout);
        ASSERT_EQ(before.size(), 5u);
        EXPECT_TRUE(platform::makerNoteValueShared(before, before[0]) == false);
        const QByteArray owner = text("A name longer than the thirty-two bytes of the field");
        ASSERT_TRUE(platform::growMakerNoteEntryValue(note, at, *layout, before[2].entryAt, owner));
        const std::vector<platform::MakerNoteEntry> after = platform::makerNoteEntries(note, at, *layout);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i].value, i == 2 ? owner : before[i].value) << i;
        EXPECT_EQ(after[2].count, quint32(owner.size()));
        EXPECT_EQ(note.endsWith(QByteArray("II*\0", 4) + le.u32(at)), footer);
        const QByteArray moved = platform::movedMakerNote(note, *layout, at, at + 100);
        const std::optional<platform::MakerNoteLayout> movedLayout = platform::makerNoteLayout(moved, at + 100);
        ASSERT_TRUE(movedLayout);
        const std::vector<platform::MakerNoteEntry> read = platform::makerNoteEntries(moved, at + 100, *movedLayout);
        for (size_t i = 0; i < read.size(); ++i)
            EXPECT_EQ(read[i].value, after[i].value) << i;
    }
}

// The copy of a photo with a Canon note that never moved, beside it a shift of a few bytes
// recorded in the Exif directory (OffsetSchema), as a program leaves it: `shift` as exiftool writes it.
QString withRecordedShift(const QString &folder, const QString &source, int shift)
{
    const QString path = QDir(folder).filePath(QStringLiteral("%1-shift%2.jpg").arg(QFileInfo(source).baseName()).arg(shift));
    QProcess process;
    process.start("exiftool", {"-q", "-o", path, QStringLiteral("-ExifIFD:OffsetSchema=%1").arg(shift), source});
    process.waitForFinished(60000);
    return QFileInfo::exists(path) ? path : QString();
}

// A shift of a few bytes recorded beside a note that never moved is not taken: a note whose
// values start where cameras start them reads right as stored, and a conversion carries every
// value as the source reads it, a Canon's and a Sony phone's alike, in every format.
TEST_F(MakerNoteCarryTest, AFewBytesOfRecordedShiftBesideANoteThatNeverMovedAreNotTaken)
{
    for (const char *name : {"camera-canon-eos6d-empty-owner.jpg", "phone-sony-shot-date.jpg"}) {
        for (const int shift : {-4, -3, -2, -1, 1, 2, 4}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(shift));
            const QString path = withRecordedShift(m_folder, testsupport::dataPath(QStringLiteral("metadata/") + name), shift);
            ASSERT_FALSE(path.isEmpty());
            const QJsonObject stored = makerNoteValues(path);
            ASSERT_GT(stored.size(), 10) << "fixture";
            for (const OutputFormat &format : kFormats) {
                SCOPED_TRACE(format.extension);
                const MakerNoteLog log;
                EXPECT_EQ(makerNoteValues(convert(path, format)), stored);
                EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
            }
            QFile::remove(path);
        }
    }
}

// What Shift Capture Date does to a photo's dictionary: its dates set an hour on, as the stage
// records them.
void shiftedAnHour(QVariantMap &properties)
{
    QVariantMap exif = properties.value(kCGImagePropertyExifDictionary).toMap();
    const QDateTime was = QDateTime::fromString(exif.value(kCGImagePropertyExifDateTimeOriginal).toString(), "yyyy:MM:dd HH:mm:ss");
    const QString now = was.addSecs(3600).toString("yyyy:MM:dd HH:mm:ss");
    exif.insert(kCGImagePropertyExifDateTimeOriginal, now);
    exif.insert(kCGImagePropertyExifDateTimeDigitized, now);
    properties.insert(kCGImagePropertyExifDictionary, exif);
    QVariantMap tiff = properties.value(kCGImagePropertyTIFFDictionary).toMap();
    tiff.insert(kCGImagePropertyTIFFDateTime, now);
    properties.insert(kCGImagePropertyTIFFDictionary, tiff);
    platform::recordMetadataValueSet(properties, platform::MetadataValue::CaptureDate, now);
    platform::recordMetadataValueSet(properties, platform::MetadataValue::DigitizedDate, now);
    platform::recordMetadataValueSet(properties, platform::MetadataValue::ModifyDate, now);
}

// A capture moment shifted moves a Sony's own dates with it (its shot information and a phone's
// second block), in a note exiv2 decodes and in one it carries as stored, in every format: the
// photo keeps one capture moment.
TEST_F(MakerNoteCarryTest, AShiftedCaptureMomentMovesASonysOwnDates)
{
    const QString phone = QDir(m_folder).filePath("phone.jpg");
    ASSERT_TRUE(QFile::copy(testsupport::dataPath("metadata/phone-sony-shot-date.jpg"), phone));
    const QString camera = source(noteForms()[5]);
    QProcess process;
    process.start("exiftool", {"-q", "-overwrite_original", "-DateTimeOriginal=2014:09:23 16:38:23", camera});
    process.waitForFinished(60000);
    for (const QString &path : {phone, camera}) {
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        ASSERT_EQ(toolValues(path, "Sony:SonyDateTime"), QStringList{"2014:09:23 16:38:23"}) << "fixture";
        for (const OutputFormat &format : kFormats) {
            SCOPED_TRACE(format.extension);
            const QString output = convert(path, format, shiftedAnHour);
            EXPECT_EQ(toolValues(output, "Sony:SonyDateTime"), QStringList{"2014:09:23 17:38:23"});
            EXPECT_EQ(toolValues(output, "ExifIFD:DateTimeOriginal"), QStringList{"2014:09:23 17:38:23"});
            const QByteArray bytes = fixtures::read(output);
            EXPECT_FALSE(bytes.contains("2014:09:23 16:38:23")) << "the old moment stays in the file";
        }
    }
}

} // namespace
