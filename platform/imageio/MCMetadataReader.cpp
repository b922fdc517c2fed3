#include "platform/imageio/MCMetadataReader.h"

#include "platform/imageio/ImageDecoder.h"
#include "platform/imageio/MCDateText.h"
#include "platform/imageio/MCImageProperties.h"
#include "platform/imageio/MCMetadataBlocks.h"
#include "platform/imageio/MCPngText.h"
#include "platform/imageio/MCRawRecords.h"
#include "platform/imageio/MCXmpPacket.h"
#include "platform/imageio/decoders/Decoders.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <set>
#include <vector>

#include <exiv2/exiv2.hpp>

Q_LOGGING_CATEGORY(lcMetadataBlocks, "quillonx.platform.imageio.metadata")

namespace platform {

namespace {

enum class Kind { Int, Real, String, IntArray, RealArray, Bytes, Version, Comment, Degrees, GPSTime };

struct TagRule
{
    uint16_t tag;
    const QString *key;
    Kind kind;
};

const TagRule kPhotoTags[] = {
    {0x829a, &kCGImagePropertyExifExposureTime, Kind::Real},
    {0x829d, &kCGImagePropertyExifFNumber, Kind::Real},
    {0x8822, &kCGImagePropertyExifExposureProgram, Kind::Int},
    {0x8824, &kCGImagePropertyExifSpectralSensitivity, Kind::String},
    {0x8827, &kCGImagePropertyExifISOSpeedRatings, Kind::IntArray},
    {0x8830, &kCGImagePropertyExifSensitivityType, Kind::Int},
    {0x8831, &kCGImagePropertyExifStandardOutputSensitivity, Kind::Int},
    {0x8832, &kCGImagePropertyExifRecommendedExposureIndex, Kind::Int},
    {0x8833, &kCGImagePropertyExifISOSpeed, Kind::Int},
    {0x8834, &kCGImagePropertyExifISOSpeedLatitudeyyy, Kind::Int},
    {0x8835, &kCGImagePropertyExifISOSpeedLatitudezzz, Kind::Int},
    {0x9000, &kCGImagePropertyExifVersion, Kind::Version},
    {0x9003, &kCGImagePropertyExifDateTimeOriginal, Kind::String},
    {0x9004, &kCGImagePropertyExifDateTimeDigitized, Kind::String},
    {0x9010, &kCGImagePropertyExifOffsetTime, Kind::String},
    {0x9011, &kCGImagePropertyExifOffsetTimeOriginal, Kind::String},
    {0x9012, &kCGImagePropertyExifOffsetTimeDigitized, Kind::String},
    {0x9101, &kCGImagePropertyExifComponentsConfiguration, Kind::IntArray},
    {0x9102, &kCGImagePropertyExifCompressedBitsPerPixel, Kind::Real},
    {0x9201, &kCGImagePropertyExifShutterSpeedValue, Kind::Real},
    {0x9202, &kCGImagePropertyExifApertureValue, Kind::Real},
    {0x9203, &kCGImagePropertyExifBrightnessValue, Kind::Real},
    {0x9204, &kCGImagePropertyExifExposureBiasValue, Kind::Real},
    {0x9205, &kCGImagePropertyExifMaxApertureValue, Kind::Real},
    {0x9206, &kCGImagePropertyExifSubjectDistance, Kind::Real},
    {0x9207, &kCGImagePropertyExifMeteringMode, Kind::Int},
    {0x9208, &kCGImagePropertyExifLightSource, Kind::Int},
    {0x9209, &kCGImagePropertyExifFlash, Kind::Int},
    {0x920a, &kCGImagePropertyExifFocalLength, Kind::Real},
    {0x9214, &kCGImagePropertyExifSubjectArea, Kind::IntArray},
    {0x927c, &kCGImagePropertyExifMakerNote, Kind::Bytes},
    {0x9286, &kCGImagePropertyExifUserComment, Kind::Comment},
    {0x9290, &kCGImagePropertyExifSubsecTime, Kind::String},
    {0x9291, &kCGImagePropertyExifSubsecTimeOriginal, Kind::String},
    {0x9292, &kCGImagePropertyExifSubsecTimeDigitized, Kind::String},
    {0xa000, &kCGImagePropertyExifFlashPixVersion, Kind::Version},
    {0xa001, &kCGImagePropertyExifColorSpace, Kind::Int},
    {0xa002, &kCGImagePropertyExifPixelXDimension, Kind::Int},
    {0xa003, &kCGImagePropertyExifPixelYDimension, Kind::Int},
    {0xa004, &kCGImagePropertyExifRelatedSoundFile, Kind::String},
    {0xa20b, &kCGImagePropertyExifFlashEnergy, Kind::Real},
    {0xa20e, &kCGImagePropertyExifFocalPlaneXResolution, Kind::Real},
    {0xa20f, &kCGImagePropertyExifFocalPlaneYResolution, Kind::Real},
    {0xa210, &kCGImagePropertyExifFocalPlaneResolutionUnit, Kind::Int},
    {0xa214, &kCGImagePropertyExifSubjectLocation, Kind::IntArray},
    {0xa215, &kCGImagePropertyExifExposureIndex, Kind::Real},
    {0xa217, &kCGImagePropertyExifSensingMethod, Kind::Int},
    {0xa300, &kCGImagePropertyExifFileSource, Kind::Int},
    {0xa301, &kCGImagePropertyExifSceneType, Kind::Int},
    {0xa401, &kCGImagePropertyExifCustomRendered, Kind::Int},
    {0xa402, &kCGImagePropertyExifExposureMode, Kind::Int},
    {0xa403, &kCGImagePropertyExifWhiteBalance, Kind::Int},
    {0xa404, &kCGImagePropertyExifDigitalZoomRatio, Kind::Real},
    {0xa405, &kCGImagePropertyExifFocalLenIn35mmFilm, Kind::Int},
    {0xa406, &kCGImagePropertyExifSceneCaptureType, Kind::Int},
    {0xa407, &kCGImagePropertyExifGainControl, Kind::Int},
    {0xa408, &kCGImagePropertyExifContrast, Kind::Int},
    {0xa409, &kCGImagePropertyExifSaturation, Kind::Int},
    {0xa40a, &kCGImagePropertyExifSharpness, Kind::Int},
    {0xa40c, &kCGImagePropertyExifSubjectDistRange, Kind::Int},
    {0xa420, &kCGImagePropertyExifImageUniqueID, Kind::String},
    {0xa430, &kCGImagePropertyExifCameraOwnerName, Kind::String},
    {0xa431, &kCGImagePropertyExifBodySerialNumber, Kind::String},
    {0xa432, &kCGImagePropertyExifLensSpecification, Kind::RealArray},
    {0xa433, &kCGImagePropertyExifLensMake, Kind::String},
    {0xa434, &kCGImagePropertyExifLensModel, Kind::String},
    {0xa435, &kCGImagePropertyExifLensSerialNumber, Kind::String},
    {0xa500, &kCGImagePropertyExifGamma, Kind::Real},
};

const TagRule kImageTags[] = {
    {0x0103, &kCGImagePropertyTIFFCompression, Kind::Int},
    {0x0106, &kCGImagePropertyTIFFPhotometricInterpretation, Kind::Int},
    {0x010d, &kCGImagePropertyTIFFDocumentName, Kind::String},
    {0x010e, &kCGImagePropertyTIFFImageDescription, Kind::String},
    {0x010f, &kCGImagePropertyTIFFMake, Kind::String},
    {0x0110, &kCGImagePropertyTIFFModel, Kind::String},
    {0x0112, &kCGImagePropertyTIFFOrientation, Kind::Int},
    {0x011a, &kCGImagePropertyTIFFXResolution, Kind::Real},
    {0x011b, &kCGImagePropertyTIFFYResolution, Kind::Real},
    {0x0128, &kCGImagePropertyTIFFResolutionUnit, Kind::Int},
    {0x0131, &kCGImagePropertyTIFFSoftware, Kind::String},
    {0x0132, &kCGImagePropertyTIFFDateTime, Kind::String},
    {0x013b, &kCGImagePropertyTIFFArtist, Kind::String},
    {0x013c, &kCGImagePropertyTIFFHostComputer, Kind::String},
    {0x013e, &kCGImagePropertyTIFFWhitePoint, Kind::RealArray},
    {0x013f, &kCGImagePropertyTIFFPrimaryChromaticities, Kind::RealArray},
    {0x0142, &kCGImagePropertyTIFFTileWidth, Kind::Int},
    {0x0143, &kCGImagePropertyTIFFTileLength, Kind::Int},
    {0x8298, &kCGImagePropertyTIFFCopyright, Kind::String},
};

const TagRule kGPSTags[] = {
    {0x0000, &kCGImagePropertyGPSVersion, Kind::IntArray},
    {0x0001, &kCGImagePropertyGPSLatitudeRef, Kind::String},
    {0x0002, &kCGImagePropertyGPSLatitude, Kind::Degrees},
    {0x0003, &kCGImagePropertyGPSLongitudeRef, Kind::String},
    {0x0004, &kCGImagePropertyGPSLongitude, Kind::Degrees},
    {0x0005, &kCGImagePropertyGPSAltitudeRef, Kind::Int},
    {0x0006, &kCGImagePropertyGPSAltitude, Kind::Real},
    {0x0007, &kCGImagePropertyGPSTimeStamp, Kind::GPSTime},
    {0x0008, &kCGImagePropertyGPSSatellites, Kind::String},
    {0x0009, &kCGImagePropertyGPSStatus, Kind::String},
    {0x000a, &kCGImagePropertyGPSMeasureMode, Kind::String},
    {0x000b, &kCGImagePropertyGPSDOP, Kind::Real},
    {0x000c, &kCGImagePropertyGPSSpeedRef, Kind::String},
    {0x000d, &kCGImagePropertyGPSSpeed, Kind::Real},
    {0x000e, &kCGImagePropertyGPSTrackRef, Kind::String},
    {0x000f, &kCGImagePropertyGPSTrack, Kind::Real},
    {0x0010, &kCGImagePropertyGPSImgDirectionRef, Kind::String},
    {0x0011, &kCGImagePropertyGPSImgDirection, Kind::Real},
    {0x0012, &kCGImagePropertyGPSMapDatum, Kind::String},
    {0x0013, &kCGImagePropertyGPSDestLatitudeRef, Kind::String},
    {0x0014, &kCGImagePropertyGPSDestLatitude, Kind::Degrees},
    {0x0015, &kCGImagePropertyGPSDestLongitudeRef, Kind::String},
    {0x0016, &kCGImagePropertyGPSDestLongitude, Kind::Degrees},
    {0x0017, &kCGImagePropertyGPSDestBearingRef, Kind::String},
    {0x0018, &kCGImagePropertyGPSDestBearing, Kind::Real},
    {0x0019, &kCGImagePropertyGPSDestDistanceRef, Kind::String},
    {0x001a, &kCGImagePropertyGPSDestDistance, Kind::Real},
    {0x001b, &kCGImagePropertyGPSProcessingMethod, Kind::Comment},
    {0x001c, &kCGImagePropertyGPSAreaInformation, Kind::Comment},
    {0x001d, &kCGImagePropertyGPSDateStamp, Kind::String},
    {0x001e, &kCGImagePropertyGPSDifferental, Kind::Int},
    {0x001f, &kCGImagePropertyGPSHPositioningError, Kind::Real},
};

struct IptcRule
{
    const char *dataset; // Iptc.Application2.<dataset>
    const QString *key;
    enum { Text, List, Date, Time, Number } kind;
};

const IptcRule kIptcRules[] = {
    {"ObjectName", &kCGImagePropertyIPTCObjectName, IptcRule::Text},
    {"EditStatus", &kCGImagePropertyIPTCEditStatus, IptcRule::Text},
    {"Urgency", &kCGImagePropertyIPTCUrgency, IptcRule::Number},
    {"Subject", &kCGImagePropertyIPTCSubjectReference, IptcRule::List},
    {"Category", &kCGImagePropertyIPTCCategory, IptcRule::Text},
    {"SuppCategory", &kCGImagePropertyIPTCSupplementalCategory, IptcRule::List},
    {"FixtureId", &kCGImagePropertyIPTCFixtureIdentifier, IptcRule::Text},
    {"Keywords", &kCGImagePropertyIPTCKeywords, IptcRule::List},
    {"LocationCode", &kCGImagePropertyIPTCContentLocationCode, IptcRule::List},
    {"LocationName", &kCGImagePropertyIPTCContentLocationName, IptcRule::List},
    {"ReleaseDate", &kCGImagePropertyIPTCReleaseDate, IptcRule::Date},
    {"ReleaseTime", &kCGImagePropertyIPTCReleaseTime, IptcRule::Time},
    {"ExpirationDate", &kCGImagePropertyIPTCExpirationDate, IptcRule::Date},
    {"ExpirationTime", &kCGImagePropertyIPTCExpirationTime, IptcRule::Time},
    {"SpecialInstructions", &kCGImagePropertyIPTCSpecialInstructions, IptcRule::Text},
    {"ActionAdvised", &kCGImagePropertyIPTCActionAdvised, IptcRule::Text},
    {"ReferenceService", &kCGImagePropertyIPTCReferenceService, IptcRule::Text},
    {"ReferenceDate", &kCGImagePropertyIPTCReferenceDate, IptcRule::Date},
    {"ReferenceNumber", &kCGImagePropertyIPTCReferenceNumber, IptcRule::Text},
    {"DateCreated", &kCGImagePropertyIPTCDateCreated, IptcRule::Date},
    {"TimeCreated", &kCGImagePropertyIPTCTimeCreated, IptcRule::Time},
    {"DigitizationDate", &kCGImagePropertyIPTCDigitalCreationDate, IptcRule::Date},
    {"DigitizationTime", &kCGImagePropertyIPTCDigitalCreationTime, IptcRule::Time},
    {"Program", &kCGImagePropertyIPTCOriginatingProgram, IptcRule::Text},
    {"ProgramVersion", &kCGImagePropertyIPTCProgramVersion, IptcRule::Text},
    {"ObjectCycle", &kCGImagePropertyIPTCObjectCycle, IptcRule::Text},
    {"Byline", &kCGImagePropertyIPTCByline, IptcRule::List},
    {"BylineTitle", &kCGImagePropertyIPTCBylineTitle, IptcRule::List},
    {"City", &kCGImagePropertyIPTCCity, IptcRule::Text},
    {"SubLocation", &kCGImagePropertyIPTCSubLocation, IptcRule::Text},
    {"ProvinceState", &kCGImagePropertyIPTCProvinceState, IptcRule::Text},
    {"CountryCode", &kCGImagePropertyIPTCCountryPrimaryLocationCode, IptcRule::Text},
    {"CountryName", &kCGImagePropertyIPTCCountryPrimaryLocationName, IptcRule::Text},
    {"TransmissionReference", &kCGImagePropertyIPTCOriginalTransmissionReference, IptcRule::Text},
    {"Headline", &kCGImagePropertyIPTCHeadline, IptcRule::Text},
    {"Credit", &kCGImagePropertyIPTCCredit, IptcRule::Text},
    {"Source", &kCGImagePropertyIPTCSource, IptcRule::Text},
    {"Copyright", &kCGImagePropertyIPTCCopyrightNotice, IptcRule::Text},
    {"Contact", &kCGImagePropertyIPTCContact, IptcRule::List},
    {"Caption", &kCGImagePropertyIPTCCaptionAbstract, IptcRule::Text},
    {"Writer", &kCGImagePropertyIPTCWriterEditor, IptcRule::List},
    {"ImageType", &kCGImagePropertyIPTCImageType, IptcRule::Text},
    {"ImageOrientation", &kCGImagePropertyIPTCImageOrientation, IptcRule::Text},
    {"Language", &kCGImagePropertyIPTCLanguageIdentifier, IptcRule::Text},
};

// XMP properties that stand in for IPTC ones when the IPTC record lacks them.
const struct { const char *xmpKey; const QString *key; bool list; } kXmpIptcFallbacks[] = {
    {"Xmp.dc.subject", &kCGImagePropertyIPTCKeywords, true},
    {"Xmp.dc.title", &kCGImagePropertyIPTCObjectName, false},
    {"Xmp.dc.description", &kCGImagePropertyIPTCCaptionAbstract, false},
    {"Xmp.dc.rights", &kCGImagePropertyIPTCCopyrightNotice, false},
    {"Xmp.dc.creator", &kCGImagePropertyIPTCByline, true},
    {"Xmp.photoshop.Headline", &kCGImagePropertyIPTCHeadline, false},
    {"Xmp.photoshop.City", &kCGImagePropertyIPTCCity, false},
    {"Xmp.photoshop.State", &kCGImagePropertyIPTCProvinceState, false},
    {"Xmp.photoshop.Country", &kCGImagePropertyIPTCCountryPrimaryLocationName, false},
    {"Xmp.photoshop.Credit", &kCGImagePropertyIPTCCredit, false},
    {"Xmp.photoshop.Source", &kCGImagePropertyIPTCSource, false},
    {"Xmp.Iptc4xmpCore.Location", &kCGImagePropertyIPTCSubLocation, false},
};

// ExifAux entries: the XMP "aux" namespace first, then the EXIF tags that carry the same, then
// their copies in the XMP "exifEX" namespace (so that a removal of the entry reaches them).
const struct { const char *xmpKey; const char *exifKey; const QString *key; Kind kind; const char *exifEXKey = nullptr; } kAuxRules[] = {
    {"Xmp.aux.LensInfo", "Exif.Photo.LensSpecification", &kCGImagePropertyExifAuxLensInfo, Kind::RealArray},
    {"Xmp.aux.Lens", "Exif.Photo.LensModel", &kCGImagePropertyExifAuxLensModel, Kind::String, "Xmp.exifEX.LensModel"},
    {"Xmp.aux.SerialNumber", "Exif.Photo.BodySerialNumber", &kCGImagePropertyExifAuxSerialNumber, Kind::String,
     "Xmp.exifEX.BodySerialNumber"},
    {"Xmp.aux.LensID", nullptr, &kCGImagePropertyExifAuxLensID, Kind::Int},
    {"Xmp.aux.LensSerialNumber", "Exif.Photo.LensSerialNumber", &kCGImagePropertyExifAuxLensSerialNumber, Kind::String,
     "Xmp.exifEX.LensSerialNumber"},
    {"Xmp.aux.ImageNumber", nullptr, &kCGImagePropertyExifAuxImageNumber, Kind::Int},
    {"Xmp.aux.FlashCompensation", nullptr, &kCGImagePropertyExifAuxFlashCompensation, Kind::Real},
    {"Xmp.aux.OwnerName", "Exif.Photo.CameraOwnerName", &kCGImagePropertyExifAuxOwnerName, Kind::String,
     "Xmp.exifEX.CameraOwnerName"},
    {"Xmp.aux.Firmware", "Exif.Canon.FirmwareVersion", &kCGImagePropertyExifAuxFirmware, Kind::String},
};

double rationalToDouble(const Exiv2::Rational &r)
{
    return r.second == 0 ? 0.0 : double(r.first) / double(r.second);
}

bool isRational(const Exiv2::Value &v)
{
    return v.typeId() == Exiv2::unsignedRational || v.typeId() == Exiv2::signedRational;
}

double numberAt(const Exiv2::Value &v, long i)
{
    // An unsigned rational read as exiv2's signed pair turns a denominator of 2^31 or more
    // (as libtiff writes 0.3127) negative; read it as the unsigned pair it is.
    if (const auto *u = dynamic_cast<const Exiv2::URationalValue *>(&v)) {
        if (i < 0 || size_t(i) >= u->value_.size())
            return 0.0;
        const Exiv2::URational &r = u->value_[size_t(i)];
        return r.second == 0 ? 0.0 : double(r.first) / double(r.second);
    }
    if (isRational(v))
        return rationalToDouble(v.toRational(i));
    return double(v.toFloat(i));
}

QString trimmedString(const std::string &s)
{
    // EXIF ASCII values are often padded with NULs or spaces.
    QString text = QString::fromUtf8(s.c_str());
    return text.trimmed();
}

// The text of a comment value (UserComment, GPS processing method) without its 8-byte
// character-code prefix.
QString commentText(const Exiv2::Value &v)
{
    if (const auto *comment = dynamic_cast<const Exiv2::CommentValue *>(&v))
        return trimmedString(comment->comment());
    Exiv2::DataBuf buf(v.size());
    v.copy(buf.pData_, Exiv2::littleEndian);
    QByteArray bytes(reinterpret_cast<const char *>(buf.pData_), int(buf.size_));
    if (bytes.size() >= 8 && (bytes.startsWith("ASCII") || bytes.startsWith(QByteArray(8, '\0')) ||
                              bytes.startsWith("UNICODE") || bytes.startsWith("JIS")))
        bytes = bytes.mid(8);
    return QString::fromUtf8(bytes).remove(QChar(0)).trimmed();
}

QVariant convert(const Exiv2::Value &v, Kind kind)
{
    const long n = v.count();
    if (n <= 0 && kind != Kind::String && kind != Kind::Comment)
        return {};
    switch (kind) {
    case Kind::Int:
        return isRational(v) ? QVariant(qRound64(numberAt(v, 0))) : QVariant(qint64(v.toLong(0)));
    case Kind::Real:
        return numberAt(v, 0);
    case Kind::String: {
        const QString s = trimmedString(v.toString());
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case Kind::IntArray: {
        QVariantList list;
        for (long i = 0; i < n && i < 64; ++i)
            list.append(qint64(v.toLong(i)));
        return list;
    }
    case Kind::RealArray: {
        QVariantList list;
        for (long i = 0; i < n && i < 64; ++i)
            list.append(numberAt(v, i));
        return list;
    }
    case Kind::Bytes: {
        Exiv2::DataBuf buf(v.size());
        v.copy(buf.pData_, Exiv2::littleEndian);
        return QByteArray(reinterpret_cast<const char *>(buf.pData_), int(buf.size_));
    }
    case Kind::Version: {
        // "0231" → (2, 3, 1): the digits, leading zero dropped, as the platform lists them.
        QVariantList list;
        QByteArray digits;
        for (long i = 0; i < n && i < 8; ++i)
            digits.append(char(v.toLong(i)));
        if (digits.startsWith('0'))
            digits.remove(0, 1);
        for (char c : digits)
            if (c >= '0' && c <= '9')
                list.append(int(c - '0'));
        return list;
    }
    case Kind::Comment: {
        const QString s = commentText(v);
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case Kind::Degrees: {
        double degrees = 0;
        for (long i = 0; i < n && i < 3; ++i)
            degrees += numberAt(v, i) / std::pow(60.0, double(i));
        return std::isfinite(degrees) ? QVariant(std::fabs(degrees)) : QVariant();
    }
    case Kind::GPSTime: {
        if (n < 3)
            return {};
        const double h = numberAt(v, 0), m = numberAt(v, 1), s = numberAt(v, 2);
        return QString::asprintf("%02d:%02d:%05.2f", int(h), int(m), s);
    }
    }
    return {};
}

void applyTagRules(const Exiv2::ExifData &exif, const char *group, const TagRule *begin, const TagRule *end,
                   QVariantMap &dict)
{
    for (const Exiv2::Exifdatum &datum : exif) {
        if (datum.groupName() != group)
            continue;
        const uint16_t tag = datum.tag();
        for (const TagRule *rule = begin; rule != end; ++rule) {
            if (rule->tag != tag)
                continue;
            const QVariant value = convert(datum.value(), rule->kind);
            if (value.isValid() && !dict.contains(*rule->key))
                dict.insert(*rule->key, value);
            break;
        }
    }
}

QString iptcDate(const std::string &s)
{
    QString text = QString::fromStdString(s);
    return text.remove(QLatin1Char('-'));
}

QString iptcTime(const std::string &s)
{
    QString text = QString::fromStdString(s);
    return text.remove(QLatin1Char(':'));
}

QVariant xmpValue(const Exiv2::XmpData &xmp, const char *key, bool list)
{
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it == xmp.end())
        return {};
    const Exiv2::Value &v = it->value();
    if (list) {
        QVariantList items;
        for (long i = 0; i < v.count(); ++i) {
            const QString s = trimmedString(v.toString(i));
            if (!s.isEmpty())
                items.append(s);
        }
        return items.isEmpty() ? QVariant() : QVariant(items);
    }
    if (const auto *langAlt = dynamic_cast<const Exiv2::LangAltValue *>(&v)) {
        const auto def = langAlt->value_.find("x-default");
        const std::string text = def != langAlt->value_.end() ? def->second
                                 : langAlt->value_.empty()   ? std::string()
                                                             : langAlt->value_.begin()->second;
        const QString s = trimmedString(text);
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    const QString s = trimmedString(v.toString());
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// The keywords Windows keeps in IFD0 (XPKeywords: one UCS-2 little-endian text, the
// keywords separated by ";"), as it shows and edits them.
QVariantList windowsKeywords(const Exiv2::ExifData &exif)
{
    const auto tag = exif.findKey(Exiv2::ExifKey("Exif.Image.XPKeywords"));
    if (tag == exif.end() || tag->size() < 2)
        return {};
    Exiv2::DataBuf buf(tag->size());
    tag->copy(buf.pData_, Exiv2::littleEndian);
    QString text;
    for (long i = 0; i + 1 < buf.size_; i += 2)
        text += QChar(qFromLittleEndian<quint16>(buf.pData_ + i));
    QVariantList keywords;
    for (const QString &piece : text.section(QChar(0), 0, 0).split(QLatin1Char(';')))
        if (!piece.trimmed().isEmpty())
            keywords.append(piece.trimmed());
    return keywords;
}

QVariantMap readIptc(const Exiv2::IptcData &iptc, const Exiv2::XmpData &xmp, const Exiv2::ExifData &exif)
{
    QVariantMap dict;
    for (const IptcRule &rule : kIptcRules) {
        const std::string key = std::string("Iptc.Application2.") + rule.dataset;
        QVariantList items;
        for (const Exiv2::Iptcdatum &datum : iptc) {
            if (datum.key() != key)
                continue;
            const std::string text = datum.toString();
            switch (rule.kind) {
            case IptcRule::Date:
                items.append(iptcDate(text));
                break;
            case IptcRule::Time:
                items.append(iptcTime(text));
                break;
            case IptcRule::Number:
                items.append(QString::fromStdString(text).trimmed().toLongLong());
                break;
            default:
                items.append(trimmedString(text));
                break;
            }
        }
        if (items.isEmpty())
            continue;
        dict.insert(*rule.key, rule.kind == IptcRule::List ? QVariant(items) : items.first());
    }
    // The keywords are those of every place: programs that write only one of them leave the
    // lists apart, and each keyword is the photo's. IPTC's come first, in their order, then
    // the XMP ones it lacks, then Windows' (compared without case, as the keyword stages
    // compare them).
    QVariantList keywords;
    QSet<QString> seen;
    for (const QVariant &list : {dict.value(kCGImagePropertyIPTCKeywords), xmpValue(xmp, "Xmp.dc.subject", true),
                                 QVariant(windowsKeywords(exif))})
        for (const QVariant &keyword : list.toList())
            if (!seen.contains(keyword.toString().toLower())) {
                seen.insert(keyword.toString().toLower());
                keywords.append(keyword);
            }
    if (!keywords.isEmpty())
        dict.insert(kCGImagePropertyIPTCKeywords, keywords);
    for (const auto &fallback : kXmpIptcFallbacks) {
        if (dict.contains(*fallback.key))
            continue;
        const QVariant value = xmpValue(xmp, fallback.xmpKey, fallback.list);
        if (value.isValid())
            dict.insert(*fallback.key, value);
    }
    const auto rating = xmp.findKey(Exiv2::XmpKey("Xmp.xmp.Rating"));
    if (rating != xmp.end()) {
        bool ok = false;
        const int stars = QString::fromStdString(rating->toString()).trimmed().toInt(&ok);
        if (ok)
            dict.insert(kCGImagePropertyIPTCStarRating, stars);
    }
    return dict;
}

// The texts of the XMP dates that may keep the capture date, as stored (read with the other
// places in the one order of platform::recordedCaptureDate()); none when the packet holds none.
QVariant xmpCaptureDates(const Exiv2::XmpData &xmp)
{
    QVariantMap dates;
    for (const char *property : platform::kXmpCaptureDateProperties) {
        const QByteArray key = "Xmp." + QByteArray(property).replace(':', '.');
        QVariant text;
        try {
            text = xmpValue(xmp, key.constData(), false);
        } catch (...) {
            // exiv2 throws for a prefix it has no namespace for; the packet then has no such date.
        }
        if (text.isValid())
            dates.insert(QLatin1String(property), text);
    }
    return dates.isEmpty() ? QVariant() : QVariant(dates);
}

QVariantMap readAux(const Exiv2::ExifData &exif, const Exiv2::XmpData &xmp)
{
    QVariantMap dict;
    for (const auto &rule : kAuxRules) {
        QVariant value;
        try {
            const auto x = xmp.findKey(Exiv2::XmpKey(rule.xmpKey));
            if (x != xmp.end())
                value = rule.kind == Kind::RealArray ? QVariant() : convert(x->value(), rule.kind);
            if (x != xmp.end() && rule.kind == Kind::String && !value.isValid())
                value = trimmedString(x->toString());
            if (!value.isValid() && rule.exifKey) {
                const auto e = exif.findKey(Exiv2::ExifKey(rule.exifKey));
                if (e != exif.end())
                    value = convert(e->value(), rule.kind);
            }
            if (!value.isValid() && rule.exifEXKey) {
                const auto ex = xmp.findKey(Exiv2::XmpKey(rule.exifEXKey));
                if (ex != xmp.end())
                    value = trimmedString(ex->toString());
            }
        } catch (const Exiv2::AnyError &) {
            continue;
        }
        if (value.isValid())
            dict.insert(*rule.key, value);
    }
    return dict;
}

QByteArray jpegPhotoshopResources(const QByteArray &data);

// The IPTC record among Photoshop resources ("8BIM" blocks): the data of its IPTC blocks,
// joined; empty when there is none.
QByteArray iptcOfPhotoshopResources(const QByteArray &resources)
{
    QByteArray record;
    const auto *at = reinterpret_cast<const Exiv2::byte *>(resources.constData());
    long left = long(resources.size());
    const Exiv2::byte *found = nullptr;
    uint32_t header = 0, size = 0;
    while (left > 0 && Exiv2::Photoshop::locateIptcIrb(at, left, &found, &header, &size) == 0) {
        record += QByteArray(reinterpret_cast<const char *>(found + header), qsizetype(size));
        const long used = long(found - at) + long(header) + long(size) + long(size & 1);
        at += used;
        left -= used;
    }
    return record;
}

// The most a raw profile's text may inflate to: far more than any IPTC record or Photoshop
// resources with their thumbnail, as hexadecimal digits.
constexpr qsizetype kRawProfileTextLimit = 64 << 20;

// A PNG text chunk (tEXt, zTXt or iTXt) holding IPTC as image editors store it in a PNG: the
// keyword "Raw profile type iptc" (the IPTC record) or "Raw profile type 8bim" (Photoshop
// resources).
bool isIptcRawProfile(QByteArrayView kind, QByteArrayView chunk)
{
    if (kind != "tEXt" && kind != "zTXt" && kind != "iTXt")
        return false;
    const QByteArrayView keyword = chunk.first(std::max<qsizetype>(chunk.indexOf('\0'), 0));
    return keyword.compare("Raw profile type iptc", Qt::CaseInsensitive) == 0 ||
           keyword.compare("Raw profile type 8bim", Qt::CaseInsensitive) == 0;
}

// The text of a PNG text chunk, inflated when compressed; nothing when it is damaged.
std::optional<QByteArray> pngChunkText(QByteArrayView kind, QByteArrayView chunk)
{
    qsizetype at = chunk.indexOf('\0') + 1; // after the keyword
    if (at <= 0)
        return std::nullopt;
    bool compressed = kind == "zTXt"; // then a compression method follows the keyword
    if (kind == "iTXt") {
        // A compression flag and method, then the language and the translated keyword.
        if (at + 2 > chunk.size())
            return std::nullopt;
        compressed = chunk[at] != 0;
        at += 2;
        for (int field = 0; field < 2; ++field) {
            at = chunk.indexOf('\0', at) + 1;
            if (at <= 0)
                return std::nullopt;
        }
    } else if (compressed) {
        ++at;
    }
    if (at > chunk.size())
        return std::nullopt;
    return compressed ? inflatedZlib(chunk.sliced(at), kRawProfileTextLimit) : chunk.sliced(at).toByteArray();
}

// The IPTC record of a PNG's raw profiles: that of the first whole one that holds one, from
// its Photoshop resources or the record itself.
QByteArray pngIptcRecord(const QByteArray &data)
{
    QByteArray record;
    forEachPngChunk(data, [&](qsizetype, QByteArrayView kind, QByteArrayView chunk) {
        if (!isIptcRawProfile(kind, chunk))
            return true;
        const std::optional<QByteArray> text = pngChunkText(kind, chunk);
        const std::optional<QByteArray> profile = text ? rawProfileBytes(*text) : std::nullopt;
        if (profile)
            record = profile->startsWith('\x1c') ? *profile : iptcOfPhotoshopResources(*profile);
        return record.isEmpty();
    });
    return record;
}

// The IPTC record (IIM datasets) of a JPEG's or TIFF's Photoshop resources, of a TIFF's
// IPTC-NAA tag or of a PNG's raw profiles, as stored; empty when there is none or it lies
// elsewhere.
QByteArray storedIptcRecord(Exiv2::Image &image, const QByteArray &data)
{
    QByteArray resources;
    if (image.imageType() == Exiv2::ImageType::jpeg) {
        resources = jpegPhotoshopResources(data);
    } else if (image.imageType() == Exiv2::ImageType::png) {
        return pngIptcRecord(data);
    } else {
        for (const char *key : {"Exif.Image.IPTCNAA", "Exif.Image.ImageResources"}) {
            const auto tag = image.exifData().findKey(Exiv2::ExifKey(key));
            if (tag == image.exifData().end() || tag->size() == 0)
                continue;
            // In the file's byte order: the IPTC-NAA tag is often typed as longs.
            Exiv2::DataBuf buf(tag->size());
            tag->copy(buf.pData_, image.byteOrder());
            const QByteArray bytes(reinterpret_cast<const char *>(buf.pData_), qsizetype(buf.size_));
            if (std::strcmp(key, "Exif.Image.IPTCNAA") == 0)
                return bytes;
            resources = bytes;
        }
    }
    return iptcOfPhotoshopResources(resources);
}

// exiv2 reads an IPTC time stored without a zone ("154444", as cameras and programs write it)
// as a time at UTC and writes it back as "154444+0000", so a copy would claim UTC. Such a
// time is kept as the text it was, in its stored form.
void keepZonelessIptcTimes(Exiv2::IptcData &iptc, const QByteArray &record)
{
    // The stored values of each dataset in the record's order, as exiv2 read them.
    std::map<std::pair<uint16_t, uint16_t>, QList<QByteArray>> stored;
    const auto *bytes = reinterpret_cast<const uchar *>(record.constData());
    for (qsizetype at = 0; at + 5 <= record.size() && bytes[at] == 0x1c;) {
        const qsizetype length = qFromBigEndian<quint16>(bytes + at + 3);
        if (length & 0x8000 || at + 5 + length > record.size())
            break; // an extended length (never a time) or a cut record: the rest stays exiv2's
        stored[{bytes[at + 1], bytes[at + 2]}].append(record.mid(at + 5, length));
        at += 5 + length;
    }
    std::map<std::pair<uint16_t, uint16_t>, qsizetype> seen;
    for (Exiv2::Iptcdatum &datum : iptc) {
        const std::pair<uint16_t, uint16_t> id{datum.record(), datum.tag()};
        const qsizetype index = seen[id]++;
        if (datum.typeId() != Exiv2::time)
            continue;
        const QList<QByteArray> &values = stored[id];
        if (index < values.size() && isZonelessIptcTime(values[index])) {
            const Exiv2::StringValue text(values[index].toStdString());
            datum.setValue(&text);
        }
    }
}

// The kinds of a JPEG's metadata segments. exiv2 reads each kind whole or refuses the file: a
// colour profile whose size field disagrees with its segments ("Not a valid ICC Profile"), an
// EXIF block whose IFD0 lies past its end, and the photo's other blocks would be lost with it.
struct JpegBlockKind
{
    unsigned flag;
    uchar marker;
    QByteArrayView signature;
    const char *words; // what the log calls it
};

constexpr JpegBlockKind kJpegBlockKinds[] = {
    {kUnreadColourProfile, 0xe2, QByteArrayView("ICC_PROFILE\0", 12), "colour profile"},
    {kUnreadExif, 0xe1, QByteArrayView("Exif\0", 5), "EXIF block"},
    {kUnreadPhotoshopResources, 0xed, QByteArrayView("Photoshop 3.0\0", 14), "Photoshop resources (with their IPTC)"},
    {kUnreadXmp, 0xe1, QByteArrayView("http://ns.adobe.com/xap/1.0/\0", 29), "XMP packet"},
    {kUnreadXmp, 0xe1, kJpegExtendedXmpSignature, "XMP packet"},
};

// Reads the metadata of `image`, made of `data`. A JPEG whose segments exiv2 refuses is read
// again without them, the fewest kinds of segments first (a colour profile before the EXIF
// block): what exiv2 cannot read is left behind, named in `unread` (kUnread... flags), and
// every other block is read as it stands. Any other file, or a JPEG that no such leaving out
// makes readable, throws as exiv2 did.
void readMetadataLeavingOutUnread(Exiv2::Image::AutoPtr &image, const QByteArray &data, unsigned *unread)
{
    try {
        image->readMetadata();
        return;
    } catch (const Exiv2::AnyError &) {
        if (image->imageType() != Exiv2::ImageType::jpeg)
            throw;
    }
    // Offset and size of each segment, by the flag of its kind.
    std::map<unsigned, std::vector<std::pair<qsizetype, qsizetype>>> segments;
    forEachJpegSegment(data, [&](uchar marker, QByteArrayView payload) {
        for (const JpegBlockKind &kind : kJpegBlockKinds)
            if (marker == kind.marker && payload.startsWith(kind.signature)) {
                segments[kind.flag].emplace_back(payload.data() - data.constData() - 4, payload.size() + 4);
                break;
            }
        return true;
    });
    std::vector<unsigned> present;
    for (const auto &entry : segments)
        present.push_back(entry.first);
    // The choices of kinds to leave out, fewest first, and among as many in the order of the
    // flags (the colour profile, of which no metadata is read, first).
    std::vector<unsigned> choices;
    for (unsigned choice = 1; choice < (1u << present.size()); ++choice)
        choices.push_back(choice);
    std::stable_sort(choices.begin(), choices.end(),
                     [](unsigned a, unsigned b) { return std::popcount(a) < std::popcount(b); });
    const auto *bytes = reinterpret_cast<const Exiv2::byte *>(data.constData());
    for (const unsigned choice : choices) {
        unsigned flags = 0;
        std::vector<std::pair<qsizetype, qsizetype>> left;
        for (size_t i = 0; i < present.size(); ++i)
            if (choice & (1u << i)) {
                flags |= present[i];
                left.insert(left.end(), segments[present[i]].begin(), segments[present[i]].end());
            }
        std::sort(left.begin(), left.end());
        Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo);
        qsizetype from = 0;
        for (const auto &[at, size] : left) {
            io->write(bytes + from, long(at - from));
            from = at + size;
        }
        io->write(bytes + from, long(data.size() - from));
        Exiv2::Image::AutoPtr without = Exiv2::ImageFactory::open(std::move(io));
        if (!without.get())
            continue;
        try {
            without->readMetadata();
        } catch (const Exiv2::AnyError &) {
            continue;
        }
        image = std::move(without);
        if (unread)
            *unread = flags;
        return;
    }
    image->readMetadata(); // throws again, as exiv2 does
}

// A Canon CRW keeps no EXIF block: exiv2 reads its time stamp into the EXIF capture date as a
// moment in UTC shown on the local clock, where the camera keeps its wall clock's reading (as its
// EXIF date would, and as exiftool reads it). The date is the clock's reading as it stands; a
// clock of no date (0) gives none, not the first moment of 1970. Where the heap cannot be followed
// to the clock, the date stays as exiv2 read it.
void keepRawClock(Exiv2::ExifData &exif, const QByteArray &data)
{
    const std::vector<RawRecordField> clocks = rawClockFields(data);
    if (clocks.empty())
        return;
    const Exiv2::ExifKey key("Exif.Photo.DateTimeOriginal");
    if (const auto held = exif.findKey(key); held != exif.end())
        exif.erase(held);
    if (const std::optional<QDateTime> clock = rawCaptureClock(data))
        exif[key.key()] = clock->toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
}

// Opens the file in `data` and reads its metadata; the blocks of a JPEG exiv2 refuses are left
// behind and named in `unread` (readMetadataLeavingOutUnread()).
Exiv2::Image::AutoPtr openImage(const QByteArray &data, unsigned *unread = nullptr)
{
    initialiseExiv2();
    if (data.isEmpty())
        return Exiv2::Image::AutoPtr();
    const auto *bytes = reinterpret_cast<const Exiv2::byte *>(data.constData());
    // Photos only: exiv2's video parsers (QuickTime, RIFF, Matroska, ASF) can spin for a very
    // long time on crafted input, and a still image never needs them.
    // The video type numbers are exiv2's own (their headers do not build on their own).
    enum : int { riff = 20, mkv = 21, qtime = 22, asf = 24 };
    switch (Exiv2::ImageFactory::getType(bytes, long(data.size()))) {
    case Exiv2::ImageType::none:
    case riff:
    case mkv:
    case qtime:
    case asf:
        return Exiv2::Image::AutoPtr();
    default:
        break;
    }
    // What exiv2 reads of a PNG. Its IPTC raw profiles are read here, and exiv2 reads the
    // file without them: it throws on a damaged one (and every block of the photo would be
    // lost with it) and reads only those named "iptc". Of several eXIf chunks only the first
    // is EXIF (some writers put the same block before and after the image data): exiv2 would
    // read every tag of each, and the photo would carry each tag twice, the later chunk's
    // value winning where a writer keeps one, with a directory of repeated tags that exiv2's
    // own writer may fail on. A file whose chunks stop short of IEND (cut right after its
    // image data) ends with one, or exiv2 throws and every block it read is lost.
    std::vector<std::pair<qsizetype, qsizetype>> left; // offset and size of each chunk left out
    bool exif = false, ended = false;
    qsizetype chunksEnd = 8; // the end of the last whole chunk
    forEachPngChunk(data, [&](qsizetype at, QByteArrayView kind, QByteArrayView chunk) {
        const bool repeatedExif = kind == "eXIf" && std::exchange(exif, true);
        if (isIptcRawProfile(kind, chunk) || repeatedExif)
            left.emplace_back(at, 12 + chunk.size());
        ended = kind == "IEND";
        chunksEnd = at + 12 + chunk.size();
        return true;
    });
    const bool png = data.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8));
    Exiv2::Image::AutoPtr image;
    if (left.empty() && (ended || !png)) {
        image = Exiv2::ImageFactory::open(bytes, long(data.size()));
    } else {
        Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo);
        const qsizetype end = ended ? data.size() : chunksEnd;
        qsizetype from = 0;
        for (const auto &[at, size] : left) {
            io->write(bytes + from, long(at - from));
            from = at + size;
        }
        io->write(bytes + from, long(end - from));
        if (!ended) {
            static const Exiv2::byte kEnd[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
            io->write(kEnd, long(sizeof kEnd));
        }
        image = Exiv2::ImageFactory::open(std::move(io));
    }
    if (image.get()) {
        readMetadataLeavingOutUnread(image, data, unread);
        if (image->imageType() == Exiv2::ImageType::crw)
            keepRawClock(image->exifData(), data);
        const bool png = image->imageType() == Exiv2::ImageType::png;
        if (png || !image->iptcData().empty()) {
            const QByteArray record = storedIptcRecord(*image, data);
            if (png && !record.isEmpty()) {
                try {
                    if (Exiv2::IptcParser::decode(image->iptcData(),
                                                  reinterpret_cast<const Exiv2::byte *>(record.constData()),
                                                  uint32_t(record.size())) != 0)
                        image->clearIptcData(); // a record that does not decode: no IPTC
                } catch (const Exiv2::AnyError &) {
                    image->clearIptcData();
                }
            }
            keepZonelessIptcTimes(image->iptcData(), record);
        }
    }
    return image;
}

// The packet exiv2 found in the file, whether or not it decoded: a TIFF's is also the
// XMLPacket tag.
std::string rawXmpPacket(Exiv2::Image &image)
{
    if (!image.xmpPacket().empty())
        return image.xmpPacket();
    const auto tag = image.exifData().findKey(Exiv2::ExifKey("Exif.Image.XMLPacket"));
    if (tag == image.exifData().end() || tag->size() == 0)
        return {};
    Exiv2::DataBuf buf(tag->size());
    tag->copy(buf.pData_, Exiv2::bigEndian);
    return std::string(reinterpret_cast<const char *>(buf.pData_), size_t(buf.size_));
}

// The extended XMP of a JPEG: the serialization that did not fit into the main packet's APP1
// segment, carried in portions by APP1 segments signed "http://ns.adobe.com/xmp/extension/"
// that name the GUID the main packet gives as xmpNote:HasExtendedXMP. Empty unless the
// portions with that GUID cover the whole of it.
std::string jpegExtendedXmp(const QByteArray &data, const std::string &guid)
{
    const QByteArrayView signature = kJpegExtendedXmpSignature;
    // The signature, the GUID (32 hexadecimal digits), the full length and the portion's offset.
    constexpr qsizetype kHeader = 35 + 32 + 4 + 4;
    if (guid.size() != 32)
        return {};
    std::string packet;
    std::vector<std::pair<quint32, quint32>> portions; // offset, length
    bool consistent = true;
    forEachJpegSegment(data, [&](uchar marker, QByteArrayView payload) {
        if (marker != 0xe1 || payload.size() < kHeader || !payload.startsWith(signature) ||
            payload.sliced(35, 32) != QByteArrayView(guid.data(), 32))
            return true;
        const auto *header = reinterpret_cast<const uchar *>(payload.data()) + 67;
        const quint32 full = qFromBigEndian<quint32>(header);
        const quint32 offset = qFromBigEndian<quint32>(header + 4);
        const quint32 length = quint32(payload.size() - kHeader);
        // The whole never exceeds the file that holds it in portions.
        if (portions.empty() && full <= quint64(data.size()))
            packet.assign(full, '\0');
        if (packet.size() != full || quint64(offset) + length > full) {
            consistent = false;
            return false;
        }
        std::memcpy(packet.data() + offset, payload.data() + kHeader, length);
        portions.emplace_back(offset, length);
        return true;
    });
    if (!consistent || portions.empty())
        return {};
    std::sort(portions.begin(), portions.end());
    quint64 covered = 0;
    for (const auto &[offset, length] : portions) {
        if (offset > covered)
            return {}; // a portion is missing
        covered = std::max<quint64>(covered, quint64(offset) + length);
    }
    return covered == packet.size() ? packet : std::string();
}

// Adds a JPEG's extended XMP to its main packet's properties, so the photo reads as one
// packet; where both name a property the main packet's stands. The note naming the extension
// goes: the properties it points to are now in the data themselves. An extension that is
// whole but does not decode is left out of `xmp` and answered as it stands; empty otherwise.
std::string mergeJpegExtendedXmp(const QByteArray &data, Exiv2::XmpData *xmp)
{
    auto note = xmp->begin();
    while (note != xmp->end() && note->key() != kXmpNoteHasExtendedXmp)
        ++note;
    if (note == xmp->end())
        return {};
    const std::string extended = jpegExtendedXmp(data, note->toString());
    Exiv2::XmpData more;
    if (extended.empty())
        return {};
    if (!decodeXmpPacket(extended, &more))
        return extended;
    xmp->erase(note);
    std::set<std::string> held;
    for (const Exiv2::Xmpdatum &datum : *xmp)
        held.insert(topLevelXmpProperty(datum.key()));
    for (const Exiv2::Xmpdatum &datum : more)
        if (!held.count(topLevelXmpProperty(datum.key())))
            xmp->add(datum);
    return {};
}

// The XMP of an opened file, mended where the toolkit refused the packet, with a JPEG's
// extended XMP added; a GIF's packet is read here, as exiv2 reads no metadata of a GIF. When
// even the mended packet does not decode, the answer is empty and `unreadPacket` (when given)
// gets the packet as it stands, so a converted file can still carry it. So too for a JPEG's extension that does not decode behind a main packet holding
// nothing but the note that names it: the extension is then the photo's whole packet (the
// writer lays out a packet too large for one segment that way).
Exiv2::XmpData xmpOf(Exiv2::Image &image, const QByteArray &fileData, std::string *unreadPacket)
{
    Exiv2::XmpData xmp = image.xmpData();
    if (xmp.empty()) {
        const std::string packet =
            image.imageType() == Exiv2::ImageType::gif ? gifXmpPacket(fileData).toStdString() : rawXmpPacket(image);
        if (!decodeXmpPacket(packet, &xmp)) {
            if (unreadPacket)
                *unreadPacket = packet;
            return xmp;
        }
    }
    if (image.imageType() == Exiv2::ImageType::jpeg) {
        // An extension that cannot be taken in leaves the main packet as it was.
        Exiv2::XmpData merged = xmp;
        std::string undecodedExtension;
        try {
            undecodedExtension = mergeJpegExtendedXmp(fileData, &merged);
            xmp = merged;
        } catch (const Exiv2::AnyError &) {
        }
        // Where the main packet holds more, its properties stand, as they do without the
        // extension: the raw packet would take their place.
        if (unreadPacket && !undecodedExtension.empty() && xmp.count() == 1) {
            *unreadPacket = undecodedExtension;
            return Exiv2::XmpData();
        }
    }
    return xmp;
}

} // namespace

QString xmpNamespaceKnownByPrefix(const std::string &prefix)
{
    try {
        QString uri = QString::fromStdString(Exiv2::XmpProperties::ns(prefix));
        if (uri.endsWith(QLatin1Char('/')))
            uri.chop(1);
        return uri;
    } catch (const Exiv2::AnyError &) {
        return {};
    }
}

QString xmpTopLevelOf(const QString &path)
{
    qsizetype end = path.size();
    for (QChar c : {QLatin1Char('['), QLatin1Char('/')})
        if (const qsizetype at = path.indexOf(c); at >= 0)
            end = std::min(end, at);
    return path.left(end);
}

bool decodeXmpPacket(const std::string &packet, Exiv2::XmpData *xmp)
{
    initialiseExiv2();
    xmp->clear();
    if (packet.empty())
        return true;
    const auto decode = [xmp](const std::string &text) {
        try {
            if (Exiv2::XmpParser::decode(*xmp, text) == 0)
                return true;
        } catch (...) {
        }
        xmp->clear();
        return false;
    };
    if (decode(packet))
        return true;
    const QByteArray mended = xmpPacketWithoutRepeatedProperties(QByteArray::fromStdString(packet));
    return !mended.isEmpty() && decode(mended.toStdString());
}

namespace {

QVariantMap dictionaryFrom(const Exiv2::ExifData &exif, const Exiv2::IptcData &iptcData, const Exiv2::XmpData &xmp)
{
    QVariantMap result;
    QVariantMap exifDict, tiff, gps;
    applyTagRules(exif, "Photo", std::begin(kPhotoTags), std::end(kPhotoTags), exifDict);
    applyTagRules(exif, "Image", std::begin(kImageTags), std::end(kImageTags), tiff);
    applyTagRules(exif, "GPSInfo", std::begin(kGPSTags), std::end(kGPSTags), gps);
    if (gps.isEmpty() && xmp.findKey(Exiv2::XmpKey("Xmp.exif.GPSLatitude")) != xmp.end()) {
        // A position kept only in the XMP (as some programs write it) is the photo's position
        // too: shown, and removed with the GPS when a conversion removes it.
        Exiv2::XmpData gpsXmp;
        for (const Exiv2::Xmpdatum &datum : xmp)
            if (datum.key().compare(0, 12, "Xmp.exif.GPS") == 0)
                gpsXmp.add(datum);
        Exiv2::ExifData converted;
        try {
            Exiv2::copyXmpToExif(gpsXmp, converted);
        } catch (...) {
            converted.clear();
        }
        applyTagRules(converted, "GPSInfo", std::begin(kGPSTags), std::end(kGPSTags), gps);
    }
    const QVariantMap iptc = readIptc(iptcData, xmp, exif);
    const QVariantMap aux = readAux(exif, xmp);

    if (!exifDict.isEmpty())
        result.insert(kCGImagePropertyExifDictionary, exifDict);
    if (!tiff.isEmpty())
        result.insert(kCGImagePropertyTIFFDictionary, tiff);
    if (!gps.isEmpty())
        result.insert(kCGImagePropertyGPSDictionary, gps);
    if (!iptc.isEmpty())
        result.insert(kCGImagePropertyIPTCDictionary, iptc);
    if (!aux.isEmpty())
        result.insert(kCGImagePropertyExifAuxDictionary, aux);

    int orientation = tiff.value(kCGImagePropertyTIFFOrientation).toInt();
    if (orientation < 1 || orientation > 8)
        orientation = xmpValue(xmp, "Xmp.tiff.Orientation", false).toInt();
    if (orientation >= 1 && orientation <= 8)
        result.insert(kCGImagePropertyOrientation, orientation);
    const QVariant xmpDates = xmpCaptureDates(xmp);
    if (xmpDates.isValid())
        result.insert(kMCImagePropertyXMPDates, xmpDates);
    return result;
}

} // namespace

QVariantMap readImageMetadata(const QByteArray &fileData)
{
    try {
        Exiv2::Image::AutoPtr image = openImage(fileData);
        if (image.get())
            return dictionaryFrom(image->exifData(), image->iptcData(), xmpOf(*image, fileData, nullptr));
    } catch (...) {
        // exiv2 throws for malformed files; metadata is then simply absent.
    }
    return {};
}

QVariantMap readImageMetadataFromBlocks(const QByteArray &exifBlock, const QByteArray &xmpPacket)
{
    initialiseExiv2();
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    try {
        if (!exifBlock.isEmpty())
            Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(exifBlock.constData()),
                                      uint32_t(exifBlock.size()));
    } catch (...) {
        exif.clear();
    }
    decodeXmpPacket(xmpPacket.toStdString(), &xmp);
    try {
        return dictionaryFrom(exif, iptc, xmp);
    } catch (...) {
        return {};
    }
}

