// A camera raw file's own records of itself, found by their bytes: the capture clocks a CRW, an
// IIQ and an X3F keep outside their EXIF and XMP, an X3F's serial number, and the photo list's
// reading of a CRW's clock; damaged structures give nothing, never a read past the file.
#include "platform/imageio/MCMakerClocks.h"
#include "platform/imageio/MCMetadataReader.h"
#include "platform/imageio/MCImageProperties.h"
#include "platform/imageio/MCRawRecords.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QtEndian>

#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

using namespace platform;

QByteArray fixture(const char *name)
{
    QFile file(testsupport::dataPath(QStringLiteral("metadata/") + QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString text(const std::optional<QDateTime> &reading)
{
    return reading ? reading->toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")) : QStringLiteral("none");
}

QByteArray utf16(const QByteArray &latin1)
{
    QByteArray bytes;
    for (char c : latin1)
        bytes += QByteArray(1, c) + '\0';
    return bytes;
}

void putU32(QByteArray &bytes, qsizetype at, quint32 value) { qToLittleEndian(value, bytes.data() + at); }

// The place of `pattern` in `bytes`, which must hold it.
qsizetype placeOf(const QByteArray &bytes, const QByteArray &pattern)
{
    const qsizetype at = bytes.indexOf(pattern);
    EXPECT_GE(at, 0) << "fixture";
    return at;
}

// The CRW's directory entry of its time stamp (tag 0x180e, 12 bytes), the X3F's properties
// section and its "TIME" value, the IIQ's entry of its date (0x0112) and raw format (0x010e).
const QByteArray kCrwStampEntry("\x0e\x18\x0c\x00\x00\x00", 6);
const QByteArray kIiqDateEntry("\x12\x01\x00\x00\x04\x00\x00\x00\x04\x00\x00\x00", 12);
const QByteArray kIiqFormatEntry("\x0e\x01\x00\x00\x04\x00\x00\x00\x04\x00\x00\x00", 12);

} // namespace

// Each raw's clock is found where it stands and read as the camera's wall clock; damage to the
// structure that leads to it gives no clock (and no read past the file), whatever it is.
TEST(RawRecords, EachRawsClockIsFoundByItsStructureAndDamageGivesNone)
{
    const struct
    {
        const char *what;
        const char *file;
        std::function<void(QByteArray &)> damage; // none: the file as it is
        const char *clock;                        // the clock's group; null: none found
        const char *reading;
        const char *second = nullptr; // a second clock's reading, where the raw keeps one
    } cases[] = {
        {"a CRW's time stamp in its heap", "raw-canon-crw.crw", {}, "CanonRaw", "2003:11:10 17:39:26"},
        {"an IIQ's date in its maker's directory, and the moment it keeps a second after", "raw-phaseone.iiq", {},
         "PhaseOne", "2013:06:19 15:44:21", "2013:06:19 15:44:22"},
        {"an X3F's TIME property", "raw-sigma-dp2.x3f", {}, "SigmaRaw", "2009:11:28 13:05:20"},
        {"an older X3F's", "raw-sigma-sd10.x3f", {}, "SigmaRaw", "2001:01:01 00:36:35"},
        {"a CRW whose root directory is placed past its heap", "raw-canon-crw.crw",
         [](QByteArray &b) { putU32(b, b.size() - 4, 0xfffffff0); }, nullptr, ""},
        {"a CRW whose time stamp's entry counts more bytes than its heap holds", "raw-canon-crw.crw",
         [](QByteArray &b) { putU32(b, placeOf(b, kCrwStampEntry) + 2, 0x7fffffff); }, nullptr, ""},
        {"a CRW whose time stamp is two bytes", "raw-canon-crw.crw",
         [](QByteArray &b) { putU32(b, placeOf(b, kCrwStampEntry) + 2, 2); }, nullptr, ""},
        {"an IIQ whose date is stored apart from its entry", "raw-phaseone.iiq",
         [](QByteArray &b) { putU32(b, placeOf(b, kIiqDateEntry) + 8, 8); }, nullptr, ""},
        {"an X3F whose directory is placed past its end", "raw-sigma-dp2.x3f",
         [](QByteArray &b) { putU32(b, b.size() - 4, quint32(b.size())); }, nullptr, ""},
        {"an X3F whose properties count more characters than their section holds", "raw-sigma-dp2.x3f",
         [](QByteArray &b) { putU32(b, placeOf(b, "SECp") + 20, 0x40000000); }, nullptr, ""},
        {"an X3F whose TIME runs to the end of the characters without its NUL", "raw-sigma-dp2.x3f",
         [](QByteArray &b) {
             // The characters end right behind TIME's digits, before the NUL that ends them.
             const qsizetype at = placeOf(b, "SECp");
             const qsizetype text = at + 24 + 8 * qsizetype(qFromLittleEndian<quint32>(b.constData() + at + 8));
             putU32(b, at + 20, quint32((placeOf(b, utf16("1259413520")) - text) / 2 + 10));
         },
         nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray file = fixture(c.file);
        ASSERT_FALSE(file.isEmpty());
        if (c.damage)
            c.damage(file);
        const std::vector<RawRecordField> fields = rawClockFields(file);
        if (!c.clock) {
            EXPECT_TRUE(fields.empty());
            EXPECT_FALSE(rawCaptureClock(file));
            continue;
        }
        ASSERT_EQ(fields.size(), c.second ? 2u : 1u);
        for (const RawRecordField &field : fields) {
            EXPECT_STREQ(field.clock->group, c.clock);
            EXPECT_EQ(field.clock->home, ClockHome::RawRecord);
        }
        EXPECT_EQ(text(clockReading(*fields.front().clock, fields.front().bytes(file), fields.front().littleEndian)),
                  QLatin1String(c.reading));
        if (c.second) {
            EXPECT_EQ(text(clockReading(*fields.back().clock, fields.back().bytes(file), fields.back().littleEndian)),
                      QLatin1String(c.second));
        }
        // The capture date is the first clock's.
        EXPECT_EQ(text(rawCaptureClock(file)), QLatin1String(c.reading));
    }
    // No other file holds such a record, and a file cut anywhere is read within its bytes.
    EXPECT_TRUE(rawClockFields(fixture("raw-canon-serial.cr2")).empty());
    for (const char *name : {"raw-canon-crw.crw", "raw-phaseone.iiq", "raw-sigma-dp2.x3f"}) {
        const QByteArray whole = fixture(name);
        for (qsizetype size = 0; size < whole.size(); size += 7) {
            const QByteArray cut = whole.left(size);
            for (const RawRecordField &field : rawClockFields(cut))
                EXPECT_LE(field.at + field.length, cut.size()) << name << " cut at " << size;
        }
    }
}

// An X3F's clock is a count of seconds in decimal UTF-16 digits, ended by a NUL in a field of its
// own length: a new reading is written in as many digits as it takes, the rest of the field NULs,
// and one of more digits than the field holds is not written; no date is 0.
TEST(RawRecords, AnX3fsClockIsWrittenInTheDigitsItsFieldHolds)
{
    const MakerClock *sigma = clockNamed("SigmaRaw", "DateTimeOriginal");
    ASSERT_TRUE(sigma);
    const QByteArray field = utf16("1259413520") + QByteArray(2, '\0');
    const auto set = [](QDate day, QTime time) { return ClockChange{ClockChange::Set, 0, QDateTime(day, time, Qt::UTC), 0}; };
    const struct
    {
        const char *what;
        ClockChange change;
        std::optional<QByteArray> written;
    } cases[] = {
        {"set", set(QDate(2020, 5, 6), QTime(7, 8, 9)), utf16("1588748889") + QByteArray(2, '\0')},
        {"set before 2001, in fewer digits", set(QDate(1999, 1, 2), QTime(3, 4, 5)), utf16("915246245") + QByteArray(4, '\0')},
        {"set past the digits the field holds", set(QDate(2300, 1, 1), QTime(0, 0)), std::nullopt},
        {"moved an hour on", ClockChange{ClockChange::Move, 3600}, utf16("1259417120") + QByteArray(2, '\0')},
        {"removed", ClockChange{}, utf16("0") + QByteArray(20, '\0')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QByteArray> written = changedClockValue(*sigma, field, true, c.change);
        EXPECT_EQ(written, c.written);
    }
    EXPECT_FALSE(clockReading(*sigma, utf16("0") + QByteArray(2, '\0'), true)) << "no date";
    EXPECT_FALSE(clockReading(*sigma, utf16("12594x3520") + QByteArray(2, '\0'), true)) << "not digits";
    EXPECT_FALSE(clockReading(*sigma, utf16("1259413520"), true)) << "no NUL ends it";
}

// A Phase One's picture in the older formats is enciphered with its clock's bytes: "RAW 1", "RAW 2"
// and a file that names no format are keyed to it, the compressed formats not.
TEST(RawRecords, APhaseOnesOlderFormatsAreKeyedToItsClock)
{
    const QByteArray iiq = fixture("raw-phaseone.iiq");
    ASSERT_FALSE(iiq.isEmpty());
    const qsizetype format = placeOf(iiq, kIiqFormatEntry);
    const struct
    {
        quint32 tag;
        quint32 format;
        bool keyed;
    } cases[] = {{0x010e, 3, false}, {0x010e, 8, false}, {0x010e, 1, true}, {0x010e, 2, true}, {0x7777, 3, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tag << " " << c.format);
        QByteArray file = iiq;
        putU32(file, format, c.tag);
        putU32(file, format + 12, c.format);
        EXPECT_EQ(rawDataKeyedToClock(file), c.keyed);
    }
    EXPECT_FALSE(rawDataKeyedToClock(fixture("raw-canon-crw.crw")));
}

// An X3F's serial number is a property of its own, found by its name; a name that merely begins
// like it is another property.
TEST(RawRecords, AnX3fsPropertiesAreFoundByTheirWholeName)
{
    const QByteArray x3f = fixture("raw-sigma-dp2.x3f");
    ASSERT_FALSE(x3f.isEmpty());
    const std::vector<RawRecordField> serial = x3fPropertyFields(x3f, "CAMSERIAL");
    ASSERT_EQ(serial.size(), 1u);
    EXPECT_EQ(serial.front().bytes(x3f), utf16("1008382") + QByteArray(2, '\0'));
    EXPECT_TRUE(x3fPropertyFields(x3f, "CAMSER").empty());
    EXPECT_TRUE(x3fPropertyFields(fixture("raw-canon-crw.crw"), "CAMSERIAL").empty());
}

// The photo list reads a CRW's capture date as the camera's clock reads, in any zone the computer
// is in (exiv2 alone shows it as a moment in UTC on the local clock), and a clock of no date as
// none, not as the first moment of 1970.
TEST(RawRecords, APhotoListReadsACrwsClockAsItReads)
{
    const QByteArray old = qgetenv("TZ");
    qputenv("TZ", "Europe/Copenhagen");
    tzset();
    QByteArray crw = fixture("raw-canon-crw.crw");
    ASSERT_FALSE(crw.isEmpty());
    const auto dateOf = [](const QByteArray &file) {
        return readImageMetadata(file).value(kCGImagePropertyExifDictionary).toMap().value(kCGImagePropertyExifDateTimeOriginal);
    };
    const QVariant read = dateOf(crw);
    putU32(crw, placeOf(crw, QByteArray("\x4e\xcd\xaf\x3f", 4)), 0);
    const QVariant none = dateOf(crw);
    old.isNull() ? qunsetenv("TZ") : qputenv("TZ", old);
    tzset();
    EXPECT_EQ(read.toString(), QStringLiteral("2003:11:10 17:39:26"));
    EXPECT_FALSE(none.isValid()) << none.toString().toStdString();
}
