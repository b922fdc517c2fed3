// Rebuild Metadata lays a photo's metadata out anew and keeps every value it holds, where it held
// it, against the real `exiftool`: a raw's maker note with the blocks the tool leaves out of its
// copy (a Nikon Capture block, a drop-flagged curve) and the preview it points to, a Minolta raw's
// own blocks, a Canon raw's parameters, a phone's blocks behind a HEIF's picture, a rational the
// tool would approximate anew, the tags it counts unsafe in the thumbnail's directory and the
// JFIF version it would write its own of. What the rebuild cannot keep leaves the photo as it
// was, the value named. The judge behind it (rebuildvalues::differences()) is tested on readings.
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCRebuildValues.h"

#include "ExifToolFileTest.h"
#include "tests/support/ExifShapes.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace testsupport;
using namespace testsupport::exifshapes;

class RebuildValuesFileTest : public ExifToolFileTest
{
protected:
    RebuildValuesFileTest() : ExifToolFileTest(QStringLiteral("rebuild-values")) {}
};

// Every value of the file and of the documents it embeds, as "document:group:name=value" lines
// as stored (-n), sorted; without the file system's facts, the values the tool computes from
// others and what a new layout moves: the places of data in the file and the program that wrote
// the XMP packet.
QStringList wholeReading(const QString &path)
{
    static const QRegularExpression line(QStringLiteral("^\\[([^\\]]+)\\]\\s+(\\S+)\\s*: ?(.*)$"));
    static const QStringList places = {"StripOffsets", "ThumbnailOffset", "PreviewImageStart", "MediaDataOffset",
                                       "MediaDataSize", "MediaData", "XMPToolkit"};
    QStringList lines;
    const QByteArray listing = runTool({"-a", "-u", "-ee", "-n", "-G3:1", "-s", "--System:all", "--Composite:all", path});
    for (const QString &text : QString::fromUtf8(listing).split('\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch() && m.captured(1) != QLatin1String("ExifTool") && !places.contains(m.captured(2)))
            lines << m.captured(1) + ':' + m.captured(2) + '=' + m.captured(3);
    }
    lines.sort();
    return lines;
}

QByteArray be16(quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 2);
}

