#include "platform/imageio/MCImageProperties.h"
#include "platform/imageio/decoders/Decoders.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace platform {

namespace {

// GIF read by our own parser (giflib refuses an image whose LZW minimum code size is above 8,
// which valid files use and other readers accept), composed as browsers and viewers show it:
// the canvas starts transparent, every frame is drawn over what the frames before it left (its
// transparent index showing through), and a frame's disposal then keeps it, clears its
// rectangle to transparent or restores the canvas as it was before the frame. Parts of the
// canvas that no frame covered stay transparent; the background colour of the screen
// descriptor is not painted (browsers ignore it too). Image n is the canvas after frame n.

// Frames beyond this are not counted or shown: a hostile file cannot keep us busy.
constexpr size_t kMaximumFrames = 4096;

constexpr int kNoTransparentIndex = -1;

// The largest LZW minimum code size: its clear and end codes and one entry still fit 12 bits.
constexpr int kLargestMinimumCodeSize = 11;

// Disposal methods of the graphic control extension.
enum Disposal { kDisposalUnspecified = 0, kDisposeNone = 1, kDisposeBackground = 2, kDisposePrevious = 3 };

struct Frame
{
    int left = 0, top = 0, width = 0, height = 0;
    int transparentIndex = kNoTransparentIndex;
    int disposal = kDisposalUnspecified;
    int delay = 0; // hundredths of a second
    bool interlaced = false;
    // Where the frame's records begin in the file: its graphic control extension where one
    // precedes it, else its image descriptor.
    qsizetype start = -1;
};

// A colour table: red, green and blue of each entry.
using Palette = std::vector<std::array<uint8_t, 3>>;

// The file's bytes with a read position; reading past the end fails.
struct Stream
{
    const QByteArray &data;
    qsizetype position = 0;

    // The next byte, or -1 at the end of the file.
    int byte() { return position < data.size() ? uint8_t(data[position++]) : -1; }
    bool word(int *value)
    {
        const int low = byte(), high = byte();
        *value = low | high << 8;
        return high >= 0;
    }
    bool skip(qsizetype count)
    {
        if (count > data.size() - position)
            return false;
        position += count;
        return true;
    }
    // A colour table of 2^(bits + 1) entries.
    bool palette(int bits, Palette *palette)
    {
        const qsizetype entries = qsizetype(2) << bits;
        if (entries * 3 > data.size() - position)
            return false;
        palette->resize(size_t(entries));
        std::memcpy(palette->data(), data.constData() + position, size_t(entries) * 3);
        position += entries * 3;
        return true;
    }
    // Skips data sub-blocks up to and including the empty one that ends them.
    bool skipBlocks()
    {
        for (;;) {
            const int size = byte();
            if (size <= 0)
                return size == 0;
            if (!skip(size))
                return false;
        }
    }
};

// The logical screen: the canvas size and the global colour table (empty when there is none).
struct Screen
{
    int width = 0, height = 0;
    Palette palette;
};

// Reads the header and the logical screen descriptor, leaving the stream at the first record.
bool readScreen(Stream &stream, Screen *screen)
{
    if (!stream.skip(6) || !stream.word(&screen->width) || !stream.word(&screen->height))
        return false;
    const int flags = stream.byte();
    if (!stream.skip(2)) // background colour index, pixel aspect ratio
        return false;
    return !(flags & 0x80) || stream.palette(flags & 7, &screen->palette);
}

// The LZW decoder of one image's data: the minimum code size, then codes of (minimum code size
// + 1) up to 12 bits, least significant bit first, in data sub-blocks. Minimum code sizes up to
// 11 are read (12 would leave no room for entries; 2 is the format's least for real images, but
// encoders of one- and two-colour images write 0 and 1 too). A table that has reached its 4096
// codes is kept as it is until a clear code comes (the format's deferred clear): codes go on at
// 12 bits and add no entries.
class LzwDecoder
{
public:
    explicit LzwDecoder(Stream &stream) : m_stream(stream) {}

    // Reads the minimum code size; false when it is out of range.
    bool start()
    {
        const int size = m_stream.byte();
        if (size < 0 || size > kLargestMinimumCodeSize)
            return false;
        m_clear = 1 << size;
        for (int code = 0; code < m_clear; ++code) {
            m_prefix[size_t(code)] = kNone;
            m_suffix[size_t(code)] = m_first[size_t(code)] = uint16_t(code);
            m_length[size_t(code)] = 1;
        }
        reset();
        return true;
    }

