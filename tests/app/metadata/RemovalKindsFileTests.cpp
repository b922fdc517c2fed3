// Removals and sets against the real `exiftool`, on photos holding the copies other programs
// write: each removal takes the kind the photographer chose from every copy, the locations of
// the IPTC Extension and Windows' texts included, and leaves the other kinds (the author beside
// the camera) as they are; a photo that holds nothing of the kinds chosen stays byte for byte.
#include "app/metadata/MCEditMetadataStages.h"

#include "ExifToolFileTest.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace testsupport;

class RemovalKindsFileTest : public ExifToolFileTest
{
protected:
    RemovalKindsFileTest() : ExifToolFileTest(QStringLiteral("kinds")) {}

    // A small photo of the format of `name`'s extension (a JPEG, a PNG, a TIFF; a HEIC made by
    // ImageMagick) with `tags` written by the tool; empty when it cannot be made.
    QString makePhoto(const QString &name, const QStringList &tags)
    {
        QString path = makeSmallPhoto(name);
        if (path.isEmpty())
            path = testsupport::makePhoto(m_folder, name);
        bool written = !path.isEmpty();
        if (written)
            runTool(QStringList{"-q", "-overwrite_original"} + tags << path, &written);
        return written ? path : QString();
    }

    // The tool's listing of `path` after `stage` edited it; nothing (and a failure recorded)
    // when the edit failed or changed nothing.
    std::optional<QStringList> listingAfterEdit(const QString &path, const MCEditMetadataStageRef &stage)
    {
        MCError error;
        bool changed = false;
        if (!editPhoto(path, stage, &error, &changed, true)) {
            ADD_FAILURE() << error.toString().toStdString();
            return std::nullopt;
        }
        EXPECT_TRUE(changed);
        return toolListing(path);
    }
};

const QStringList kAuthorAndCamera = {
    "-IFD0:Make=CamCo",        "-IFD0:Model=Body 70",          "-ExifIFD:SerialNumber=SN4711",
    "-ExifIFD:LensSerialNumber=LS0815", "-ExifIFD:OwnerName=Jo Maker", "-IFD0:Artist=Jo Maker",
    "-IPTC:By-line=Jo Maker",  "-XMP-dc:Creator=Jo Maker",     "-XMP-aux:SerialNumber=SN4711"};

const QStringList kLocations = {
    "-GPSLatitude=56.155995", "-GPSLatitudeRef=N", "-GPSLongitude=10.2", "-GPSLongitudeRef=E",
    "-XMP-iptcExt:LocationCreatedGPSLatitude=56.155995", "-XMP-iptcExt:LocationCreatedGPSLongitude=10.2",
    "-XMP-iptcExt:LocationCreatedGPSAltitude=40", "-XMP-iptcExt:LocationCreatedCity=Aarhus",
    "-XMP-iptcExt:LocationShownGPSLatitude=56.155995", "-XMP-iptcExt:LocationShownGPSLongitude=10.2"};

const QStringList kCopies = {
    "-IPTC:Keywords=Old",         "-IPTC:Keywords=Sea",          "-XMP-dc:Subject=Old",
    "-XMP-dc:Subject=Sea",        "-XMP-prism:Keyword=Old",      "-XMP-prism:Keyword=Sea",
    "-XMP-pdf:Keywords=Old, Sea", "-XMP-mwg-kw:KeywordInfo={Hierarchy=[{Keyword=Places,Children=[{Keyword=Sea}]},{Keyword=Old}]}",
    "-XPKeywords=Old;Sea",        "-XPSubject=Old headline",     "-XPTitle=Old title",
    "-XPComment=Old caption",     "-XMP-dc:Description=Old caption", "-XMP-acdsee:Caption=Old caption",
    "-IFD0:Software=Editor 3",    "-XMP-xmp:CreatorTool=Editor 3"};

// One edit of a photo made with `tags`: the tags named in `gone` are no longer readable, each
// line of `kept` still is.
struct KindCase
{
    const char *what;
    const QStringList &tags;
    MCEditMetadataStageRef stage;
    QStringList gone;
    QStringList kept;
};

