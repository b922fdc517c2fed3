#pragma once

// EXIF blocks of shapes cameras and programs leave that exiftool cannot write itself, built byte
// by byte (little-endian TIFF structures), and a JPEG given one as its APP1 segment; a JPEG whose
// XMP goes on in extended XMP, as phones write it; phones' motion photos, a still with its clip
// appended after the picture (Google's container directory, Samsung's trailer of blocks).
#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QtEndian>

namespace testsupport {

namespace exifshapes {

inline QByteArray u16(quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 2);
}

inline QByteArray u32(quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// One directory entry: tag, type, count and its value's bytes (stored in the entry when they fit).
struct Entry
{
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray value;
};

inline Entry text(quint16 tag, const QByteArray &value) { return {tag, 2, quint32(value.size() + 1), value + '\0'}; }

inline Entry rationals(quint16 tag, const QList<QPair<quint32, quint32>> &values)
{
    QByteArray bytes;
    for (const auto &[numerator, denominator] : values)
        bytes += u32(numerator) + u32(denominator);
    return {tag, 5, quint32(values.size()), bytes};
}

// A directory at `offset` of the block with its entries, the `next` directory's offset, and the
// values that do not fit their entries behind it. `counted` is the number of entries it claims.
inline QByteArray directory(const QList<Entry> &entries, quint32 offset, quint32 next, int counted = -1)
{
    QByteArray head = u16(quint16(counted < 0 ? entries.size() : counted));
    QByteArray values;
    const quint32 valuesAt = offset + 2 + 12 * quint32(entries.size()) + 4;
    for (const Entry &entry : entries) {
        head += u16(entry.tag) + u16(entry.type) + u32(entry.count);
        if (entry.value.size() <= 4) {
            head += entry.value.leftJustified(4, '\0');
        } else {
            head += u32(valuesAt + quint32(values.size()));
            values += entry.value + (entry.value.size() % 2 ? QByteArray(1, '\0') : QByteArray());
        }
    }
    return head + u32(next) + values;
}

} // namespace exifshapes

// The JPEG with `tiff` (a TIFF structure) as its EXIF segment, right after its start.
inline QByteArray jpegWithExif(const QByteArray &jpeg, const QByteArray &tiff)
{
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    char length[2];
    qToBigEndian(quint16(payload.size() + 2), length);
    return jpeg.left(2) + QByteArray("\xff\xe1", 2) + QByteArray(length, 2) + payload + jpeg.mid(2);
}

// An EXIF block whose GPS directory, the last thing in it, claims one entry more than the block
// holds: exiftool calls it bad and reads no position; exiv2 reads the entries that are there,
// the latitude (56° 9' 21.59" N) and longitude (10° 12' 38.88" E) among them.
inline QByteArray exifWithCutGpsDirectory()
{
    using namespace exifshapes;
    const QList<Entry> gps = {{0x0000, 1, 4, QByteArray("\x02\x03\x00\x00", 4)},
                              text(0x0001, "N"),
                              rationals(0x0002, {{56, 1}, {9, 1}, {2159, 100}}),
                              text(0x0003, "E"),
                              rationals(0x0004, {{10, 1}, {12, 1}, {3888, 100}}),
                              rationals(0x0006, {{12, 1}})};
    // IFD0 at 8 (the make and the GPS directory's pointer), its make behind it, then the GPS
    // directory with its values: the directory is laid out with its values first, so that the
    // block ends with its entries.
    const QByteArray make("CamCo\0", 6);
    const quint32 makeAt = 8 + 2 + 2 * 12 + 4;
    QByteArray values;
    QList<quint32> valueOffsets;
    const quint32 valuesAt = makeAt + quint32(make.size());
    for (const Entry &entry : gps) {
        valueOffsets << valuesAt + quint32(values.size());
        if (entry.value.size() > 4)
            values += entry.value;
    }
    const quint32 gpsAt = valuesAt + quint32(values.size());
    QByteArray gpsDirectory = u16(quint16(gps.size() + 1));
    for (qsizetype i = 0; i < gps.size(); ++i) {
        const Entry &entry = gps.at(i);
        gpsDirectory += u16(entry.tag) + u16(entry.type) + u32(entry.count) +
                        (entry.value.size() <= 4 ? entry.value.leftJustified(4, '\0') : u32(valueOffsets.at(i)));
    }
    gpsDirectory += u32(0);
    const QByteArray ifd0 = u16(2) + u16(0x010f) + u16(2) + u32(quint32(make.size())) + u32(makeAt) + u16(0x8825) + u16(4) +
                            u32(1) + u32(gpsAt) + u32(0);
    return QByteArray("II*\0", 4) + u32(8) + ifd0 + make + values + gpsDirectory;
}

// An EXIF block whose IFD0 holds EXIF tags of its own (ExifVersion 0220 and DateTimeOriginal
// beside the make and model, as some cameras write them, besides the same in the EXIF directory)
// and points to an IFD1 past its end, which exiftool calls bad and drops when it writes the block.
inline QByteArray exifWithExifTagsInIfd0AndBadIfd1()
{
    using namespace exifshapes;
    const Entry version = {0x9000, 7, 4, "0220"};
    const Entry date = text(0x9003, "2021:06:05 14:30:00");
    auto ifd0 = [&](quint32 exifAt) { return QList<Entry>{text(0x010f, "CamCo"), text(0x0110, "Body 70"), {0x8769, 4, 1, u32(exifAt)}, version, date}; };
    const quint32 exifAt = 8 + quint32(directory(ifd0(0), 8, 0).size());
    return QByteArray("II*\0", 4) + u32(8) + directory(ifd0(exifAt), 8, 0x7ffffff0) + directory({version, date}, exifAt, 0);
}

// A camera back's raw file laid out as TIFF, its 8 × 8 RGB pixels right behind the header and its
// directories behind them: IFD0 (make and model) and the maker's directory it points to (0x8290),
// whose version and sensor serial number are the note's values. The serial number's 32-byte
// field holds "Digital Camera Back", a NUL, then the back's serial "K7654321", which no reader
// shows.
inline QByteArray cameraBackRaw()
{
    using namespace exifshapes;
    const QByteArray pixels(8 * 8 * 3, '\x80');
    const QByteArray field = QByteArray("Digital Camera Back\0\0\0\0\0K7654321", 32);
    const quint32 ifd0At = 8 + quint32(pixels.size());
    auto ifd0 = [&](quint32 makerAt) {
        return QList<Entry>{{0x0100, 3, 1, u16(8)},         {0x0101, 3, 1, u16(8)},
                            {0x0102, 3, 3, u16(8) + u16(8) + u16(8)}, {0x0103, 3, 1, u16(1)},
                            {0x0106, 3, 1, u16(2)},         text(0x010f, "Kodak"),
                            text(0x0110, "DCS Pro Back"),  {0x0111, 4, 1, u32(8)},
                            {0x0115, 3, 1, u16(3)},         {0x0116, 3, 1, u16(8)},
                            {0x0117, 4, 1, u32(quint32(pixels.size()))}, {0x8290, 4, 1, u32(makerAt)}};
    };
    const quint32 makerAt = ifd0At + quint32(directory(ifd0(0), ifd0At, 0).size());
    const QList<Entry> maker = {{0x0000, 1, 4, QByteArray("\x01\x00\x00\x00", 4)}, {0x09ce, 2, 32, field}};
    return QByteArray("II*\0", 4) + u32(ifd0At) + pixels + directory(ifd0(makerAt), ifd0At, 0) +
           directory(maker, makerAt, 0);
}

// The JPEG with an XMP packet whose properties `extended` (the inner XML of an rdf:Description
// that declares its own namespaces) go on in extended XMP, as a phone keeps a large maker note:
// the standard packet names the extension's digest (xmpNote:HasExtendedXMP), the extension
// follows in APP1 segments of its own.
// `standardNamespaces` and `standard` (its attributes, then its inner XML) go in the standard
// packet's description beside the note; with `extended` empty there is no extension and no note.
inline QByteArray jpegWithExtendedXmp(const QByteArray &jpeg, const QByteArray &extendedNamespaces, const QByteArray &extended,
                                      const QByteArray &standardNamespaces = {}, const QByteArray &standardAttributes = {},
                                      const QByteArray &standard = {})
{
    const QByteArray rdf = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";
    const QByteArray extension = rdf + "<rdf:Description rdf:about='' " + extendedNamespaces + ">" + extended +
                                 "</rdf:Description></rdf:RDF></x:xmpmeta>";
    const QByteArray guid = QCryptographicHash::hash(extension, QCryptographicHash::Md5).toHex().toUpper();
    const QByteArray note = extended.isEmpty() ? QByteArray() : " xmpNote:HasExtendedXMP='" + guid + "'";
    const QByteArray standardPacket = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>" + rdf +
                                      "<rdf:Description rdf:about='' xmlns:xmpNote='http://ns.adobe.com/xmp/note/' " +
                                      standardNamespaces + note + ' ' + standardAttributes + '>' + standard +
                                      "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    auto segment = [](const QByteArray &payload) {
        char length[2];
        qToBigEndian(quint16(payload.size() + 2), length);
        return QByteArray("\xff\xe1", 2) + QByteArray(length, 2) + payload;
    };
    QByteArray segments = segment(QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + standardPacket);
    if (extended.isEmpty())
        return jpeg.left(2) + segments + jpeg.mid(2);
    const QByteArray signature("http://ns.adobe.com/xmp/extension/\0", 35);
    const qsizetype chunk = 60000;
    for (qsizetype at = 0; at < extension.size(); at += chunk) {
        char sizes[8];
        qToBigEndian(quint32(extension.size()), sizes);
        qToBigEndian(quint32(at), sizes + 4);
        segments += segment(signature + guid + QByteArray(sizes, 8) + extension.mid(at, chunk));
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// A clip as a phone appends it: an MP4 of `size` bytes (at least 32), its file-type box, then a
// media-data box of a pattern that tells each byte's place.
inline QByteArray mp4Clip(int size)
{
    QByteArray clip = QByteArray("\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom", 24);
    QByteArray data(size - 32, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 7 + i / 251) & 0xff);
    char length[4];
    qToBigEndian(quint32(data.size() + 8), length);
    return clip + QByteArray(length, 4) + "mdat" + data;
}

// A Google phone's motion photo (Google's motion photo format): the camera namespace's
// MotionPhoto, MotionPhotoVersion and MotionPhotoPresentationTimestampUs and the container
// directory (Container:Directory, items of Item:Mime, Item:Semantic, Item:Length, Item:Padding)
// in the standard XMP packet; the media items appended after the picture's end in the
// directory's order, the clip last. `extendedNamespaces`/`extended` (a Pixel's HDR+ maker note,
// a depth map's properties) go in extended XMP when not empty. `items` are the appended items
// before the clip, each (mime, semantic, bytes).
struct MotionItem
{
    QByteArray mime;
    QByteArray semantic;
    QByteArray bytes;
};
inline QByteArray googleMotionPhoto(const QByteArray &jpeg, const QByteArray &clip, const QByteArray &extendedNamespaces = {},
                                    const QByteArray &extended = {}, const QList<MotionItem> &items = {})
{
    auto item = [](const QByteArray &mime, const QByteArray &semantic, qsizetype length) {
        return "<rdf:li rdf:parseType='Resource'><Container:Item Item:Mime='" + mime + "' Item:Semantic='" + semantic +
               "' Item:Length='" + QByteArray::number(length) + "' Item:Padding='0'/></rdf:li>";
    };
    QByteArray directory = item("image/jpeg", "Primary", 0);
    QByteArray appended;
    for (const MotionItem &extra : items) {
        directory += item(extra.mime, extra.semantic, extra.bytes.size());
        appended += extra.bytes;
    }
    directory += item("video/mp4", "MotionPhoto", clip.size());
    return jpegWithExtendedXmp(jpeg, extendedNamespaces, extended,
                               "xmlns:GCamera='http://ns.google.com/photos/1.0/camera/' "
                               "xmlns:Container='http://ns.google.com/photos/1.0/container/' "
                               "xmlns:Item='http://ns.google.com/photos/1.0/container/item/'",
                               "GCamera:MotionPhoto='1' GCamera:MotionPhotoVersion='1' "
                               "GCamera:MotionPhotoPresentationTimestampUs='968644'",
                               "<Container:Directory><rdf:Seq>" + directory + "</rdf:Seq></Container:Directory>") +
           appended + clip;
}

// A Samsung phone's blocks as its camera writes them: each block (two zero bytes, its type, the
// length of its name, the name, the data), then the index "SEFH" (version, count, and for each
// block its type, its distance back from the index and its length), the index's length and
// "SEFT". A JPEG keeps them after the picture, a HEIF in the box "sefd" (samsungBox()).
struct SamsungBlock
{
    quint16 type;
    QByteArray name;
    QByteArray data;
};

inline QByteArray samsungBlocks(const QList<SamsungBlock> &blocks)
{
    using namespace exifshapes;
    QByteArray body;
    QByteArray index = QByteArray("SEFH") + u32(107) + u32(quint32(blocks.size()));
    QList<qsizetype> starts;
    for (const SamsungBlock &block : blocks) {
        starts << body.size();
        body += u16(0) + u16(block.type) + u32(quint32(block.name.size())) + block.name + block.data;
    }
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const qsizetype end = i + 1 < blocks.size() ? starts.at(i + 1) : body.size();
        index += u16(0) + u16(blocks.at(i).type) + u32(quint32(body.size() - starts.at(i))) + u32(quint32(end - starts.at(i)));
    }
    return body + index + u32(quint32(index.size())) + "SEFT";
}