    // Fills `out` with the next `count` palette indices; false when the data is corrupt (a code
    // the table does not hold yet) or ends before them.
    bool read(uint16_t *out, size_t count)
    {
        while (count > 0) {
            if (m_pendingAt < m_pendingEnd) {
                const size_t n = std::min(count, m_pendingEnd - m_pendingAt);
                std::copy_n(m_string.data() + m_pendingAt, n, out);
                m_pendingAt += n;
                out += n;
                count -= n;
                continue;
            }
            const int code = nextCode();
            if (code < 0 || code == m_clear + 1) // the data or its end code comes too soon
                return false;
            if (code == m_clear) {
                reset();
                continue;
            }
            if (m_previous == kNone) {
                if (code > m_clear)
                    return false;
            } else if (m_next < kTableSize) {
                // The entry the encoder made one step earlier: the previous string and the
                // first index of this one, which is the previous string's own first index when
                // this code is that very entry.
                if (code > m_next)
                    return false;
                const size_t entry = size_t(m_next);
                m_prefix[entry] = uint16_t(m_previous);
                m_first[entry] = m_first[size_t(m_previous)];
                m_suffix[entry] = code == m_next ? m_first[size_t(m_previous)] : m_first[size_t(code)];
                m_length[entry] = uint16_t(m_length[size_t(m_previous)] + 1);
                ++m_next;
            }
            // Codes widen once the next entry would not fit, counted from the first code after
            // a clear code, which makes none (this matters only for minimum code sizes below 2,
            // whose first entry already needs the wider code).
            if (m_next >= 1 << m_width && m_width < 12)
                ++m_width;
            // With a full table every 12-bit code other than clear and end is an entry.
            size_t at = m_length[size_t(code)];
            m_pendingAt = 0;
            m_pendingEnd = at;
            for (int c = code; at > 0; c = m_prefix[size_t(c)])
                m_string[--at] = m_suffix[size_t(c)];
            m_previous = code;
        }
        return true;
    }

    // Skips what is left of the data after the last pixel, through the empty sub-block.
    bool finish() { return m_stream.skip(m_blockLeft) && m_stream.skipBlocks(); }

private:
    static constexpr int kTableSize = 4096;
    static constexpr int kNone = 0xffff;

    void reset()
    {
        m_next = m_clear + 2;
        m_width = std::bit_width(unsigned(m_clear));
        m_previous = kNone;
    }

    // The next code, or -1 when the sub-blocks or the file end first.
    int nextCode()
    {
        while (m_bitCount < m_width) {
            if (m_blockLeft == 0) {
                const int size = m_stream.byte();
                if (size <= 0)
                    return -1;
                m_blockLeft = size;
            }
            const int byte = m_stream.byte();
            if (byte < 0)
                return -1;
            --m_blockLeft;
            m_bits |= uint32_t(byte) << m_bitCount;
            m_bitCount += 8;
        }
        const int code = int(m_bits & ((1u << m_width) - 1));
        m_bits >>= m_width;
        m_bitCount -= m_width;
        return code;
    }