void expectGoneAndKept(const QStringList &after, const KindCase &c)
{
    EXPECT_EQ(linesOf(after, c.gone).join('\n').toStdString(), "");
    for (const QString &line : c.kept)
        EXPECT_TRUE(after.contains(line)) << line.toStdString() << "\n" << after.join('\n').toStdString();
}

} // namespace

// Each removal or set on its fixture: what goes (tags by name, in any group) and what stays
// ("Group:Name=value" lines), and whether the photo changed.
TEST_F(RemovalKindsFileTest, EachEditReachesEveryCopyOfItsKindAndNoOther)
{
    auto setGPS = make<MCEditMetadataSetGPS>();
    setGPS->setLatitude(1.5);
    setGPS->setLongitude(2.5);
    setGPS->setSetsOnlyIfMissing(false);
    auto replace = make<MCEditMetadataReplaceKeyword>();
    replace->setFind(QStringLiteral("Old"));
    replace->setReplace(QStringLiteral("New"));
    auto add = make<MCEditMetadataAddKeyword>();
    add->setKeywords(QStringLiteral("Added"));
    add->setRemovesExistingKeywords(false);
    auto caption = make<MCEditMetadataSetIPTCInfo>();
    for (const MCConvertSetIPTCInfo::Field &field : MCConvertSetIPTCInfo::fields())
        caption->setShouldEdit(field.textKey, false);
    caption->setShouldEdit(QStringLiteral("caption"), true);
    caption->setText(QStringLiteral("caption"), QStringLiteral("New caption"));

    const KindCase cases[] = {
        {"camera alone on a photo naming its author", kAuthorAndCamera, removal(false, false, false, true, false),
         {"Make", "Model", "SerialNumber", "LensSerialNumber", "OwnerName"},
         {"IFD0:Artist=Jo Maker", "IPTC:By-line=Jo Maker", "XMP-dc:Creator=Jo Maker"}},
        {"GPS removal takes the locations' coordinates", kLocations, removal(true, false, false, false, false),
         {"GPSLatitude", "GPSLongitude", "LocationCreatedGPSLatitude", "LocationCreatedGPSLongitude",
          "LocationCreatedGPSAltitude", "LocationShownGPSLatitude", "LocationShownGPSLongitude"},
         {"XMP-iptcExt:LocationCreatedCity=Aarhus"}},
        {"a new position leaves what the photo shows", kLocations, setGPS,
         {"LocationCreatedGPSLatitude", "LocationCreatedGPSLongitude", "LocationCreatedGPSAltitude"},
         {"XMP-iptcExt:LocationCreatedCity=Aarhus", "GPS:GPSLatitude=1 deg 30' 0.00\"",
          "XMP-iptcExt:LocationShownGPSLatitude=56 deg 9' 21.58\" N"}},
        {"IPTC removal takes Windows' copies", kCopies, removal(false, true, false, false, false),
         {"XPKeywords", "XPSubject", "XPTitle", "XPComment", "Keywords", "Subject"}, {"IFD0:Software=Editor 3"}},
        {"owner removal takes the creator tool and Windows' comment", kCopies, removal(false, false, true, false, false),
         {"Software", "CreatorTool", "XPComment"}, {"IFD0:XPKeywords=Old;Sea", "XMP-acdsee:Caption=Old caption"}},
        {"replaced keywords reach every list", kCopies, replace, {},
         {"XMP-prism:Keyword=Sea, New", "XMP-pdf:Keywords=Sea, New", "XMP-mwg-kw:HierarchicalKeywords1=Places, New",
          "XMP-mwg-kw:HierarchicalKeywords2=Sea", "IFD0:XPKeywords=Sea;New"}},
        {"added keywords reach every list", kCopies, add, {},
         {"XMP-prism:Keyword=Old, Sea, Added", "XMP-pdf:Keywords=Old, Sea, Added",
          "XMP-mwg-kw:HierarchicalKeywords1=Places, Old, Added", "XMP-mwg-kw:HierarchicalKeywords2=Sea"}},
        {"a caption set reaches ACDSee's", kCopies, caption, {},
         {"XMP-acdsee:Caption=New caption", "IFD0:XPComment=New caption", "XMP-dc:Description=New caption"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = makePhoto(QStringLiteral("photo.jpg"), c.tags);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_GE(linesOf(toolListing(path), c.gone).size(), c.gone.size());
        if (const auto listing = listingAfterEdit(path, c.stage)) {
            const QStringList &after = *listing;
            expectGoneAndKept(after, c);
            // No removed value is readable under any name.
            const QString all = after.join('\n');
            if (c.gone.contains(QStringLiteral("SerialNumber"))) {
                EXPECT_FALSE(all.contains(QStringLiteral("SN4711")) || all.contains(QStringLiteral("LS0815")));
            }
            if (c.gone.contains(QStringLiteral("GPSLatitude"))) {
                EXPECT_FALSE(all.contains(QStringLiteral("56 deg 9'")));
            }
        }
        QFile::remove(path);
    }
}

// The creator's contact details (IPTC Core's CreatorContactInfo, as photographers' metadata
// templates fill it in) go with the owner from every kind of photo, the camera staying; the
// camera's removal and a new owner leave them.
TEST_F(RemovalKindsFileTest, TheCreatorsContactDetailsGoWithTheOwnerInEveryFormat)
{
    const QStringList contact = {"-XMP-iptcCore:CreatorAddress=Harbour Street 1", "-XMP-iptcCore:CreatorCity=Aarhus",
                                 "-XMP-iptcCore:CreatorRegion=Jutland",           "-XMP-iptcCore:CreatorPostalCode=8000",
                                 "-XMP-iptcCore:CreatorCountry=Denmark",          "-XMP-iptcCore:CreatorWorkTelephone=+45 1234 5678",
                                 "-XMP-iptcCore:CreatorWorkEmail=jo@example.com", "-XMP-iptcCore:CreatorWorkURL=https://jo.example.com",
                                 "-XMP-dc:Creator=Jo Maker",                      "-XMP-tiff:Model=Body 70"};
    auto owner = make<MCEditMetadataSetCopyrightAndOwner>();
    owner->setOwner(QStringLiteral("Ann Other"));
    owner->setCopyright(QStringLiteral("(c) Ann Other"));
    const struct
    {
        const char *what;
        MCEditMetadataStageRef stage;
        bool contactGoes;
        const char *kept; // a line of the listing afterwards
    } cases[] = {
        {"owner removal", removal(false, false, true, false, false), true, "XMP-tiff:Model=Body 70"},
        {"camera removal", removal(false, false, false, true, false), false, "XMP-dc:Creator=Jo Maker"},
        {"a new owner", owner, false, "XMP-dc:Creator=Ann Other"},
    };
    for (const char *name : {"contact.jpg", "contact.png", "contact.tif", "contact.heic"}) {
        SCOPED_TRACE(name);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            const QString path = makePhoto(QString::fromLatin1(name), contact);
            ASSERT_FALSE(path.isEmpty());
            ASSERT_EQ(toolListing(path).filter(QStringLiteral("XMP-iptcCore:Creator")).size(), 8);
            if (const auto listing = listingAfterEdit(path, c.stage)) {
                const QStringList &after = *listing;
                EXPECT_EQ(after.filter(QStringLiteral("XMP-iptcCore:Creator")).size(), c.contactGoes ? 0 : 8) << after.join('\n').toStdString();
                EXPECT_TRUE(after.contains(QString::fromLatin1(c.kept))) << after.join('\n').toStdString();
            }
            QFile::remove(path);
        }
    }
}

// A caption that credits the owner among other words goes with the owner from every kind of
// photo (a PNG's in its text chunk); one that holds the owner's name only inside another word
// stays.
TEST_F(RemovalKindsFileTest, ACaptionCreditingTheOwnerGoesWithTheOwnerInEveryFormat)
{
    const QStringList owner = {"-IFD0:Artist=Jane Doe", "-XMP-dc:Creator=Jane Doe"};
    for (const char *name : {"caption.jpg", "caption.png", "caption.tif"}) {
        SCOPED_TRACE(name);
        const QByteArray place = QByteArray(name).endsWith(".png") ? "-PNG:Description=" : "-IPTC:Caption-Abstract=";
        for (const auto &[caption, goes] : {std::pair{"(c) Jane Doe / Nordic Press", true}, std::pair{"Jane Doering's boat", false}}) {
            SCOPED_TRACE(caption);
            const QString path = makePhoto(QString::fromLatin1(name),
                                           owner + QStringList{QString::fromUtf8(place + caption), "-XMP-dc:Description=" +
                                                                                                       QString::fromUtf8(caption)});
            ASSERT_FALSE(path.isEmpty());
            ASSERT_EQ(toolListing(path).filter(QString::fromUtf8(caption)).size(), 2);
            if (const auto listing = listingAfterEdit(path, removal(false, false, true, false, false))) {
                EXPECT_EQ(listing->filter(QString::fromUtf8(caption)).size(), goes ? 0 : 2) << listing->join('\n').toStdString();
                EXPECT_TRUE(listing->filter(QRegularExpression(QStringLiteral("=Jane Doe$"))).isEmpty());
            }
            QFile::remove(path);
        }
    }
}

// The creators and the copyright of an artwork the photo shows and the photo's rights
// expressions (IPTC Extension's ArtworkOrObject and EmbdEncRightsExpr / LinkedEncRightsExpr, as
// the IPTC's reference photos fill them) go with the owner, field by field: the rest of each
// artwork (its title, dates, source, style, descriptions, licensor) stays, and an artwork that held
// only its creators and copyright goes whole. Both shapes of the reference photos: the current
// one's single artwork with every field, and the older ones' artworks of fewer fields beside each
// other. The camera's removal leaves them all, and so does the capture date's: an artwork's dates
// say when the artwork was made, not when the photo was taken.
TEST_F(RemovalKindsFileTest, AnArtworksCreatorsAndCopyrightAndTheRightsExpressionsGoWithTheOwner)
{
    const QStringList rights = {
        "-XMP-iptcExt:EmbdEncRightsExpr={EncRightsExpr=<odrl/>,RightsExprEncType=application/odrl+xml,"
        "RightsExprLangId=http://www.w3.org/ns/odrl/2/}",
        "-XMP-iptcExt:LinkedEncRightsExpr={LinkedRightsExpr=https://example.org/rights/1,"
        "RightsExprEncType=application/odrl+json,RightsExprLangId=http://www.w3.org/ns/odrl/2/}",
        "-XMP-dc:Creator=Jo Maker", "-IFD0:Model=Body 70"};
    const QStringList current = QStringList{
        "-XMP-iptcExt:ArtworkOrObject={AOTitle=Night Watch,AOCreator=[Rembrandt,Workshop],AOCreatorId=[https://example.org/"
        "rembrandt,https://example.org/workshop],AOCopyrightNotice=Public domain,AOCurrentCopyrightOwnerName=City of Amsterdam,"
        "AOCurrentCopyrightOwnerId=https://example.org/amsterdam,AOCurrentLicensorName=Museum Images,AOCurrentLicensorId="
        "https://example.org/licensor,AODateCreated=1642,AOCircaDateCreated=about 1642,AOContentDescription=A militia company,"
        "AOContributionDescription=Painter,AOPhysicalDescription=Oil on canvas,AOSource=Rijksmuseum,AOSourceInvNo=SK-C-5,"
        "AOSourceInvURL=https://example.org/SK-C-5,AOStylePeriod=[Baroque,Dutch Golden Age]}"} + rights;
    const QStringList older = QStringList{
        "-XMP-iptcExt:ArtworkOrObject={AOTitle=Night Watch,AOCreator=[Rembrandt],AOCreatorId=[https://example.org/rembrandt],"
        "AOCopyrightNotice=Public domain,AODateCreated=1642,AOSource=Rijksmuseum,AOSourceInvNo=SK-C-5}",
        "-XMP-iptcExt:ArtworkOrObject+={AOCreator=[Unknown maker],AOCopyrightNotice=(c) City Museum}"} + rights;
    // The photo's capture date beside the artwork's dates, which say when the artwork was made.
    const QStringList dated = current + QStringList{"-ExifIFD:DateTimeOriginal=2021:10:20 21:01:01",
                                                    "-XMP-photoshop:DateCreated=2021:10:20 21:01:01"};
    const QStringList gone = {"ArtworkCreator", "ArtworkCreatorID", "ArtworkCopyrightNotice", "ArtworkCopyrightOwnerID",
                              "ArtworkCopyrightOwnerName", "EmbeddedEncodedRightsExpr", "EmbeddedEncodedRightsExprType",
                              "EmbeddedEncodedRightsExprLangID", "LinkedEncodedRightsExpr", "LinkedEncodedRightsExprType",
                              "LinkedEncodedRightsExprLangID", "Creator"};
    const QStringList artwork = {"XMP-iptcExt:ArtworkTitle=Night Watch", "XMP-iptcExt:ArtworkDateCreated=1642",
                                 "XMP-iptcExt:ArtworkSource=Rijksmuseum", "XMP-iptcExt:ArtworkSourceInventoryNo=SK-C-5",
                                 "IFD0:Model=Body 70"};
    const QStringList described = {"XMP-iptcExt:ArtworkLicensorName=Museum Images",
                                   "XMP-iptcExt:ArtworkLicensorID=https://example.org/licensor",
                                   "XMP-iptcExt:ArtworkCircaDateCreated=about 1642",
                                   "XMP-iptcExt:ArtworkContentDescription=A militia company",
                                   "XMP-iptcExt:ArtworkContributionDescription=Painter",
                                   "XMP-iptcExt:ArtworkPhysicalDescription=Oil on canvas",
                                   "XMP-iptcExt:ArtworkSourceInvURL=https://example.org/SK-C-5",
                                   "XMP-iptcExt:ArtworkStylePeriod=Baroque, Dutch Golden Age"};
    const KindCase cases[] = {
        {"owner removal, the current shape", current, removal(false, false, true, false, false), gone, artwork + described},
        {"owner removal, the older shape", older, removal(false, false, true, false, false), gone, artwork},
        {"capture date removal keeps every artwork value, its dates too", dated, removal(false, false, false, false, true),
         {"DateTimeOriginal", "DateCreated"},
         artwork + described +
             QStringList{"XMP-iptcExt:ArtworkCreator=Rembrandt, Workshop", "XMP-iptcExt:ArtworkCopyrightNotice=Public domain"}},
        {"camera removal", current, removal(false, false, false, true, false), {"Model"},
         artwork.mid(0, 4) + described +
             QStringList{"XMP-iptcExt:ArtworkCreator=Rembrandt, Workshop", "XMP-iptcExt:ArtworkCopyrightNotice=Public domain",
                         "XMP-iptcExt:ArtworkCopyrightOwnerName=City of Amsterdam", "XMP-iptcExt:EmbeddedEncodedRightsExpr=<odrl/>",
                         "XMP-iptcExt:LinkedEncodedRightsExpr=https://example.org/rights/1", "XMP-dc:Creator=Jo Maker"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = makePhoto(QStringLiteral("artwork.jpg"), c.tags);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_FALSE(linesOf(toolListing(path), c.gone).isEmpty());
        if (const auto listing = listingAfterEdit(path, c.stage))
            expectGoneAndKept(*listing, c);
        QFile::remove(path);
    }
}

// A TIFF holding nothing of any kind (its layout and resolution only) is not rewritten by any
// removal: it stays byte for byte, with its time, and counts unchanged.
TEST_F(RemovalKindsFileTest, ATiffWithNothingToRemoveStaysAsItIs)
{
    const QString path = m_folder + QStringLiteral("/plain.tif");
    {
        QProcess convert;
        convert.start(QStringLiteral("convert"),
                      {"-size", "24x16", "gradient:red-blue", "-type", "TrueColor", "-depth", "8", "-density", "28.34645653",
                       "-units", "PixelsPerCentimeter", "-compress", "none", path});
        if (!convert.waitForFinished(30000) || convert.exitCode() != 0)
            GTEST_SKIP() << "ImageMagick's convert is not available";
    }
    const QByteArray bytes = contents(path);
    ASSERT_FALSE(bytes.isEmpty());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) &&
                    file.setFileTime(QDateTime::fromSecsSinceEpoch(1300000000), QFileDevice::FileModificationTime));
    }
    const struct
    {
        const char *what;
        MCEditMetadataStageRef stage;
    } cases[] = {
        {"all six", removal(true, true, true, true, true)},
        {"capture date", removal(false, false, false, false, true)},
        {"camera", removal(false, false, false, true, false)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MCError error;
        bool changed = true;
        ASSERT_TRUE(editPhoto(path, c.stage, &error, &changed, true)) << error.toString().toStdString();
        EXPECT_FALSE(changed);
        EXPECT_EQ(contents(path), bytes);
        EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), 1300000000);
    }
}
