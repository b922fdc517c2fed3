#pragma once

// The metadata blocks of one image file as exiv2 holds them, for the writer that carries a
// source's metadata into a converted file. Internal to platform/imageio: only the metadata
// reader, the writer and the writer's helpers include it (it brings exiv2 along).
#include "platform/imageio/MCDateText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>
#include <QVariantMap>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <string>

namespace platform {

// The blocks of a JPEG that exiv2 refuses, which the reader leaves behind to read the others
// (MetadataBlocks::unread).
enum : unsigned {
    kUnreadColourProfile = 1,
    kUnreadExif = 2,
    kUnreadPhotoshopResources = 4, // and the IPTC among them
    kUnreadXmp = 8,
};

struct MetadataBlocks
{
    Exiv2::ExifData exif; // with the maker note as exiv2 decodes it
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    // The source's XMP packet as it stands when it does not decode even mended (then `xmp`
    // is empty): carried whole, since XMP is a block any output can hold as it is.
    std::string xmpPacket;
    std::string comment;  // the JPEG comment
    // The comment is the image description itself (a TIFF keeps its comment there), not a copy
    // of it: it goes where the description goes.
    bool commentIsDescription = false;
    QByteArray photoshop; // Photoshop image resources ("8BIM" blocks), IPTC among them
    // The blocks of the file that could not be read and are left behind (kUnread... flags): the
    // others are read as they stand.
    unsigned unread = 0;
    // The property dictionary the same blocks read as (what readImageMetadata answers), so
    // a run's dictionary can be compared with it key by key.
    QVariantMap properties;
};

// Reads the blocks of the file in `fileData` the way the image source reads them: a
// container's own Exif and XMP blocks where its decoder has them (HEIF), else what exiv2
// finds in the file. False when the file holds none or cannot be read.
bool readMetadataBlocks(const QByteArray &fileData, MetadataBlocks *blocks);
// Says in the log which blocks of the photo at `path` could not be read and are left out of the
// file made of it (`blocks.unread`, as readMetadataBlocks found them); nothing when none.
void noteUnreadBlocks(const MetadataBlocks &blocks, const QString &path);
// For platform::readRegularFileHead: how much of a photo file's first bytes hold all that
// readMetadataBlocks reads of it. A JPEG keeps its metadata in the segments before its scan,
// so the bytes up to and with the scan's header; 0 while they are not all there; −1 for any
// other format (or a JPEG whose segments break off), whose metadata may stand anywhere.
qsizetype metadataLengthOfFileHead(const QByteArray &head);

// Sets exiv2 up once for the reader and the writer: no log, the XMP toolkit started, and the
// namespace of the note that names a JPEG's extended XMP known.
void initialiseExiv2();

// The key of the note in a JPEG's main XMP packet that names its extended XMP by GUID.
inline constexpr char kXmpNoteHasExtendedXmp[] = "Xmp.xmpNote.HasExtendedXMP";

// The top-level property an XMP key belongs to: "Xmp.xmpMM.History[1]/stEvt:action" belongs
// to "Xmp.xmpMM.History".
std::string topLevelXmpProperty(const std::string &key);

// The signature, with its NUL, that begins the APP1 segments of a JPEG's extended XMP.
inline constexpr QByteArrayView kJpegExtendedXmpSignature("http://ns.adobe.com/xmp/extension/\0", 35);

// Where a walk over a JPEG's segments ended: at the marker that begins the scan or ends the
// image, at bytes that are no segment, at the end of the data given (a segment runs past it),
// or where the caller stopped it; `at` is the offset of that marker or byte.
struct JpegSegmentsEnd
{
    enum Kind { Scan, ImageEnd, Broken, DataEnd, Stopped } kind = Broken;
    qsizetype at = 0;
};

// Calls `segment` with the marker and payload of each JPEG segment before the scan (where
// metadata lives), until it answers false or the segments end or break off.
template<typename SegmentFunction>
JpegSegmentsEnd forEachJpegSegment(const QByteArray &data, SegmentFunction segment)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype size = data.size();
    if (size < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return {JpegSegmentsEnd::Broken, 0};
    qsizetype at = 2;
    while (at + 4 <= size) {
        if (bytes[at] != 0xff)
            return {JpegSegmentsEnd::Broken, at};
        const uchar marker = bytes[at + 1];
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xda) // the scan begins: no more metadata segments
            return {JpegSegmentsEnd::Scan, at};
        if (marker == 0xd9)
            return {JpegSegmentsEnd::ImageEnd, at};
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            at += 2;
            continue;
        }
        const qsizetype length = qFromBigEndian<quint16>(bytes + at + 2);
        if (length < 2)
            return {JpegSegmentsEnd::Broken, at};
        if (at + 2 + length > size)
            return {JpegSegmentsEnd::DataEnd, at};
        if (!segment(marker, QByteArrayView(data).sliced(at + 4, length - 2)))
            return {JpegSegmentsEnd::Stopped, at};
        at += 2 + length;
    }
    return {JpegSegmentsEnd::DataEnd, at};
}

// Calls `chunk` with the offset, type ("tEXt") and data of each chunk of a PNG, from the one
// after the signature, until it answers false or the chunks end or break off (a length that
// runs past the data). Check sums are not verified.
template<typename ChunkFunction>
void forEachPngChunk(const QByteArray &data, ChunkFunction chunk)
{
    static constexpr char signature[] = "\x89PNG\r\n\x1a\n";
    if (!data.startsWith(QByteArrayView(signature, 8)))
        return;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    for (qsizetype at = 8; at + 12 <= data.size();) {
        const quint32 length = qFromBigEndian<quint32>(bytes + at);
        if (length > quint64(data.size() - at - 12))
            return;
        const QByteArrayView kind = QByteArrayView(data).sliced(at + 4, 4);
        if (!chunk(at, kind, QByteArrayView(data).sliced(at + 8, length)) || kind == "IEND")
            return;
        at += 12 + qsizetype(length);
    }
}

// Decodes an XMP packet, mending it first when the toolkit refuses it for a repeated
// property (the first of each stands). False, with `xmp` empty, when it does not decode.
bool decodeXmpPacket(const std::string &packet, Exiv2::XmpData *xmp);

// The namespace exiv2 knows `prefix` by, without a trailing slash (a namespace a packet brought
// is known by the prefix that packet gave it); empty when it knows none.
QString xmpNamespaceKnownByPrefix(const std::string &prefix);

// The top-level property of a datum's path after its prefix: "Directory" of
// "Directory[2]/Container:Item/Item:Length".
QString xmpTopLevelOf(const QString &path);

} // namespace platform
