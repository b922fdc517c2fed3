#include "platform/imageio/MCMetadataValuePlaces.h"

#include "platform/imageio/MCImageProperties.h"
#include "platform/imageio/MCMakerClocks.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
#include <functional>
#include <tuple>
#include <vector>

namespace platform {

const QString kMCImagePropertyMetadataValueEdits = QStringLiteral("MCMetadataValueEdits");

namespace {

using Form = MetadataForm;

constexpr bool kCopy = true;
constexpr bool kHome = false;

struct ValueEntry
{
    MetadataValue value;
    const char *name;
    std::vector<MetadataPlace> places;
    std::vector<MetadataDictionaryPlace> dictionary;
};

const std::vector<ValueEntry> &table()
{
    static const std::vector<ValueEntry> entries = [] {
        std::vector<ValueEntry> t;
        // Owner: the IFD0 tags' copies in the XMP tiff namespace, or (some raw developers) in the
        // exif namespace, where exiftool cannot write them; Windows' author and ACDSee's; a PNG's
        // "Author" text and the "Artist" one other programs write, exiftool among them.
        t.push_back({MetadataValue::Owner, "owner",
                     {{"EXIF", "Artist", "Exif.Image.Artist", Form::Same, kHome},
                      {"IPTC", "By-line", "Iptc.Application2.Byline", Form::Same, kHome},
                      {"XMP-dc", "Creator", "Xmp.dc.creator", Form::Same, kHome},
                      {"XMP-tiff", "Artist", "Xmp.tiff.Artist"},
                      {"XMP-acdsee", "Author", "Xmp.acdsee.author"},
                      {"XMP-exif", "Artist", "Xmp.exif.Artist", Form::Removed, kCopy, true},
                      {"EXIF", "XPAuthor", "Exif.Image.XPAuthor"},
                      {"PNG", "Author", nullptr},
                      {"PNG", "Artist", nullptr},
                      {"PDF", "Author", nullptr}},
                     {{&kCGImagePropertyTIFFDictionary, &kCGImagePropertyTIFFArtist},
                      {&kCGImagePropertyIPTCDictionary, &kCGImagePropertyIPTCByline},
                      {&kCGImagePropertyPNGDictionary, &kCGImagePropertyPNGAuthor}}});
        t.push_back({MetadataValue::Copyright, "copyright",
                     {{"EXIF", "Copyright", "Exif.Image.Copyright", Form::Same, kHome},
                      {"IPTC", "CopyrightNotice", "Iptc.Application2.Copyright", Form::Same, kHome},
                      {"XMP-dc", "Rights", "Xmp.dc.rights", Form::Same, kHome},
                      {"XMP-tiff", "Copyright", "Xmp.tiff.Copyright"},
                      {"XMP-exif", "Copyright", "Xmp.exif.Copyright", Form::Removed, kCopy, true},
                      {"PNG", "Copyright", nullptr}},
                     {{&kCGImagePropertyTIFFDictionary, &kCGImagePropertyTIFFCopyright},
                      {&kCGImagePropertyIPTCDictionary, &kCGImagePropertyIPTCCopyrightNotice},
                      {&kCGImagePropertyPNGDictionary, &kCGImagePropertyPNGCopyright}}});
        t.push_back({MetadataValue::CameraOwner, "camera owner",
                     {{"EXIF", "OwnerName", "Exif.Photo.CameraOwnerName", Form::Same, kHome},
                      {"XMP-aux", "OwnerName", "Xmp.aux.OwnerName"},
                      {"XMP-exifEX", "OwnerName", "Xmp.exifEX.CameraOwnerName"},
                      {"MakerNotes", "OwnerName", "Exif.Canon.OwnerName"}},
                     {{&kCGImagePropertyExifDictionary, &kCGImagePropertyExifCameraOwnerName},
                      {&kCGImagePropertyExifAuxDictionary, &kCGImagePropertyExifAuxOwnerName},
                      {&kCGImagePropertyCIFFDictionary, &kCGImagePropertyCIFFOwnerName}}});
        // The creator's contact details (IPTC Core's CreatorContactInfo, which photographers'
        // metadata templates fill in): fields of a structure, which exiftool reads flattened into
        // names of their own. They go with the owner's removal; a new owner leaves them.
        t.push_back({MetadataValue::CreatorContact, "creator contact",
                     {{"XMP-iptcCore", "CreatorAddress", "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrExtadr"},
                      {"XMP-iptcCore", "CreatorCity", "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrCity"},
                      {"XMP-iptcCore", "CreatorRegion", "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrRegion"},
                      {"XMP-iptcCore", "CreatorPostalCode", "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrPcode"},
                      {"XMP-iptcCore", "CreatorCountry", "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrCtry"},
                      {"XMP-iptcCore", "CreatorWorkTelephone", "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiTelWork"},
                      {"XMP-iptcCore", "CreatorWorkEmail", "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiEmailWork"},
                      {"XMP-iptcCore", "CreatorWorkURL", "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiUrlWork"}},
                     {}});
        // The creators and the copyright of an artwork or object the photo shows (IPTC
        // Extension's ArtworkOrObject, a list of structures): fields of each item, which the tool
        // reads flattened into names of their own. They go with the owner's removal; the rest of
        // the item (the artwork's title, date, source, style, its licensor) describes the artwork
        // and stays.
        t.push_back({MetadataValue::ArtworkCredit, "artwork credit",
                     {{"XMP-iptcExt", "ArtworkCreator", "Xmp.iptcExt.ArtworkOrObject/Iptc4xmpExt:AOCreator"},
                      {"XMP-iptcExt", "ArtworkCreatorID", "Xmp.iptcExt.ArtworkOrObject/Iptc4xmpExt:AOCreatorId"},
                      {"XMP-iptcExt", "ArtworkCopyrightNotice", "Xmp.iptcExt.ArtworkOrObject/Iptc4xmpExt:AOCopyrightNotice"},
                      {"XMP-iptcExt", "ArtworkCopyrightOwnerID",
                       "Xmp.iptcExt.ArtworkOrObject/Iptc4xmpExt:AOCurrentCopyrightOwnerId"},
                      {"XMP-iptcExt", "ArtworkCopyrightOwnerName",
                       "Xmp.iptcExt.ArtworkOrObject/Iptc4xmpExt:AOCurrentCopyrightOwnerName"}},
                     {}});
        // The photo's rights as an expression of a rights language, embedded or linked (IPTC
        // Extension's EmbdEncRightsExpr and LinkedEncRightsExpr): every field of the two
        // structures is the expression's, so they go whole with the owner's removal.
        t.push_back({MetadataValue::RightsExpression, "rights expression",
                     {{"XMP-iptcExt", "EmbeddedEncodedRightsExpr", "Xmp.iptcExt.EmbdEncRightsExpr/Iptc4xmpExt:EncRightsExpr"},
                      {"XMP-iptcExt", "EmbeddedEncodedRightsExprType",
                       "Xmp.iptcExt.EmbdEncRightsExpr/Iptc4xmpExt:RightsExprEncType"},
                      {"XMP-iptcExt", "EmbeddedEncodedRightsExprLangID",
                       "Xmp.iptcExt.EmbdEncRightsExpr/Iptc4xmpExt:RightsExprLangId"},
                      {"XMP-iptcExt", "LinkedEncodedRightsExpr", "Xmp.iptcExt.LinkedEncRightsExpr/Iptc4xmpExt:LinkedRightsExpr"},
                      {"XMP-iptcExt", "LinkedEncodedRightsExprType",
                       "Xmp.iptcExt.LinkedEncRightsExpr/Iptc4xmpExt:RightsExprEncType"},
                      {"XMP-iptcExt", "LinkedEncodedRightsExprLangID",
                       "Xmp.iptcExt.LinkedEncRightsExpr/Iptc4xmpExt:RightsExprLangId"}},
                     {}});
        // The rights statement of the XMP rights namespace: the page that states the rights
        // (a link to the rights holder's), the terms of use, the certificate and the mark that
        // the photo is rights-managed. It is the owner's statement, and goes whole with the
        // owner's removal (the namespace's owners go by their name, as every owner does).
        t.push_back({MetadataValue::RightsStatement, "rights statement",
                     {{"XMP-xmpRights", "WebStatement", "Xmp.xmpRights.WebStatement"},
                      {"XMP-xmpRights", "UsageTerms", "Xmp.xmpRights.UsageTerms"},
                      {"XMP-xmpRights", "Certificate", "Xmp.xmpRights.Certificate"},
                      {"XMP-xmpRights", "Marked", "Xmp.xmpRights.Marked"}},
                     {}});
        t.push_back({MetadataValue::Software, "software",
                     {{"EXIF", "Software", "Exif.Image.Software", Form::Same, kHome},
                      {"XMP-tiff", "Software", "Xmp.tiff.Software"},
                      {"XMP-exif", "Software", "Xmp.exif.Software", Form::Removed, kCopy, true},
                      {"XMP-xmp", "CreatorTool", "Xmp.xmp.CreatorTool"},
                      {"PNG", "Software", nullptr}},
                     {{&kCGImagePropertyTIFFDictionary, &kCGImagePropertyTIFFSoftware},
                      {&kCGImagePropertyPNGDictionary, &kCGImagePropertyPNGSoftware}}});
        t.push_back({MetadataValue::Make, "make",
                     {{"EXIF", "Make", "Exif.Image.Make", Form::Same, kHome},
                      {"XMP-tiff", "Make", "Xmp.tiff.Make"},
                      {"XMP-exif", "Make", "Xmp.exif.Make", Form::Removed, kCopy, true}},
                     {{&kCGImagePropertyTIFFDictionary, &kCGImagePropertyTIFFMake}}});
        // A PNG names the camera in its "Source" text.
        t.push_back({MetadataValue::Model, "model",
                     {{"EXIF", "Model", "Exif.Image.Model", Form::Same, kHome},
                      {"XMP-tiff", "Model", "Xmp.tiff.Model"},
                      {"XMP-exif", "Model", "Xmp.exif.Model", Form::Removed, kCopy, true},
                      {"PNG", "Source", nullptr}},
                     {{&kCGImagePropertyTIFFDictionary, &kCGImagePropertyTIFFModel},
                      {&kCGImagePropertyPNGDictionary, &kCGImagePropertyPNGSource}}});
        t.push_back({MetadataValue::SerialNumber, "serial number",
                     {{"EXIF", "SerialNumber", "Exif.Photo.BodySerialNumber", Form::Same, kHome},
                      {"XMP-aux", "SerialNumber", "Xmp.aux.SerialNumber"},
                      {"XMP-exifEX", "SerialNumber", "Xmp.exifEX.BodySerialNumber"},
                      {"XMP-exif", "SerialNumber", "Xmp.exif.BodySerialNumber", Form::Removed, kCopy, true}},
                     {{&kCGImagePropertyExifDictionary, &kCGImagePropertyExifBodySerialNumber},
                      {&kCGImagePropertyExifAuxDictionary, &kCGImagePropertyExifAuxSerialNumber},
                      {&kCGImagePropertyCIFFDictionary, &kCGImagePropertyCIFFCameraSerialNumber},
                      {&kCGImagePropertyCIFFDictionary, &kCGImagePropertyCIFFImageSerialNumber},
                      {&kCGImagePropertyCIFFDictionary, &kCGImagePropertyCIFFRecordID}}});
        t.push_back({MetadataValue::Lens, "lens",
                     {{"EXIF", "LensMake", "Exif.Photo.LensMake", Form::Same, kHome},
                      {"EXIF", "LensModel", "Exif.Photo.LensModel", Form::Same, kHome},
                      {"EXIF", "LensInfo", "Exif.Photo.LensSpecification", Form::Same, kHome},
                      {"EXIF", "LensSerialNumber", "Exif.Photo.LensSerialNumber", Form::Same, kHome},
                      {"XMP-aux", "Lens", "Xmp.aux.Lens"},
                      {"XMP-aux", "LensInfo", "Xmp.aux.LensInfo"},
                      {"XMP-aux", "LensID", "Xmp.aux.LensID"},
                      {"XMP-aux", "LensSerialNumber", "Xmp.aux.LensSerialNumber"},
                      {"XMP-exifEX", "LensMake", "Xmp.exifEX.LensMake"},
                      {"XMP-exifEX", "LensModel", "Xmp.exifEX.LensModel"},
                      {"XMP-exifEX", "LensInfo", "Xmp.exifEX.LensSpecification"},
                      {"XMP-exifEX", "LensSerialNumber", "Xmp.exifEX.LensSerialNumber"}},
                     {{&kCGImagePropertyExifDictionary, &kCGImagePropertyExifLensMake},
                      {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifLensModel},
                      {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifLensSpecification},
                      {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifLensSerialNumber},
                      {&kCGImagePropertyExifAuxDictionary, &kCGImagePropertyExifAuxLensInfo},
                      {&kCGImagePropertyExifAuxDictionary, &kCGImagePropertyExifAuxLensModel},
                      {&kCGImagePropertyExifAuxDictionary, &kCGImagePropertyExifAuxLensID},
                      {&kCGImagePropertyExifAuxDictionary, &kCGImagePropertyExifAuxLensSerialNumber}}});
        t.push_back({MetadataValue::Firmware, "firmware",
                     {{"XMP-aux", "Firmware", "Xmp.aux.Firmware"}},
                     {{&kCGImagePropertyExifAuxDictionary, &kCGImagePropertyExifAuxFirmware},
                      {&kCGImagePropertyCIFFDictionary, &kCGImagePropertyCIFFFirmware}}});
        t.push_back({MetadataValue::DocumentName, "document name",
                     {{"EXIF", "DocumentName", "Exif.Image.DocumentName", Form::Same, kHome},
                      {"XMP-exif", "DocumentName", "Xmp.exif.DocumentName", Form::Removed, kCopy, true}},
                     {{&kCGImagePropertyTIFFDictionary, &kCGImagePropertyTIFFDocumentName}}});
        t.push_back({MetadataValue::ImageDescription, "image description",
                     {{"EXIF", "ImageDescription", "Exif.Image.ImageDescription", Form::Same, kHome},
                      {"XMP-tiff", "ImageDescription", "Xmp.tiff.ImageDescription"},
                      {"XMP-exif", "ImageDescription", "Xmp.exif.ImageDescription", Form::Removed, kCopy, true}},
                     {{&kCGImagePropertyTIFFDictionary, &kCGImagePropertyTIFFImageDescription}}});
        t.push_back({MetadataValue::HostComputer, "host computer",
                     {{"EXIF", "HostComputer", "Exif.Image.HostComputer", Form::Same, kHome},
                      {"XMP-exif", "HostComputer", "Xmp.exif.HostComputer", Form::Removed, kCopy, true}},
                     {{&kCGImagePropertyTIFFDictionary, &kCGImagePropertyTIFFHostComputer}}});
        t.push_back({MetadataValue::UserComment, "user comment",
                     {{"EXIF", "UserComment", "Exif.Photo.UserComment", Form::Same, kHome},
                      {"XMP-exif", "UserComment", "Xmp.exif.UserComment"}},
                     {{&kCGImagePropertyExifDictionary, &kCGImagePropertyExifUserComment}}});
        t.push_back({MetadataValue::Comment, "comment",
                     {{"File", "Comment", nullptr, Form::Same, kHome},
                      {"EXIF", "XPComment", "Exif.Image.XPComment"},
                      {"PNG", "Comment", nullptr}},
                     {{&kCGImagePropertyPNGDictionary, &kCGImagePropertyPNGComment}}});
        // The position: the EXIF GPS block, the XMP exif namespace's GPS properties (the
        // destination's among them) and the coordinates of the IPTC Extension's locations.
        {
            // A set position gives the place it was taken (LocationCreated) no second one: its
            // old coordinates go. LocationShown names what the photo shows: a set leaves it.
            const bool shown = true;
            // The XMP's own position is a home of it too, removed whether the photo keeps one or
            // not; a set position is written to it apart, coordinate by coordinate in its own form.
            std::vector<MetadataPlace> places = {{"GPS", "all", "Exif.GPSInfo.*", Form::Same, kHome},
                                                 {"XMP-exif", "GPS*", "Xmp.exif.GPS*", Form::Same, kHome}};
            for (const auto &[name, key, removalOnly] : {
                     std::tuple{"LocationCreatedGPSLatitude", "Xmp.iptcExt.LocationCreated/exif:GPSLatitude", !shown},
                     std::tuple{"LocationCreatedGPSLongitude", "Xmp.iptcExt.LocationCreated/exif:GPSLongitude", !shown},
                     std::tuple{"LocationCreatedGPSAltitude", "Xmp.iptcExt.LocationCreated/exif:GPSAltitude", !shown},
                     std::tuple{"LocationCreatedGPSAltitudeRef", "Xmp.iptcExt.LocationCreated/exif:GPSAltitudeRef", !shown},
                     std::tuple{"LocationShownGPSLatitude", "Xmp.iptcExt.LocationShown/exif:GPSLatitude", shown},
                     std::tuple{"LocationShownGPSLongitude", "Xmp.iptcExt.LocationShown/exif:GPSLongitude", shown},
                     std::tuple{"LocationShownGPSAltitude", "Xmp.iptcExt.LocationShown/exif:GPSAltitude", shown},
                     std::tuple{"LocationShownGPSAltitudeRef", "Xmp.iptcExt.LocationShown/exif:GPSAltitudeRef", shown}})
                places.push_back({"XMP-iptcExt", name, key, Form::Removed, kCopy, false, removalOnly});
            // A drone's own record of where it flew (DJI's namespace, signed decimal degrees and
            // the height above the sea), which a new position of the photo would contradict.
            for (const auto &[name, key] : {std::pair{"GPSLatitude", "Xmp.drone-dji.GpsLatitude"},
                                            std::pair{"GPSLongitude", "Xmp.drone-dji.GpsLongitude"},
                                            std::pair{"AbsoluteAltitude", "Xmp.drone-dji.AbsoluteAltitude"}})
                places.push_back({"XMP-drone-dji", name, key, Form::Removed, kCopy});
            // A natural history collection's record (Darwin Core): the coordinates of its
            // location, in decimal degrees, as they were noted (degrees, minutes and seconds
            // with the hemisphere) and as the outline of the place (a polygon of coordinates).
            // They are fields of the location, whose other fields (the locality, the country)
            // stay; edited in the packet itself, since the tool does not reach them in every
            // packet that holds them.
            for (const auto &[name, key] : {
                     std::pair{"DCDecimalLatitude", "Xmp.dwc.dctermsLocation/dwc:decimalLatitude"},
                     std::pair{"DCDecimalLongitude", "Xmp.dwc.dctermsLocation/dwc:decimalLongitude"},
                     std::pair{"DCVerbatimLatitude", "Xmp.dwc.dctermsLocation/dwc:verbatimLatitude"},
                     std::pair{"DCVerbatimLongitude", "Xmp.dwc.dctermsLocation/dwc:verbatimLongitude"},
                     std::pair{"DCVerbatimCoordinates", "Xmp.dwc.dctermsLocation/dwc:verbatimCoordinates"},
                     std::pair{"DCFootprintWKT", "Xmp.dwc.dctermsLocation/dwc:footprintWKT"}})
                places.push_back({"XMP-dwc", name, key, Form::Removed, kCopy, true});
            t.push_back({MetadataValue::Position, "position", places, {{&kCGImagePropertyGPSDictionary, nullptr}}});
        }
        // The keyword lists other photo managers show, each where the photo has it.
        t.push_back({MetadataValue::Keywords, "keywords",
                     {{"IPTC", "Keywords", "Iptc.Application2.Keywords", Form::Same, kHome},
                      {"XMP-dc", "Subject", "Xmp.dc.subject", Form::Same, kHome},
                      {"XMP-microsoft", "LastKeywordXMP", "Xmp.MicrosoftPhoto.LastKeywordXMP", Form::SlashPaths},
                      {"XMP-microsoft", "LastKeywordIPTC", "Xmp.MicrosoftPhoto.LastKeywordIPTC"},
                      {"XMP-acdsee", "Keywords", "Xmp.acdsee.keywords"},
                      {"XMP-lr", "WeightedFlatSubject", "Xmp.lr.weightedFlatSubject"},
                      {"XMP-digiKam", "TagsList", "Xmp.digiKam.TagsList", Form::SlashPaths},
                      {"XMP-lr", "HierarchicalSubject", "Xmp.lr.hierarchicalSubject", Form::BarPaths},
                      {"XMP-mediapro", "CatalogSets", "Xmp.mediapro.CatalogSets", Form::BarPaths},
                      {"EXIF", "XPKeywords", "Exif.Image.XPKeywords", Form::Semicolons},
                      {"XMP-acdsee", "Categories", "Xmp.acdsee.categories", Form::AcdseeCategories},
                      {"XMP-prism", "Keyword", "Xmp.prism.keyword"},
                      {"XMP-pdf", "Keywords", "Xmp.pdf.Keywords", Form::Commas},
                      {"PDF", "Keywords", nullptr, Form::Commas},
                      {"XMP-mwg-kw", "HierarchicalKeywords*", "Xmp.mwg-kw.Keywords", Form::KeywordTree}},
                     {{&kCGImagePropertyIPTCDictionary, &kCGImagePropertyIPTCKeywords}}});
        // The caption, the headline and the title as Windows keeps them (its "Comments",
        // "Subject" and "Title"), as ACDSee keeps the caption and as a PNG names them.
        t.push_back({MetadataValue::Caption, "caption",
                     {{"IPTC", "Caption-Abstract", "Iptc.Application2.Caption", Form::Same, kHome},
                      {"XMP-dc", "Description", "Xmp.dc.description", Form::Same, kHome},
                      {"EXIF", "XPComment", "Exif.Image.XPComment"},
                      {"XMP-acdsee", "Caption", "Xmp.acdsee.caption"},
                      {"PNG", "Description", nullptr}},
                     {{&kCGImagePropertyIPTCDictionary, &kCGImagePropertyIPTCCaptionAbstract},
                      {&kCGImagePropertyPNGDictionary, &kCGImagePropertyPNGDescription}}});
        t.push_back({MetadataValue::Headline, "headline",
                     {{"IPTC", "Headline", "Iptc.Application2.Headline", Form::Same, kHome},
                      {"XMP-photoshop", "Headline", "Xmp.photoshop.Headline", Form::Same, kHome},
                      {"EXIF", "XPSubject", "Exif.Image.XPSubject"}},
                     {{&kCGImagePropertyIPTCDictionary, &kCGImagePropertyIPTCHeadline}}});
        t.push_back({MetadataValue::Title, "title",
                     {{"IPTC", "ObjectName", "Iptc.Application2.ObjectName", Form::Same, kHome},
                      {"XMP-dc", "Title", "Xmp.dc.title", Form::Same, kHome},
                      {"EXIF", "XPTitle", "Exif.Image.XPTitle"},
                      {"PNG", "Title", nullptr}},
                     {{&kCGImagePropertyIPTCDictionary, &kCGImagePropertyIPTCObjectName},
                      {&kCGImagePropertyPNGDictionary, &kCGImagePropertyPNGTitle}}});
        // The capture dates. A PNG's "Creation Time" is free text ("Sat, 14 Jul 2012 16:44:44
        // +0000" as the PNG standard recommends, or an ISO or Exif date); exiftool writes a PNG's
        // dates into texts of their own ("create-date" and "modify-date" in the ISO form, a
        // "TimeStamp" as given). The makers' clocks in their maker notes come from the table of
        // makers' clocks (MCMakerClocks). Some cameras write the Exif date into IFD0 as well; a photo manager keeps IPTC's time of creation in its own
        // namespace, a natural history collection the date of the event it records (Darwin Core).
        t.push_back({MetadataValue::CaptureDate, "capture date",
                     {{"EXIF", "DateTimeOriginal", "Exif.Photo.DateTimeOriginal", Form::Same, kHome},
                      {"XMP-exif", "DateTimeOriginal", "Xmp.exif.DateTimeOriginal", Form::Same, kHome},
                      {"XMP-photoshop", "DateCreated", "Xmp.photoshop.DateCreated", Form::Same, kHome},
                      {"IPTC", "DateCreated", "Iptc.Application2.DateCreated", Form::DatePart, kHome},
                      {"IPTC", "TimeCreated", "Iptc.Application2.TimeCreated", Form::TimePart, kHome},
                      {"XMP-acdsee", "DateTime", "Xmp.acdsee.datetime"},
                      {"IFD0", "DateTimeOriginal", "Exif.Image.DateTimeOriginal"},
                      {"XMP-photomech", "TimeCreated", "Xmp.photomechanic.TimeCreated", Form::TimePart},
                      {"PNG", "Creation Time", nullptr},
                      {"PNG", "TimeStamp", nullptr},
                      {"XMP-dwc", "EventDate", "Xmp.dwc.Event/dwc:eventDate"}},
                     {{&kCGImagePropertyExifDictionary, &kCGImagePropertyExifDateTimeOriginal},
                      {&kCGImagePropertyIPTCDictionary, &kCGImagePropertyIPTCDateCreated},
                      {&kCGImagePropertyIPTCDictionary, &kCGImagePropertyIPTCTimeCreated},
                      {&kCGImagePropertyPNGDictionary, &kCGImagePropertyPNGCreationTime}}});
        {
            // The makers' clocks a tool writes by name, as the table of makers' clocks gives
            // them, before the collection's event date.
            std::vector<MetadataPlace> &dates = t.back().places;
            const std::vector<MetadataPlace> clocks = makerClockPlaces();
            dates.insert(dates.end() - 1, clocks.begin(), clocks.end());
        }
        t.push_back({MetadataValue::DigitizedDate, "digitized date",
                     {{"EXIF", "CreateDate", "Exif.Photo.DateTimeDigitized", Form::Same, kHome},
                      {"XMP-xmp", "CreateDate", "Xmp.xmp.CreateDate", Form::Same, kHome},
                      {"XMP-exif", "DateTimeDigitized", "Xmp.exif.DateTimeDigitized"},
                      {"IPTC", "DigitalCreationDate", "Iptc.Application2.DigitizationDate", Form::DatePart, kHome},
                      {"IPTC", "DigitalCreationTime", "Iptc.Application2.DigitizationTime", Form::TimePart, kHome},
                      {"PNG", "create-date", nullptr}},
                     {{&kCGImagePropertyExifDictionary, &kCGImagePropertyExifDateTimeDigitized},
                      {&kCGImagePropertyIPTCDictionary, &kCGImagePropertyIPTCDigitalCreationDate},
                      {&kCGImagePropertyIPTCDictionary, &kCGImagePropertyIPTCDigitalCreationTime}}});
        // tiff:DateTime: exiftool lists it as "DateTime" or, by the name of its EXIF tag, as
        // "ModifyDate", depending on its version. Cameras keep a second copy in the thumbnail's
        // IFD (IFD1). Some programs write the EXIF tag into the exif namespace instead.
        t.push_back({MetadataValue::ModifyDate, "modify date",
                     {{"EXIF", "ModifyDate", "Exif.Image.DateTime", Form::Same, kHome},
                      {"XMP-xmp", "ModifyDate", "Xmp.xmp.ModifyDate", Form::Same, kHome},
                      {"XMP-tiff", "DateTime", "Xmp.tiff.DateTime"},
                      {"XMP-tiff", "ModifyDate", "Xmp.tiff.DateTime"},
                      {"IFD1", "ModifyDate", "Exif.Thumbnail.DateTime"},
                      {"XMP-exif", "DateTime", "Xmp.exif.DateTime", Form::Same, kCopy, true},
                      {"PNG", "modify-date", nullptr}},
                     {{&kCGImagePropertyTIFFDictionary, &kCGImagePropertyTIFFDateTime},
                      {&kCGImagePropertyPNGDictionary, &kCGImagePropertyPNGModificationTime}}});
        // Records of other moments that go with the capture date: the zones and fractions of the
        // Exif dates, the GPS receiver's own UTC clock, the moments the metadata was changed and
        // the photo edited.
        t.push_back({MetadataValue::DateRecords, "date records",
                     {{"EXIF", "OffsetTime*", "Exif.Photo.OffsetTime*"},
                      {"EXIF", "SubSecTime*", "Exif.Photo.SubSecTime*"},
                      {"GPS", "GPSDateStamp", "Exif.GPSInfo.GPSDateStamp"},
                      {"GPS", "GPSTimeStamp", "Exif.GPSInfo.GPSTimeStamp"},
                      {"XMP-exif", "GPSDateTime", "Xmp.exif.GPSTimeStamp"},
                      {"XMP-xmp", "MetadataDate", "Xmp.xmp.MetadataDate"},
                      {"XMP-xmpMM", "HistoryWhen", "Xmp.xmpMM.History/stEvt:when"},
                      {"XMP-xmpMM", "VersionsEventWhen", "Xmp.xmpMM.Versions/stEvt:when"},
                      {"XMP-xmpMM", "VersionsModifyDate", "Xmp.xmpMM.Versions/stVer:modifyDate"}},
                     {{&kCGImagePropertyExifDictionary, &kCGImagePropertyExifOffsetTime},
                      {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifOffsetTimeOriginal},
                      {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifOffsetTimeDigitized},
                      {&kCGImagePropertyGPSDictionary, &kCGImagePropertyGPSDateStamp},
                      {&kCGImagePropertyGPSDictionary, &kCGImagePropertyGPSTimeStamp},
                      {&kCGImagePropertyIPTCDictionary, &kCGImagePropertyIPTCReleaseDate},
                      {&kCGImagePropertyIPTCDictionary, &kCGImagePropertyIPTCExpirationDate},
                      {&kCGImagePropertyIPTCDictionary, &kCGImagePropertyIPTCReferenceDate}}});
        // A photo manager's history (an XML text naming the moment, the camera's file name and
        // the folder it lay in, with the user's name) and an image editor's history text, each
        // line of which begins with the moment of a step.
        t.push_back({MetadataValue::EditHistory, "edit history",
                     {{"XMP-digiKam", "ImageHistory", "Xmp.digiKam.ImageHistory", Form::Same, kCopy, true},
                      {"XMP-photoshop", "History", "Xmp.photoshop.History", Form::Same, kCopy, true}},
                     {}});
        // The IPTC record and what mirrors it in the XMP: the IPTC Core and Extension namespaces
        // and the IPTC fields of the photoshop namespace.
        t.push_back({MetadataValue::IptcRecord, "IPTC",
                     {{"IPTC", "all", "Iptc.*", Form::Same, kHome},
                      {"XMP-iptcCore", "all", "Xmp.iptc.*"},
                      {"XMP-iptcExt", "all", "Xmp.iptcExt.*"},
                      {"XMP-photoshop", "City", "Xmp.photoshop.City"},
                      {"XMP-photoshop", "State", "Xmp.photoshop.State"},
                      {"XMP-photoshop", "Country", "Xmp.photoshop.Country"},
                      {"XMP-photoshop", "Credit", "Xmp.photoshop.Credit"},
                      {"XMP-photoshop", "Source", "Xmp.photoshop.Source"},
                      {"XMP-photoshop", "Instructions", "Xmp.photoshop.Instructions"},
                      {"XMP-photoshop", "TransmissionReference", "Xmp.photoshop.TransmissionReference"},
                      {"XMP-photoshop", "Category", "Xmp.photoshop.Category"},
                      {"XMP-photoshop", "SupplementalCategories", "Xmp.photoshop.SupplementalCategories"},
                      {"XMP-photoshop", "CaptionWriter", "Xmp.photoshop.CaptionWriter"},
                      {"XMP-photoshop", "AuthorsPosition", "Xmp.photoshop.AuthorsPosition"},
                      {"XMP-photoshop", "Urgency", "Xmp.photoshop.Urgency"}},
                     {{&kCGImagePropertyIPTCDictionary, nullptr}}});
        // The maker's note goes whole, so that no serial number or owner name stays in its bytes;
        // so does the note a phone keeps in its XMP (Google's HDR+ note, enciphered).
        t.push_back({MetadataValue::MakerNote, "maker note",
                     {{"MakerNotes", "all", nullptr, Form::Same, kHome},
                      {"EXIF", "MakerNote", "Exif.Photo.MakerNote", Form::Same, kHome},
                      {"XMP-exif", "MakerNote", "Xmp.exif.MakerNote"},
                      {"XMP-GCamera", "HdrPlusMakernote", "Xmp.GCamera.HdrPlusMakernote"}},
                     {{&kCGImagePropertyExifDictionary, &kCGImagePropertyExifMakerNote},
                      {&kCGImagePropertyMakerCanonDictionary, nullptr},
                      {&kCGImagePropertyMakerNikonDictionary, nullptr},
                      {&kCGImagePropertyMakerMinoltaDictionary, nullptr},
                      {&kCGImagePropertyMakerFujiDictionary, nullptr},
                      {&kCGImagePropertyMakerOlympusDictionary, nullptr},
                      {&kCGImagePropertyMakerPentaxDictionary, nullptr}}});
        return t;
    }();
    return entries;
}

const ValueEntry &entryOf(MetadataValue value)
{
    const std::vector<ValueEntry> &entries = table();
    return *std::find_if(entries.begin(), entries.end(), [&](const ValueEntry &entry) { return entry.value == value; });
}

constexpr std::array kAllValues = {
    MetadataValue::Owner,            MetadataValue::Copyright,        MetadataValue::CameraOwner,
    MetadataValue::CreatorContact,   MetadataValue::ArtworkCredit,    MetadataValue::RightsExpression,
    MetadataValue::RightsStatement,
    MetadataValue::Software,         MetadataValue::Make,             MetadataValue::Model,
    MetadataValue::SerialNumber,     MetadataValue::Lens,             MetadataValue::Firmware,
    MetadataValue::DocumentName,     MetadataValue::ImageDescription, MetadataValue::HostComputer,
    MetadataValue::UserComment,      MetadataValue::Comment,          MetadataValue::Position,
    MetadataValue::Keywords,         MetadataValue::Caption,          MetadataValue::Headline,
    MetadataValue::Title,            MetadataValue::CaptureDate,      MetadataValue::DigitizedDate,
    MetadataValue::ModifyDate,       MetadataValue::DateRecords,      MetadataValue::EditHistory,
    MetadataValue::IptcRecord,       MetadataValue::MakerNote,
};

// What each removal of Remove Private Tags takes. The software and IFD0's description name the
// camera and, as often, the photographer; an edit history names the moment, a file path and the
// user.
constexpr std::array kCaptureDateValues = {MetadataValue::CaptureDate, MetadataValue::DigitizedDate,
                                           MetadataValue::ModifyDate, MetadataValue::DateRecords,
                                           MetadataValue::EditHistory};
constexpr std::array kPositionValues = {MetadataValue::Position};
constexpr std::array kCameraValues = {MetadataValue::Make,     MetadataValue::Model,    MetadataValue::SerialNumber,
                                      MetadataValue::Lens,     MetadataValue::Firmware, MetadataValue::Software,
                                      MetadataValue::ImageDescription, MetadataValue::MakerNote};
constexpr std::array kOwnerCopyrightValues = {
    MetadataValue::Owner,            MetadataValue::Copyright,        MetadataValue::CameraOwner,
    MetadataValue::CreatorContact,   MetadataValue::ArtworkCredit,    MetadataValue::RightsExpression,
    MetadataValue::RightsStatement,
    MetadataValue::Software,         MetadataValue::UserComment,      MetadataValue::DocumentName,
    MetadataValue::ImageDescription, MetadataValue::HostComputer,     MetadataValue::Comment,
    MetadataValue::EditHistory};
constexpr std::array kIptcValues = {MetadataValue::IptcRecord, MetadataValue::Keywords, MetadataValue::Caption,
                                    MetadataValue::Headline, MetadataValue::Title};

struct Namespace
{
    const char *group;  // exiftool's group
    const char *prefix; // exiv2's prefix
    const char *uri;
};

// The namespaces of the XMP places (exiftool's group names are not always the prefixes programs
// write: "XMP-microsoft" for "MicrosoftPhoto", "XMP-iptcExt" for "Iptc4xmpExt").
constexpr Namespace kNamespaces[] = {
    {"XMP-exif", "exif", "http://ns.adobe.com/exif/1.0/"},
    {"XMP-tiff", "tiff", "http://ns.adobe.com/tiff/1.0/"},
    {"XMP-aux", "aux", "http://ns.adobe.com/exif/1.0/aux/"},
    {"XMP-exifEX", "exifEX", "http://cipa.jp/exif/1.0/"},
    {"XMP-dc", "dc", "http://purl.org/dc/elements/1.1/"},
    {"XMP-xmp", "xmp", "http://ns.adobe.com/xap/1.0/"},
    {"XMP-xmpMM", "xmpMM", "http://ns.adobe.com/xap/1.0/mm/"},
    {"XMP-xmpRights", "xmpRights", "http://ns.adobe.com/xap/1.0/rights/"},
    {"XMP-photoshop", "photoshop", "http://ns.adobe.com/photoshop/1.0/"},
    {"XMP-iptcCore", "iptc", "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/"},
    {"XMP-iptcExt", "iptcExt", "http://iptc.org/std/Iptc4xmpExt/2008-02-29/"},
    {"XMP-digiKam", "digiKam", "http://www.digikam.org/ns/1.0/"},
    {"XMP-microsoft", "MicrosoftPhoto", "http://ns.microsoft.com/photo/1.0/"},
    {"XMP-lr", "lr", "http://ns.adobe.com/lightroom/1.0/"},
    {"XMP-acdsee", "acdsee", "http://ns.acdsee.com/iptc/1.0/"},
    {"XMP-crs", "crs", "http://ns.adobe.com/camera-raw-settings/1.0/"},
    {"XMP-mediapro", "mediapro", "http://ns.iview-multimedia.com/mediapro/1.0/"},
    {"XMP-mwg-kw", "mwg-kw", "http://www.metadataworkinggroup.com/schemas/keywords/"},
    {"XMP-prism", "prism", "http://prismstandard.org/namespaces/basic/2.0/"},
    {"XMP-pdf", "pdf", "http://ns.adobe.com/pdf/1.3/"},
    {"XMP-drone-dji", "drone-dji", "http://www.dji.com/drone-dji/1.0/"},
    {"XMP-dwc", "dwc", "http://rs.tdwg.org/dwc/index.htm"},
    {"XMP-photomech", "photomechanic", "http://ns.camerabits.com/photomechanic/1.0/"},
    {"XMP-GCamera", "GCamera", "http://ns.google.com/photos/1.0/camera/"},
};

const QString kRemovedKey = QStringLiteral("removed");
const QString kSetKey = QStringLiteral("set");
const QString kAppendedKey = QStringLiteral("appended"); // {name: [the keywords added]}

} // namespace

std::span<const MetadataValue> allMetadataValues() { return kAllValues; }

QString metadataValueName(MetadataValue value) { return QString::fromLatin1(entryOf(value).name); }

std::span<const MetadataPlace> metadataPlaces(MetadataValue value) { return entryOf(value).places; }

namespace {

// Whether `place` is the tag read as exiftool's family 0 or 1 group and name.
bool isPlace(const MetadataPlace &place, const QByteArray &family, const QByteArray &group, const QByteArray &name)
{
    return (family.compare(place.group, Qt::CaseInsensitive) == 0 || group.compare(place.group, Qt::CaseInsensitive) == 0) &&
           name.compare(place.name, Qt::CaseInsensitive) == 0;
}

QList<MetadataValue> valuesWith(const std::function<bool(const MetadataPlace &)> &matches)
{
    QList<MetadataValue> values;
    for (const ValueEntry &entry : table())
        if (std::any_of(entry.places.begin(), entry.places.end(), matches))
            values << entry.value;
    return values;
}

} // namespace

QList<MetadataValue> valuesAtPlace(const QByteArray &family, const QByteArray &group, const QByteArray &name)
{
    return valuesWith([&](const MetadataPlace &place) { return isPlace(place, family, group, name); });
}

int valuesAtKey(const char *exiv2)
{
    return int(valuesWith([&](const MetadataPlace &place) { return exiv2 && place.exiv2 && qstrcmp(place.exiv2, exiv2) == 0; })
                   .size());
}

std::span<const MetadataDictionaryPlace> metadataDictionaryPlaces(MetadataValue value)
{
    return entryOf(value).dictionary;
}

std::span<const MetadataValue> metadataValuesOf(MetadataCategory category)
{
    switch (category) {
    case MetadataCategory::CaptureDate: return kCaptureDateValues;
    case MetadataCategory::Position: return kPositionValues;
    case MetadataCategory::Camera: return kCameraValues;
    case MetadataCategory::OwnerCopyright: return kOwnerCopyrightValues;
    case MetadataCategory::IPTC: return kIptcValues;
    }
    return {};
}

QString xmpNamespaceOfGroup(const QString &group)
{
    for (const Namespace &entry : kNamespaces)
        if (group.compare(QLatin1String(entry.group), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(entry.uri);
    return {};
}

QString xmpNamespaceOfPrefix(const QString &prefix)
{
    for (const Namespace &entry : kNamespaces)
        if (prefix.compare(QLatin1String(entry.prefix), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(entry.uri);
    return {};
}

// ---------------------------------------------------------------- the fields a photographer edits

namespace {

// The values the stages set as texts of their own.
constexpr std::array kFieldValues = {MetadataValue::Owner,   MetadataValue::Copyright, MetadataValue::CameraOwner,
                                     MetadataValue::ImageDescription, MetadataValue::Caption,
                                     MetadataValue::Headline, MetadataValue::Title};

bool atPlaceOf(MetadataValue value, const QByteArray &family, const QByteArray &group, const QByteArray &name)
{
    const std::span<const MetadataPlace> places = metadataPlaces(value);
    return std::any_of(places.begin(), places.end(), [&](const MetadataPlace &place) { return isPlace(place, family, group, name); });
}

} // namespace

bool atPlaceOfAnotherField(const QByteArray &family, const QByteArray &group, const QByteArray &name, MetadataValue value)
{
    if (atPlaceOf(value, family, group, name))
        return false;
    return std::any_of(kFieldValues.begin(), kFieldValues.end(),
                       [&](MetadataValue field) { return field != value && atPlaceOf(field, family, group, name); });
}

namespace {

bool endsWithOneOf(const QByteArray &lower, std::initializer_list<const char *> endings)
{
    return std::any_of(endings.begin(), endings.end(), [&](const char *ending) { return lower.endsWith(ending); });
}

// Whether a tag's name says it holds the field: by the last word of the name, so that a field of
// a structure flattened into one name ("PantryCreator") counts and a tag about the field
// ("CaptionsAuthorNames", "CaptionWriter", "CreatorTool", "CopyrightFlag") does not.
bool namedAsField(const QByteArray &name, MetadataValue value)
{
    const QByteArray lower = name.toLower();
    switch (value) {
    case MetadataValue::Owner:
        return endsWithOneOf(lower, {"author", "artist", "creator", "byline", "by-line", "owner", "authorname", "creatorname"});
    case MetadataValue::Copyright:
        return endsWithOneOf(lower, {"copyright", "copyrightnotice", "rights"});
    case MetadataValue::CameraOwner:
        return lower.endsWith("ownername");
    case MetadataValue::ImageDescription:
        return lower.endsWith("imagedescription");
    case MetadataValue::Caption:
        // Photo managers keep the caption in the comments as well.
        return endsWithOneOf(lower, {"description", "caption", "caption-abstract", "captionabstract", "comment"});
    case MetadataValue::Headline:
        return lower.endsWith("headline");
    case MetadataValue::Title:
        return endsWithOneOf(lower, {"title", "objectname"});
    default:
        return false;
    }
}

} // namespace

bool holdsTheField(const QByteArray &family, const QByteArray &group, const QByteArray &name, MetadataValue value)
{
    if (atPlaceOf(value, family, group, name))
        return true;
    return namedAsField(name, value) && !atPlaceOfAnotherField(family, group, name, value);
}

// ---------------------------------------------------------------- the run's record

void removeMetadataValue(QVariantMap &properties, MetadataValue value)
{
    for (const MetadataDictionaryPlace &place : metadataDictionaryPlaces(value)) {
        if (!place.key) {
            properties.remove(*place.dictionary);
            continue;
        }
        const auto it = properties.find(*place.dictionary);
        if (it == properties.end())
            continue;
        QVariantMap dictionary = it->toMap();
        if (dictionary.remove(*place.key) > 0)
            *it = dictionary;
    }
    QVariantMap edits = properties.value(kMCImagePropertyMetadataValueEdits).toMap();
    const QString name = metadataValueName(value);
    QStringList removed = edits.value(kRemovedKey).toStringList();
    if (!removed.contains(name))
        removed << name;
    edits.insert(kRemovedKey, removed);
    QVariantMap set = edits.value(kSetKey).toMap();
    if (set.remove(name) > 0)
        edits.insert(kSetKey, set);
    QVariantMap appended = edits.value(kAppendedKey).toMap();
    if (appended.remove(name) > 0)
        edits.insert(kAppendedKey, appended);
    properties.insert(kMCImagePropertyMetadataValueEdits, edits);
}

void recordMetadataValueSet(QVariantMap &properties, MetadataValue value, const QVariant &newValue)
{
    QVariantMap edits = properties.value(kMCImagePropertyMetadataValueEdits).toMap();
    const QString name = metadataValueName(value);
    QStringList removed = edits.value(kRemovedKey).toStringList();
    if (removed.removeAll(name) > 0)
        edits.insert(kRemovedKey, removed);
    QVariantMap set = edits.value(kSetKey).toMap();
    set.insert(name, newValue);
    edits.insert(kSetKey, set);
    QVariantMap appended = edits.value(kAppendedKey).toMap();
    if (appended.remove(name) > 0)
        edits.insert(kAppendedKey, appended);
    properties.insert(kMCImagePropertyMetadataValueEdits, edits);
}

void recordKeywordsAdded(QVariantMap &properties, const QStringList &keywords, const QStringList &added)
{
    const QString name = metadataValueName(MetadataValue::Keywords);
    const std::optional<MetadataValueEdit> earlier = metadataValueEdit(properties, MetadataValue::Keywords);
    // After a removal or a set of the whole list, the copies follow the list the run made.
    if (earlier && !earlier->appends) {
        recordMetadataValueSet(properties, MetadataValue::Keywords, keywords);
        return;
    }
    QStringList all = earlier ? earlier->added : QStringList();
    for (const QString &keyword : added)
        if (!all.contains(keyword, Qt::CaseInsensitive))
            all << keyword;
    recordMetadataValueSet(properties, MetadataValue::Keywords, keywords);
    QVariantMap edits = properties.value(kMCImagePropertyMetadataValueEdits).toMap();
    QVariantMap appended = edits.value(kAppendedKey).toMap();
    appended.insert(name, all);
    edits.insert(kAppendedKey, appended);
    properties.insert(kMCImagePropertyMetadataValueEdits, edits);
}

std::optional<MetadataValueEdit> metadataValueEdit(const QVariantMap &properties, MetadataValue value)
{
    const QVariantMap edits = properties.value(kMCImagePropertyMetadataValueEdits).toMap();
    const QString name = metadataValueName(value);
    if (edits.value(kRemovedKey).toStringList().contains(name))
        return MetadataValueEdit{true, {}};
    const QVariantMap set = edits.value(kSetKey).toMap();
    if (!set.contains(name))
        return std::nullopt;
    MetadataValueEdit edit{false, set.value(name)};
    const QVariantMap appended = edits.value(kAppendedKey).toMap();
    if (appended.contains(name)) {
        edit.appends = true;
        edit.added = appended.value(name).toStringList();
    }
    return edit;
}

// ---------------------------------------------------------------- keyword lists

QStringList keywordPathsFollowing(const QStringList &paths, const QStringList &keywords, QChar separator)
{
    QStringList wanted;
    for (const QString &keyword : keywords)
        wanted << keyword.trimmed().toLower();
    QStringList kept;
    QStringList covered;
    for (const QString &path : paths) {
        const QString item = path.trimmed();
        const QString leaf = item.mid(item.lastIndexOf(separator) + 1).trimmed().toLower();
        if (!item.isEmpty() && wanted.contains(leaf) && !kept.contains(item)) {
            kept << item;
            // A path stands for each of its parts ("Places|Denmark|Aarhus" for "Places" and
            // "Denmark" too), as the programs that keep such lists write them.
            for (const QString &part : item.split(separator))
                covered << part.trimmed().toLower();
        }
    }
    for (const QString &keyword : keywords)
        if (!covered.contains(keyword.trimmed().toLower()))
            kept << keyword;
    return kept;
}

namespace {

struct AcdseeCategory
{
    QString name;
    bool assigned = false;
    QList<AcdseeCategory> children;
};

// ACDSee's category tree read from its XML text; nothing when the text is no such tree.
std::optional<QList<AcdseeCategory>> acdseeCategories(const QString &stored)
{
    QList<AcdseeCategory> roots;
    QXmlStreamReader reader(stored);
    QList<AcdseeCategory *> open; // the categories being read, innermost last
    QList<AcdseeCategory> *into = &roots;
    bool tree = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && reader.name() == QLatin1String("Categories") && open.isEmpty()) {
            tree = true;
        } else if (token == QXmlStreamReader::StartElement && reader.name() == QLatin1String("Category") && tree) {
            into = open.isEmpty() ? &roots : &open.last()->children;
            into->append({QString(), reader.attributes().value(QLatin1String("Assigned")) == QLatin1String("1"), {}});
            open.append(&into->last());
        } else if (token == QXmlStreamReader::Characters && !open.isEmpty()) {
            open.last()->name += reader.text();
        } else if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("Category") &&
                   !open.isEmpty()) {
            open.removeLast();
        }
    }
    if (reader.hasError() || !tree)
        return std::nullopt;
    return roots;
}

// The tree with each keyword of `keywords` that no category names (`named`, lower case) added at
// the top level, as ACDSee's XML text.
QString acdseeCategoriesText(QList<AcdseeCategory> roots, const QStringList &keywords, QStringList named)
{
    for (const QString &keyword : keywords) {
        const QString name = keyword.trimmed();
        if (!name.isEmpty() && !named.contains(name.toLower())) {
            roots.append({name, true, {}});
            named << name.toLower();
        }
    }
    QString text;
    QXmlStreamWriter writer(&text);
    std::function<void(const QList<AcdseeCategory> &)> write = [&](const QList<AcdseeCategory> &categories) {
        for (const AcdseeCategory &category : categories) {
            writer.writeStartElement(QStringLiteral("Category"));
            writer.writeAttribute(QStringLiteral("Assigned"), category.assigned ? QStringLiteral("1") : QStringLiteral("0"));
            writer.writeCharacters(category.name);
            write(category.children);
            writer.writeEndElement();
        }
    };
    writer.writeStartElement(QStringLiteral("Categories"));
    write(roots);
    writer.writeEndElement();
    return text;
}

QStringList loweredKeywords(const QStringList &keywords)
{
    QStringList lowered;
    for (const QString &keyword : keywords)
        if (!keyword.trimmed().isEmpty())
            lowered << keyword.trimmed().toLower();
    return lowered;
}

} // namespace

QString acdseeCategoriesFollowing(const QString &stored, const QStringList &keywords)
{
    const QStringList wanted = loweredKeywords(keywords);
    QList<AcdseeCategory> roots = acdseeCategories(stored).value_or(QList<AcdseeCategory>());
    QStringList named;
    // Assigns the categories that are keywords and drops unassigned leaves that were assigned.
    std::function<void(QList<AcdseeCategory> &)> follow = [&](QList<AcdseeCategory> &categories) {
        for (qsizetype i = 0; i < categories.size();) {
            AcdseeCategory &category = categories[i];
            follow(category.children);
            const QString name = category.name.trimmed().toLower();
            const bool keyword = wanted.contains(name);
            if (keyword)
                named << name;
            if (!keyword && category.assigned && category.children.isEmpty()) {
                categories.removeAt(i);
                continue;
            }
            category.assigned = keyword;
            ++i;
        }
    };
    follow(roots);
    return acdseeCategoriesText(roots, keywords, named);
}

QString acdseeCategoriesWith(const QString &stored, const QStringList &added)
{
    std::optional<QList<AcdseeCategory>> roots = acdseeCategories(stored);
    if (!roots && !stored.trimmed().isEmpty())
        return {};
    const QStringList wanted = loweredKeywords(added);
    QStringList named;
    std::function<void(QList<AcdseeCategory> &)> assign = [&](QList<AcdseeCategory> &categories) {
        for (AcdseeCategory &category : categories) {
            assign(category.children);
            const QString name = category.name.trimmed().toLower();
            named << name;
            if (wanted.contains(name))
                category.assigned = true;
        }
    };
    if (roots)
        assign(*roots);
    return acdseeCategoriesText(roots.value_or(QList<AcdseeCategory>()), added, named);
}

namespace {

// Appends to `list` each of `added` that `held` (lower-cased words already there) lacks, once.
void appendKeywordsNotHeld(QStringList &list, QStringList &held, const QStringList &added)
{
    for (const QString &keyword : added) {
        const QString word = keyword.trimmed().toLower();
        if (!word.isEmpty() && !held.contains(word)) {
            list << keyword;
            held << word;
        }
    }
}

} // namespace

QStringList keywordPathsWith(const QStringList &paths, const QStringList &added, QChar separator)
{
    QStringList kept;
    QStringList covered;
    for (const QString &path : paths) {
        const QString item = path.trimmed();
        if (item.isEmpty())
            continue;
        kept << item;
        for (const QString &part : item.split(separator))
            covered << part.trimmed().toLower();
    }
    appendKeywordsNotHeld(kept, covered, added);
    return kept;
}

QStringList keywordListWith(const QStringList &items, const QStringList &added)
{
    QStringList kept;
    QStringList held;
    for (const QString &item : items)
        if (!item.trimmed().isEmpty()) {
            kept << item;
            held << item.trimmed().toLower();
        }
    appendKeywordsNotHeld(kept, held, added);
    return kept;
}

} // namespace platform
