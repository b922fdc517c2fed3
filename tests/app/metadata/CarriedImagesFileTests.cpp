// Removals reach the images a photo carries and the revisions a PDF keeps, against the real
// `exiftool`. A JPEG's EXIF thumbnail may hold EXIF of its own: it is written back without it.
// A further image a JPEG's MPF segment indexes (a preview, a depth or gain map) may hold its own
// EXIF, which the tool cannot write: the photo then fails, naming that image, and stays as it
// was. A PDF the tool edits keeps what it removed in the revision before its edit: it is
// written anew, so that its bytes hold no removed value.
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCEmbeddedImageMetadata.h"
#include "app/metadata/MCPdfRewrite.h"

#include "ExifToolFileTest.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

namespace {

using namespace testsupport;

// What the removal takes: one option, or all six.
enum class Take { GPS, Owner, Camera, CaptureDate, IPTC, Everything };

const char *nameOf(Take take)
{
    switch (take) {
    case Take::GPS: return "GPS";
    case Take::Owner: return "owner";
    case Take::Camera: return "camera";
    case Take::CaptureDate: return "capture date";
    case Take::IPTC: return "IPTC";
    case Take::Everything: return "all six";
    }
    return "";
}

MCEditMetadataStageRef removal(Take take)
{
    auto stage = make<MCEditMetadataRemovePrivateTags>();
    const bool all = take == Take::Everything;
    stage->setRemovesGPS(all || take == Take::GPS);
    stage->setRemovesBurst(all);
    stage->setRemovesIPTC(all || take == Take::IPTC);
    stage->setRemovesOwnerCopyrightInfo(all || take == Take::Owner);
    stage->setRemovesCameraInfo(all || take == Take::Camera);
    stage->setRemovesCaptureDate(all || take == Take::CaptureDate);
    return stage;
}

// The tags a camera writes that every removal takes one of.
const QStringList kPrivateTags = {"-GPSLatitude=56.15",         "-GPSLatitudeRef=N",     "-GPSLongitude=9.35",
                                  "-GPSLongitudeRef=E",         "-Make=Canon",           "-Model=Canon EOS 70D",
                                  "-SerialNumber=SN0123456789", "-Artist=Jo Maker",
                                  "-DateTimeOriginal=2013:02:06 16:00:03"};

QByteArray bigEndian16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// `first` with `second` appended as the second image its MPF segment (an APP2 segment after
// its APP0 and APP1 segments) indexes, laid out as the MPF standard has it: the offsets of the
// images from the segment's byte-order mark, the first image at offset 0.
QByteArray withMpfImage(const QByteArray &first, const QByteArray &second)
{
    qsizetype at = 2;
    while (at + 4 <= first.size() && uchar(first[at]) == 0xff && (uchar(first[at + 1]) == 0xe0 || uchar(first[at + 1]) == 0xe1))
        at += 2 + ((uchar(first[at + 2]) << 8) | uchar(first[at + 3]));
    auto entry = [](quint16 tag, quint16 type, quint32 count, const QByteArray &value) {
        return bigEndian16(tag) + bigEndian16(type) + bigEndian32(count) + value;
    };
    const quint32 entriesOffset = 8 + 2 + 3 * 12 + 4;
    const qsizetype segmentLength = 2 + 4 + qsizetype(entriesOffset) + 2 * 16;
    const quint32 firstSize = quint32(first.size() + 2 + segmentLength);
    const quint32 byteOrderAt = quint32(at + 4 + 4);
    QByteArray index = QByteArray("MM\0\x2a", 4) + bigEndian32(8) + bigEndian16(3) +
                       entry(0xb000, 7, 4, "0100") + entry(0xb001, 4, 1, bigEndian32(2)) +
                       entry(0xb002, 7, 32, bigEndian32(entriesOffset)) + bigEndian32(0);
    index += bigEndian32(0x20030000) + bigEndian32(firstSize) + bigEndian32(0) + bigEndian32(0); // the primary image
    index += bigEndian32(0) + bigEndian32(quint32(second.size())) + bigEndian32(firstSize - byteOrderAt) + bigEndian32(0);
    const QByteArray segment = QByteArray("\xff\xe2", 2) + bigEndian16(quint16(segmentLength)) + QByteArray("MPF\0", 4) + index;
    return first.left(at) + segment + first.mid(at) + second;
}

QByteArray xmpPacket(const QByteArray &date, const QByteArray &creator)
{
    return "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n<xmp:CreateDate>" + date + "</xmp:CreateDate><xmp:ModifyDate>" + date +
           "</xmp:ModifyDate>\n<dc:creator><rdf:Seq><rdf:li>" + creator + "</rdf:li></rdf:Seq></dc:creator>\n"
           "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// A small PDF written by hand, of one empty page, with its dates and author in the Info
// dictionary and in an XMP packet; `extraCatalog` goes into its catalog.
QByteArray handMadePdf(const QByteArray &extraCatalog = {})
{
    const QByteArray xmp = xmpPacket("2013-02-06T16:00:03", "Jo Maker");
    return pdfOf({"<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R " + extraCatalog + ">>",
                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents 4 0 R >>",
                  "<< /Length 0 >>\nstream\n\nendstream",
                  "<< /Type /Metadata /Subtype /XML /Length " + QByteArray::number(xmp.size()) + " >>\nstream\n" + xmp +
                      "\nendstream",
                  "<< /CreationDate (D:20130206160003) /ModDate (D:20130206160003) /Author (Jo Maker) /Producer (Hand) >>"});
}

// The lines of a listing of the tool's with -ee (every embedded image) whose tag is one of
// `names`, "Doc2:GPS:GPSLatitude=…" for a tag of an embedded image.
QStringList embeddedLines(const QString &path, const QStringList &names)
{
    static const QRegularExpression line(QStringLiteral("^\\[([^\\]]+)\\]\\s+(\\S+)\\s*: ?(.*)$"));
    QStringList lines;
    for (const QString &text : QString::fromUtf8(runTool({"-a", "-u", "-ee", "-G3:1", "-s", path})).split('\n'))
        if (const QRegularExpressionMatch m = line.match(text); m.hasMatch() && names.contains(m.captured(2)))
            lines << m.captured(1) + ':' + m.captured(2) + '=' + m.captured(3);
    return lines;
}

class CarriedImagesFileTest : public ExifToolFileTest
{
protected:
    CarriedImagesFileTest() : ExifToolFileTest(QStringLiteral("carried")) {}

    // A small JPEG of one colour, with `tags` written by the tool; empty when it cannot be made.
    QByteArray jpegWith(const QString &name, const QStringList &tags, Qt::GlobalColor colour, QSize size = {24, 16})
    {
        const QString path = m_folder + QLatin1Char('/') + name;
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        bool ok = image.save(path, "JPEG");
        if (ok && !tags.isEmpty())
            runTool(QStringList{"-q", "-overwrite_original"} + tags + QStringList{path}, &ok);
        const QByteArray bytes = ok ? contents(path) : QByteArray();
        QFile::remove(path);
        return bytes;
    }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_folder + QLatin1Char('/') + name;
        return !bytes.isEmpty() && writeFile(path, bytes) ? path : QString();
    }

    bool edit(const QString &path, const MCEditMetadataStageRef &stage, MCError *error, bool *changed)
    {
        return editPhoto(path, stage, error, changed, true);
    }
};

qint64 modified(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : -1;
}

} // namespace

