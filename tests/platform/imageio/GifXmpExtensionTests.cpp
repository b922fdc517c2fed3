// Moving a GIF's XMP application extension in front of its first frame, on files made here.
#include "platform/imageio/decoders/Decoders.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

const QByteArray kXmpIdentifier("\x21\xff\x0bXMP DataXMP");

} // namespace

TEST(GifXmpExtension, MovedInFrontOfTheFirstFrameAndItsGraphicControl)
{
    // Screen 1 × 1 with a two-entry colour table, a loop extension, then one frame with its
    // graphic control extension, the XMP behind it, and the trailer.
    const QByteArray screen = QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13) + QByteArray(6, '\0');
    const QByteArray loop = QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    const QByteArray control = QByteArray("\x21\xf9\x04\x00\x00\x00\x00\x00", 8);
    const QByteArray frame = QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
    QByteArray landing(1, '\x01');
    for (int value = 255; value >= 0; --value)
        landing += char(value);
    const QByteArray xmp = kXmpIdentifier + "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>" + landing + '\0';
    const QByteArray behind = screen + loop + control + frame + xmp + ';';
    const QByteArray inFront = screen + loop + xmp + control + frame + ';';

    EXPECT_EQ(platform::gifWithXmpBeforeFrames(behind), inFront);
    EXPECT_EQ(platform::gifXmpPacket(platform::gifWithXmpBeforeFrames(behind)), platform::gifXmpPacket(behind));
    // Already in front (before the graphic control, or after it as the tool writes it), none
    // at all, or a file that breaks off: nothing to move.
    EXPECT_TRUE(platform::gifWithXmpBeforeFrames(inFront).isEmpty());
    EXPECT_TRUE(platform::gifWithXmpBeforeFrames(screen + loop + control + xmp + frame + ';').isEmpty());
    EXPECT_TRUE(platform::gifWithXmpBeforeFrames(screen + loop + control + frame + ';').isEmpty());
    EXPECT_TRUE(platform::gifWithXmpBeforeFrames(behind.chopped(1)).isEmpty());
}
