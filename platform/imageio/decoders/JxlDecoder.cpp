#include "platform/imageio/decoders/Decoders.h"

#include "platform/graphics/CGImage.h"

#include <jxl/decode.h>
#include <jxl/resizable_parallel_runner.h>

#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

// JPEG XL images through libjxl: a bare codestream or the container, which may also hold the
// photo's Exif and XMP in boxes of their own (plain or Brotli-compressed). 8-bit images are
// read as 8 bits, deeper integer ones as 16 bits, float ones as 32-bit float; the colour space
// is the profile of the decoded pixels as libjxl reports it. libjxl applies the image's
// orientation while decoding, so the pixels come upright and the dictionary says orientation
// 1. Only the first frame of an animation is read.
namespace platform {
namespace {

using Decoder = std::unique_ptr<JxlDecoder, void (*)(JxlDecoder *)>;
using Runner = std::unique_ptr<void, void (*)(void *)>;

// libjxl prints what it finds wrong with a damaged file ("./lib/jxl/decode.cc:1234: JXL_FAILURE:
// ...") to the C library's standard error stream and has no hook to stop it, where the other
// decoders' libraries take handlers that keep quiet. While a decoder works, `stderr` is a
// stream that passes every line on to the real one but the library's own; a line another
// thread writes meanwhile still goes out. The stream is never closed, since a thread may have
// taken the pointer before it was put back.
class LibraryReportsSilenced
{
public:
    LibraryReportsSilenced()
    {
        Filter &f = filter();
        std::lock_guard<std::mutex> lock(f.lock);
        if (f.users++ > 0)
            return;
        if (!f.stream) {
            f.stream = fopencookie(&f, "w", cookie_io_functions_t{nullptr, write, nullptr, nullptr});
            if (!f.stream)
                return;
            setvbuf(f.stream, nullptr, _IOLBF, 0);
        }
        flockfile(f.stream);
        f.original = stderr;
        funlockfile(f.stream);
        stderr = f.stream;
    }
    ~LibraryReportsSilenced()
    {
        Filter &f = filter();
        std::lock_guard<std::mutex> lock(f.lock);
        if (--f.users > 0 || !f.stream)
            return;
        stderr = f.original;
        // A line left unfinished goes out as it is.
        std::fflush(f.stream);
        flockfile(f.stream);
        if (!f.pending.empty())
            std::fwrite(f.pending.data(), 1, f.pending.size(), f.original);
        f.pending.clear();
        funlockfile(f.stream);
    }
    LibraryReportsSilenced(const LibraryReportsSilenced &) = delete;
    LibraryReportsSilenced &operator=(const LibraryReportsSilenced &) = delete;

private:
    struct Filter
    {
        std::mutex lock; // guards users and the swap of `stderr`
        int users = 0;
        FILE *original = nullptr; // the stream it stands in for; guarded by the stream's lock
        FILE *stream = nullptr;
        std::string pending; // an unfinished line; guarded by the stream's own lock
        bool afterLibraryLine = false; // the last line was the library's; the same
    };

    // Never destroyed: the C library may flush the stream after static objects are gone.
    static Filter &filter()
    {
        static Filter *f = new Filter;
        return *f;
    }

    // A line of the library's: it starts with one of its source files and a line number.
    static bool isLibraryLine(std::string_view line)
    {
        const std::string_view file = line.substr(0, line.find(':'));
        return file.find("jxl/") != std::string_view::npos &&
               (file.ends_with(".cc") || file.ends_with(".h") || file.ends_with(".cpp"));
    }

