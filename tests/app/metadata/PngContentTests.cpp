// A PNG's content region read from its chunks: the picture is what its header, palette,
// transparency and image data chunks hold; the text, EXIF and XMP chunks an edit writes or moves
// are not part of it. What the bytes do not hold is never read.
#include "app/metadata/MCContentCheck.h"
#include "app/metadata/MCPhotoContent.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QByteArray chunk(const char *type, const QByteArray &data)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), bytes.data());
    return bytes + type + data + QByteArray(4, '\x5a'); // the CRC is not read
}

const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);
const QByteArray kHeader = chunk("IHDR", QByteArray("\0\0\0\1\0\0\0\1\x08\x03\0\0\0", 13));
const QByteArray kPalette = chunk("PLTE", QByteArray("\xff\0\0", 3));
const QByteArray kEnd = chunk("IEND", {});

QByteArray png(const QByteArray &texts, const QByteArray &data = "pixels", const QByteArray &textsBehind = {})
{
    return kSignature + kHeader + texts + kPalette + chunk("IDAT", data) + textsBehind + kEnd;
}

} // namespace

TEST(PngContentTest, ThePictureIsItsImageChunksWhateverTheTextsAround)
{
    const QByteArray text = chunk("tEXt", QByteArray("Author\0Ola", 10)) + chunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0\0\0\0<x/>", 26));
    const QByteArray before = png(text);
    const struct
    {
        const char *what;
        QByteArray after;
        bool changed;
    } cases[] = {
        {"the texts rewritten and moved behind the data", png(chunk("tEXt", QByteArray("Author\0Anne", 11)), "pixels", text), false},
        {"the texts taken", png({}), false},
        {"other image data", png(text, "pixelz"), true},
        {"the image data split in two", kSignature + kHeader + kPalette + chunk("IDAT", "pix") + chunk("IDAT", "els") + kEnd, true},
        {"the palette gone", kSignature + kHeader + chunk("IDAT", "pixels") + kEnd, true},
        {"cut inside the image data", before.left(before.size() - kEnd.size() - 6), true},
    };
    for (const auto &edit : cases) {
        SCOPED_TRACE(edit.what);
        const QString said = MCContentCheck::changedContent(before, edit.after, MCPhotoContent::EditScope());
        EXPECT_EQ(!said.isEmpty(), edit.changed) << said.toStdString();
        if (edit.changed) {
            EXPECT_TRUE(said.contains(QStringLiteral("picture"))) << said.toStdString();
        }
    }
}

TEST(PngContentTest, AChunkPastTheBytesOrNoImageDataReadsNothing)
{
    QByteArray longChunk = png({});
    qToBigEndian<quint32>(0x7fffffff, longChunk.data() + kSignature.size()); // the header's length
    for (const QByteArray &file : {longChunk, kSignature + kHeader + kEnd, kSignature + kHeader, kSignature})
        EXPECT_FALSE(MCPhotoContent::regionsOf(file).has_value());
    EXPECT_EQ(MCPhotoContent::regionsOf(png({}))->size(), 1);
}
