#include "platform/imageio/decoders/Decoders.h"

#include "platform/graphics/CGImage.h"

#include <jxl/decode.h>
#include <jxl/resizable_parallel_runner.h>

#include <QtEndian>

#include <cstring>

// JPEG XL images through libjxl: a bare codestream or the container, which may also hold the
// photo's Exif and XMP in boxes of their own. 8-bit images are read as 8 bits, deeper integer
// ones as 16 bits, float ones as 32-bit float; the colour space is the profile of the decoded
// pixels as libjxl reports it. libjxl applies the image's orientation while decoding, so the
// pixels come upright and the dictionary says orientation 1. Only the first frame of an
// animation is read.
namespace platform {
namespace {

using Decoder = std::unique_ptr<JxlDecoder, void (*)(JxlDecoder *)>;
using Runner = std::unique_ptr<void, void (*)(void *)>;

bool isJxl(const QByteArray &data)
{
    const JxlSignature signature =
        JxlSignatureCheck(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}

// The contents of the container's boxes of `type` ("Exif", "xml "), the first one found; a
// bare codestream has none. Compressed ("brob") boxes are left alone.
QByteArray boxContents(const QByteArray &data, const char *type)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const quint64 size = quint64(data.size());
    if (size < 12 || std::memcmp(bytes, "\0\0\0\x0cJXL \r\n\x87\n", 12) != 0)
        return {};
    quint64 at = 0;
    while (at + 8 <= size) {
        quint64 length = qFromBigEndian<quint32>(bytes + at);
        quint64 header = 8;
        if (length == 1) {
            if (at + 16 > size)
                return {};
            length = qFromBigEndian<quint64>(bytes + at + 8);
            header = 16;
        } else if (length == 0) {
            length = size - at; // the last box runs to the end
        }
        if (length < header || length > size - at)
            return {};
        if (std::memcmp(bytes + at + 4, type, 4) == 0)
            return data.mid(qsizetype(at + header), qsizetype(length - header));
        at += length;
    }
    return {};
}

class JxlImageDecoder final : public ImageDecoder
{
public:
    QString typeIdentifier() const override { return QStringLiteral("public.jpeg-xl"); }

