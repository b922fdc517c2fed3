// What a removal takes goes from every byte that keeps it: a serial number with its whole stored
// field, also what the field keeps behind the NUL that ends its readable text; a capture date a
// maker note or a phone's trailer keeps in a place of its own.
#include "app/metadata/MCStoredFields.h"

#include "ExifToolFileTest.h"
#include "tests/support/ExifShapes.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

class StoredFieldsFileTest : public ExifToolFileTest
{
protected:
    StoredFieldsFileTest() : ExifToolFileTest(QStringLiteral("stored-fields")) {}
};

} // namespace

// A camera back's raw file keeps its maker's directory through the camera's removal (it is
// developed by it), but not the serial number: the whole 32-byte field is blanked, the serial
// behind the readable text included, and the directory's other value stays. A DNG and a TIFF lose
// the directory whole; the tool keeps the bytes it held behind the image data, so they too go
// blank first. Every row is edited, with no trace of the serial left in the file.
TEST_F(StoredFieldsFileTest, TheCameraRemovalBlanksASerialsWholeField)
{
    struct Case
    {
        const char *name;
        bool keepsDirectory;
    };
    for (const Case &c : {Case{"back.nef", true}, Case{"back.dng", false}, Case{"back.tif", false}}) {
        SCOPED_TRACE(c.name);
        const QString path = m_folder + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(writeFile(path, cameraBackRaw()));
        ASSERT_TRUE(toolListing(path).contains(QStringLiteral("KodakIFD:SensorSerialNumber=Digital Camera Back")))
            << "fixture";
        MCError error;
        bool changed = false;
        ASSERT_TRUE(editPhoto(path, removal(false, false, false, true, false), &error, &changed, true))
            << error.toString().toStdString();
        EXPECT_TRUE(changed);
        const QByteArray bytes = contents(path);
        for (const QByteArray &left : {QByteArray("K7654321"), QByteArray("Digital Camera Back")})
            EXPECT_FALSE(bytes.contains(left)) << left.constData();
        const QStringList after = toolListing(path);
        EXPECT_EQ(after.contains(QStringLiteral("KodakIFD:KodakVersion=1.0.0.0")), c.keepsDirectory) << after.join('\n').toStdString();
        EXPECT_TRUE(linesOf(after, {"SensorSerialNumber"}).filter(QStringLiteral("Digital")).isEmpty());
        EXPECT_TRUE(after.contains(QStringLiteral("IFD0:Model=DCS Pro Back")) || !c.keepsDirectory);
        QFile::remove(path);
    }
}

// The fields as the tool's verbose listing places them; a field is blanked where the file holds
// the bytes the listing shows, at its offset or, where the listing counts from elsewhere, at the
// one place that holds them, and only there; the hidden text left anywhere is found.
TEST_F(StoredFieldsFileTest, FieldsArePlacedByTheListingAndCheckedByTheirBytes)
{
    const QString path = m_folder + QStringLiteral("/back.nef");
    const QByteArray raw = cameraBackRaw();
    ASSERT_TRUE(writeFile(path, raw));
    const QList<metadataplan::StoredField> fields =
        metadataplan::storedTextFields(runTool({"-v3", path}), {"SensorSerialNumber", "SerialNumber"});
    ASSERT_EQ(fields.size(), 1);
    const metadataplan::StoredField &field = fields.first();
    EXPECT_EQ(field.name, "SensorSerialNumber");
    EXPECT_EQ(field.length, 32);
    EXPECT_EQ(raw.mid(field.offset, 32), field.shown);
    EXPECT_EQ(metadataplan::hiddenText(field), "K7654321");
    // The version (a byte block) is no text field, but a field of any form when asked.
    EXPECT_TRUE(metadataplan::storedTextFields(runTool({"-v3", path}), {"KodakVersion"}).isEmpty());
    EXPECT_EQ(metadataplan::storedFields(runTool({"-v3", path}), {"KodakVersion"}, false).size(), 1);

    // A field whose bytes the file holds nowhere is left alone.
    metadataplan::StoredField elsewhere = field;
    elsewhere.offset -= 2;
    elsewhere.shown[3] = 'X';
    QString message;
    EXPECT_EQ(metadataplan::blankStoredFields(path, {elsewhere}, &message), 0);
    EXPECT_EQ(contents(path), raw);
    std::optional<QList<metadataplan::StoredField>> held = metadataplan::fieldsStillHeld(path, {field}, &message);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->size(), 1);

    // One listed at another offset is found by its bytes; the rest of the file stays.
    metadataplan::StoredField moved = field;
    moved.offset = 3;
    EXPECT_EQ(metadataplan::blankStoredFields(path, {moved}, &message), 1);
    QByteArray expected = raw;
    expected.replace(field.offset, 32, QByteArray(32, '\0'));
    EXPECT_EQ(contents(path), expected);
    held = metadataplan::fieldsStillHeld(path, fields, &message);
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->isEmpty());

    // A moment kept inside a field is written as no date, the rest of the field as it was.
    ASSERT_TRUE(writeFile(path, raw));
    metadataplan::StoredField dated = field;
    EXPECT_EQ(metadataplan::blankMomentsInFields(path, {dated}, {"2021:06:05 14:30:00"}, &message), 0);
    EXPECT_EQ(contents(path), raw);
    EXPECT_EQ(metadataplan::blankMomentsInFields(path, {dated}, {"Digital Camera Back"}, &message), 1);
    expected = raw;
    expected.replace(field.offset, 19, "0000:00:00 00:00:00");
    EXPECT_EQ(contents(path), expected);

    // Nothing but padding behind the text hides nothing.
    metadataplan::StoredField plain;
    plain.shown = QByteArray("6006078\0\0\0  \0", 13);
    EXPECT_TRUE(metadataplan::hiddenText(plain).isEmpty());
    plain.shown = QByteArray("Back\0\0SN 12\0AB\0\0", 16);
    EXPECT_EQ(metadataplan::hiddenText(plain), QByteArray("SN 12\0AB", 8));
    QFile::remove(path);
}

