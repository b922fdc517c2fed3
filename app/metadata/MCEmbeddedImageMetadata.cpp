#include "app/metadata/MCEmbeddedImageMetadata.h"

#include "app/metadata/MCGroupRemovals.h"

#include <QCoreApplication>

namespace MCEmbeddedImageMetadata {

namespace {
// Whether what a JPEG carries beside its picture is all indexed by its MPF segment: it holds MPF
// images and no trailer (which the tool finds from the end of the file, and with it may find what
// a scan finds), no FlashPix streams and no Leica maker note (whose data sits after the picture).
bool onlyIndexedImages(const QList<TagInfo> &reading)
{
    bool mpf = false;
    for (const TagInfo &tag : reading) {
        if (tag.group[0] == "FlashPix" || tag.group[1].startsWith("Leica") || MCGroupRemovals::inTrailer(tag))
            return false;
        mpf = mpf || tag.group[0] == "MPF";
    }
    return mpf;
}
} // namespace

QByteArray embeddedDocumentsOptions(const QList<TagInfo> *current)
{
    // Only the documents' own tags are listed: the photo's own are read apart.
    QByteArray options = "-a\n-u\n-ee\n-G:0:1:2:3:4\n--Main:all\n";
    if (current && onlyIndexedImages(*current))
        options += "-fast\n";
    return options;
}

QList<EmbeddedDocument> embeddedDocuments(const QList<TagInfo> &reading)
{
    QList<EmbeddedDocument> documents;
    for (const TagInfo &tag : reading) {
        if (!tag.document.startsWith("Doc"))
            continue;
        auto it = std::find_if(documents.begin(), documents.end(),
                               [&](const EmbeddedDocument &document) { return document.name == tag.document; });
        if (it == documents.end()) {
            documents.append({tag.document, {}});
            it = documents.end() - 1;
        }
        it->tags.append(tag);
    }
    return documents;
}

QString describeDocument(const QByteArray &name)
{
    return QCoreApplication::translate("MCEmbeddedImageMetadata", "embedded image %1")
        .arg(QString::fromLatin1(name.startsWith("Doc") ? name.mid(3) : name));
}

QByteArray jpegWithoutMetadata(const QByteArray &jpeg)
{
    const auto *bytes = reinterpret_cast<const uchar *>(jpeg.constData());
    const qsizetype size = jpeg.size();
    if (size < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return {};
    // Whether a segment tells how the pixels are shown rather than what the photo is.
    auto describesPixels = [&](uchar marker, qsizetype payload, qsizetype length) {
        const QByteArrayView data(jpeg.constData() + payload, length);
        return (marker == 0xe0 && (data.startsWith("JFIF\0") || data.startsWith("JFXX\0"))) ||
               (marker == 0xe2 && data.startsWith("ICC_PROFILE\0")) || (marker == 0xee && data.startsWith("Adobe"));
    };
    QByteArray kept = jpeg.left(2);
    bool dropped = false;
    qsizetype at = 2;
    while (true) {
        if (at + 4 > size || bytes[at] != 0xff)
            return {};
        const uchar marker = bytes[at + 1];
        if (marker == 0xff) { // a fill byte
            kept += char(0xff);
            ++at;
            continue;
        }
        if (marker == 0xda || marker == 0xd9)
            break; // the scan, or the end: no metadata follows in a JPEG's own segments
        const qsizetype length = (qsizetype(bytes[at + 2]) << 8) | bytes[at + 3];
        if (length < 2 || at + 2 + length > size)
            return {};
        const bool metadata = (marker >= 0xe0 && marker <= 0xef && !describesPixels(marker, at + 4, length - 2)) ||
                              marker == 0xfe;
        if (metadata)
            dropped = true;
        else
            kept += jpeg.mid(at, 2 + length);
        at += 2 + length;
    }
    if (!dropped)
        return {};
    return kept + jpeg.mid(at);
}

bool holdsNoMetadata(const QByteArray &jpeg)
{
    const auto *bytes = reinterpret_cast<const uchar *>(jpeg.constData());
    const qsizetype size = jpeg.size();
    if (size < 4 || bytes[0] != 0xff || bytes[1] != 0xd8 || bytes[size - 2] != 0xff || bytes[size - 1] != 0xd9)
        return false;
    for (qsizetype at = 2;;) {
        if (at + 4 > size || bytes[at] != 0xff)
            return false;
        const uchar marker = bytes[at + 1];
        if (marker == 0xff) { // a fill byte
            ++at;
            continue;
        }
        if (marker == 0xda)
            return true; // the scan: a JPEG's own segments end here
        const qsizetype length = (qsizetype(bytes[at + 2]) << 8) | bytes[at + 3];
        if (length < 2 || at + 2 + length > size)
            return false;
        const QByteArrayView data(jpeg.constData() + at + 4, length - 2);
        const bool pictureOnly = (marker >= 0xc0 && marker <= 0xcf) || (marker >= 0xdb && marker <= 0xdf) ||
                                 (marker == 0xe0 && (data.startsWith("JFIF\0") || data.startsWith("JFXX\0"))) ||
                                 (marker == 0xee && data.startsWith("Adobe"));
        if (!pictureOnly)
            return false;
        at += 2 + length;
    }
}

QString removalsLeftIn(const QList<MCMetadataWritePlan::Change> &changes, const QList<TagInfo> &photo,
                       const QList<TagInfo> &image, bool datesGo)
{
    // A plan of the same changes over the photo's tags and the image's: its read-back then knows
    // the values either held, the capture moments among them.
    const QList<TagInfo> both = photo + image;
    const MCMetadataWritePlan plan(changes, both);
    QStringList left;
    if (plan.removes())
        left << plan.readableRemovals(both, image);
    if (datesGo)
        left << plan.captureDateShortfall(image);
    left.removeAll(QString());
    return left.join(QLatin1Char(' '));
}

} // namespace MCEmbeddedImageMetadata