    static ssize_t write(void *cookie, const char *bytes, size_t size)
    {
        auto *f = static_cast<Filter *>(cookie);
        f->pending.append(bytes, size);
        size_t start = 0;
        for (size_t end; (end = f->pending.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string_view line(f->pending.data() + start, end + 1 - start);
            // The library ends some of its lines twice: the empty line after one is its too.
            const bool library = isLibraryLine(line) || (line == "\n" && f->afterLibraryLine);
            f->afterLibraryLine = isLibraryLine(line);
            if (!library)
                std::fwrite(line.data(), 1, line.size(), f->original);
        }
        f->pending.erase(0, start);
        return ssize_t(size);
    }
};

bool isJxl(const QByteArray &data)
{
    const JxlSignature signature =
        JxlSignatureCheck(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}

// The contents of the container's first "Exif" and first "xml " box. cjxl Brotli-compresses
// metadata boxes by default ("brob" boxes): libjxl gives them decompressed. A bare codestream
// has none; a box that breaks off or runs past `kMaximumBox` is left out.
void readMetadataBoxes(const QByteArray &data, QByteArray *exif, QByteArray *xmp)
{
    constexpr size_t kMaximumBox = size_t(64) << 20;
    std::unique_ptr<JxlDecoder, void (*)(JxlDecoder *)> decoder(JxlDecoderCreate(nullptr), JxlDecoderDestroy);
    if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BOX) != JXL_DEC_SUCCESS)
        return;
    // Without Brotli in libjxl, compressed boxes keep their own type and are passed over.
    const bool decompressed = JxlDecoderSetDecompressBoxes(decoder.get(), JXL_TRUE) == JXL_DEC_SUCCESS;
    if (JxlDecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size())) !=
        JXL_DEC_SUCCESS)
        return;
    JxlDecoderCloseInput(decoder.get());
    QByteArray *target = nullptr; // the block the box being read goes to
    QByteArray contents;
    size_t filled = 0;
    const auto finish = [&] {
        if (!target)
            return;
        const size_t unused = JxlDecoderReleaseBoxBuffer(decoder.get());
        contents.truncate(contents.size() - qsizetype(unused));
        *target = contents;
        target = nullptr;
    };
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_BOX) {
            finish();
            JxlBoxType type = {};
            if (JxlDecoderGetBoxType(decoder.get(), type, decompressed ? JXL_TRUE : JXL_FALSE) != JXL_DEC_SUCCESS)
                return;
            if (std::memcmp(type, "Exif", 4) == 0 && exif->isEmpty())
                target = exif;
            else if (std::memcmp(type, "xml ", 4) == 0 && xmp->isEmpty())
                target = xmp;
            if (target) {
                contents = QByteArray(qsizetype(64) << 10, Qt::Uninitialized);
                filled = 0;
                if (JxlDecoderSetBoxBuffer(decoder.get(), reinterpret_cast<uint8_t *>(contents.data()),
                                           size_t(contents.size())) != JXL_DEC_SUCCESS)
                    return;
            }
        } else if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT && target) {
            filled = size_t(contents.size()) - JxlDecoderReleaseBoxBuffer(decoder.get());
            if (size_t(contents.size()) * 2 > kMaximumBox)
                return;
            contents.resize(contents.size() * 2);
            if (JxlDecoderSetBoxBuffer(decoder.get(), reinterpret_cast<uint8_t *>(contents.data()) + filled,
                                       size_t(contents.size()) - filled) != JXL_DEC_SUCCESS)
                return;
        } else if (status == JXL_DEC_SUCCESS) {
            finish();
            return;
        } else {
            return; // an error, or the data ends: the box being read is left out
        }
    }
}

// A bare codestream, or one in the format's box container.
constexpr std::string_view kJxlCodings[] = {"JPEG XL/codestream", "JPEG XL/container"};

class JxlImageDecoder final : public ImageDecoder
{
public:
    QString typeIdentifier() const override { return QStringLiteral("public.jpeg-xl"); }
    std::span<const std::string_view> codings() const override { return kJxlCodings; }
    std::string_view coding(size_t) const override { return m_coding; }

    bool openFormat(const QByteArray &data) override
    {
        if (data.size() < 12 || !isJxl(data))
            return false;
        m_coding = kJxlCodings[data.startsWith(QByteArray("\0\0\0\x0CJXL ", 8)) ? 1 : 0];
        const LibraryReportsSilenced quiet;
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
        readMetadataBoxes(data, &m_exif, &m_xmp);
        // The Exif box starts with the offset of its TIFF header.
        if (m_exif.size() >= 4) {
            const quint32 offset = qFromBigEndian<quint32>(m_exif.constData());
            m_exif = offset <= quint32(m_exif.size() - 4) ? m_exif.mid(4 + qsizetype(offset)) : QByteArray();
        }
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
        const LibraryReportsSilenced quiet;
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
    std::string_view m_coding;
    ImageInfo m_info;
    QByteArray m_exif;
    QByteArray m_xmp;
};

} // namespace

std::unique_ptr<ImageDecoder> createJxlDecoder() { return std::make_unique<JxlImageDecoder>(); }

} // namespace platform