namespace {

// A file's comment where each format keeps it: a JPEG's comment segment, a PNG's "Comment"
// text chunk, a TIFF's image description (where TIFF readers look for a comment).
std::string commentOf(Exiv2::Image &image, const ImageDecoder *decoder)
{
    switch (image.imageType()) {
    case Exiv2::ImageType::png: {
        const QVariantMap png = decoder ? decoder->formatProperties(0).value(kCGImagePropertyPNGDictionary).toMap()
                                        : QVariantMap();
        return png.value(kCGImagePropertyPNGComment).toString().toStdString();
    }
    case Exiv2::ImageType::tiff: {
        const auto description = image.exifData().findKey(Exiv2::ExifKey("Exif.Image.ImageDescription"));
        return description == image.exifData().end() ? std::string()
                                                     : trimmedString(description->toString()).toStdString();
    }
    default:
        return image.comment();
    }
}

// The Photoshop image resources of a JPEG file: the payloads of its "Photoshop 3.0" APP13
// segments, joined (a long resource block runs over several segments).
QByteArray jpegPhotoshopResources(const QByteArray &data)
{
    static const QByteArray signature("Photoshop 3.0\0", 14);
    QByteArray resources;
    forEachJpegSegment(data, [&](uchar marker, QByteArrayView payload) {
        if (marker == 0xed && payload.startsWith(signature))
            resources += payload.sliced(signature.size());
        return true;
    });
    return resources;
}

} // namespace

void initialiseExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        // The note a JPEG's main packet points to its extended XMP with; exiv2 knows the
        // namespace only once some packet has declared it.
        Exiv2::XmpProperties::registerNs("http://ns.adobe.com/xmp/note/", "xmpNote");
    });
}

std::string topLevelXmpProperty(const std::string &key)
{
    const size_t name = key.find('.', 4);
    const size_t end = name == std::string::npos ? std::string::npos : key.find_first_of("[/", name);
    return key.substr(0, end);
}

qsizetype metadataLengthOfFileHead(const QByteArray &head)
{
    const JpegSegmentsEnd end = forEachJpegSegment(head, [](uchar, QByteArrayView) { return true; });
    switch (end.kind) {
    case JpegSegmentsEnd::Scan: {
        // The scan's own header is kept, so readers that parse up to it see it whole; what
        // follows it is the compressed picture.
        if (end.at + 4 > head.size())
            return 0;
        const qsizetype length = qFromBigEndian<quint16>(reinterpret_cast<const uchar *>(head.constData()) + end.at + 2);
        return end.at + 2 + length <= head.size() ? end.at + 2 + length : 0;
    }
    case JpegSegmentsEnd::ImageEnd:
        return end.at + 2;
    case JpegSegmentsEnd::DataEnd:
        return 0;
    default:
        return -1; // no JPEG, or a broken one: the whole file, read as every reader reads it
    }
}

