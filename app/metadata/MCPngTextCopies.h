#pragma once

// The PNG text chunks that hold copies of a photo's tags: the texts ImageMagick writes for every
// property of a photo it read ("exif:GPSLatitude", "xmp:DateTimeOriginal"), each named after the
// tag its keyword names, and the Windows texts it lists byte by byte.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace metadataplan {

struct PngTagCopy
{
    QByteArray name; // the tag's name as the tool knows it
    bool xmp = false; // a property of the XMP
    bool iptc = false;
};

// The tag a PNG text's keyword names, when it names one: a known prefix, then the tag's name
// after the last colon. Other keywords ("Author", a converter's "date:create") name none.
std::optional<PngTagCopy> pngTagCopy(QByteArrayView keyword);

// A Windows text (UCS-2) as ImageMagick lists it, byte by byte ("74, 0, 111, 0, 0, 0" for
// "Jo"): its text; nothing for any other value.
std::optional<QString> ucs2ByteList(const QByteArray &value);

} // namespace metadataplan
