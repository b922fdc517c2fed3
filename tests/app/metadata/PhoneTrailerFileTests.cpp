// A Samsung phone's blocks (its clip, its capture time in UTC, its country code, its capture
// mode) and the index that finds them, after a JPEG's picture or in a HEIF's box, edited with the
// real `exiftool`. The camera's removal blanks every private block in place and keeps the clip,
// the phone's pointer to it and the index byte for byte; a trailer the tool cannot rewrite stays
// byte for byte, or the edit fails and leaves the photo as it was.
#include "app/metadata/MCJpegContent.h"

#include "ExifToolFileTest.h"
#include "tests/support/ExifShapes.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

const QByteArray kClip = QByteArray("\0\0\0\x18" "ftypmp42\0\0\0\0isommp42\0\0\0\x10mdat" "clipdata", 40);
const QByteArray kTime = "1705124333853";

QByteArray be32(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

QByteArray le32(quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// The phone's blocks with the data of the private ones given: the clip (or, in a HEIF, its
// pointer), the capture time, the country code and the capture mode.
QList<SamsungBlock> phoneBlocks(const QByteArray &clip, const QByteArray &time, const QByteArray &country, const QByteArray &mode)
{
    return {{0x0a30, "MotionPhoto_Data", clip},
            {0x0a01, "Image_UTC_Data", time},
            {0x0aa1, "MCC_Data", country},
            {0x0c61, "Camera_Capture_Mode_Info", mode}};
}

class PhoneTrailerFileTest : public ExifToolFileTest
{
protected:
    PhoneTrailerFileTest() : ExifToolFileTest(QStringLiteral("phone-trailer")) {}

    // A photo of the phone's camera (make, model, capture date, position, owner): a JPEG made here,
    // or a HEIF of a phone's picture; empty when it cannot be made.
    QString cameraPhoto(bool heif)
    {
        const QString path = heif ? m_folder + QStringLiteral("/motion.heic") : makeSmallPhoto(QStringLiteral("motion.jpg"));
        if (path.isEmpty() || (heif && !writeFile(path, contents(dataPath(QStringLiteral("heif/phone-grid-rot270-one-tile.heic"))))))
            return {};
        bool written = false;
        runTool({"-q", "-overwrite_original", "-IFD0:Make=samsung", "-IFD0:Model=SM-S911B", "-AllDates=2024:01:12 21:38:53",
                 "-GPSLatitude=48.8925", "-GPSLatitudeRef=N", "-IFD0:Artist=Anne Berg", path},
                &written);
        return written ? path : QString();
    }

    bool append(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
    }
};

} // namespace

// Camera removal and the factory preset edit a Samsung motion photo, JPEG or HEIF: the private
// blocks keep their places and lengths with nothing left in them, the clip and the index stay
// byte for byte (the HEIF's pointer to the clip follows its box), and no private value reads.
TEST_F(PhoneTrailerFileTest, TheCameraRemovalBlanksThePhonesPrivateBlocksAndKeepsItsClip)
{
    const QByteArray blankTime(kTime.size(), '0');
    const QByteArray blankCountry(3, '\0');
    const QByteArray blankMode(1, '\0');
    for (const bool heif : {false, true}) {
        for (const auto &[what, stage] : {std::pair{"camera removal", removal(false, false, false, true, false)},
                                          std::pair{"factory Remove Private Tags", factoryRemovePrivateTags()}}) {
            SCOPED_TRACE(std::string(heif ? "HEIF, " : "JPEG, ") + what);
            const QString path = cameraPhoto(heif);
            ASSERT_FALSE(path.isEmpty());
            const qint64 pictureSize = QFileInfo(path).size();
            const QByteArray pointer = "mpv2" + be32(quint32(pictureSize + 8)) + be32(quint32(kClip.size()));
            const QByteArray blocks = samsungBlocks(phoneBlocks(heif ? pointer : kClip, kTime, "310", "1"));
            ASSERT_TRUE(append(path, heif ? be32(quint32(kClip.size() + 8)) + "mpvd" + kClip + samsungBox(phoneBlocks(pointer, kTime, "310", "1"))
                                          : blocks));
            const QStringList before = toolListing(path);
            ASSERT_EQ(linesOf(before, {"MCCData"}).size(), 1) << before.join('\n').toStdString();

            MCError error;
            bool changed = false;
            ASSERT_TRUE(editPhoto(path, stage, &error, &changed, true)) << error.toString().toStdString();
            EXPECT_TRUE(changed);
            const QByteArray after = contents(path);
            if (heif) {
                const qsizetype clip = after.indexOf(kClip);
                ASSERT_GE(clip, 8);
                EXPECT_EQ(after.mid(clip - 4, 4), "mpvd");
                const QByteArray moved = "mpv2" + be32(quint32(clip)) + be32(quint32(kClip.size()));
                EXPECT_TRUE(after.contains(samsungBox(phoneBlocks(moved, blankTime, blankCountry, blankMode))));
            } else {
                EXPECT_TRUE(after.endsWith(samsungBlocks(phoneBlocks(kClip, blankTime, blankCountry, blankMode))));
                EXPECT_EQ(after.size() - *MCJpegContent::pictureEnd(after), blocks.size());
            }
            const QStringList listing = toolListing(path);
            EXPECT_TRUE(linesOf(listing, {"Model", "Make", "MCCData"}).filter(QRegularExpression("SM-S911B|samsung|United")).isEmpty())
                << listing.join('\n').toStdString();
            EXPECT_TRUE(listing.filter(QStringLiteral("2024:01:13")).isEmpty()) << listing.join('\n').toStdString();
            QFile::remove(path);
        }
    }
}

// A trailer whose index the tool cannot follow, which it drops as it writes (or, with an entry
// pointing at the file's first byte, fills with a copy of the whole file): every edit keeps it
// byte for byte after the picture (but for a capture time its removal blanks), or fails and
// leaves the photo as it was. It is never "edited" without it.
TEST_F(PhoneTrailerFileTest, ATrailerTheToolCannotRewriteStaysOrTheEditFails)
{
    const QByteArray blocks = samsungBlocks(phoneBlocks(kClip, kTime, "310", "1"));
    const qsizetype index = blocks.indexOf("SEFH");
    auto patched = [&](qsizetype at, const QByteArray &bytes) { return QByteArray(blocks).replace(at, bytes.size(), bytes); };
    auto rating = make<MCEditMetadataSetRating>();
    rating->setRating(4);
    const struct
    {
        const char *what;
        std::function<QByteArray(qint64 pictureSize)> trailer;
    } damages[] = {
        {"a first entry of 3 bytes", [&](qint64) { return patched(index + 20, le32(3)); }},
        {"a count past the trailer", [&](qint64) { return patched(index + 8, le32(50)); }},
        {"an entry past the file's end", [&](qint64) { return patched(index + 16, le32(0x7fffff)); }},
        {"an index length a few bytes off", [&](qint64) { return patched(blocks.size() - 8, le32(quint32(blocks.size() - index - 8 + 3))); }},
        {"an entry pointing at the first byte", [&](qint64 pictureSize) { return patched(index + 16, le32(quint32(pictureSize + index))); }},
    };
    const std::vector<std::pair<const char *, MCEditMetadataStageRef>> edits = {
        {"rating set", rating}, {"capture date removal", removal(false, false, false, false, true)}};
    for (const auto &damage : damages) {
        for (const auto &[what, stage] : edits) {
            SCOPED_TRACE(std::string(damage.what) + ", " + what);
            const QString path = cameraPhoto(false);
            ASSERT_FALSE(path.isEmpty());
            const QByteArray trailer = damage.trailer(QFileInfo(path).size());
            ASSERT_TRUE(append(path, trailer));
            const QByteArray before = contents(path);

            MCError error;
            bool changed = false;
            const bool edited = editPhoto(path, stage, &error, &changed, true);
            const QByteArray after = contents(path);
            if (!edited) {
                EXPECT_EQ(after, before) << error.toString().toStdString();
                continue;
            }
            EXPECT_TRUE(changed);
            const std::optional<qint64> end = MCJpegContent::pictureEnd(after);
            ASSERT_TRUE(end.has_value());
            const QByteArray kept = after.mid(*end);
            const QByteArray undated = QByteArray(trailer).replace(kTime, QByteArray(kTime.size(), '0'));
            EXPECT_TRUE(kept == trailer || (kept == undated && QLatin1String(what) == QLatin1String("capture date removal")))
                << kept.size() << " bytes after the picture, " << trailer.size() << " before";
            if (QLatin1String(what) == QLatin1String("capture date removal")) {
                EXPECT_FALSE(after.contains("2024:01:12 21:38:53"));
            }
            QFile::remove(path);
        }
    }
}
