#pragma once

// Motion photos shaped after the published formats, for tests: Google's motion photo (its XMP
// and container directory, the clip after the picture), its older MicroVideo form and Samsung's
// trailer, made on any small JPEG.
#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QtEndian>

#include <array>
#include <tuple>

namespace motionphoto {

inline constexpr char kNamespaces[] = R"( xmlns:GCamera="http://ns.google.com/photos/1.0/camera/")"
                                      R"( xmlns:Container="http://ns.google.com/photos/1.0/container/")"
                                      R"( xmlns:Item="http://ns.google.com/photos/1.0/container/item/")"
                                      R"( xmlns:GDepth="http://ns.google.com/photos/1.0/depthmap/")"
                                      R"( xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:xmp="http://ns.adobe.com/xap/1.0/")";
inline constexpr char kMotion[] = R"( GCamera:MotionPhoto="1" GCamera:MotionPhotoVersion="1")"
                                  R"( GCamera:MotionPhotoPresentationTimestampUs="1266112")";
inline constexpr char kHdrPlusNote[] = "SERSUAPvZDVtXnAeLOrjTFc6Z+BKrjw/q9nGM+nnwf9PXXX1QSxaPAXXuoPVChd+gvtl3eEGQmJzpnAvWEOE2lx";

// An XMP packet whose description has `attributes` and `elements` beside a creator and a label.
inline QByteArray packet(const QByteArray &attributes, const QByteArray &elements = {})
{
    return R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">)"
           R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="")" +
           QByteArray(kNamespaces) + R"( xmp:Label="Red")" + attributes + ">" +
           "<dc:creator><rdf:Seq><rdf:li>Ana Lind</rdf:li></rdf:Seq></dc:creator>" + elements +
           "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

// A container directory of the primary picture and the items after it: {mime, semantic, length}.
inline QByteArray directory(const QList<std::array<QByteArray, 3>> &items)
{
    QByteArray list;
    for (const auto &[mime, semantic, length] : items)
        list += R"(<rdf:li rdf:parseType="Resource"><Container:Item Item:Mime=")" + mime + R"(" Item:Semantic=")" +
                semantic + R"(" Item:Length=")" + length + R"(" Item:Padding="0"/></rdf:li>)";
    return "<Container:Directory><rdf:Seq>" + list + "</rdf:Seq></Container:Directory>";
}

// The bytes of an MP4 file's first boxes (enough for readers to take it for a video).
inline QByteArray clip(int size)
{
    QByteArray bytes("\0\0\0\x18" "ftypmp42\0\0\0\0isommp42", 24);
    QByteArray mdat(8, '\0');
    qToBigEndian(quint32(size - 24), mdat.data());
    mdat.replace(4, 4, "mdat");
    bytes += mdat + QByteArray(size - 32, '\x5a');
    return bytes;
}

inline QByteArray app1(const QByteArray &payload)
{
    QByteArray segment("\xff\xe1\0\0", 4);
    qToBigEndian(quint16(payload.size() + 2), segment.data() + 2);
    return segment + payload;
}

// `jpeg` with `segments` after its APP0 segment.
inline QByteArray withSegments(QByteArray jpeg, const QByteArray &segments)
{
    const qsizetype at = jpeg.startsWith("\xff\xd8\xff\xe0") ? 4 + qFromBigEndian<quint16>(jpeg.constData() + 4) : 2;
    return jpeg.insert(at, segments);
}

inline QByteArray xmpSegment(const QByteArray &xmp) { return app1(QByteArray("http://ns.adobe.com/xap/1.0/", 29) + xmp); }

// The main packet naming `extended` by its GUID, and the extension's segments (Adobe's layout).
inline QByteArray extendedXmpSegments(const QByteArray &mainAttributes, const QByteArray &extended)
{
    const QByteArray guid = QCryptographicHash::hash(extended, QCryptographicHash::Md5).toHex().toUpper();
    QByteArray segments = xmpSegment(packet(mainAttributes + R"( xmlns:xmpNote="http://ns.adobe.com/xmp/note/")"
                                                             R"( xmpNote:HasExtendedXMP=")" + guid + "\""));
    for (qsizetype at = 0; at < extended.size(); at += 65000) {
        QByteArray lengths(8, '\0');
        qToBigEndian(quint32(extended.size()), lengths.data());
        qToBigEndian(quint32(at), lengths.data() + 4);
        segments += app1(QByteArray("http://ns.adobe.com/xmp/extension/", 35) + guid + lengths + extended.mid(at, 65000));
    }
    return segments;
}

// Samsung's trailer: each entry's block (0, type, name length, name, data), then the directory
// "SEFH" (version, count, per entry: 0, type, offset back from "SEFH", length), its length, "SEFT".
inline QByteArray samsungTrailer(const QList<std::tuple<quint16, QByteArray, QByteArray>> &entries)
{
    QByteArray blocks, table;
    for (const auto &[type, name, data] : entries) {
        QByteArray head(8, '\0');
        qToLittleEndian(type, head.data() + 2);
        qToLittleEndian(quint32(name.size()), head.data() + 4);
        table += QByteArray(12, '\0');
        qToLittleEndian(type, table.data() + table.size() - 10);
        qToLittleEndian(quint32(blocks.size()), table.data() + table.size() - 8); // made relative below
        qToLittleEndian(quint32(head.size() + name.size() + data.size()), table.data() + table.size() - 4);
        blocks += head + name + data;
    }
    for (qsizetype at = 0; at < table.size(); at += 12)
        qToLittleEndian(quint32(blocks.size() - qFromLittleEndian<quint32>(table.constData() + at + 4)),
                        table.data() + at + 4);
    QByteArray directory("SEFH", 4);
    QByteArray counts(8, '\0');
    qToLittleEndian(quint32(106), counts.data());
    qToLittleEndian(quint32(entries.size()), counts.data() + 4);
    directory += counts + table;
    QByteArray length(4, '\0');
    qToLittleEndian(quint32(directory.size()), length.data());
    return blocks + directory + length + "SEFT";
}

} // namespace motionphoto
