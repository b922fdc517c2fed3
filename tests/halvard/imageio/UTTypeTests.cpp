/*
 * Tests MCUTType, a registry that hands out one shared type object per identifier and finds types
 * by identifier, by file extension or by a file on disk. Every test in the process shares the
 * registry, so each test uses identifiers of its own and checks growth against a lower bound.
 * Types also build a description from their text and extensions, carry an availability flag that
 * adds them to or drops them from allowedTypeIdentifiers, and answer conformance and equality
 * checks.
 */
#include "halvard/imageio/MCUTType.h"

#include "platform/types/UTType.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {
// Has the same identifier as a plain MCUTType but is another class, which isEqual tells apart.
class DerivedType : public MCUTType
{
public:
    using MCUTType::MCUTType;
};
} // namespace

TEST(MCUTType, OneInstancePerIdentifier)
{
    // Other tests may already have added types, so only growth by at least one is checked.
    const auto before = MCUTType::typesContainer().size();
    const auto jpeg = MCUTType::typeWithIdentifier(kUTTypeJPEG);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(MCUTType::typeWithIdentifier(kUTTypeJPEG), jpeg);
    const auto fresh = MCUTType::typeWithIdentifier(QStringLiteral("org.example.registry-growth"));
    EXPECT_GE(MCUTType::typesContainer().size(), before + 1);
    EXPECT_EQ(MCUTType::typesContainer().value(QStringLiteral("org.example.registry-growth")), fresh);
    // Extension lookup ignores case: "JPEG" finds the same object.
    EXPECT_EQ(MCUTType::typeForExtension(QStringLiteral("JPEG")), jpeg);
    EXPECT_THROW(MCUTType::typeWithIdentifier(QString()), std::invalid_argument);
}

TEST(MCUTType, FieldsAndDescription)
{
    const auto jpeg = MCUTType::typeWithIdentifier(kUTTypeJPEG);
    EXPECT_EQ(jpeg->typeIdentifier(), kUTTypeJPEG);
    EXPECT_EQ(jpeg->typeDescription(), QStringLiteral("JPEG image"));
    // The description is the type's text followed by its extensions in parentheses; a type with no
    // extensions, like the image type, gives the text alone.
    EXPECT_EQ(jpeg->description(), QStringLiteral("JPEG image (jpeg, jpg, jpe, jfif, mpo)"));
    EXPECT_EQ(MCUTType::typeWithIdentifier(kUTTypeImage)->description(), QStringLiteral("image"));

    const auto bare = MCUTType::typeWithIdentifier(QStringLiteral("org.example.bare"));
    EXPECT_TRUE(bare->typeDescription().isNull());
    EXPECT_TRUE(bare->typeExtensions().isEmpty());
    // Without a text, the identifier stands in for it.
    EXPECT_EQ(bare->description(), QStringLiteral("org.example.bare"));

    const auto unknown = MCUTType::typeForExtension(QStringLiteral("qqz"));
    ASSERT_TRUE(unknown);
    // An unknown extension still yields a type, whose description joins its identifier and the
    // extension.
    EXPECT_EQ(unknown->description(), unknown->typeIdentifier() + QStringLiteral(" (qqz)"));
    EXPECT_FALSE(MCUTType::typeForExtension(QString()));
}

TEST(MCUTType, AvailabilityStartsOffAndFeedsTheAllowedSet)
{
    const QString id = QStringLiteral("org.example.availability");
    const auto type = MCUTType::typeWithIdentifier(id);
    EXPECT_FALSE(type->isAvailable());
    EXPECT_FALSE(MCUTType::allowedTypeIdentifiers().contains(id));
    type->setIsAvailable(true);
    EXPECT_TRUE(MCUTType::allowedTypeIdentifiers().contains(id));
    type->setIsAvailable(false);
    EXPECT_FALSE(MCUTType::allowedTypeIdentifiers().contains(id));
}

TEST(MCUTType, EqualityAndConformance)
{
    const auto cr2 = MCUTType::typeWithIdentifier(QStringLiteral("com.canon.cr2-raw-image"));
    const auto raw = MCUTType::typeWithIdentifier(kUTTypeRawImage);
    EXPECT_TRUE(cr2->comformsToType(*raw));
    EXPECT_FALSE(raw->comformsToType(*cr2));
    EXPECT_TRUE(cr2->comformsToIdentifier(kUTTypeImage));
    EXPECT_FALSE(cr2->comformsToIdentifier(kUTTypeMovie));

    // Identifiers are compared ignoring case, so this upper-case one equals cr2.
    const MCUTType sameClass(QStringLiteral("COM.CANON.CR2-RAW-IMAGE"));
    const DerivedType derived(QStringLiteral("com.canon.cr2-raw-image"));
    EXPECT_TRUE(cr2->isEqual(cr2.get()));
    EXPECT_TRUE(cr2->isEqual(&sameClass));
    // A subclass is not equal to the base class in either direction, even with the same
    // identifier.
    EXPECT_FALSE(cr2->isEqual(&derived));
    EXPECT_FALSE(derived.isEqual(cr2.get()));
    EXPECT_FALSE(cr2->isEqual(raw.get()));
    EXPECT_FALSE(cr2->isEqual(nullptr));
}

TEST(MCUTType, TypeOfFilesOnDisk)
{
    const QString folder = testsupport::makeTemporaryFolder();
    QFile file(folder + QStringLiteral("/DSC_0001.NEF"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The type follows the file name's extension; the file itself is created empty.
    const auto nef = MCUTType::typeForURL(file.fileName());
    ASSERT_TRUE(nef);
    EXPECT_EQ(nef->typeIdentifier(), QStringLiteral("com.nikon.raw-image"));
    EXPECT_EQ(MCUTType::typeForURL(folder)->typeIdentifier(), kUTTypeFolder);
    EXPECT_FALSE(MCUTType::typeForURL(folder + QStringLiteral("/missing.nef")));
}
