#include "platform/imageio/decoders/Decoders.h"

#include <webp/decode.h>
#include <webp/demux.h>

namespace platform {

namespace {

// WebP through libwebp: the still image, or the first frame of an animation; the ICC, EXIF
// and XMP chunks through the demuxer.
// A still image, lossy (its alpha, if any, in a chunk of its own) or lossless, and the first
// frame of an animation, lossy or lossless.
constexpr std::string_view kWebPCodings[] = {"WebP/lossy", "WebP/lossy with alpha", "WebP/lossless",
                                             "WebP/animation lossy", "WebP/animation lossless"};

// The coding of a frame's bitstream (its VP8 or VP8L chunk, after an ALPH chunk if any).
std::string_view webpCoding(const QByteArray &frame, bool animated)
{
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(reinterpret_cast<const uint8_t *>(frame.constData()), size_t(frame.size()), &features) !=
        VP8_STATUS_OK)
        return {};
    if (features.format == 2)
        return kWebPCodings[animated ? 4 : 2];
    if (features.format != 1)
        return {};
    return animated ? kWebPCodings[3] : kWebPCodings[features.has_alpha ? 1 : 0];
}

class WebPDecoder final : public ImageDecoder
{
public:
    QString typeIdentifier() const override { return QStringLiteral("org.webmproject.webp"); }
    std::span<const std::string_view> codings() const override { return kWebPCodings; }
    std::string_view coding(size_t) const override { return m_coding; }

    bool openFormat(const QByteArray &data) override
    {
        if (data.size() < 16 || !data.startsWith("RIFF") || data.mid(8, 4) != "WEBP")
            return false;
        m_data = data;
        WebPData webp{reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size())};
        WebPDemuxer *demux = WebPDemux(&webp);
        if (!demux)
            return false;
        const int w = int(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH));
        const int h = int(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT));
        const uint32_t flags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
        m_info.iccProfile = chunk(demux, "ICCP");
        m_exif = chunk(demux, "EXIF");
        // Some writers keep the JPEG APP1 prefix in the chunk.
        if (m_exif.startsWith(QByteArray("Exif\0\0", 6)))
            m_exif.remove(0, 6);
        m_xmp = chunk(demux, "XMP ");
        WebPIterator frame;
        bool ok = WebPDemuxGetFrame(demux, 1, &frame);
        if (ok) {
            m_frame = QByteArray(reinterpret_cast<const char *>(frame.fragment.bytes), qsizetype(frame.fragment.size));
            m_frameX = frame.x_offset;
            m_frameY = frame.y_offset;
            m_info.hasAlpha = frame.has_alpha || (flags & ALPHA_FLAG);
            m_coding = webpCoding(m_frame, flags & ANIMATION_FLAG);
            WebPDemuxReleaseIterator(&frame);
        }
        WebPDemuxDelete(demux);
        if (!ok || !dimensionsAllowed(w, h))
            return false;
        m_info.width = size_t(w);
        m_info.height = size_t(h);
        m_info.bitsPerComponent = 8;
        m_info.model = kCGColorSpaceModelRGB;
        return true;
    }

    ImageInfo info(size_t) const override { return m_info; }
    QByteArray exifBlock() const override { return m_exif; }
    QByteArray xmpPacket() const override { return m_xmp; }

    CGImageRef decode(size_t index, size_t) override
    {
        if (index != 0)
            return nullptr;
        int fw = 0, fh = 0;
        const auto *bytes = reinterpret_cast<const uint8_t *>(m_frame.constData());
        if (!WebPGetInfo(bytes, size_t(m_frame.size()), &fw, &fh) || fw <= 0 || fh <= 0 ||
            size_t(m_frameX + fw) > m_info.width || size_t(m_frameY + fh) > m_info.height)
            return nullptr;
        if (!frameCanFill(bytes, size_t(m_frame.size())))
            return nullptr;
        const size_t channels = m_info.hasAlpha ? 4 : 3;
        const size_t rowBytes = m_info.width * channels;
        std::shared_ptr<uint8_t> pixels = allocatePixels(rowBytes * m_info.height);
        if (!pixels)
            return nullptr;
        // The first frame drawn at its offset on a transparent canvas.
        uint8_t *origin = pixels.get() + size_t(m_frameY) * rowBytes + size_t(m_frameX) * channels;
        const size_t size = rowBytes * (size_t(fh) - 1) + size_t(fw) * channels;
        const uint8_t *ok = m_info.hasAlpha ? WebPDecodeRGBAInto(bytes, size_t(m_frame.size()), origin, size, int(rowBytes))
                                            : WebPDecodeRGBInto(bytes, size_t(m_frame.size()), origin, size, int(rowBytes));
        if (!ok)
            return nullptr;
        return makeDecodedImage(m_info.width, m_info.height, 8, false, m_info.hasAlpha, false, rowBytes,
                                colorSpaceFor(kCGColorSpaceModelRGB, m_info.iccProfile), std::move(pixels));
    }

private:
    // Whether the first frame's data can fill the canvas, which is allocated whole before
    // decoding (and a lossless frame whole again inside libwebp). A lossy macroblock of 16 × 16
    // pixels costs more than a bit (its prediction modes have fixed odds); lossless codes may
    // cost nothing a pixel. Uncovered canvas is transparent: a small canvas passes whatever its
    // frame.
    bool frameCanFill(const uint8_t *bytes, size_t size) const
    {
        constexpr qint64 kLossyPixelsPerByte = 256 * 8, kLosslessPixelsPerByte = kFlatPixelsPerByte;
        WebPBitstreamFeatures features;
        if (WebPGetFeatures(bytes, size, &features) != VP8_STATUS_OK)
            return false;
        const qint64 canvas = qint64(m_info.width) * qint64(m_info.height);
        const qint64 perByte = features.format == 2 ? kLosslessPixelsPerByte : kLossyPixelsPerByte;
        return canvas <= kBlankPixelAllowance || storedDataCanFill(qint64(size), perByte, canvas);
    }

    static QByteArray chunk(WebPDemuxer *demux, const char *fourcc)
    {
        WebPChunkIterator it;
        QByteArray result;
        if (WebPDemuxGetChunk(demux, fourcc, 1, &it))
            result = QByteArray(reinterpret_cast<const char *>(it.chunk.bytes), qsizetype(it.chunk.size));
        WebPDemuxReleaseChunkIterator(&it);
        return result;
    }

    QByteArray m_data;
    QByteArray m_frame; // the first frame's bitstream (points into m_data's copy)
    int m_frameX = 0, m_frameY = 0;
    std::string_view m_coding;
    ImageInfo m_info;
    QByteArray m_exif;
    QByteArray m_xmp;
};

} // namespace

std::unique_ptr<ImageDecoder> createWebPDecoder() { return std::make_unique<WebPDecoder>(); }

} // namespace platform