bool readMetadataBlocks(const QByteArray &fileData, MetadataBlocks *blocks)
{
    initialiseExiv2();
    *blocks = MetadataBlocks();
    try {
        const std::unique_ptr<ImageDecoder> decoder = createDecoder(fileData);
        const QByteArray exifBlock = decoder ? decoder->exifBlock() : QByteArray();
        const QByteArray xmpPacket = decoder ? decoder->xmpPacket() : QByteArray();
        if (!exifBlock.isEmpty() || !xmpPacket.isEmpty()) {
            if (!exifBlock.isEmpty())
                Exiv2::ExifParser::decode(blocks->exif, reinterpret_cast<const Exiv2::byte *>(exifBlock.constData()),
                                          uint32_t(exifBlock.size()));
            if (!decodeXmpPacket(xmpPacket.toStdString(), &blocks->xmp))
                blocks->xmpPacket = xmpPacket.toStdString();
        } else {
            Exiv2::Image::AutoPtr image = openImage(fileData, &blocks->unread);
            if (!image.get())
                return false;
            blocks->exif = image->exifData();
            blocks->iptc = image->iptcData();
            blocks->xmp = xmpOf(*image, fileData, &blocks->xmpPacket);
            blocks->comment = commentOf(*image, decoder.get());
            blocks->commentIsDescription = image->imageType() == Exiv2::ImageType::tiff;
            if (image->imageType() == Exiv2::ImageType::jpeg) {
                // Resources exiv2 refused would make it refuse the written file too.
                if (!(blocks->unread & kUnreadPhotoshopResources))
                    blocks->photoshop = jpegPhotoshopResources(fileData);
            } else {
                const auto resources = blocks->exif.findKey(Exiv2::ExifKey("Exif.Image.ImageResources"));
                if (resources != blocks->exif.end() && resources->size() > 0) {
                    Exiv2::DataBuf buf(resources->size());
                    resources->copy(buf.pData_, Exiv2::bigEndian);
                    blocks->photoshop = QByteArray(reinterpret_cast<const char *>(buf.pData_), int(buf.size_));
                }
            }
        }
        blocks->properties = dictionaryFrom(blocks->exif, blocks->iptc, blocks->xmp);
    } catch (...) {
        // Malformed metadata: the file's own blocks are then simply not carried.
        *blocks = MetadataBlocks();
        return false;
    }
    return !blocks->exif.empty() || !blocks->iptc.empty() || !blocks->xmp.empty() || !blocks->xmpPacket.empty() ||
           !blocks->comment.empty() || !blocks->photoshop.isEmpty();
}

