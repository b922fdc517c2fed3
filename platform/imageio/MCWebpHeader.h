#pragma once

// What a WebP file's header tells readers of its picture, and the mend of it after a metadata
// writer rewrote the header.
//
// A simple WebP (one VP8 or VP8L chunk) says whether it has transparency in its bitstream; an
// extended one (a VP8X chunk first, which a file needs to carry EXIF or XMP) says it in the
// VP8X flags, and readers that read the flags (libwebp's demuxer, vips) go by them alone. A
// writer that turns a simple lossless WebP with transparency into an extended one and leaves
// the alpha flag out makes those readers drop the alpha channel.
#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace platform {

struct WebpAlpha
{
    bool extended = false; // the file has a VP8X header
    bool flagged = false;  // ... whose alpha flag is set
    // The picture's data carries alpha: an ALPH chunk, or a lossless bitstream whose header
    // says its alpha is used.
    bool inBitstream = false;
    // Whether readers give the picture an alpha channel: by the flag where the file is extended,
    // by the bitstream where it is not.
    bool shown() const { return extended ? flagged : inBitstream; }
};

// The alpha of the WebP file `bytes`; nothing when they are no WebP whose chunks can be walked.
std::optional<WebpAlpha> webpAlpha(QByteArrayView bytes);

// Sets the VP8X alpha flag of the extended WebP `bytes` whose bitstream carries alpha; false
// when it cannot (no such file, or no alpha in its bitstream). A file whose flag is set already
// is left as it is.
bool setWebpAlphaFlag(QByteArray &bytes);

} // namespace platform
