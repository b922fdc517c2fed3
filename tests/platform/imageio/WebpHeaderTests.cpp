// What a WebP header tells readers of the picture's alpha, and the mend of an extended header
// whose alpha flag a writer left out.
#include "platform/imageio/MCWebpHeader.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace platform;

namespace {

QByteArray chunk(const char *name, const QByteArray &payload)
{
    char size[4];
    qToLittleEndian(quint32(payload.size()), size);
    return QByteArray(name, 4) + QByteArray(size, 4) + payload + (payload.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

QByteArray riff(const QByteArray &chunks)
{
    char size[4];
    qToLittleEndian(quint32(chunks.size() + 4), size);
    return "RIFF" + QByteArray(size, 4) + "WEBP" + chunks;
}

// A lossless bitstream's header for 16 × 12 pixels, with or without its alpha_is_used bit.
QByteArray lossless(bool alpha)
{
    const quint32 bits = 15u | 11u << 14 | quint32(alpha) << 28;
    char header[4];
    qToLittleEndian(bits, header);
    return chunk("VP8L", QByteArray("\x2f", 1) + QByteArray(header, 4) + QByteArray(8, '\x55'));
}

QByteArray extendedHeader(quint8 flags) { return chunk("VP8X", QByteArray(1, char(flags)) + QByteArray(9, '\0')); }

const QByteArray kLossy = chunk("VP8 ", QByteArray(12, '\x11'));
const QByteArray kExif = chunk("EXIF", "II*\0\x08\0\0\0\0\0");

} // namespace

TEST(WebpHeader, ReadersSeeAlphaByTheFlagOfAnExtendedFileAndByTheBitstreamOfASimpleOne)
{
    const struct
    {
        const char *what;
        QByteArray bytes;
        bool extended, flagged, inBitstream, shown;
    } cases[] = {
        {"simple lossless with alpha", riff(lossless(true)), false, false, true, true},
        {"simple lossless without alpha", riff(lossless(false)), false, false, false, false},
        {"simple lossy", riff(kLossy), false, false, false, false},
        {"extended lossless that lost its flag", riff(extendedHeader(0x08) + lossless(true) + kExif), true, false, true, false},
        {"extended lossless with its flag", riff(extendedHeader(0x18) + lossless(true) + kExif), true, true, true, true},
        {"extended lossy with an alpha chunk", riff(extendedHeader(0x00) + chunk("ALPH", "abc") + kLossy), true, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<WebpAlpha> alpha = webpAlpha(c.bytes);
        ASSERT_TRUE(alpha.has_value());
        EXPECT_EQ(alpha->extended, c.extended);
        EXPECT_EQ(alpha->flagged, c.flagged);
        EXPECT_EQ(alpha->inBitstream, c.inBitstream);
        EXPECT_EQ(alpha->shown(), c.shown);
    }
    // No WebP, or one whose chunk runs past its end, or without a picture: nothing.
    const QByteArray whole = riff(lossless(true));
    for (const QByteArray &bytes : {QByteArray("RIFF\0\0\0\0WAVE", 12), whole.left(whole.size() - 3), riff(kExif), QByteArray()})
        EXPECT_FALSE(webpAlpha(bytes).has_value());
}

TEST(WebpHeader, TheFlagIsSetOnlyWhereTheBitstreamCarriesAlpha)
{
    QByteArray lost = riff(extendedHeader(0x08) + lossless(true) + kExif);
    const QByteArray before = lost;
    ASSERT_TRUE(setWebpAlphaFlag(lost));
    EXPECT_EQ(quint8(lost.at(20)), 0x18);
    EXPECT_EQ(lost.size(), before.size());
    EXPECT_EQ(lost.left(20) + lost.mid(21), before.left(20) + before.mid(21)); // the one byte, nothing else
    EXPECT_TRUE(webpAlpha(lost)->shown());

    QByteArray lossyWithAlpha = riff(extendedHeader(0x00) + chunk("ALPH", "abc") + kLossy);
    EXPECT_TRUE(setWebpAlphaFlag(lossyWithAlpha));
    EXPECT_TRUE(webpAlpha(lossyWithAlpha)->shown());

    // No alpha to flag, or no extended header to hold the flag: left as it is.
    for (QByteArray bytes : {riff(extendedHeader(0x08) + lossless(false) + kExif), riff(lossless(true)), riff(kLossy)}) {
        const QByteArray kept = bytes;
        EXPECT_FALSE(setWebpAlphaFlag(bytes));
        EXPECT_EQ(bytes, kept);
    }
}
