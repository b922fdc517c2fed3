// A serial number the camera's removal takes goes with every byte of its stored field, also what
// the field keeps behind the NUL that ends its readable text.
#include "app/metadata/MCStoredFields.h"

#include "ExifToolFileTest.h"
#include "tests/support/ExifShapes.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

class StoredSerialFieldsFileTest : public ExifToolFileTest
{
protected:
    StoredSerialFieldsFileTest() : ExifToolFileTest(QStringLiteral("stored-serials")) {}
};

} // namespace

// A camera back's raw file keeps its maker's directory through the camera's removal (it is
// developed by it), but not the serial number: the whole 32-byte field is blanked, the serial
// behind the readable text included, and the directory's other value stays. A DNG and a TIFF lose
// the directory whole; the tool keeps the bytes it held behind the image data, so they too go
// blank first. Every row is edited, with no trace of the serial left in the file.
TEST_F(StoredSerialFieldsFileTest, TheCameraRemovalBlanksASerialsWholeField)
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

// The fields as the tool's verbose listing places them; a field is blanked only where the file
// holds the bytes the listing shows at its offset, and the hidden text left anywhere is found.
TEST_F(StoredSerialFieldsFileTest, FieldsArePlacedByTheListingAndCheckedByTheirBytes)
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

    // A field the listing places elsewhere than the file holds it is left alone.
    metadataplan::StoredField moved = field;
    moved.offset -= 2;
    QString message;
    EXPECT_EQ(metadataplan::blankStoredFields(path, {moved}, &message), 0);
    EXPECT_EQ(contents(path), raw);
    std::optional<QList<metadataplan::StoredField>> held = metadataplan::fieldsStillHeld(path, {field}, &message);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->size(), 1);

    EXPECT_EQ(metadataplan::blankStoredFields(path, fields, &message), 1);
    EXPECT_EQ(contents(path).mid(field.offset, 32), QByteArray(32, '\0'));
    EXPECT_EQ(contents(path).size(), raw.size());
    held = metadataplan::fieldsStillHeld(path, fields, &message);
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->isEmpty());

    // Nothing but padding behind the text hides nothing.
    metadataplan::StoredField plain;
    plain.shown = QByteArray("6006078\0\0\0  \0", 13);
    EXPECT_TRUE(metadataplan::hiddenText(plain).isEmpty());
    plain.shown = QByteArray("Back\0\0SN 12\0AB\0\0", 16);
    EXPECT_EQ(metadataplan::hiddenText(plain), QByteArray("SN 12\0AB", 8));
    QFile::remove(path);
}