QByteArray be32(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// A Nikon raw as a camera and Nikon Capture leave it, little-endian TIFF: IFD0 with a 4 × 4 grey
// strip, make and model; the Exif directory with the capture date and a maker note of Nikon's
// third kind (its own TIFF header, offsets counted from it) holding the quality, a contrast curve
// (which the tool drops when it copies the note), Nikon Capture's block of edits (the same) and a
// preview directory that points to `preview`, a JPEG inside the note.
QByteArray nikonRaw(const QByteArray &preview)
{
    auto record = [](quint32 tag, const QByteArray &data) { return u32(tag) + QByteArray(14, '\0') + u32(quint32(data.size() + 4)) + data; };
    const QByteArray edits = record(0x008ae85e, "\x01") + record(0x76a43207, u16(90)) + record(0x0c89224b, "\x01");
    const QByteArray capture = u32(0x7a86a940) + QByteArray(14, '\0') + u32(quint32(edits.size() + 4)) + edits;
    QByteArray curve;
    for (char c = 0; c < 17; ++c)
        curve += c;
    auto noteEntries = [&](quint32 previewIfdAt) {
        return QList<Entry>{text(0x0004, "FINE  "), {0x0011, 4, 1, u32(previewIfdAt)}, {0x008c, 7, quint32(curve.size()), curve},
                            {0x0e01, 7, quint32(capture.size()), capture}};
    };
    auto previewEntries = [&](quint32 previewAt) {
        return QList<Entry>{{0x0103, 3, 1, u16(6)}, {0x0201, 4, 1, u32(previewAt)}, {0x0202, 4, 1, u32(quint32(preview.size()))}};
    };
    const quint32 previewIfdAt = 8 + quint32(directory(noteEntries(0), 8, 0).size());
    const quint32 previewAt = previewIfdAt + quint32(directory(previewEntries(0), previewIfdAt, 0).size());
    const QByteArray note = QByteArray("Nikon\0\x02\x10\0\0II*\0", 14) + u32(8) + directory(noteEntries(previewIfdAt), 8, 0) +
                            directory(previewEntries(previewAt), previewIfdAt, 0) + preview;
    auto ifd0 = [&](quint32 stripAt, quint32 exifAt) {
        return QList<Entry>{{0x0100, 3, 1, u16(4)},  {0x0101, 3, 1, u16(4)},        {0x0102, 3, 1, u16(8)},
                            {0x0103, 3, 1, u16(1)},  {0x0106, 3, 1, u16(1)},        text(0x010f, "NIKON CORPORATION"),
                            text(0x0110, "NIKON D70"), {0x0111, 4, 1, u32(stripAt)}, {0x0115, 3, 1, u16(1)},
                            {0x0116, 3, 1, u16(4)},  {0x0117, 4, 1, u32(16)},        {0x8769, 4, 1, u32(exifAt)}};
    };
    const quint32 stripAt = 8 + quint32(directory(ifd0(0, 0), 8, 0).size()), exifAt = stripAt + 16;
    return QByteArray("II*\0", 4) + u32(8) + directory(ifd0(stripAt, exifAt), 8, 0) + QByteArray(16, '\x80') +
           directory({text(0x9003, "2004:06:09 16:02:35"), {0x927c, 7, quint32(note.size()), note}}, exifAt, 0);
}

// A Minolta raw: its big-endian header "\0MRM" and the length of its blocks, the raw picture's
// dimensions, bit depth, storage and Bayer pattern (PRD), the camera's TIFF (TTW: make, model, the
// capture date), the white balance (WBG), then the raw data.
QByteArray minoltaRaw()
{
    auto block = [](const char *name, const QByteArray &data) { return QByteArray(1, '\0') + name + be32(quint32(data.size())) + data; };
    const QByteArray prd = QByteArray("21810002") + be16(8) + be16(8) + be16(8) + be16(8) + QByteArray("\x0c\x0c\x59\0\0\0\0\x01", 8);
    const QByteArray wbg = QByteArray("\x02\x02\x02\x02", 4) + be16(438) + be16(256) + be16(256) + be16(509);
    auto ifd0 = [](quint32 exifAt) {
        return QList<Entry>{text(0x010f, "Minolta Co., Ltd."), text(0x0110, "DiMAGE A1"), {0x8769, 4, 1, u32(exifAt)}};
    };
    const quint32 exifAt = 8 + quint32(directory(ifd0(0), 8, 0).size());
    const QByteArray ttw = QByteArray("II*\0", 4) + u32(8) + directory(ifd0(exifAt), 8, 0) +
                           directory({text(0x9003, "2004:06:09 16:02:35")}, exifAt, 0);
    const QByteArray blocks = block("PRD", prd) + block("TTW", ttw) + block("WBG", wbg);
    QByteArray data;
    for (int i = 0; i < 96; ++i)
        data += char(i);
    return QByteArray("\0MRM", 4) + be32(quint32(blocks.size())) + blocks + data;
}

// A JPEG with the "Adobe_CM" segment some of Adobe's programs write (its type, 2): the tool
// deletes it with every other tag and has nothing that copies it back.
QByteArray withAdobeCmSegment(const QByteArray &jpeg)
{
    const QByteArray payload = QByteArray("Adobe_CM") + be16(2);
    return jpeg.left(2) + QByteArray("\xff\xed", 2) + be16(quint16(payload.size() + 2)) + payload + jpeg.mid(2);
}

// `jpeg` with an Exif block of `tiff` (the block's TIFF header and directories) and a comment right
// behind its start.
QByteArray withExifBlock(const QByteArray &jpeg, const QByteArray &tiff)
{
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    const QByteArray comment("Created with GIMP");
    return jpeg.left(2) + QByteArray("\xff\xe1", 2) + be16(quint16(exif.size() + 2)) + exif + QByteArray("\xff\xfe", 2) +
           be16(quint16(comment.size() + 2)) + comment + jpeg.mid(2);
}

// The lines of a whole reading but the facts of the blocks' layout: the EXIF block's byte order,
// the digest of the IPTC record's bytes.
QStringList withoutLayout(QStringList lines)
{
    lines.removeIf([](const QString &line) {
        return line.contains(QLatin1String(":ExifByteOrder=")) || line.contains(QLatin1String(":CurrentIPTCDigest="));
    });
    return lines;
}

} // namespace