    bool open(const QByteArray &data) override
    {
        if (data.size() < 12 || !isJxl(data))
            return false;
        Decoder decoder = makeDecoder();
        if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING) !=
                            JXL_DEC_SUCCESS)
            return false;
        if (JxlDecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size())) !=
            JXL_DEC_SUCCESS)
            return false;
        JxlDecoderCloseInput(decoder.get());
        bool haveInfo = false;
        for (;;) {
            const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
            if (status == JXL_DEC_BASIC_INFO) {
                if (JxlDecoderGetBasicInfo(decoder.get(), &m_basic) != JXL_DEC_SUCCESS)
                    return false;
                haveInfo = true;
            } else if (status == JXL_DEC_COLOR_ENCODING) {
                size_t size = 0;
                if (JxlDecoderGetICCProfileSize(decoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) ==
                        JXL_DEC_SUCCESS &&
                    size > 0 && size < (64u << 20)) {
                    QByteArray icc(qsizetype(size), Qt::Uninitialized);
                    if (JxlDecoderGetColorAsICCProfile(decoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                                       reinterpret_cast<uint8_t *>(icc.data()), size) == JXL_DEC_SUCCESS)
                        m_info.iccProfile = icc;
                }
                break;
            } else {
                return false; // an error, or the data ends before the image's header does
            }
        }
        if (!haveInfo || (m_basic.num_color_channels != 1 && m_basic.num_color_channels != 3))
            return false;
        const bool turned = m_basic.orientation >= JXL_ORIENT_TRANSPOSE;
        const qint64 width = turned ? m_basic.ysize : m_basic.xsize;
        const qint64 height = turned ? m_basic.xsize : m_basic.ysize;
        if (!dimensionsAllowed(width, height))
            return false;
        m_info.width = size_t(width);
        m_info.height = size_t(height);
        m_info.model = m_basic.num_color_channels == 1 ? kCGColorSpaceModelMonochrome : kCGColorSpaceModelRGB;
        m_info.hasAlpha = m_basic.alpha_bits > 0;
        m_info.isFloat = m_basic.exponent_bits_per_sample > 0;
        m_info.bitsPerComponent = m_info.isFloat ? 32 : m_basic.bits_per_sample > 8 ? 16 : 8;
        m_info.pixelsUpright = true;
        m_exif = boxContents(data, "Exif");
        // The Exif box starts with the offset of its TIFF header.
        if (m_exif.size() >= 4) {
            const quint32 offset = qFromBigEndian<quint32>(m_exif.constData());
            m_exif = offset <= quint32(m_exif.size() - 4) ? m_exif.mid(4 + qsizetype(offset)) : QByteArray();
        }
        m_xmp = boxContents(data, "xml ");
        m_data = data;
        return true;
    }

    ImageInfo info(size_t) const override { return m_info; }
    QByteArray exifBlock() const override { return m_exif; }
    QByteArray xmpPacket() const override { return m_xmp; }

    CGImageRef decode(size_t index, size_t) override
    {
        if (index != 0 || m_data.isEmpty())
            return nullptr;
        Decoder decoder = makeDecoder();
        if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS)
            return nullptr;
        // Large images decode on several threads; libjxl suggests how many suit the size.
        Runner runner(JxlResizableParallelRunnerCreate(nullptr), JxlResizableParallelRunnerDestroy);
        if (runner) {
            JxlResizableParallelRunnerSetThreads(
                runner.get(), JxlResizableParallelRunnerSuggestThreads(m_basic.xsize, m_basic.ysize));
            if (JxlDecoderSetParallelRunner(decoder.get(), JxlResizableParallelRunner, runner.get()) != JXL_DEC_SUCCESS)
                return nullptr;
        }
        if (JxlDecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t *>(m_data.constData()),
                               size_t(m_data.size())) != JXL_DEC_SUCCESS)
            return nullptr;
        JxlDecoderCloseInput(decoder.get());

        const size_t channels = (m_info.model == kCGColorSpaceModelMonochrome ? 1 : 3) + (m_info.hasAlpha ? 1 : 0);
        const size_t bytesPerComponent = m_info.bitsPerComponent / 8;
        const size_t rowBytes = m_info.width * channels * bytesPerComponent;
        const JxlPixelFormat format{uint32_t(channels),
                                    m_info.isFloat ? JXL_TYPE_FLOAT
                                    : bytesPerComponent == 2 ? JXL_TYPE_UINT16
                                                             : JXL_TYPE_UINT8,
                                    JXL_NATIVE_ENDIAN, 0};
        std::shared_ptr<uint8_t> pixels;
        for (;;) {
            const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
            if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
                size_t size = 0;
                if (JxlDecoderImageOutBufferSize(decoder.get(), &format, &size) != JXL_DEC_SUCCESS ||
                    size != rowBytes * m_info.height)
                    return nullptr;
                pixels = allocatePixels(size, true);
                if (!pixels || JxlDecoderSetImageOutBuffer(decoder.get(), &format, pixels.get(), size) != JXL_DEC_SUCCESS)
                    return nullptr;
            } else if (status == JXL_DEC_FULL_IMAGE) {
                break; // the first frame is the image
            } else {
                return nullptr; // an error, or the data ends before the image does
            }
        }
        if (!pixels)
            return nullptr;
        return makeDecodedImage(m_info.width, m_info.height, m_info.bitsPerComponent, m_info.isFloat, m_info.hasAlpha,
                                m_info.hasAlpha && m_basic.alpha_premultiplied, rowBytes,
                                colorSpaceFor(m_info.model, m_info.iccProfile), std::move(pixels));
    }

private:
    static Decoder makeDecoder() { return Decoder(JxlDecoderCreate(nullptr), JxlDecoderDestroy); }

    QByteArray m_data;
    JxlBasicInfo m_basic{};
    ImageInfo m_info;
    QByteArray m_exif;
    QByteArray m_xmp;
};

} // namespace

std::unique_ptr<ImageDecoder> createJxlDecoder() { return std::make_unique<JxlImageDecoder>(); }

} // namespace platform
