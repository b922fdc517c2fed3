#include "platform/imageio/decoders/BmpBitfields.h"
#include "platform/imageio/decoders/Decoders.h"

#include "platform/graphics/CGImage.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Whether the data looks like a file of one format, before Qt's reader is asked.
using Sniffer = bool (*)(const QByteArray &data);
// The coding of a file the sniffer accepted, as its header says; one not among the format's
// codings for those its decoder does not read.
using CodingOf = std::string_view (*)(const QByteArray &data);
// For formats whose header Qt's reader does not read in every valid form: the header in a form
// it reads, to stand for the data's first `*replaced` bytes; empty when the data's own serves.
using HeaderRewrite = QByteArray (*)(const QByteArray &data, qsizetype *replaced);

// Data read with its first bytes replaced by others, without copying the rest.
class SplicedDevice final : public QIODevice
{
public:
    SplicedDevice(QByteArray head, QByteArrayView rest) : m_head(std::move(head)), m_rest(rest)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return m_head.size() + m_rest.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 done = 0;
        for (qint64 at = pos(); done < maxSize && at < size();) {
            const QByteArrayView part =
                at < m_head.size() ? QByteArrayView(m_head).sliced(at) : m_rest.sliced(at - m_head.size());
            const qint64 count = std::min<qint64>(maxSize - done, part.size());
            std::memcpy(data + done, part.data(), size_t(count));
            done += count;
            at += count;
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_head;
    QByteArrayView m_rest;
};

// Whether a BMP (one that looksLikeBmp) has more pixels than Qt's reader takes: 16384 × 16384.
bool beyondQtBmpReader(const QByteArray &data);

// Gray maps and pixmaps whose largest value is not 255 are read here: Qt's reader reads them at
// 8 bits, cutting each sample down rather than rounding it. `*own` says whether the data is
// such a map and `*header` receives its header; with `pixels`, its samples too, scaled to 8
// bits (a largest value below 255) or 16 (above) and rounded as netpbm scales them. False for
// data that is no such map, or whose raster does not hold every sample (or, in the plain forms,
// holds something other than digits, white space and comments).
struct PnmHeader;
bool readWidePnm(const QByteArray &data, PnmHeader *header, bool *own, std::shared_ptr<uint8_t> *pixels);

// The AND mask of an icon's first image when it is a bitmap of 16 or 24 bits a pixel, whose
// mask Qt's reader leaves unread: its rows of `width` bits, the top row first, a set bit
// transparent; empty when the image is of another kind or its mask is not all there.
std::vector<QByteArray> iconMaskRows(const QByteArray &data, int width, int height);

// Formats read through Qt's own readers and image plug-ins (BMP, the portable any-maps, Windows
// icons), which check their input and honour an allocation limit. Each is sniffed by
// its content first, so a reader is asked only about files of its own format.
class QtDecoder final : public ImageDecoder
{
public:
    QtDecoder(const char *format, QString type, std::span<const std::string_view> codings, CodingOf codingOf,
              Sniffer sniffer, HeaderRewrite rewrite = nullptr)
        : m_format(format), m_type(std::move(type)), m_codings(codings), m_codingOf(codingOf), m_sniffer(sniffer),
          m_rewrite(rewrite)
    {
    }

    QString typeIdentifier() const override { return m_type; }
    std::span<const std::string_view> codings() const override { return m_codings; }
    std::string_view coding(size_t) const override { return m_coding; }