// The capture date's removal takes the moments of capture a phone keeps in places of its own: a
// Sony's, in two blocks of its maker note, is written as no date where it stands (the tool knows
// one by name and the other by none), the note's other values as they were; so is a Samsung's,
// which keeps it in UTC in a block of its trailer, the trailer's other blocks as they were.
TEST_F(StoredFieldsFileTest, TheCaptureDateGoesFromAPhonesOwnPlaces)
{
    struct Case
    {
        const char *fixture;
        QStringList gone;       // listing lines that go
        QStringList undated;    // "Group:Name" whose date is written as no date
    };
    const Case cases[] = {
        {"metadata/phone-sony-shot-date.jpg", {}, {"Sony:SonyDateTime", "Sony:Sony_0x2024"}},
        {"metadata/phone-samsung-utc-trailer.jpg", {}, {"Samsung:TimeStamp"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString path = m_folder + QStringLiteral("/phone.jpg");
        ASSERT_TRUE(writeFile(path, contents(dataPath(QLatin1String(c.fixture)))));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const QStringList before = toolListing(path);
        MCError error;
        bool changed = false;
        ASSERT_TRUE(editPhoto(path, removal(false, false, false, false, true), &error, &changed, true))
            << error.toString().toStdString();
        EXPECT_TRUE(changed);
        const QStringList after = toolListing(path);
        for (const QString &line : after)
            EXPECT_FALSE(line.contains(QLatin1String("2017:02:09")) || line.contains(QLatin1String("2014:09:23")))
                << line.toStdString();
        for (const QString &place : c.gone)
            EXPECT_TRUE(after.filter(QRegularExpression(QLatin1Char('^') + place + QLatin1Char('='))).isEmpty()) << place.toStdString();
        for (const QString &place : c.undated) {
            const QStringList line = after.filter(QRegularExpression(QLatin1Char('^') + place + QLatin1Char('=')));
            ASSERT_EQ(line.size(), 1) << place.toStdString();
            EXPECT_TRUE(line.first().contains(QLatin1String("0000:00:00 00:00:00"))) << line.first().toStdString();
        }
        // Every other value of the maker note reads as before.
        auto note = [&](const QStringList &listing) {
            QStringList lines = listing.filter(QRegularExpression(QStringLiteral("^(Sony|Samsung):")));
            lines.removeIf([&](const QString &line) {
                return std::any_of(c.undated.begin(), c.undated.end(), [&](const QString &p) { return line.startsWith(p + '='); }) ||
                       std::any_of(c.gone.begin(), c.gone.end(), [&](const QString &p) { return line.startsWith(p + '='); }) ||
                       line.startsWith(QLatin1String("Samsung:SamsungTrailer"));
            });
            return lines;
        };
        EXPECT_EQ(note(after), note(before));
        QFile::remove(path);
    }
}