// A photo whose EXIF block holds no readable value, as image editors export one (an IFD0 of no
// entry) or as a damaged one reads (IFD0's offset past the block's end: "Bad IFD0 directory"), is
// rebuilt: the tool drops the block, whose byte order was no value, and every value the photo
// holds (its comment, IPTC and XMP) and its picture read the same after.
TEST_F(RebuildValuesFileTest, ABlockThatHoldsNoValueIsNoLoss)
{
    const struct
    {
        const char *name;
        QByteArray tiff;
        bool iptcAndXmp;
    } rows[] = {
        {"empty-ifd0.jpg", QByteArray("MM\0*", 4) + be32(8) + be16(0) + be32(0), false},
        {"bad-ifd0.jpg", QByteArray("MM\0*", 4) + be32(0x1000) + QByteArray(8, '\0'), true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = makePhoto(m_folder, QLatin1String(row.name));
        ASSERT_TRUE(!path.isEmpty() && writeFile(path, withExifBlock(contents(path), row.tiff)));
        bool written = !row.iptcAndXmp;
        if (row.iptcAndXmp)
            runTool({"-q", "-m", "-overwrite_original", "-IPTC:Keywords=harbour", "-XMP-dc:Title=Quay", path}, &written);
        ASSERT_TRUE(written);
        const QStringList held = wholeReading(path);
        ASSERT_TRUE(held.join('\n').contains(QLatin1String("ExifByteOrder=MM"))) << "fixture";
        ASSERT_TRUE(held.join('\n').contains(QLatin1String("Comment=Created with GIMP"))) << "fixture";
        ASSERT_EQ(held.join('\n').contains(QLatin1String("IPTC:Keywords=harbour")), row.iptcAndXmp) << "fixture";
        const QByteArray pixels = decodedPixels(path);
        ASSERT_FALSE(pixels.isEmpty());
        MCError error;
        bool changed = false;
        ASSERT_TRUE(editPhoto(path, make<MCEditMetadataRebuildMetadata>(), &error, &changed, false))
            << error.toString().toStdString();
        EXPECT_TRUE(changed);
        EXPECT_EQ(withoutLayout(wholeReading(path)).join('\n').toStdString(), withoutLayout(held).join('\n').toStdString());
        EXPECT_EQ(decodedPixels(path), pixels);
    }
}

// Data a maker note's pointer leads to (a Canon's 512 bytes of Original Decision Data, which the
// tool reads as a Composite value and its own rebuild leaves behind, the pointer set to 0) is a
// value the photo holds: the rebuild keeps the maker note that points at it as stored, the data
// reads byte for byte as before, and the photo's line says what was kept and why.
TEST_F(RebuildValuesFileTest, DataAPointerLeadsToIsKept)
{
    const QString path = m_folder + QStringLiteral("/canon.jpg");
    ASSERT_TRUE(writeFile(path, contents(dataPath(QStringLiteral("metadata/camera-canon-decision-data.jpg")))));
    const QByteArray data = runTool({"-b", "-Composite:OriginalDecisionData", path});
    ASSERT_EQ(data.size(), 512) << "fixture";
    const QStringList held = wholeReading(path);
    MCError error;
    bool changed = false;
    QString kept;
    ASSERT_TRUE(editPhoto(path, make<MCEditMetadataRebuildMetadata>(), &error, &changed, false, &kept))
        << error.toString().toStdString();
    EXPECT_TRUE(changed);
    EXPECT_EQ(runTool({"-b", "-Composite:OriginalDecisionData", path}), data);
    EXPECT_EQ(withoutLayout(wholeReading(path)).join('\n').toStdString(), withoutLayout(held).join('\n').toStdString());
    EXPECT_TRUE(kept.contains(QLatin1String("MakerNotes")) && kept.contains(QLatin1String("Composite:OriginalDecisionData")))
        << kept.toStdString();
}

// A photo whose every group the rebuild could rewrite would lose or change a value (here the Exif
// directory's rational the tool approximates anew) is kept as stored, byte for byte, and the
// edit says what it kept and why; a photo with nothing to rebuild is left as it was with nothing
// to say.
TEST_F(RebuildValuesFileTest, APhotoKeptAsStoredSaysWhyAndOneWithNothingToRebuildDoesNot)
{
    const struct
    {
        const char *name;
        QStringList values; // written by the tool; none for a photo without metadata
        const char *kept;   // what the edit says it kept, and why; empty for nothing
    } rows[] = {
        {"rational.jpg", {"-ExifIFD:FocalPlaneYResolution#=2592000/583"}, "ExifIFD:FocalPlaneYResolution"},
        {"plain.jpg", {}, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = makePhoto(m_folder, QLatin1String(row.name));
        ASSERT_FALSE(path.isEmpty());
        bool written = row.values.isEmpty();
        if (!row.values.isEmpty())
            runTool(QStringList{"-q", "-overwrite_original"} + row.values + QStringList{path}, &written);
        ASSERT_TRUE(written);
        const QByteArray held = contents(path);
        MCError error;
        bool changed = true;
        QString kept = QStringLiteral("not told");
        ASSERT_TRUE(editPhoto(path, make<MCEditMetadataRebuildMetadata>(), &error, &changed, false, &kept))
            << error.toString().toStdString();
        EXPECT_FALSE(changed);
        EXPECT_EQ(contents(path), held);
        if (*row.kept)
            EXPECT_TRUE(kept.contains(QLatin1String("ExifIFD")) && kept.contains(QLatin1String(row.kept))) << kept.toStdString();
        else
            EXPECT_TRUE(kept.isEmpty()) << kept.toStdString();
    }
}

// Each raw or photo keeps every value of it and of what it embeds, as stored, through Rebuild
// Metadata; the tool's plain rebuild loses or changes each row's (named in the row).
TEST_F(RebuildValuesFileTest, RebuildKeepsEveryValueAPhotoHolds)
{
    const QString preview = makePhoto(m_folder, QStringLiteral("preview.jpg"));
    ASSERT_FALSE(preview.isEmpty());
    const struct
    {
        const char *name;
        std::function<bool(const QString &)> make; // writes the photo at the path
    } rows[] = {
        // The Nikon Capture block and the contrast curve, which the copy of the note drops.
        {"nikon.nef", [&](const QString &path) { return writeFile(path, nikonRaw(contents(preview))); }},
        // The blocks of the raw (dimensions, bit depth, Bayer pattern, white balance).
        {"minolta.mrw", [](const QString &path) { return writeFile(path, minoltaRaw()); }},
        // The maker note's raw parameters and flavour, and a shutter speed approximated anew.
        {"canon.cr2", [](const QString &path) { return writeFile(path, contents(dataPath(QStringLiteral("metadata/raw-canon-serial.cr2")))); }},
        // The phone's blocks in a box behind the picture, IFD0's image size.
        {"phone.heic",
         [](const QString &path) {
             bool written = false;
             if (writeFile(path, contents(dataPath(QStringLiteral("heif/two-profiles.heic")))))
                 runTool({"-q", "-overwrite_original", "-IFD0:ImageWidth#=64", "-IFD0:ImageHeight#=48",
                          "-DateTimeOriginal=2024:01:12 21:38:53", path},
                         &written);
             QFile file(path);
             const QByteArray blocks = samsungBox({{0x0a01, "Image_UTC_Data", "1705124333853"}, {0x0aa1, "MCC_Data", "310"}});
             return written && file.open(QIODevice::Append) && file.write(blocks) == blocks.size();
         }},
        // A rational the tool would approximate anew (4445.969125, 2592000/583), the thumbnail
        // directory's YCbCr positioning, the JFIF version 1.01.
        {"camera.jpg",
         [&](const QString &path) {
             bool written = false;
             if (!makePhoto(m_folder, QStringLiteral("camera.jpg")).isEmpty())
                 runTool({"-q", "-overwrite_original", "-ExifIFD:FocalPlaneYResolution#=2592000/583", "-ThumbnailImage<=" + preview,
                          "-IFD1:YCbCrPositioning#=2", path},
                         &written);
             return written;
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = m_folder + QLatin1Char('/') + QLatin1String(row.name);
        if (!row.make(path) && QLatin1String(row.name).endsWith(QLatin1String(".heic")))
            continue; // a HEIF this machine's exiftool cannot write
        ASSERT_TRUE(QFile::exists(path));
        const QStringList held = wholeReading(path);
        ASSERT_GT(held.size(), 10) << "fixture";
        MCError error;
        bool changed = false;
        ASSERT_TRUE(editPhoto(path, make<MCEditMetadataRebuildMetadata>(), &error, &changed, false))
            << error.toString().toStdString();
        EXPECT_EQ(wholeReading(path).join('\n').toStdString(), held.join('\n').toStdString());
    }
}

// A value the rebuild can neither copy back nor keep out of it (an "Adobe_CM" segment's type):
// the photo stays byte for byte and the message names the value.
TEST_F(RebuildValuesFileTest, ARebuildThatWouldLoseAValueLeavesThePhotoAsItWas)
{
    const QString path = makePhoto(m_folder, QStringLiteral("adobe-cm.jpg"));
    ASSERT_TRUE(!path.isEmpty() && writeFile(path, withAdobeCmSegment(contents(path))));
    ASSERT_TRUE(toolListing(path).contains(QStringLiteral("AdobeCM:AdobeCMType=2"))) << "fixture";
    const QByteArray held = contents(path);
    MCError error;
    bool changed = true;
    EXPECT_FALSE(editPhoto(path, make<MCEditMetadataRebuildMetadata>(), &error, &changed, false));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(error.toString().contains(QStringLiteral("AdobeCM:AdobeCMType"))) << error.toString().toStdString();
    EXPECT_EQ(contents(path), held);
}

namespace {

TagInfo tagOf(const char *document, const char *family0, const char *family1, const char *name, const char *num,
              const char *family2 = "Image")
{
    TagInfo tag;
    tag.document = document;
    tag.group[0] = family0;
    tag.group[1] = family1;
    tag.group[2] = family2;
    tag.name = name;
    tag.num = num;
    tag.value = num;
    return tag;
}

} // namespace

// The judge of a rebuild, on readings as the tool gives them: a value lost, added, doubled,
// moved to another group or document, or changed in its last digit is named, each once, and so is
// the data a pointer leads to; the same values in another order, the places of data, a picture's
// size, the byte order of a block, the file's and the tool's own facts, the values computed from
// others and values made readable in a directory the tool called bad are no change.
TEST(RebuildValuesJudge, NamesEveryValueLostAddedMovedOrChanged)
{
    const QList<TagInfo> photo = {
        tagOf("Main", "EXIF", "IFD0", "Make", "NIKON CORPORATION"),
        tagOf("Main", "EXIF", "ExifIFD", "FocalPlaneYResolution", "4445.969125"),
        tagOf("Main", "EXIF", "ExifIFD", "ISO", "200"),
        tagOf("Main", "EXIF", "IFD0", "StripOffsets", "6170"),
        tagOf("Main", "EXIF", "IFD1", "ThumbnailImage", "(Binary data 9362 bytes, use -b option to extract)", "Preview"),
        tagOf("Main", "MakerNotes", "NikonCapture", "LCHEditor", "1"),
        tagOf("Main", "Composite", "Composite", "ImageSize", "4 4"),
        tagOf("Main", "File", "System", "FileSize", "6188"),
        tagOf("Main", "File", "File", "CurrentIPTCDigest", "4996c61239acf3d1d9fa08228a6f6825"),
        tagOf("Main", "XMP", "XMP-x", "XMPToolkit", "Adobe XMP Core 5.6"),
        tagOf("Main", "QuickTime", "QuickTime", "MediaDataOffset", "32"),
        tagOf("Doc1", "EXIF", "IFD0", "Make", "NIKON CORPORATION"),
        tagOf("Main", "MakerNotes", "PreviewIFD", "XResolution", "300"),
        tagOf("Main", "ExifTool", "ExifTool", "Warning", "[minor] Bad PreviewIFD directory"),
        tagOf("Main", "File", "File", "ExifByteOrder", "MM"),
        tagOf("Main", "MakerNotes", "Canon", "OriginalDecisionDataOffset", "3326"),
        tagOf("Main", "Composite", "Composite", "OriginalDecisionData", "(data 512 bytes, 9f86d0)", "Camera"),
    };
    auto with = [&](const std::function<void(QList<TagInfo> &)> &change) {
        QList<TagInfo> reading = photo;
        change(reading);
        return reading;
    };
    const struct
    {
        const char *what;
        QList<TagInfo> after;
        QString named;
    } rows[] = {
        {"the same, in another order", with([](QList<TagInfo> &r) { std::reverse(r.begin(), r.end()); }), {}},
        {"the layout's own",
         with([](QList<TagInfo> &r) {
             r[3].num = "2858";
             r[4].num = "(Binary data 9100 bytes, use -b option to extract)";
             r[6].num = "8 8";
             r[7].num = "5000";
             r[8].num = "839ac1fabbfa03936348675b33952f00";
             r[9].num = "Image::ExifTool 12.57";
             r[10].num = "2762";
             r[14].num = "II";
             r[15].num = "4100";
         }),
         {}},
        {"the byte order of a block dropped", with([](QList<TagInfo> &r) { r.removeAt(14); }), {}},
        {"a value lost", with([](QList<TagInfo> &r) { r.removeAt(5); }), QStringLiteral("NikonCapture:LCHEditor")},
        {"a picture lost", with([](QList<TagInfo> &r) { r.removeAt(4); }), QStringLiteral("IFD1:ThumbnailImage")},
        {"a value added", with([](QList<TagInfo> &r) { r << tagOf("Main", "EXIF", "ExifIFD", "ComponentsConfiguration", "1 2 3 0"); }),
         QStringLiteral("ExifIFD:ComponentsConfiguration")},
        {"a value doubled", with([](QList<TagInfo> &r) { r << r.at(2); }), QStringLiteral("ExifIFD:ISO")},
        {"a value moved to another group", with([](QList<TagInfo> &r) { r[2].group[1] = "IFD0"; }),
         QStringLiteral("ExifIFD:ISO, IFD0:ISO")},
        {"a value copied into an embedded document", with([](QList<TagInfo> &r) { r << tagOf("Doc1", "EXIF", "IFD0", "ISO", "200"); }),
         QStringLiteral("Doc1:IFD0:ISO")},
        {"a value changed in its last digit", with([](QList<TagInfo> &r) { r[1].num = "4445.969136"; }),
         QStringLiteral("ExifIFD:FocalPlaneYResolution")},
        {"an embedded document's value changed", with([](QList<TagInfo> &r) { r[11].num = "NIKON"; }), QStringLiteral("Doc1:IFD0:Make")},
        {"a value added to a directory that read as bad", with([](QList<TagInfo> &r) { r << tagOf("Main", "MakerNotes", "PreviewIFD", "Compression", "6"); }),
         {}},
        {"a value lost from it", with([](QList<TagInfo> &r) { r.removeAt(12); }), QStringLiteral("PreviewIFD:XResolution")},
        {"the data a pointer leads to changed", with([](QList<TagInfo> &r) { r[16].num = "(data 512 bytes, 2c26b4)"; }),
         QStringLiteral("Composite:OriginalDecisionData")},
        {"the data a pointer leads to lost, the pointer set to nothing",
         with([](QList<TagInfo> &r) {
             r[15].num = "0";
             r.removeAt(16);
         }),
         QStringLiteral("Composite:OriginalDecisionData")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(rebuildvalues::placesText(rebuildvalues::differences(photo, row.after)).toStdString(), row.named.toStdString());
    }
}

// The data no other check reads by its bytes is read by them (a Composite of data, a picture of a
// Photoshop resource), and not the pictures another check reads (a directory's, a maker note's, an
// MPF image) nor a figure the tool computes: a byte changed in it is named, as the size alone
// would not tell. A rebuild that would lose such data keeps the group holding its pointer as stored.
TEST(RebuildValuesJudge, ComparesByTheirBytesTheDataNoOtherCheckReads)
{
    auto binary = [](const char *family0, const char *family1, const char *name, const char *family2, const char *path) {
        TagInfo tag = tagOf("Main", family0, family1, name, "(Binary data 4 bytes, use -b option to extract)", family2);
        tag.path = path;
        return tag;
    };
    const QList<TagInfo> reading = {
        binary("Composite", "Composite", "OriginalDecisionData", "Camera", "Composite"),
        binary("Photoshop", "Photoshop", "PhotoshopThumbnail", "Preview", "JPEG-APP13-Photoshop"),
        binary("EXIF", "IFD1", "ThumbnailImage", "Preview", "JPEG-APP1-IFD1"),
        binary("MakerNotes", "Sony", "PreviewImage", "Preview", "JPEG-APP1-IFD0-ExifIFD-MakerNotes"),
        binary("MPF", "MPImage2", "PreviewImage", "Preview", "JPEG-APP2-MPF-MPImage2"),
        tagOf("Main", "Composite", "Composite", "ImageSize", "16 12"),
        [] {
            // The maker note's directory as the tool names it once it has read another maker's note.
            TagInfo pointer = tagOf("Main", "MakerNotes", "Canon", "OriginalDecisionDataOffset", "3326", "Camera");
            pointer.path = "JPEG-APP1-IFD0-ExifIFD-MakerNoteCanon";
            return pointer;
        }(),
        [] {
            TagInfo iso = tagOf("Main", "EXIF", "ExifIFD", "ISO", "200");
            iso.path = "JPEG-APP1-IFD0-ExifIFD";
            return iso;
        }(),
    };
    const QByteArray options = rebuildvalues::dataOptions(reading);
    EXPECT_TRUE(options.endsWith("-b\n-Composite:OriginalDecisionData\n-Photoshop:PhotoshopThumbnail\n")) << options.toStdString();
    auto data = [&](const QByteArray &decision, const QByteArray &thumbnail) {
        TagInfo first = reading.at(0), second = reading.at(1);
        first.value = decision;
        second.value = thumbnail;
        return rebuildvalues::withDataDigests(reading, {first, second});
    };
    const QList<TagInfo> before = data("ODD1", "JPG1");
    EXPECT_TRUE(rebuildvalues::differences(before, data("ODD1", "JPG1")).isEmpty());
    const QList<TagInfo> changed = rebuildvalues::differences(before, data("ODD2", "JPG2"));
    EXPECT_EQ(rebuildvalues::placesText(changed).toStdString(), "Composite:OriginalDecisionData, Photoshop:PhotoshopThumbnail");
    // The pointer's maker note and its own group are kept as stored, and only they: the Exif
    // directory around the note is laid out anew.
    const rebuildvalues::Spared spared = rebuildvalues::sparedFor(changed, reading);
    EXPECT_TRUE(spared.deletion.contains("MakerNotes") && spared.copy.contains("Canon") && spared.deletion.contains("Photoshop"));
    for (const char *group : {"Composite", "ExifIFD", "IFD0"})
        EXPECT_FALSE(spared.deletion.contains(group) || spared.copy.contains(group)) << group;
}