    bool openFormat(const QByteArray &data) override
    {
        if (!m_sniffer(data))
            return false;
        m_data = data;
        m_coding = m_codingOf(m_data);
        // A coding the data names but that is not read: Qt's reader would only find the file
        // broken. (One the data does not name, empty, is left to the reader to judge.)
        if (!m_coding.empty() && std::find(m_codings.begin(), m_codings.end(), m_coding) == m_codings.end()) {
            noteCodingNotRead(m_coding);
            return false;
        }
        if (m_format == "bmp" && readBmpBitfields(m_data, &m_bitfields)) { // channels by masks: ours
            if (!m_bitfields.width)
                return false; // broken
            m_info.width = m_bitfields.width;
            m_info.height = m_bitfields.height;
            m_info.hasAlpha = m_bitfields.hasAlpha;
            return true;
        }
        m_bitfields = BmpBitfields();
        if (m_format == "ppm" && openOwnPnm())
            return m_ownPnm;
        // Qt's BMP reader finds a larger picture than it takes broken: the file may be whole,
        // and is of a coding not read rather than damaged.
        if (m_format == "bmp" && beyondQtBmpReader(m_data)) {
            noteCodingNotRead("BMP/more than 268 megapixels");
            return false;
        }
        m_header = m_rewrite ? m_rewrite(m_data, &m_replaced) : QByteArray();
        const std::unique_ptr<QIODevice> device = openDevice();
        QImageReader reader(device.get(), m_format);
        configure(reader);
        // Asked whether it can read before anything else: some readers (icons) answer the size
        // only then.
        if (!reader.canRead())
            return false;
        // Qt's BMP reader answers the header's height as it stands, negative for rows stored
        // top first; the image it reads is as high as the magnitude.
        const QSize size = reader.size();
        const qint64 width = size.width(), height = std::abs(qint64(size.height()));
        if (!dimensionsAllowed(width, height))
            return false;
        m_info.width = size_t(width);
        m_info.height = size_t(height);
        m_info.bitsPerComponent = 8;
        const QImage::Format format = reader.imageFormat();
        m_info.hasAlpha = QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha;
        // Gray maps (and bitmaps, black and white) stay gray; palettes of other formats are colour.
        const bool gray = format == QImage::Format_Grayscale8 || format == QImage::Format_Grayscale16 ||
                          (m_format == "ppm" && format == QImage::Format_Mono);
        m_info.model = gray && !m_info.hasAlpha ? kCGColorSpaceModelMonochrome : kCGColorSpaceModelRGB;
        m_info.isIndexed = !gray && (format == QImage::Format_Indexed8 || format == QImage::Format_Mono);
        if (m_format == "ico" && !iconMaskRows(m_data, int(width), int(height)).empty())
            m_info.hasAlpha = true;
        return true;
    }

    ImageInfo info(size_t) const override { return m_info; }