    Stream &m_stream;
    qsizetype m_blockLeft = 0; // bytes left in the current sub-block
    uint32_t m_bits = 0;       // bits read but not used yet, the oldest lowest
    int m_bitCount = 0;
    int m_clear = 0;           // the clear code; the end code follows it
    int m_next = 0;            // the next table entry to make
    int m_width = 0;           // bits of the next code
    int m_previous = kNone;    // the code before, none after a clear
    // Each entry is its prefix entry followed by one index; first index and length cached.
    std::array<uint16_t, kTableSize> m_prefix{}, m_suffix{}, m_first{}, m_length{};
    // The indices of the last code, from m_pendingAt on not yet handed out.
    std::array<uint16_t, kTableSize> m_string{};
    size_t m_pendingAt = 0, m_pendingEnd = 0;
};

// The XMP packet of an "XMP DataXMP" application extension, given its data from behind the
// application identifier up to and including the terminating empty block. The packet is stored
// as it is, not cut into sub-blocks, and followed by a 258-byte "magic trailer" (1, 255, 254,
// ..., 1, 0, then the terminator) that makes a reader walking sub-blocks land on the
// terminator whatever the packet's bytes were. Without that trailer the data is no packet
// (nothing tells where it ends).
QByteArray xmpPacketOfApplicationData(QByteArrayView data)
{
    constexpr qsizetype kTrailer = 258;
    if (data.size() < kTrailer)
        return {};
    const QByteArrayView trailer = data.last(kTrailer);
    bool intact = uint8_t(trailer[0]) == 1 && trailer[kTrailer - 1] == 0;
    for (qsizetype i = 1; intact && i < kTrailer - 1; ++i)
        intact = uint8_t(trailer[i]) == 256 - i;
    return intact ? data.first(data.size() - kTrailer).toByteArray() : QByteArray();
}

// One extension record as a walk passes it: its label, its first data block (an application
// extension's identifier, "XMP DataXMP"), and where it stands in the file, from its introducer
// to the byte after its terminating empty block.
struct ExtensionRecord
{
    int label = 0;
    QByteArrayView firstBlock;
    qsizetype start = 0, end = 0;
};

// Walks the records after the screen descriptor in order: `onFrame(frame, palette)` at each
// image descriptor, with the image's local colour table (empty when it has none), which must
// read or skip the image data (answering false stops the walk), after the graphic control
// extension that preceded it has filled the frame's transparency, disposal and delay.
// `loopCount` receives the NETSCAPE2.0 loop count, `xmp` the XMP packet of the first "XMP
// DataXMP" application extension the walk passes, `onExtension` each extension record. False
// when the file breaks off or is corrupt before the walk ends.
template<typename OnFrame>
bool walk(Stream &stream, OnFrame onFrame, int *loopCount = nullptr, QByteArray *xmp = nullptr,
          const std::function<void(const ExtensionRecord &)> &onExtension = {})
{
    Frame pending;
    Palette local;
    for (;;) {
        const qsizetype recordStart = stream.position;
        switch (stream.byte()) {
        case 0x2c: { // image descriptor
            Frame frame = pending;
            pending = Frame();
            if (frame.start < 0)
                frame.start = recordStart;
            if (!stream.word(&frame.left) || !stream.word(&frame.top) || !stream.word(&frame.width) ||
                !stream.word(&frame.height))
                return false;
            const int flags = stream.byte();
            if (flags < 0)
                return false;
            frame.interlaced = flags & 0x40;
            local.clear();
            if ((flags & 0x80) && !stream.palette(flags & 7, &local))
                return false;
            if (!onFrame(frame, local))
                return true;
            break;
        }
        case 0x21: { // extension: its label, then data sub-blocks
            const int label = stream.byte();
            int size = stream.byte();
            if (size < 0)
                return false;
            const qsizetype at = stream.position;
            if (!stream.skip(size))
                return false;
            const auto *block = reinterpret_cast<const uint8_t *>(stream.data.constData() + at);
            if (label == 0xf9 && size == 4) { // graphic control
                pending.disposal = (block[0] >> 2) & 7;
                pending.delay = block[1] | block[2] << 8;
                pending.transparentIndex = (block[0] & 1) ? block[3] : kNoTransparentIndex;
                pending.start = recordStart;
            }
            const bool netscape = label == 0xff && size == 11 && std::memcmp(block, "NETSCAPE2.0", 11) == 0;
            const bool xmpData = label == 0xff && size == 11 && std::memcmp(block, "XMP DataXMP", 11) == 0;
            const qsizetype dataStart = stream.position;
            while (size > 0) {
                size = stream.byte();
                if (size < 0)
                    return false;
                const qsizetype sub = stream.position;
                if (!stream.skip(size))
                    return false;
                const auto *data = reinterpret_cast<const uint8_t *>(stream.data.constData() + sub);
                if (netscape && size >= 3 && data[0] == 1 && loopCount)
                    *loopCount = data[1] | data[2] << 8;
            }
            if (xmpData && xmp && xmp->isEmpty())
                *xmp = xmpPacketOfApplicationData(QByteArrayView(stream.data).sliced(dataStart, stream.position - dataStart));
            if (onExtension)
                onExtension({label, QByteArrayView(stream.data).sliced(at, dataStart - at), recordStart, stream.position});
            break;
        }
        case 0x3b: // trailer
            return true;
        default: // an unknown record, or the end of the file
            return false;
        }
    }
}

// Skips the compressed data of the current image, adding the bytes it takes to `*bytes`.
bool skipImage(Stream &stream, qint64 *bytes)
{
    const qsizetype start = stream.position;
    const int size = stream.byte();
    const bool skipped = size >= 0 && size <= kLargestMinimumCodeSize && stream.skipBlocks();
    *bytes += stream.position - start;
    return skipped;
}

// The most pixels `bytes` of LZW data can give: a code stands for at most 4096 pixels and is
// 12 bits wide once its table is that full (narrower codes stand for fewer).
constexpr qint64 kLzwPixelsPerByte = 2731;

// The pixels of a width × height screen that the frame's rectangle covers.
qint64 coveredArea(const Frame &frame, int width, int height)
{
    const qint64 across = std::min<qint64>(qint64(frame.left) + frame.width, width) - std::min(frame.left, width);
    const qint64 down = std::min<qint64>(qint64(frame.top) + frame.height, height) - std::min(frame.top, height);
    return across * down;
}

// Decodes the current image and draws it onto the RGBA canvas (rows of 4 × width bytes) with
// its colour table: transparent-index pixels and those outside the canvas leave it as it is.
// False when the data is corrupt or breaks off.
bool drawImage(Stream &stream, const Frame &frame, const Palette &palette, uint8_t *canvas, size_t width,
               size_t height)
{
    // The decoder's tables take 40 KB: on the heap, not on a worker thread's stack.
    const auto lzw = std::make_unique<LzwDecoder>(stream);
    if (!lzw->start())
        return false;
    std::vector<uint16_t> line(size_t(std::max(frame.width, 1)));
    // Interlaced images store rows in four passes.
    const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    const bool interlaced = frame.interlaced;
    const int passes = interlaced ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (int row = interlaced ? starts[pass] : 0; row < frame.height; row += interlaced ? steps[pass] : 1) {
            if (!lzw->read(line.data(), size_t(frame.width)))
                return false;
            const long y = long(frame.top) + row;
            if (y < 0 || y >= long(height))
                continue;
            uint8_t *out = canvas + size_t(y) * width * 4;
            for (int i = 0; i < frame.width; ++i) {
                const long x = long(frame.left) + i;
                const int index = line[size_t(i)];
                if (x < 0 || x >= long(width) || index == frame.transparentIndex)
                    continue;
                uint8_t *p = out + size_t(x) * 4;
                if (size_t(index) < palette.size()) {
                    const std::array<uint8_t, 3> &colour = palette[size_t(index)];
                    p[0] = colour[0];
                    p[1] = colour[1];
                    p[2] = colour[2];
                } else { // an index beyond the palette: black
                    p[0] = p[1] = p[2] = 0;
                }
                p[3] = 255;
            }
        }
    }
    return lzw->finish();
}