// The blocks in a HEIF's top-level box "sefd".
inline QByteArray samsungBox(const QList<SamsungBlock> &blocks)
{
    const QByteArray body = samsungBlocks(blocks);
    char size[4];
    qToBigEndian(quint32(body.size() + 8), size);
    return QByteArray(size, 4) + "sefd" + body;
}

// A Samsung phone's motion photo in JPEG: the motion-photo properties and a container directory
// whose clip item counts from the clip's start to the file's end (the rest of the trailer as its
// padding), as the phone writes it in its HEIF photos; the trailer's blocks: the clip
// ("MotionPhoto_Data"), the capture time in UTC ("Image_UTC_Data", milliseconds since 1970) and
// the country code ("MCC_Data").
inline QByteArray samsungMotionPhoto(const QByteArray &jpeg, const QByteArray &clip)
{
    const QByteArray name = "MotionPhoto_Data";
    const QByteArray trailer = samsungBlocks(
        {{0x0a30, name, clip}, {0x0a01, "Image_UTC_Data", "1705124333853"}, {0x0aa1, "MCC_Data", "310"}});
    const qsizetype length = trailer.size() - 8 - name.size();
    const QByteArray directory =
        "<rdf:li rdf:parseType='Resource'><Container:Item Item:Mime='image/jpeg' Item:Semantic='Primary' Item:Length='0' "
        "Item:Padding='0'/></rdf:li><rdf:li rdf:parseType='Resource'><Container:Item Item:Mime='video/mp4' "
        "Item:Semantic='MotionPhoto' Item:Length='" + QByteArray::number(length) + "' Item:Padding='" +
        QByteArray::number(length - clip.size()) + "'/></rdf:li>";
    return jpegWithExtendedXmp(jpeg, {}, {},
                               "xmlns:GCamera='http://ns.google.com/photos/1.0/camera/' "
                               "xmlns:Container='http://ns.google.com/photos/1.0/container/' "
                               "xmlns:Item='http://ns.google.com/photos/1.0/container/item/'",
                               "GCamera:MotionPhoto='1' GCamera:MotionPhotoVersion='1' "
                               "GCamera:MotionPhotoPresentationTimestampUs='3000000'",
                               "<Container:Directory><rdf:Seq>" + directory + "</rdf:Seq></Container:Directory>") +
           trailer;
}

// A Samsung phone's motion photo in HEIF, as the phone lays it out: the picture's file `heif`,
// then the clip in a box of its own ("mpvd") and the phone's blocks in another ("sefd": the
// capture time in UTC, the country code, and "MotionPhoto_Data" naming the clip's place and
// length, "mpv2" and two big-endian numbers).
inline QByteArray heifMotionPhoto(const QByteArray &heif, const QByteArray &clip)
{
    auto box = [](const QByteArray &type, const QByteArray &payload) {
        char size[4];
        qToBigEndian(quint32(payload.size() + 8), size);
        return QByteArray(size, 4) + type + payload;
    };
    char place[8];
    qToBigEndian(quint32(heif.size() + 8), place);
    qToBigEndian(quint32(clip.size()), place + 4);
    const QByteArray blocks = samsungBlocks({{0x0a01, "Image_UTC_Data", "1705124333853"},
                                              {0x0aa1, "MCC_Data", "310"},
                                              {0x0a30, "MotionPhoto_Data", "mpv2" + QByteArray(place, 8)}});
    return heif + box("mpvd", clip) + box("sefd", blocks);
}

} // namespace testsupport