    CGImageRef decode(size_t index, size_t) override
    {
        if (index > 0)
            return nullptr;
        if (m_bitfields.width)
            return decodeBmpBitfields(m_data, m_bitfields);
        if (m_ownPnm)
            return decodeOwnPnm();
        const std::unique_ptr<QIODevice> device = openDevice();
        QImageReader reader(device.get(), m_format);
        configure(reader);
        QImage image;
        if (!reader.read(&image))
            return nullptr;
        if (image.isNull() || !dimensionsAllowed(image.width(), image.height()))
            return nullptr;
        const std::vector<QByteArray> mask =
            m_format == "ico" ? iconMaskRows(m_data, image.width(), image.height()) : std::vector<QByteArray>();
        const bool gray = m_info.model == kCGColorSpaceModelMonochrome;
        const bool alpha = !gray && (image.hasAlphaChannel() || !mask.empty());
        image = image.convertToFormat(gray ? QImage::Format_Grayscale8
                                      : alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        if (image.isNull())
            return nullptr;
        // Qt's reader takes the transparency of icons of 1 to 8 bits a pixel from their mask,
        // and that of 32-bit ones from their alpha, but leaves 16- and 24-bit ones opaque.
        for (int y = 0; y < int(mask.size()); ++y) {
            uchar *row = image.scanLine(y);
            const auto *bits = reinterpret_cast<const uchar *>(mask[size_t(y)].constData());
            for (int x = 0; x < image.width(); ++x)
                if (bits[x / 8] & (0x80 >> (x % 8)))
                    row[x * 4 + 3] = 0;
        }
        const size_t w = size_t(image.width()), h = size_t(image.height());
        const size_t rowBytes = w * (gray ? 1 : alpha ? 4 : 3);
        std::shared_ptr<uint8_t> pixels = allocatePixels(rowBytes * h);
        if (!pixels)
            return nullptr;
        for (size_t y = 0; y < h; ++y)
            std::memcpy(pixels.get() + y * rowBytes, image.constScanLine(int(y)), rowBytes);
        return makeDecodedImage(w, h, 8, false, alpha, false, rowBytes, colorSpaceFor(m_info.model, {}),
                                std::move(pixels));
    }

private:
    // Whether the data is a gray map or pixmap read here (see readWidePnm), its facts then set.
    bool openOwnPnm();
    CGImageRef decodeOwnPnm();

    // The data for Qt's reader: the file's own, or with its header rewritten.
    std::unique_ptr<QIODevice> openDevice()
    {
        if (!m_header.isEmpty())
            return std::make_unique<SplicedDevice>(m_header, QByteArrayView(m_data).sliced(m_replaced));
        auto buffer = std::make_unique<QBuffer>(&m_data);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    }

    static void configure(QImageReader &reader)
    {
        reader.setAllocationLimit(int(CGImage::kMaximumPixelCount * 4 / (1024 * 1024)));
    }

    QByteArray m_format;
    QString m_type;
    std::span<const std::string_view> m_codings;
    CodingOf m_codingOf;
    std::string_view m_coding;
    Sniffer m_sniffer;
    HeaderRewrite m_rewrite;
    QByteArray m_data;
    QByteArray m_header; // read in place of the data's first m_replaced bytes, when not empty
    qsizetype m_replaced = 0;
    ImageInfo m_info;
    BmpBitfields m_bitfields; // filled when the file is one of those we read ourselves
    bool m_ownPnm = false;    // a gray map or pixmap read here rather than by Qt's reader
};

// What a BMP's headers say of where its palette and pixels lie. The palette, of a picture of up
// to 8 bits a pixel, begins after the info header; its entries are 3 bytes under OS/2's first
// header, else 4. Qt's reader takes as many as the header names (OS/2's first header names none:
// as many as the depth allows); those the file holds are the ones before its pixel data.
struct BmpLayout
{
    uint32_t headerSize = 0, offset = 0;
    int64_t width = 0, height = 0; // the height as stored: negative for rows top first
    uint16_t bitsPerPixel = 0;
    uint32_t compression = 0;
    int64_t paletteAt = 0, entryBytes = 4;
    int64_t paletteRead = 0; // entries Qt's reader takes
    int64_t paletteHeld = 0; // entries before the pixel data, at most paletteRead
};

// The layout of `data`, a BMP whose info header's size is one of those read (at least 26 bytes,
// 34 for the larger headers).
BmpLayout readBmpLayout(const QByteArray &data)
{
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    BmpLayout bmp;
    bmp.headerSize = qFromLittleEndian<quint32>(b + 14);
    bmp.offset = qFromLittleEndian<quint32>(b + 10);
    const bool core = bmp.headerSize == 12; // OS/2's first header: 16-bit sides, no compression
    bmp.width = core ? qFromLittleEndian<quint16>(b + 18) : qFromLittleEndian<qint32>(b + 18);
    bmp.height = core ? qFromLittleEndian<quint16>(b + 20) : qFromLittleEndian<qint32>(b + 22);
    bmp.bitsPerPixel = qFromLittleEndian<quint16>(b + (core ? 24 : 28));
    bmp.compression = core ? 0 : qFromLittleEndian<quint32>(b + 30);
    if (bmp.bitsPerPixel > 8)
        return bmp;
    const uint32_t named = !core && data.size() >= 50 ? qFromLittleEndian<quint32>(b + 46) : 0;
    bmp.paletteAt = 14 + int64_t(bmp.headerSize);
    bmp.entryBytes = core ? 3 : 4;
    bmp.paletteRead = named ? named : int64_t(1) << bmp.bitsPerPixel;
    if (bmp.offset >= bmp.paletteAt)
        bmp.paletteHeld = std::min(bmp.paletteRead, (bmp.offset - bmp.paletteAt) / bmp.entryBytes);
    return bmp;
}

bool beyondQtBmpReader(const QByteArray &data)
{
    if (data.size() < 34)
        return false; // Qt's reader finds the header broken
    const BmpLayout bmp = readBmpLayout(data);
    return bmp.width * std::abs(bmp.height) > int64_t(16384) * 16384;
}

// Whether the run-length data of a BMP (RLE8 with `bitsPerPixel` 8, RLE4 with 4) is whole and
// sound: it ends as a whole stream does, at its end-of-bitmap marker or with every row it
// declares, and every pixel it gives lies in its row, padded as a stored row is to a whole
// number of 4 bytes, and names one of the palette's `colours` entries. Qt's reader leaves the
// pixels of a stream that stops early as they were (a file cut short would read as an image
// with a flat fill below the cut), cuts a run short at the end of its row (where other readers
// carry one past the padding on into the next) and draws an index past the palette black: each
// of them is damage. Pixels in the padding are no part of the picture: writers that code each
// row out to its padding (ImageMagick does) have their runs reach into it, and every reader
// drops them (whatever palette entry they name). The stream is pairs: a count and a colour (a
// run; under RLE4 of two indices in turn), or a zero and an escape: 0 ends a row, 1 ends the
// bitmap, 2 moves right and up by the next two bytes, and 3 or more starts that many indices
// stored as they are (padded to an even number of bytes). What follows the end of the top row
// is not read.
bool runLengthStreamIsSound(QByteArrayView stream, int64_t width, int64_t height, int bitsPerPixel, int64_t colours)
{
    const auto *b = reinterpret_cast<const uint8_t *>(stream.data());
    const qsizetype size = stream.size();
    int64_t x = 0, y = 0;
    // The pixels of a row with its padding: at most 2^31 × 8 bits, no overflow.
    const int64_t paddedWidth = (width * bitsPerPixel + 31) / 32 * 32 / bitsPerPixel;
    // Whether `count` pixels from (x, y) lie in the picture's row or its padding.
    const auto fits = [&](int64_t count) { return y < height && x + count <= paddedWidth; };
    // Index `i` of those that `bytes` store (two to a byte under RLE4, the high half first).
    const auto index = [bitsPerPixel](const uint8_t *bytes, int64_t i) {
        return bitsPerPixel == 4 ? (bytes[i / 2] >> (i % 2 ? 0 : 4)) & 15 : bytes[i];
    };
    for (qsizetype at = 0; size - at >= 2; at += 2) {
        const uint8_t count = b[at], escape = b[at + 1];
        if (count > 0) {
            // The run's colour byte: one index, or under RLE4 two (the second from the run's
            // second pixel on), each judged where it falls inside the picture's row.
            const int64_t shown = std::clamp<int64_t>(width - x, 0, count);
            const bool outside = bitsPerPixel == 4 ? (shown > 0 && (escape >> 4) >= colours) ||
                                                         (shown > 1 && (escape & 15) >= colours)
                                                   : shown > 0 && escape >= colours;
            if (!fits(count) || outside)
                return false;
            x += count;
            continue;
        }
        if (escape == 0) {
            x = 0;
            if (++y >= height)
                return true;
        } else if (escape == 1) {
            return true;
        } else if (escape == 2) {
            if (size - at < 4)
                return false;
            x += b[at + 2];
            y += b[at + 3];
            at += 2;
        } else {
            const qsizetype bytes = bitsPerPixel == 4 ? (escape + 1) / 2 : escape;
            const qsizetype padded = (bytes + 1) & ~qsizetype(1);
            if (size - at - 2 < padded || !fits(escape))
                return false;
            for (int64_t i = 0, shown = std::clamp<int64_t>(width - x, 0, escape); i < shown; ++i)
                if (index(b + at + 2, i) >= colours)
                    return false;
            x += escape;
            at += padded;
        }
    }
    return y >= height || (y == height - 1 && x >= width);
}

// Whether every index of a BMP's stored rows (`bitsPerPixel` 1, 4 or 8, the first pixel in a
// byte's high bits, rows `stride` bytes apart) names one of the palette's `colours` entries.
bool storedIndicesInPalette(const uchar *rows, int64_t width, int64_t height, int64_t stride, int bitsPerPixel,
                            int64_t colours)
{
    if (colours >= int64_t(1) << bitsPerPixel)
        return true;
    const int mask = (1 << bitsPerPixel) - 1;
    for (int64_t y = 0; y < height; ++y) {
        const uchar *row = rows + y * stride;
        for (int64_t x = 0; x < width; ++x) {
            const int64_t bit = x * bitsPerPixel;
            if (((row[bit / 8] >> (8 - bitsPerPixel - bit % 8)) & mask) >= colours)
                return false;
        }
    }
    return true;
}

bool looksLikeBmp(const QByteArray &data)
{
    if (data.size() < 26 || !data.startsWith("BM"))
        return false;
    const uint32_t headerSize = qFromLittleEndian<quint32>(data.constData() + 14);
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 64 &&
        headerSize != 108 && headerSize != 124)
        return false;
    // Qt fills a short pixel array with black; a truncated file must read as broken instead,
    // and one whose header promises more pixels than its data can fill must not make the
    // reader allocate them.
    if (headerSize >= 40 && data.size() < 34)
        return true; // Qt's reader finds such a header broken
    const BmpLayout bmp = readBmpLayout(data);
    const int64_t width = bmp.width, height = std::abs(bmp.height);
    const int64_t available = int64_t(data.size()) - int64_t(bmp.offset);
    // The sides are judged before the data: a header beyond the limits makes the file too
    // large, whatever else is wrong with it.
    if (width <= 0 || (height > 0 && !dimensionsAllowed(width, height)) || available < 0)
        return false;
    const QByteArrayView pixels = QByteArrayView(data).sliced(bmp.offset);
    if (bmp.compression == 1 || bmp.compression == 2) {
        // Run-length data is stored bottom-up only: a negative height there is a broken header.
        if (bmp.height < 0)
            return false;
        // Run-length data: a count and an index give at most 255 pixels. Rows the data skips
        // (end of line, delta, end of bitmap) are left blank, so a small picture passes whatever
        // its data; a large one needs data that can cover it.
        if (!runLengthStreamIsSound(pixels, width, height, bmp.compression == 2 ? 4 : 8, bmp.paletteHeld))
            return false;
        return width * height <= kBlankPixelAllowance || storedDataCanFill(available / 2, 255, width * height);
    }
    if (bmp.compression != 0 && bmp.compression != 3 && bmp.compression != 6)
        return true; // Qt's reader refuses the rest
    const int64_t stride = ((width * bmp.bitsPerPixel + 31) / 32) * 4; // at most 2^31 × 2^16 bits: no overflow
    // Divided rather than multiplied: stride × height can pass the range of int64_t. Indices
    // past the palette, which Qt's reader draws black, are damage.
    return stride > 0 && height <= available / stride &&
           (bmp.bitsPerPixel > 8 || bmp.compression != 0 ||
            storedIndicesInPalette(reinterpret_cast<const uchar *>(pixels.data()), width, height, stride,
                                   bmp.bitsPerPixel, bmp.paletteHeld));
}

// Qt's reader takes the palette's entries from where the info header ends, as many as it takes
// (see BmpLayout), and reads the pixels from the header's data offset only when that lies
// beyond them, else right after them: a palette shorter than that (as OS/2 writers store one)
// would shift the picture sideways by the entries it lacks. The reader is handed the headers
// and the palette padded to its full count instead, the pixels following it; an index into the
// padding is refused before (see storedIndicesInPalette).
QByteArray bmpWithWholePalette(const QByteArray &data, qsizetype *replaced)
{
    // (A larger header cut short is left to Qt's reader, which finds it broken.)
    if (data.size() < (qFromLittleEndian<quint32>(data.constData() + 14) == 12 ? 26 : 34))
        return {};
    const BmpLayout bmp = readBmpLayout(data);
    const int64_t end = bmp.paletteAt + bmp.paletteRead * bmp.entryBytes;
    if (bmp.bitsPerPixel > 8 || bmp.paletteRead > 256 || bmp.offset < bmp.paletteAt || bmp.offset >= end ||
        bmp.offset > data.size())
        return {};
    *replaced = bmp.offset;
    QByteArray head = data.left(bmp.offset) + QByteArray(end - bmp.offset, '\0');
    qToLittleEndian<quint32>(quint32(end), head.data() + 10);
    return head;
}

// The header of a portable bitmap, gray map or pixmap ("P1" to "P6"): its numbers (width,
// height and, but in bitmaps, the largest value) and where its raster begins. White space and
// comments (from "#" to the end of the line) may stand anywhere between the magic number and
// the numbers, several in a row; one white space character ends the header, or a comment after
// the last number, whose line end is then that character.
struct PnmHeader
{
    int kind = 0;
    qint64 width = 0, height = 0, maximum = 1;
    qsizetype rasterAt = 0;
    bool commented = false;
};

bool readPnmHeader(const QByteArray &data, PnmHeader *header)
{
    if (!(data.size() >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6'))
        return false;
    const auto isSpace = [](char c) { return QByteArrayView(" \t\r\n\v\f").contains(c); };
    qsizetype at = 2;
    const auto skipComment = [&] {
        header->commented = true;
        while (at < data.size() && data[at] != '\n' && data[at] != '\r')
            ++at;
    };
    header->kind = data[1] - '0';
    qint64 *numbers[] = {&header->width, &header->height, &header->maximum};
    const int count = header->kind == 1 || header->kind == 4 ? 2 : 3;
    for (int i = 0; i < count; ++i) {
        // At least one white space character or comment before each number.
        const qsizetype separator = at;
        for (;;) {
            while (at < data.size() && isSpace(data[at]))
                ++at;
            if (at < data.size() && data[at] == '#') {
                skipComment();
                continue;
            }
            break;
        }
        if (at == separator || at >= data.size() || data[at] < '0' || data[at] > '9')
            return false;
        qint64 value = 0;
        while (at < data.size() && data[at] >= '0' && data[at] <= '9' && value <= CGImage::kMaximumSide)
            value = value * 10 + (data[at++] - '0');
        *numbers[i] = value;
    }
    if (at < data.size() && data[at] == '#')
        skipComment();
    header->rasterAt = at + 1;
    return true;
}

// The bits of a plain bitmap's raster, packed as a binary bitmap stores them (eight to a byte,
// the first in the high bit, each row whole bytes; 1 is black in both); only checked when
// `packed` is null. Each bit is a "0" or a "1", which white space may separate or not ("0110"
// is four pixels), and comments (from "#" to the end of the line) may stand between. False when
// another character stands there, or the raster holds fewer bits than the picture.
bool plainBitmapBits(const QByteArray &data, const PnmHeader &header, QByteArray *packed)
{
    const qint64 rowBytes = (header.width + 7) / 8, bits = header.width * header.height;
    if (packed)
        *packed = QByteArray(rowBytes * header.height, '\0');
    qint64 bit = 0;
    for (qsizetype at = std::min(header.rasterAt, data.size()); bit < bits && at < data.size(); ++at) {
        const char c = data[at];
        if (c == '0' || c == '1') {
            const qint64 y = bit / header.width, x = bit % header.width;
            if (packed && c == '1')
                (*packed)[y * rowBytes + x / 8] = char((*packed)[y * rowBytes + x / 8] | (0x80 >> (x % 8)));
            ++bit;
        } else if (c == '#') {
            while (at + 1 < data.size() && data[at + 1] != '\n' && data[at + 1] != '\r')
                ++at;
        } else if (!QByteArrayView(" \t\r\n\v\f").contains(c)) {
            return false;
        }
    }
    return bit == bits;
}

// A portable any-map whose data after the header can hold every sample its header promises
// (binary samples of one or two bytes, or eight pixels a byte in a bitmap; at least a
// character a sample in the plain forms), and a plain bitmap whose raster holds them.
bool looksLikePnm(const QByteArray &data)
{
    PnmHeader header;
    if (!readPnmHeader(data, &header))
        return false;
    const qint64 width = header.width, height = header.height, maximum = header.maximum;
    if (!dimensionsAllowed(width, height) || maximum <= 0)
        return false;
    const qint64 available = data.size() - header.rasterAt;
    const qint64 samples = width * height * (header.kind == 3 || header.kind == 6 ? 3 : 1);
    switch (header.kind) {
    case 1:
        return storedDataCanFill(available, 1, samples) && plainBitmapBits(data, header, nullptr);
    case 4:
        return storedDataCanFill(available, 1, (width + 7) / 8 * height);
    case 5:
    case 6:
        return storedDataCanFill(available, 1, samples * (maximum > 255 ? 2 : 1));
    default:
        return storedDataCanFill(available, 1, samples);
    }
}

// What Qt's reader is handed of a portable any-map. It refuses a comment straight after the
// magic number (it wants white space there): a header with comments is handed to it without
// them, so it never has to find its way through one. It reads a plain bitmap's bits only with
// white space between them, which the format does not ask for: a plain bitmap is handed to it
// as the binary bitmap of the same bits.
QByteArray pnmInQtsForm(const QByteArray &data, qsizetype *replaced)
{
    PnmHeader header;
    if (!readPnmHeader(data, &header) || (!header.commented && header.kind != 1) || header.rasterAt > data.size())
        return {};
    QByteArray packed;
    if (header.kind == 1 && !plainBitmapBits(data, header, &packed))
        return {};
    *replaced = header.kind == 1 ? data.size() : header.rasterAt;
    QByteArray plain = QByteArray("P") + char('0' + (header.kind == 1 ? 4 : header.kind)) + '\n' +
                       QByteArray::number(header.width) + ' ' + QByteArray::number(header.height) + '\n';
    if (header.kind != 1 && header.kind != 4)
        plain += QByteArray::number(header.maximum) + '\n';
    return plain + packed;
}

bool readWidePnm(const QByteArray &data, PnmHeader *header, bool *own, std::shared_ptr<uint8_t> *pixels)
{
    *own = false;
    if (!readPnmHeader(data, header) || header->kind == 1 || header->kind == 4 || header->maximum == 255 ||
        header->maximum <= 0 || header->maximum > 65535 || header->width <= 0 || header->height <= 0)
        return false;
    *own = true;
    if (!pixels)
        return true;
    const bool wide = header->maximum > 255, plain = header->kind <= 3;
    const qint64 channels = header->kind == 3 || header->kind == 6 ? 3 : 1;
    const qint64 count = header->width * header->height * channels;
    const qint64 maximum = header->maximum, top = wide ? 65535 : 255;
    std::shared_ptr<uint8_t> out = allocatePixels(size_t(count) * (wide ? 2 : 1), true);
    if (!out)
        return false;
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype size = data.size();
    qsizetype at = header->rasterAt;
    for (qint64 i = 0; i < count; ++i) {
        qint64 v = 0;
        if (!plain) {
            const qsizetype bytes = maximum > 255 ? 2 : 1;
            if (at + bytes > size)
                return false;
            v = bytes == 2 ? (qint64(b[at]) << 8 | b[at + 1]) : b[at];
            at += bytes;
        } else {
            for (;;) { // white space, and comments (as netpbm's readers pass over them)
                while (at < size && std::strchr(" \t\r\n\v\f", b[at]) && b[at])
                    ++at;
                if (at < size && b[at] == '#') {
                    while (at < size && b[at] != '\n' && b[at] != '\r')
                        ++at;
                    continue;
                }
                break;
            }
            if (at >= size || b[at] < '0' || b[at] > '9')
                return false;
            while (at < size && b[at] >= '0' && b[at] <= '9')
                v = std::min(v * 10 + (b[at++] - '0'), maximum + 1);
        }
        // A value beyond the largest one is taken as the largest.
        const qint64 scaled = (std::min(v, maximum) * top + maximum / 2) / maximum;
        if (wide) {
            const uint16_t sample = uint16_t(scaled);
            std::memcpy(out.get() + i * 2, &sample, 2);
        } else {
            out.get()[i] = uint8_t(scaled);
        }
    }
    *pixels = std::move(out);
    return true;
}

bool QtDecoder::openOwnPnm()
{
    PnmHeader header;
    if (!readWidePnm(m_data, &header, &m_ownPnm, nullptr) || !m_ownPnm)
        return false;
    // looksLikePnm has held the sides to the limits and the data to holding every sample.
    m_info.width = size_t(header.width);
    m_info.height = size_t(header.height);
    m_info.bitsPerComponent = header.maximum > 255 ? 16 : 8;
    m_info.model = header.kind == 2 || header.kind == 5 ? kCGColorSpaceModelMonochrome : kCGColorSpaceModelRGB;
    m_info.hasAlpha = false;
    m_info.isIndexed = false;
    return true;
}

CGImageRef QtDecoder::decodeOwnPnm()
{
    PnmHeader header;
    bool own = false;
    std::shared_ptr<uint8_t> pixels;
    if (!readWidePnm(m_data, &header, &own, &pixels) || !pixels)
        return nullptr;
    const size_t depth = m_info.bitsPerComponent;
    const size_t rowBytes = m_info.width * (m_info.model == kCGColorSpaceModelMonochrome ? 1 : 3) * (depth / 8);
    return makeDecodedImage(m_info.width, m_info.height, depth, false, false, false, rowBytes,
                            colorSpaceFor(m_info.model, {}), std::move(pixels));
}

// A Windows icon directory: reserved 0, type 1, at least one image. Qt reads an image stored
// as a PNG file with its PNG reader, which allocates the PNG's pixels before it reads them, and
// a chunk's bytes as many as its length claims: a PNG whose sides its data cannot fill (a byte
// or more for every eight 1-bit pixels, deflated at most 1032 to 1), or with a chunk that claims
// more than the image holds, makes the icon damaged.
bool looksLikeIco(const QByteArray &data)
{
    if (!(data.size() >= 22 && data.startsWith(QByteArray("\0\0\1\0", 4)) && (data[4] || data[5])))
        return false;
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const int count = qFromLittleEndian<quint16>(b + 4);
    for (int i = 0; i < count && 6 + 16 * qsizetype(i + 1) <= data.size(); ++i) {
        const uchar *entry = b + 6 + 16 * i;
        const qint64 size = qFromLittleEndian<quint32>(entry + 8), offset = qFromLittleEndian<quint32>(entry + 12);
        if (offset + 24 > data.size() || std::memcmp(b + offset, "\x89PNG", 4) != 0)
            continue;
        const qint64 width = qFromBigEndian<quint32>(b + offset + 16), height = qFromBigEndian<quint32>(b + offset + 20);
        const QByteArrayView png = QByteArrayView(data).sliced(offset, std::min(size, data.size() - offset));
        // The sides are judged before the data: a PNG beyond the limits makes the icon too large.
        if (!dimensionsAllowed(width, height) || !storedDataCanFill(png.size(), kDeflateExpansion * 8, width * height) ||
            pngChunksWithinData(png) < png.size())
            return false;
    }
    return true;
}

// Qt's reader takes an icon's sides and its image format from the directory's entry and reads
// the bitmap's rows by those sides; it refuses an entry of more than 32 bits a pixel. A
// directory that disagrees with its bitmap (larger sides than the bitmap holds, another bit
// count) would have it read past the bitmap or refuse the icon, where ImageMagick and vips read
// the icon as the bitmap's own header says. So the first image's entry is handed to it with the
// bitmap's sides where they are the smaller ones (a side of 0, 256 pixels, stays: Qt's reader
// then takes the bitmap's) and with the bitmap's bit count; empty when the entry agrees with
// the bitmap already, or the image is a PNG file.
QByteArray iconAsItsBitmapSays(const QByteArray &data, qsizetype *replaced)
{
    constexpr qsizetype kEntryEnd = 6 + 16, kInfoHeader = 40;
    if (data.size() < kEntryEnd)
        return {};
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const qint64 offset = qFromLittleEndian<quint32>(b + 18);
    if (offset + kInfoHeader > data.size() || std::memcmp(b + offset, "\x89PNG", 4) == 0)
        return {};
    // The bitmap's height counts its pixels' rows and its mask's.
    const qint64 width = qFromLittleEndian<qint32>(b + offset + 4), height = qFromLittleEndian<qint32>(b + offset + 8) / 2;
    const quint16 bits = qFromLittleEndian<quint16>(b + offset + 14);
    QByteArray entry = data.left(kEntryEnd);
    for (const auto &[at, own] : {std::pair{6, width}, std::pair{7, height}})
        if (entry[at] != 0 && own > 0 && own < uchar(entry[at]))
            entry[at] = char(own);
    if (bits != 0 && bits <= 32)
        qToLittleEndian<quint16>(bits, entry.data() + 12);
    if (entry == data.left(kEntryEnd))
        return {};
    *replaced = kEntryEnd;
    return entry;
}

std::vector<QByteArray> iconMaskRows(const QByteArray &data, int width, int height)
{
    if (data.size() < 22 || width <= 0 || height <= 0)
        return {};
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const qint64 offset = qFromLittleEndian<quint32>(b + 6 + 12);
    // Qt's reader reads the bitmap's pixels right after its 40-byte info header, then the mask.
    constexpr qint64 kInfoHeader = 40;
    if (offset + kInfoHeader > data.size() || std::memcmp(b + offset, "\x89PNG", 4) == 0)
        return {};
    const int bits = qFromLittleEndian<quint16>(b + offset + 14);
    if (bits != 16 && bits != 24)
        return {};
    const qint64 pixelStride = (qint64(width) * bits + 31) / 32 * 4, maskStride = (qint64(width) + 31) / 32 * 4;
    const qint64 maskAt = offset + kInfoHeader + pixelStride * height;
    if (maskAt + maskStride * height > data.size())
        return {};
    // Stored from the bottom row up.
    auto rows = std::vector<QByteArray>(size_t(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = data.mid(maskAt + maskStride * (height - 1 - y), maskStride);
    return rows;
}

// Pixels stored as they are (indexed, 16, 24 or 32 bits), run-length encoded indices of 8 or 4
// bits (whose runs may reach into a row's padding, see runLengthStreamIsSound), channels by bit
// masks, and OS/2's bitmaps: the first (its 12-byte header) and the
// second (a 64-byte header) with pixels stored as they are or run-length encoded. Pixels
// stored as JPEG or PNG, and OS/2's own Huffman and 24-bit run-length codes, are refused.
constexpr std::string_view kBmpCodings[] = {"BMP/stored",   "BMP/RLE8",          "BMP/RLE4",
                                            "BMP/bit fields", "BMP/OS/2",        "BMP/OS/2 2.x stored",
                                            "BMP/OS/2 2.x RLE8", "BMP/OS/2 2.x RLE4"};

std::string_view bmpCoding(const QByteArray &data)
{
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const quint32 header = qFromLittleEndian<quint32>(b + 14);
    if (header == 12)
        return kBmpCodings[4];
    if (header < 40 || data.size() < 34)
        return {};
    const quint32 compression = qFromLittleEndian<quint32>(b + 30);
    // Named, though not read, so the file is told apart from a broken one.
    constexpr std::string_view kOther = "BMP/other compression";
    if (header == 64) // OS/2's second header: its codes 3 and 4 are its own
        return compression <= 2 ? kBmpCodings[5 + compression] : kOther;
    switch (compression) {
    case 0: return kBmpCodings[0];
    case 1: return kBmpCodings[1];
    case 2: return kBmpCodings[2];
    case 3:
    case 6: return kBmpCodings[3];
    default: return kOther;
    }
}

// The six kinds of portable any-map, plain (text) or binary; gray maps and pixmaps of more
// than 8 bits (a largest value over 255) apart.
constexpr std::string_view kPnmCodings[] = {
    "PNM/plain bitmap", "PNM/plain gray map", "PNM/plain pixmap", "PNM/bitmap", "PNM/gray map", "PNM/pixmap",
    "PNM/plain gray map 16-bit", "PNM/plain pixmap 16-bit", "PNM/gray map 16-bit", "PNM/pixmap 16-bit",
};

std::string_view pnmCoding(const QByteArray &data)
{
    PnmHeader header;
    if (!readPnmHeader(data, &header) || header.kind < 1 || header.kind > 6)
        return {};
    if (header.maximum <= 255 || header.kind == 1 || header.kind == 4)
        return kPnmCodings[size_t(header.kind - 1)];
    const size_t wide[] = {0, 6, 7, 0, 8, 9};
    return kPnmCodings[wide[header.kind - 1]];
}

// The icon's first image (the one read): a bitmap without its file header, or a PNG file.
constexpr std::string_view kIcoCodings[] = {"ICO/bitmap", "ICO/PNG"};

std::string_view icoCoding(const QByteArray &data)
{
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const qint64 offset = qFromLittleEndian<quint32>(b + 6 + 12);
    if (offset + 8 > data.size())
        return {};
    return kIcoCodings[std::memcmp(b + offset, "\x89PNG", 4) == 0 ? 1 : 0];
}

} // namespace

std::unique_ptr<ImageDecoder> createBmpDecoder()
{
    return std::make_unique<QtDecoder>("bmp", QStringLiteral("com.microsoft.bmp"), kBmpCodings, bmpCoding,
                                       looksLikeBmp, bmpWithWholePalette);
}

std::unique_ptr<ImageDecoder> createPnmDecoder()
{
    return std::make_unique<QtDecoder>("ppm", QStringLiteral("public.pbm"), kPnmCodings, pnmCoding, looksLikePnm,
                                       pnmInQtsForm);
}

std::unique_ptr<ImageDecoder> createIcoDecoder()
{
    return std::make_unique<QtDecoder>("ico", QStringLiteral("com.microsoft.ico"), kIcoCodings, icoCoding,
                                       looksLikeIco, iconAsItsBitmapSays);
}

} // namespace platform