// Clears a frame's rectangle (clipped to the canvas) to transparent.
void clearRect(const Frame &frame, uint8_t *canvas, size_t width, size_t height)
{
    const long x0 = std::clamp<long>(frame.left, 0, long(width)), x1 = std::clamp<long>(long(frame.left) + frame.width, 0, long(width));
    const long y0 = std::clamp<long>(frame.top, 0, long(height)), y1 = std::clamp<long>(long(frame.top) + frame.height, 0, long(height));
    for (long y = y0; y < y1; ++y)
        std::memset(canvas + (size_t(y) * width + size_t(x0)) * 4, 0, size_t(x1 - x0) * 4);
}

// A frame's rows in order or interlaced (four passes).
constexpr std::string_view kGifCodings[] = {"GIF/LZW", "GIF/LZW interlaced"};

class GifDecoder final : public ImageDecoder
{
public:
    QString typeIdentifier() const override { return QStringLiteral("com.compuserve.gif"); }
    std::span<const std::string_view> codings() const override { return kGifCodings; }
    std::string_view coding(size_t index) const override
    {
        return index < m_frames.size() ? kGifCodings[m_frames[index].interlaced ? 1 : 0] : std::string_view();
    }

    bool openFormat(const QByteArray &data) override
    {
        if (!(data.startsWith("GIF87a") || data.startsWith("GIF89a")))
            return false;
        m_data = data;
        Stream stream{m_data};
        Screen screen;
        if (!readScreen(stream, &screen))
            return false;
        m_info.width = size_t(screen.width);
        m_info.height = size_t(screen.height);
        m_info.model = kCGColorSpaceModelRGB;
        m_info.bitsPerComponent = 8;
        m_info.isIndexed = true;
        // A broken tail keeps the frames read before it; a file without any has no image. A
        // frame whose data cannot give every pixel it names breaks off there too: its data
        // would run out before the frame is drawn.
        walk(stream, [&](const Frame &frame, const Palette &) {
            qint64 bytes = 0;
            if (!skipImage(stream, &bytes) || qint64(frame.width) * frame.height > bytes * kLzwPixelsPerByte)
                return false;
            m_frames.push_back(frame);
            return m_frames.size() < kMaximumFrames;
        }, &m_loopCount);
        // Without a frame, nothing but the screen tells the picture's size: one beyond the
        // limits makes the file too large, whatever else is wrong with it.
        if (m_frames.empty()) {
            (void)dimensionsAllowed(screen.width, screen.height); // notes a screen beyond them
            return false;
        }
        // The image is the whole logical screen, as browsers show it and as the file's maker
        // laid it out (a frame keeps its place on it; an animation's frames line up), its
        // uncovered part transparent; unless the screen is far larger than what the frames
        // cover: more than kBlankPixelAllowance pixels, and more than kFarLarger times the
        // bounding box of the frames on it. The image is then that box, as other readers give
        // such a file (a photo on a screen written or patched far too large), at the memory of
        // its picture (a screen that no frame touches leaves one transparent pixel). The rule
        // is the frames' places alone, whatever their number or the size of their data: a
        // valid file is never refused for its screen.
        constexpr qint64 kFarLarger = 4;
        int x0 = screen.width, y0 = screen.height, x1 = 0, y1 = 0;
        for (const Frame &frame : m_frames) {
            if (coveredArea(frame, screen.width, screen.height) == 0)
                continue;
            x0 = std::min(x0, frame.left);
            y0 = std::min(y0, frame.top);
            x1 = std::max(x1, int(std::min<qint64>(qint64(frame.left) + frame.width, screen.width)));
            y1 = std::max(y1, int(std::min<qint64>(qint64(frame.top) + frame.height, screen.height)));
        }
        if (x1 <= x0 || y1 <= y0) {
            x0 = y0 = 0;
            x1 = y1 = 1;
        }
        const qint64 screenArea = qint64(screen.width) * screen.height;
        if (screenArea > kBlankPixelAllowance && screenArea > kFarLarger * qint64(x1 - x0) * (y1 - y0)) {
            m_originX = x0;
            m_originY = y0;
            m_info.width = size_t(x1 - x0);
            m_info.height = size_t(y1 - y0);
        }
        // The limits hold for the picture the rule gives, not for a screen no frame fills.
        if (!dimensionsAllowed(qint64(m_info.width), qint64(m_info.height)))
            return false;
        // Transparent when a frame has a transparent index, or the first leaves part of the
        // canvas uncovered.
        const Frame first = placed(m_frames.front());
        m_info.hasAlpha = first.left > 0 || first.top > 0 || size_t(first.left) + size_t(first.width) < m_info.width ||
                          size_t(first.top) + size_t(first.height) < m_info.height;
        for (const Frame &frame : m_frames)
            m_info.hasAlpha = m_info.hasAlpha || frame.transparentIndex != kNoTransparentIndex;
        return true;
    }