void noteUnreadBlocks(const MetadataBlocks &blocks, const QString &path)
{
    QStringList words;
    for (const JpegBlockKind &kind : kJpegBlockKinds)
        if ((blocks.unread & kind.flag) && !words.contains(QLatin1String(kind.words)))
            words << QLatin1String(kind.words);
    if (!words.isEmpty())
        qCWarning(lcMetadataBlocks).noquote()
            << QStringLiteral("The %1 of %2 cannot be read (it is damaged) and is left out of the converted file; the "
                              "rest of its metadata is carried.")
                   .arg(words.join(QStringLiteral(" and the ")), QFileInfo(path).fileName());
}

QByteArray embeddedPreview(const QByteArray &fileData, size_t minimumSide)
{
    try {
        Exiv2::Image::AutoPtr image = openImage(fileData);
        if (!image.get())
            return {};
        Exiv2::PreviewManager manager(*image);
        const Exiv2::PreviewPropertiesList list = manager.getPreviewProperties();
        // The list runs from smallest to largest.
        for (const Exiv2::PreviewProperties &p : list) {
            if (std::max(p.width_, p.height_) < minimumSide)
                continue;
            const Exiv2::PreviewImage preview = manager.getPreviewImage(p);
            return QByteArray(reinterpret_cast<const char *>(preview.pData()), int(preview.size()));
        }
    } catch (...) {
    }
    return {};
}

} // namespace platform