// Only the metadata segments of a JPEG go: what tells how its pixels are shown stays, and so do
// its tables and scan.
TEST(CarriedImages, AJpegWithoutMetadataKeepsWhatTellsHowItsPixelsLook)
{
    auto segment = [](uchar marker, const QByteArray &payload) {
        return QByteArray("\xff", 1) + char(marker) + bigEndian16(quint16(payload.size() + 2)) + payload;
    };
    const QByteArray jfif = segment(0xe0, QByteArray("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
    const QByteArray exif = segment(0xe1, QByteArray("Exif\0\0MM\0\x2a", 10));
    const QByteArray xmp = segment(0xe1, "http://ns.adobe.com/xap/1.0/");
    const QByteArray icc = segment(0xe2, QByteArray("ICC_PROFILE\0\1\1", 14));
    const QByteArray mpf = segment(0xe2, QByteArray("MPF\0MM", 6));
    const QByteArray iptc = segment(0xed, "Photoshop 3.0");
    const QByteArray adobe = segment(0xee, QByteArray("Adobe\0\144\0\0\0\0\1", 12));
    const QByteArray comment = segment(0xfe, "Jo Maker");
    const QByteArray tables = segment(0xdb, QByteArray(65, '\1')) + segment(0xc0, QByteArray(11, '\1'));
    const QByteArray scan = segment(0xda, QByteArray(8, '\0')) + QByteArray("\x12\x34\xff\x00\x56\xff\xd9", 7);
    const QByteArray start("\xff\xd8", 2);
    const struct
    {
        const char *what;
        QByteArray jpeg;
        QByteArray expected; // empty: nothing to take, or no JPEG
    } cases[] = {
        {"every kind", start + jfif + exif + xmp + icc + mpf + iptc + adobe + comment + tables + scan,
         start + jfif + icc + adobe + tables + scan},
        {"metadata after the tables", start + tables + exif + scan, start + tables + scan},
        {"none", start + jfif + icc + tables + scan, {}},
        {"no JPEG", QByteArray("\x89PNG\r\n\x1a\n", 8) + exif, {}},
        {"a segment longer than the file", start + exif.left(8), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MCEmbeddedImageMetadata::jpegWithoutMetadata(c.jpeg).toHex().toStdString(), c.expected.toHex().toStdString());
    }
}

// The images a JPEG's MPF segment indexes are read without the scan of the picture that finds what
// follows it; wherever something else may follow the picture (a trailer, FlashPix streams, a Leica
// maker note's data) or nothing is known of the photo, the reading scans.
TEST(CarriedImages, OnlyImagesTheMpfIndexesAreReadWithoutTheScan)
{
    auto tag = [](const char *family0, const char *family1, const char *name, const char *path = "") {
        TagInfo tag;
        tag.group[0] = family0;
        tag.group[1] = family1;
        tag.name = name;
        tag.path = path;
        return tag;
    };
    const TagInfo make = tag("EXIF", "IFD0", "Make", "JPEG-APP1-IFD0");
    const TagInfo mpf = tag("MPF", "MPImage2", "MPImageStart", "JPEG-APP2-MPF0-MPF");
    const struct
    {
        const char *what;
        std::optional<QList<TagInfo>> reading;
        bool scans;
    } cases[] = {
        {"MPF images alone", QList<TagInfo>{make, mpf}, false},
        {"and a trailer", QList<TagInfo>{make, mpf, tag("Trailer", "Samsung", "TimeStamp", "JPEG-Trailer-Samsung")}, true},
        {"and FlashPix streams", QList<TagInfo>{make, mpf, tag("FlashPix", "FlashPix", "CodePage")}, true},
        {"and a Leica maker note", QList<TagInfo>{make, mpf, tag("MakerNotes", "Leica5", "LensType")}, true},
        {"no MPF images", QList<TagInfo>{make}, true},
        {"nothing known", std::nullopt, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray options = MCEmbeddedImageMetadata::embeddedDocumentsOptions(c.reading ? &*c.reading : nullptr);
        EXPECT_TRUE(options.contains("-ee\n"));
        EXPECT_EQ(options.split('\n').contains("-fast"), !c.scans);
    }
}

// The search of a PDF's bytes for removed values reads every stream decoded and every string in
// its own encoding; what a page draws is no metadata.
TEST(CarriedImages, APdfsValuesAreFoundInDecodedStreamsAndEveryTextEncoding)
{
    const QString folder = makeTemporaryFolder(QStringLiteral("pdfsearch"));
    QByteArray compressed = qCompress(xmpPacket("2013-02-06T16:00:03", "Someone"));
    compressed.remove(0, 4); // qCompress's own length before the zlib stream
    const QByteArray drawn = "BT /F1 12 Tf (Jo Maker, 2013:02:06) Tj ET";
    const QByteArray held = pdfOf(
        {"<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents 4 0 R >>",
         "<< /Length " + QByteArray::number(drawn.size()) + " >>\nstream\n" + drawn + "\nendstream",
         "<< /Type /Metadata /Subtype /XML /Filter /FlateDecode /Length " + QByteArray::number(compressed.size()) +
             " >>\nstream\n" + compressed + "\nendstream",
         "<< /Author <FEFF004A006F0020004D0061006B00650072> /Title (Serial SN0123456789) >>"});
    const QString path = folder + QStringLiteral("/held.pdf");
    ASSERT_TRUE(writeFile(path, held));

    auto tag = [](const char *group, const char *name, const char *value) {
        TagInfo info;
        info.group[0] = info.group[1] = group;
        info.name = name;
        info.value = info.num = value;
        return info;
    };
    const QList<TagInfo> before = {tag("PDF", "Author", "Jo Maker"), tag("XMP-xmp", "CreateDate", "2013:02:06 16:00:03"),
                                   tag("ExifIFD", "SerialNumber", "SN0123456789"), tag("PDF", "Producer", "Hand"),
                                   tag("PDF", "PDFVersion", "1.4")};
    const QList<MCPdfRewrite::RemovedValue> removed = MCPdfRewrite::removedValues(before, {tag("PDF", "Producer", "Hand")});
    QStringList tags;
    for (const MCPdfRewrite::RemovedValue &value : removed)
        tags << value.tag;
    EXPECT_EQ(tags, (QStringList{"PDF:Author", "XMP-xmp:CreateDate", "ExifIFD:SerialNumber"}));

    QString message;
    std::optional<QStringList> found = MCPdfRewrite::tagsStillHeld(path, removed, &message);
    ASSERT_TRUE(found) << message.toStdString();
    found->sort();
    EXPECT_EQ(*found, (QStringList{"ExifIFD:SerialNumber", "PDF:Author", "XMP-xmp:CreateDate"}));
    const QString clean = folder + QStringLiteral("/clean.pdf");
    ASSERT_TRUE(writeFile(clean, handMadePdf()));
    const QList<MCPdfRewrite::RemovedValue> others =
        MCPdfRewrite::removedValues({tag("PDF", "Author", "Ann Other"), tag("PDF", "CreateDate", "2020:01:02 03:04:05")}, {});
    EXPECT_EQ(MCPdfRewrite::tagsStillHeld(clean, others, &message), QStringList()) << message.toStdString();
    EXPECT_FALSE(MCPdfRewrite::tagsStillHeld(folder + QStringLiteral("/missing.pdf"), others, &message));
    EXPECT_FALSE(message.isEmpty());
    QDir(folder).removeRecursively();
}

// A second image an MPF segment indexes holds its own EXIF, which the tool cannot write: every
// removal of something it holds fails, names the image, and leaves the photo as it was, also
// where the photo's own metadata holds none of it. A removal of what it does not hold edits the
// photo and keeps the second image.
TEST_F(CarriedImagesFileTest, AnMpfImageHoldingWhatGoesFailsThePhotoUnchanged)
{
    const QByteArray second = jpegWith(QStringLiteral("second.jpg"), kPrivateTags, Qt::darkYellow, {16, 12});
    const QByteArray primary = jpegWith(QStringLiteral("primary.jpg"), kPrivateTags, Qt::darkCyan);
    const QByteArray bare = jpegWith(QStringLiteral("bare.jpg"), {"-XMP-xmp:Rating=3"}, Qt::darkCyan);
    ASSERT_FALSE(second.isEmpty() || primary.isEmpty() || bare.isEmpty());
    const QByteArray secondWithoutDate = jpegWith(QStringLiteral("second2.jpg"), {"-Make=Canon"}, Qt::darkYellow, {16, 12});

    const struct
    {
        const char *what;
        QByteArray primary;
        QByteArray second;
        Take take;
        bool fails;
    } cases[] = {
        {"both hold it", primary, second, Take::Everything, true},
        {"both hold it", primary, second, Take::GPS, true},
        {"both hold it", primary, second, Take::Owner, true},
        {"both hold it", primary, second, Take::Camera, true},
        {"both hold it", primary, second, Take::CaptureDate, true},
        {"only the second holds it", bare, second, Take::GPS, true},
        {"only the second holds it", bare, second, Take::Owner, true},
        {"the second holds only the make", primary, secondWithoutDate, Take::GPS, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + nameOf(c.take));
        const QString path = write(QStringLiteral("mpf.jpg"), withMpfImage(c.primary, c.second));
        ASSERT_FALSE(path.isEmpty());
        ASSERT_FALSE(embeddedLines(path, {"Make"}).filter(QStringLiteral("Doc2:")).isEmpty())
            << "the tool reads no second image";
        const QByteArray bytes = contents(path);
        const qint64 time = modified(path);

        MCError error;
        bool changed = false;
        const bool edited = edit(path, removal(c.take), &error, &changed);
        EXPECT_EQ(edited, !c.fails) << error.toString().toStdString();
        if (c.fails) {
            EXPECT_TRUE(error.localizedRecoverySuggestion().contains(QStringLiteral("embedded image 2, which exiftool cannot edit")))
                << error.localizedRecoverySuggestion().toStdString();
            EXPECT_FALSE(changed);
            EXPECT_EQ(contents(path), bytes);
            EXPECT_EQ(modified(path), time);
        } else {
            EXPECT_TRUE(changed);
            EXPECT_EQ(embeddedLines(path, {"GPSLatitude"}), QStringList());
            EXPECT_EQ(embeddedLines(path, {"Make"}).filter(QStringLiteral("Doc2:")).size(), 1);
        }
        QFile::remove(path);
    }
}

// Some programs write their XMP after the MPF segment. The tool resizes that packet in place but
// leaves the index's offsets, counted from its own header, as they were: the edit points them at
// the second image again, which readers still find, byte for byte; a rebuild keeps it too.
TEST_F(CarriedImagesFileTest, AnEditBetweenTheMpfIndexAndThePictureKeepsItsImagesFound)
{
    const QByteArray second = jpegWith(QStringLiteral("second.jpg"), {"-Make=Canon"}, Qt::darkYellow, {16, 12});
    const QByteArray primary = jpegWith(QStringLiteral("primary.jpg"), {"-Make=Canon"}, Qt::darkCyan);
    ASSERT_FALSE(second.isEmpty() || primary.isEmpty());
    QByteArray photo = withMpfImage(primary, second);
    const qsizetype index = photo.indexOf(QByteArray("MPF\0", 4));
    ASSERT_GT(index, 0);
    const qsizetype segmentEnd = index - 4 + 2 + ((uchar(photo[index - 2]) << 8) | uchar(photo[index - 1]));
    const QByteArray packet = QByteArray("http://ns.adobe.com/xap/1.0/") + '\0' + xmpPacket("2013-02-06T16:00:03", "Jo Maker");
    const QByteArray xmp = QByteArray("\xff\xe1", 2) + bigEndian16(quint16(packet.size() + 2)) + packet;
    photo.insert(segmentEnd, xmp);
    // The second image's offset, from the index's byte-order mark, past the packet.
    const qsizetype field = index + 4 + 8 + 2 + 3 * 12 + 4 + 16 + 8;
    photo.replace(field, 4, bigEndian32(qFromBigEndian<quint32>(photo.constData() + field) + quint32(xmp.size())));

    auto keywords = make<MCEditMetadataAddKeyword>();
    keywords->setKeywords(QStringLiteral("Harbour, Dawn, Fishing boats, Gulls"));
    auto rating = make<MCEditMetadataSetRating>();
    rating->setRating(4);
    const struct
    {
        const char *what;
        MCEditMetadataStageRef stage;
    } cases[] = {{"keywords", keywords}, {"a rating", rating}, {"a rebuild", make<MCEditMetadataRebuildMetadata>()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = write(QStringLiteral("xmp-after-index.jpg"), photo);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_EQ(embeddedLines(path, {"Make"}).filter(QStringLiteral("Doc2:")).size(), 1) << "the tool reads no second image";
        MCError error;
        bool changed = false;
        EXPECT_TRUE(edit(path, c.stage, &error, &changed)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        EXPECT_EQ(embeddedLines(path, {"Make"}).filter(QStringLiteral("Doc2:")).size(), 1);
        EXPECT_TRUE(contents(path).endsWith(second));
        QFile::remove(path);
    }
}

// The EXIF thumbnail carries EXIF of its own (GPS, owner, serial, date). A removal of any of
// them writes the thumbnail back without its metadata, the same pixels, also where the photo's
// own metadata holds none of it; a removal of what neither holds leaves the photo byte for byte.
TEST_F(CarriedImagesFileTest, TheThumbnailsOwnMetadataGoesWithTheRemoval)
{
    const QByteArray thumbnail = jpegWith(QStringLiteral("thumbnail.jpg"), kPrivateTags, Qt::darkRed, {16, 12});
    ASSERT_FALSE(thumbnail.isEmpty());
    const QString thumbnailPath = write(QStringLiteral("thumbnail.jpg"), thumbnail);
    const QByteArray withoutMetadata = MCEmbeddedImageMetadata::jpegWithoutMetadata(thumbnail);
    ASSERT_FALSE(withoutMetadata.isEmpty());
    const QByteArray primary =
        jpegWith(QStringLiteral("primary.jpg"), kPrivateTags + QStringList{"-IFD1:ThumbnailImage<=" + thumbnailPath}, Qt::darkCyan);
    const QByteArray bare =
        jpegWith(QStringLiteral("bare.jpg"), {"-XMP-xmp:Rating=3", "-IFD1:ThumbnailImage<=" + thumbnailPath}, Qt::darkCyan);
    ASSERT_FALSE(primary.isEmpty() || bare.isEmpty());

    const QStringList privateNames = {"GPSLatitude", "GPSLongitude", "Artist", "SerialNumber", "DateTimeOriginal"};
    const struct
    {
        const char *what;
        QByteArray photo;
        Take take;
    } cases[] = {
        {"both hold it", primary, Take::GPS},           {"both hold it", primary, Take::Owner},
        {"both hold it", primary, Take::Camera},        {"both hold it", primary, Take::CaptureDate},
        {"both hold it", primary, Take::Everything},    {"only the thumbnail holds it", bare, Take::GPS},
        {"only the thumbnail holds it", bare, Take::Owner},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + nameOf(c.take));
        const QString path = write(QStringLiteral("photo.jpg"), c.photo);
        ASSERT_FALSE(path.isEmpty());
        const QString extracted = m_folder + QStringLiteral("/extracted.jpg");
        ASSERT_TRUE(writeFile(extracted, runTool({"-b", "-ThumbnailImage", path})));
        ASSERT_GE(linesOf(toolListing(extracted), privateNames).size(), 5);

        MCError error;
        bool changed = false;
        ASSERT_TRUE(edit(path, removal(c.take), &error, &changed)) << error.toString().toStdString();
        EXPECT_TRUE(changed);
        ASSERT_TRUE(writeFile(extracted, runTool({"-b", "-ThumbnailImage", path})));
        EXPECT_EQ(linesOf(toolListing(extracted), privateNames), QStringList());
        EXPECT_EQ(contents(extracted), withoutMetadata); // the same pixels, nothing else
        QFile::remove(path);
        QFile::remove(extracted);
    }

    // Nothing either holds: the photo stays as it was, its thumbnail's metadata too.
    const QByteArray plainThumbnail = jpegWith(QStringLiteral("plain-thumbnail.jpg"), {"-Software=Body 1"}, Qt::darkRed, {16, 12});
    const QString plainThumbnailPath = write(QStringLiteral("plain-thumbnail.jpg"), plainThumbnail);
    const QString path = write(QStringLiteral("plain.jpg"),
                               jpegWith(QStringLiteral("plain.jpg"), {"-XMP-xmp:Rating=3", "-IFD1:ThumbnailImage<=" + plainThumbnailPath},
                                        Qt::darkCyan));
    ASSERT_FALSE(path.isEmpty());
    const QByteArray bytes = contents(path);
    MCError error;
    bool changed = true;
    ASSERT_TRUE(edit(path, removal(Take::GPS), &error, &changed)) << error.toString().toStdString();
    EXPECT_FALSE(changed);
    EXPECT_EQ(contents(path), bytes);
}

// A removal on a PDF leaves none of the removed values in its bytes, not in the revision the
// tool's edit appends to, nor in a stream; the values it keeps stay. A signed PDF, which written
// anew would lose its signature, fails and stays as it was. A set appends as the tool does.
TEST_F(CarriedImagesFileTest, APdfKeepsNoRemovedValueInItsBytes)
{
    const QString path = write(QStringLiteral("dated.pdf"), handMadePdf());
    ASSERT_FALSE(path.isEmpty());
    ASSERT_EQ(linesOf(toolListing(path), {"CreateDate", "ModifyDate"}).size(), 4);
    MCError error;
    bool changed = false;
    ASSERT_TRUE(edit(path, removal(Take::CaptureDate), &error, &changed)) << error.toString().toStdString();
    EXPECT_TRUE(changed);
    const QByteArray bytes = contents(path);
    for (const char *form : {"2013:02:06", "20130206160003", "2013-02-06T16:00:03"})
        EXPECT_FALSE(bytes.contains(form)) << form;
    EXPECT_EQ(linesOf(toolListing(path), {"Author", "Creator"}),
              (QStringList{"PDF:Author=Jo Maker", "XMP-dc:Creator=Jo Maker"}));
    // Undoing the tool's last revision brings nothing back: there is none.
    const QString undone = m_folder + QStringLiteral("/undone.pdf");
    ASSERT_TRUE(QFile::copy(path, undone));
    runTool({"-q", "-overwrite_original", "-PDF-update:all=", undone});
    EXPECT_EQ(linesOf(toolListing(undone), {"CreateDate", "ModifyDate"}), QStringList());
    for (const char *form : {"2013:02:06", "20130206160003", "2013-02-06T16:00:03"})
        EXPECT_FALSE(contents(undone).contains(form)) << form;
    QFile::remove(undone);

    // Signed: written anew it would lose its signature.
    const QString signedPath = write(QStringLiteral("signed.pdf"), handMadePdf("/AcroForm << /Fields [] /SigFlags 3 >> "));
    ASSERT_FALSE(signedPath.isEmpty());
    const QByteArray signedBytes = contents(signedPath);
    EXPECT_FALSE(edit(signedPath, removal(Take::CaptureDate), &error, &changed));
    EXPECT_TRUE(error.localizedRecoverySuggestion().contains(QStringLiteral("The PDF is signed")))
        << error.toString().toStdString();
    EXPECT_EQ(contents(signedPath), signedBytes);

    // A set appends its revision, as the tool writes it.
    auto keywords = make<MCEditMetadataAddKeyword>();
    keywords->setKeywords(QStringLiteral("Harbour"));
    ASSERT_TRUE(edit(signedPath, keywords, &error, &changed)) << error.toString().toStdString();
    EXPECT_TRUE(changed);
    EXPECT_TRUE(contents(signedPath).startsWith(signedBytes));
}

// A PDF has no EXIF: the owner it is given goes to its document information and XMP, and the
// owner's removal takes its document information's author too, leaving no trace in the bytes.
TEST_F(CarriedImagesFileTest, APdfsOwnerIsItsDocumentInformationsAuthor)
{
    const QString path = write(QStringLiteral("owned.pdf"), handMadePdf());
    ASSERT_FALSE(path.isEmpty());
    MCError error;
    bool changed = false;
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setOwner(QStringLiteral("Ann Other"));
    ASSERT_TRUE(edit(path, owner, &error, &changed)) << error.toString().toStdString();
    EXPECT_TRUE(changed);
    EXPECT_EQ(linesOf(toolListing(path), {"Author", "Creator"}),
              (QStringList{"PDF:Author=Ann Other", "XMP-dc:Creator=Ann Other"}));

    ASSERT_TRUE(edit(path, removal(Take::Owner), &error, &changed)) << error.toString().toStdString();
    EXPECT_TRUE(changed);
    EXPECT_EQ(linesOf(toolListing(path), {"Author", "Creator"}), QStringList());
    for (const char *name : {"Ann Other", "Jo Maker"})
        EXPECT_FALSE(contents(path).contains(name)) << name;
}

// A PDF's keywords stand in its document information beside its XMP: the keywords set reach
// that copy, and the removal of the keywords takes it too, from the bytes. (The photo here is
// edited without the metadata the photo list reads, so the keywords set are the added ones.)
TEST_F(CarriedImagesFileTest, APdfsDocumentInformationKeywordsFollowTheKeywords)
{
    const QString path = write(QStringLiteral("keywords.pdf"), handMadePdf());
    ASSERT_FALSE(path.isEmpty());
    runTool({"-q", "-overwrite_original", "-PDF:Keywords=OldKW", path});
    ASSERT_EQ(linesOf(toolListing(path), {"Keywords"}), QStringList{"PDF:Keywords=OldKW"});
    MCError error;
    bool changed = false;
    auto keywords = make<MCEditMetadataAddKeyword>();
    keywords->setKeywords(QStringLiteral("Harbour"));
    ASSERT_TRUE(edit(path, keywords, &error, &changed)) << error.toString().toStdString();
    // An append keeps the keyword the document held.
    EXPECT_EQ(linesOf(toolListing(path), {"Keywords", "Subject"}),
              (QStringList{"PDF:Keywords=OldKW, Harbour", "XMP-dc:Subject=OldKW, Harbour"}));

    ASSERT_TRUE(edit(path, removal(Take::IPTC), &error, &changed)) << error.toString().toStdString();
    EXPECT_TRUE(changed);
    EXPECT_EQ(linesOf(toolListing(path), {"Keywords", "Subject"}), QStringList());
    for (const char *keyword : {"OldKW", "Harbour"})
        EXPECT_FALSE(contents(path).contains(keyword)) << keyword;
}