    size_t count() const override { return m_frames.size(); }
    ImageInfo info(size_t) const override { return m_info; }

    QVariantMap formatProperties(size_t index) const override
    {
        QVariantMap gif{{kCGImagePropertyGIFLoopCount, m_loopCount}};
        if (index < m_frames.size() && m_frames[index].delay > 0) {
            gif.insert(kCGImagePropertyGIFDelayTime, m_frames[index].delay / 100.0);
            gif.insert(kCGImagePropertyGIFUnclampedDelayTime, m_frames[index].delay / 100.0);
        }
        return {{kCGImagePropertyGIFDictionary, gif}};
    }

    CGImageRef decode(size_t index, size_t) override
    {
        if (index >= m_frames.size())
            return nullptr;
        Stream stream{m_data};
        Screen screen;
        if (!readScreen(stream, &screen))
            return nullptr;
        const size_t width = m_info.width, height = m_info.height;
        // The canvas, transparent to begin with, becomes the image's pixels: no second copy
        // of a large screen is made.
        const size_t canvasBytes = width * height * 4;
        std::shared_ptr<uint8_t> canvas = allocatePixels(canvasBytes);
        if (!canvas)
            return nullptr;
        std::vector<uint8_t> saved; // the canvas before a frame that restores it
        size_t drawn = 0;
        bool intact = true;
        const bool walked = walk(stream, [&](const Frame &stored, const Palette &local) {
            const Frame frame = placed(stored);
            if (frame.disposal == kDisposePrevious && drawn < index)
                saved.assign(canvas.get(), canvas.get() + canvasBytes);
            if (!drawImage(stream, frame, local.empty() ? screen.palette : local, canvas.get(), width, height)) {
                intact = false;
                return false;
            }
            if (drawn == index)
                return false; // the frame asked for is on the canvas
            if (frame.disposal == kDisposeBackground)
                clearRect(frame, canvas.get(), width, height);
            else if (frame.disposal == kDisposePrevious && !saved.empty())
                std::memcpy(canvas.get(), saved.data(), canvasBytes);
            ++drawn;
            return true;
        });
        if (!walked || !intact || drawn != index)
            return nullptr;
        const bool alpha = m_info.hasAlpha;
        const size_t rowBytes = width * (alpha ? 4 : 3);
        if (!alpha) { // packed in place to three bytes a pixel, front to back
            uint8_t *p = canvas.get();
            for (size_t i = 0; i < width * height; ++i)
                std::memmove(p + 3 * i, p + 4 * i, 3);
        }
        return makeDecodedImage(width, height, 8, false, alpha, false, rowBytes, colorSpaceFor(kCGColorSpaceModelRGB, {}),
                                std::move(canvas));
    }

private:
    // The frame in the image's coordinates: its place on the screen less the image's origin.
    Frame placed(Frame frame) const
    {
        frame.left -= m_originX;
        frame.top -= m_originY;
        return frame;
    }

    QByteArray m_data;
    ImageInfo m_info;
    int m_originX = 0, m_originY = 0; // where the image starts on the logical screen
    std::vector<Frame> m_frames;
    int m_loopCount = 0;
};

} // namespace

std::unique_ptr<ImageDecoder> createGifDecoder()
{
    return std::make_unique<GifDecoder>();
}

namespace {

// Whether `data` is a GIF whose header and logical screen `stream` has read.
bool readGifScreen(const QByteArray &data, Stream &stream, Screen &screen)
{
    return (data.startsWith("GIF87a") || data.startsWith("GIF89a")) && readScreen(stream, &screen);
}

} // namespace

QByteArray gifXmpPacket(const QByteArray &data)
{
    Stream stream{data};
    Screen screen;
    if (!readGifScreen(data, stream, screen))
        return {};
    QByteArray xmp;
    size_t frames = 0;
    walk(stream, [&](const Frame &, const Palette &) {
        qint64 bytes = 0;
        return skipImage(stream, &bytes) && ++frames < kMaximumFrames && xmp.isEmpty();
    }, nullptr, &xmp);
    return xmp;
}

QByteArray gifWithXmpBeforeFrames(const QByteArray &data)
{
    Stream stream{data};
    Screen screen;
    if (!readGifScreen(data, stream, screen))
        return {};
    qsizetype firstFrame = -1; // where the first frame's records begin
    qsizetype firstImage = -1; // a position inside the first frame's image descriptor
    std::optional<ExtensionRecord> xmp; // the first XMP extension
    bool intact = true;
    const bool walked = walk(
        stream,
        [&](const Frame &frame, const Palette &) {
            if (firstFrame < 0) {
                firstFrame = frame.start;
                firstImage = stream.position;
            }
            qint64 bytes = 0;
            intact = skipImage(stream, &bytes);
            return intact;
        },
        nullptr, nullptr,
        [&](const ExtensionRecord &record) {
            if (!xmp && record.label == 0xff && record.firstBlock == QByteArrayView("XMP DataXMP"))
                xmp = record;
        });
    // A file that does not walk to its trailer is left as it is, as is one whose XMP already
    // stands in front of the first image (between its graphic control and its descriptor, where
    // the tool puts it, too).
    if (!walked || !intact || !xmp || firstFrame < 0 || xmp->start < firstImage)
        return {};
    QByteArray moved;
    moved.reserve(data.size());
    moved.append(QByteArrayView(data).first(firstFrame));
    moved.append(QByteArrayView(data).sliced(xmp->start, xmp->end - xmp->start));
    moved.append(QByteArrayView(data).sliced(firstFrame, xmp->start - firstFrame));
    moved.append(QByteArrayView(data).sliced(xmp->end));
    return moved;
}

} // namespace platform
