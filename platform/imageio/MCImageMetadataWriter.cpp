// Writes an image's metadata (exiv2): the Exif (with the maker note), GPS, IPTC, XMP, comment
// and Photoshop resources of the source file the dictionary names, with the property
// dictionary applied over them, into an encoded file or as raw blocks. The structural facts
// (pixel size, orientation, resolution) come from the image and the writer's options, not
// from what the source file said, so the written file describes itself truthfully. This file
// says the order of writing; what a maker note's bytes allow (which entries travel, values set in
// place, offsets moved, a maker's clock) is MCMakerNoteCarry's.
#include "platform/core/MCFileReading.h"
#include "platform/imageio/MCDateText.h"
#include "platform/imageio/MCHeldValueRules.h"
#include "platform/imageio/MCImageDestination.h"
#include "platform/imageio/MCImageProperties.h"
#include "platform/imageio/ImageDecoder.h"
#include "platform/imageio/MCImageWriters.h"
#include "platform/imageio/MCJpegExif.h"
#include "platform/imageio/MCMakerClocks.h"
#include "platform/imageio/MCMakerNoteCarry.h"
#include "platform/imageio/MCMetadataBlocks.h"
#include "platform/imageio/MCMetadataValuePlaces.h"
#include "platform/imageio/MCMotionPhoto.h"
#include "platform/graphics/CGColorSpace.h"

#include <exiv2/exiv2.hpp>
#include <zlib.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace platform {
namespace {

// The nearest fraction with a denominator up to 1e6 (continued fractions), so 0.004 is 1/250.
std::pair<int64_t, int64_t> toFraction(double value)
{
    if (!std::isfinite(value))
        return {0, 1};
    const bool negative = value < 0;
    double x = std::fabs(value);
    if (x > 2e9)
        return {negative ? -2000000000 : 2000000000, 1};
    int64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    double rest = x;
    for (int i = 0; i < 40; ++i) {
        const double a = std::floor(rest);
        const int64_t h = int64_t(a) * h1 + h0;
        const int64_t k = int64_t(a) * k1 + k0;
        if (k > 1000000)
            break;
        h0 = h1, h1 = h, k0 = k1, k1 = k;
        if (std::fabs(double(h1) / double(k1) - x) < 1e-9 * std::max(1.0, x) || rest - a < 1e-12)
            break;
        rest = 1.0 / (rest - a);
    }
    return {negative ? -h1 : h1, std::max<int64_t>(k1, 1)};
}

QString rationalText(double value)
{
    const auto [n, d] = toFraction(value);
    return QStringLiteral("%1/%2").arg(n).arg(d);
}

QVariantList asList(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList ? value.toList()
                                                                                                   : QVariantList{value};
}

// Degrees as degrees, minutes and seconds; "HH:mm:ss.SS" times as three rationals.
QString sexagesimal(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString && value.toString().contains(QLatin1Char(':'))) {
        const QStringList parts = value.toString().split(QLatin1Char(':'));
        QStringList out;
        for (const QString &part : parts)
            out << rationalText(part.toDouble());
        return out.join(QLatin1Char(' '));
    }
    const double degrees = std::fabs(value.toDouble());
    const double whole = std::floor(degrees);
    const double minutes = std::floor((degrees - whole) * 60.0);
    const double seconds = ((degrees - whole) * 60.0 - minutes) * 60.0;
    return QStringLiteral("%1/1 %2/1 %3/10000")
        .arg(qint64(whole))
        .arg(qint64(minutes))
        .arg(qint64(std::llround(seconds * 10000.0)));
}

// The exiv2 text form of `value` for a tag of `type`; empty when it cannot be expressed.
QString exifText(Exiv2::TypeId type, const QVariant &value, const QString &key)
{
    QStringList parts;
    switch (type) {
    case Exiv2::asciiString:
        return value.toString();
    case Exiv2::unsignedRational:
    case Exiv2::signedRational:
        for (const QVariant &v : asList(value))
            parts << rationalText(type == Exiv2::unsignedRational ? std::fabs(v.toDouble()) : v.toDouble());
        return parts.join(QLatin1Char(' '));
    case Exiv2::undefined:
        if (value.typeId() == QMetaType::QByteArray) {
            for (char c : value.toByteArray())
                parts << QString::number(uint8_t(c));
            return parts.join(QLatin1Char(' '));
        }
        if (key.endsWith(QLatin1String("Version"))) { // [2, 3, 1] is "0231"
            QString digits;
            for (const QVariant &v : asList(value))
                digits += QString::number(v.toInt());
            digits = digits.rightJustified(4, QLatin1Char('0'));
            for (QChar c : digits)
                parts << QString::number(c.unicode());
            return parts.join(QLatin1Char(' '));
        }
        if (value.typeId() == QMetaType::QString) {
            for (char c : value.toString().toUtf8())
                parts << QString::number(uint8_t(c));
            return parts.join(QLatin1Char(' '));
        }
        [[fallthrough]];
    default:
        for (const QVariant &v : asList(value)) {
            bool ok = false;
            const double number = v.toDouble(&ok);
            if (!ok)
                return {};
            parts << QString::number(qint64(std::llround(number)));
        }
        return parts.join(QLatin1Char(' '));
    }
}

void setExif(Exiv2::ExifData &exif, const std::string &name, const QVariant &value)
{
    try {
        const Exiv2::ExifKey key(name);
        const Exiv2::TypeId type = key.defaultTypeId();
        if (type == Exiv2::comment) {
            const QString text = value.toString();
            bool ascii = true;
            for (QChar c : text)
                ascii = ascii && c.unicode() < 128;
            exif[name] = std::string(ascii ? "charset=Ascii " : "charset=Unicode ") + text.toStdString();
            return;
        }
        const QString text = exifText(type, value, QString::fromStdString(name));
        if (text.isEmpty())
            return;
        Exiv2::Value::AutoPtr v = Exiv2::Value::create(type);
        if (v->read(text.toStdString()) == 0)
            exif.add(key, v.get());
    } catch (const Exiv2::AnyError &) {
        // A key this platform names but exiv2 does not know: nothing to write.
    }
}

// Keys of the image's own structure that the writer sets itself.
bool isStructural(const QString &key)
{
    static const QStringList keys = {kCGImagePropertyTIFFCompression,    kCGImagePropertyTIFFPhotometricInterpretation,
                                     kCGImagePropertyTIFFOrientation,    kCGImagePropertyTIFFXResolution,
                                     kCGImagePropertyTIFFYResolution,    kCGImagePropertyTIFFResolutionUnit,
                                     kCGImagePropertyTIFFTileWidth,      kCGImagePropertyTIFFTileLength,
                                     kCGImagePropertyTIFFTransferFunction, kCGImagePropertyExifPixelXDimension,
                                     kCGImagePropertyExifPixelYDimension, kCGImagePropertyExifMakerNote};
    return keys.contains(key);
}

std::string exifName(const QString &group, const QString &key)
{
    static const QHash<QString, QString> renamed = {
        {kCGImagePropertyExifSubsecTime, QStringLiteral("SubSecTime")},
        {kCGImagePropertyExifSubsecTimeOriginal, QStringLiteral("SubSecTimeOriginal")},
        {kCGImagePropertyExifSubsecTimeDigitized, QStringLiteral("SubSecTimeDigitized")},
        {kCGImagePropertyExifFocalLenIn35mmFilm, QStringLiteral("FocalLengthIn35mmFilm")},
        {kCGImagePropertyExifSubjectDistRange, QStringLiteral("SubjectDistanceRange")},
    };
    return (group + renamed.value(key, key)).toStdString();
}

// ---------------------------------------------------------------- the dictionary's names

// The sub-dictionaries of maker notes; removing one removes the file's maker note.
const QString *const kMakerDictionaries[] = {
    &kCGImagePropertyMakerCanonDictionary,   &kCGImagePropertyMakerNikonDictionary,
    &kCGImagePropertyMakerMinoltaDictionary, &kCGImagePropertyMakerFujiDictionary,
    &kCGImagePropertyMakerOlympusDictionary, &kCGImagePropertyMakerPentaxDictionary,
};

struct IptcName
{
    const QString &property;
    const char *dataset; // Iptc.Application2.<dataset>
};

const IptcName kIptcNames[] = {
    {kCGImagePropertyIPTCObjectName, "ObjectName"},
    {kCGImagePropertyIPTCEditStatus, "EditStatus"},
    {kCGImagePropertyIPTCUrgency, "Urgency"},
    {kCGImagePropertyIPTCCategory, "Category"},
    {kCGImagePropertyIPTCSupplementalCategory, "SuppCategory"},
    {kCGImagePropertyIPTCFixtureIdentifier, "FixtureId"},
    {kCGImagePropertyIPTCKeywords, "Keywords"},
    {kCGImagePropertyIPTCContentLocationCode, "LocationCode"},
    {kCGImagePropertyIPTCContentLocationName, "LocationName"},
    {kCGImagePropertyIPTCReleaseDate, "ReleaseDate"},
    {kCGImagePropertyIPTCReleaseTime, "ReleaseTime"},
    {kCGImagePropertyIPTCExpirationDate, "ExpirationDate"},
    {kCGImagePropertyIPTCExpirationTime, "ExpirationTime"},
    {kCGImagePropertyIPTCSpecialInstructions, "SpecialInstructions"},
    {kCGImagePropertyIPTCActionAdvised, "ActionAdvised"},
    {kCGImagePropertyIPTCReferenceService, "ReferenceService"},
    {kCGImagePropertyIPTCReferenceDate, "ReferenceDate"},
    {kCGImagePropertyIPTCReferenceNumber, "ReferenceNumber"},
    {kCGImagePropertyIPTCDateCreated, "DateCreated"},
    {kCGImagePropertyIPTCTimeCreated, "TimeCreated"},
    {kCGImagePropertyIPTCDigitalCreationDate, "DigitizationDate"},
    {kCGImagePropertyIPTCDigitalCreationTime, "DigitizationTime"},
    {kCGImagePropertyIPTCOriginatingProgram, "Program"},
    {kCGImagePropertyIPTCProgramVersion, "ProgramVersion"},
    {kCGImagePropertyIPTCObjectCycle, "ObjectCycle"},
    {kCGImagePropertyIPTCByline, "Byline"},
    {kCGImagePropertyIPTCBylineTitle, "BylineTitle"},
    {kCGImagePropertyIPTCCity, "City"},
    {kCGImagePropertyIPTCSubLocation, "SubLocation"},
    {kCGImagePropertyIPTCProvinceState, "ProvinceState"},
    {kCGImagePropertyIPTCCountryPrimaryLocationCode, "CountryCode"},
    {kCGImagePropertyIPTCCountryPrimaryLocationName, "CountryName"},
    {kCGImagePropertyIPTCOriginalTransmissionReference, "TransmissionReference"},
    {kCGImagePropertyIPTCHeadline, "Headline"},
    {kCGImagePropertyIPTCCredit, "Credit"},
    {kCGImagePropertyIPTCSource, "Source"},
    {kCGImagePropertyIPTCCopyrightNotice, "Copyright"},
    {kCGImagePropertyIPTCContact, "Contact"},
    {kCGImagePropertyIPTCCaptionAbstract, "Caption"},
    {kCGImagePropertyIPTCWriterEditor, "Writer"},
    {kCGImagePropertyIPTCImageType, "ImageType"},
    {kCGImagePropertyIPTCImageOrientation, "ImageOrientation"},
    {kCGImagePropertyIPTCLanguageIdentifier, "Language"},
};

// The dictionary's IPTC dates ("20240506") and times ("070809" or "070809+0200") in the
// forms exiv2 reads ("2024-05-06", "07:08:09+02:00").
QString iptcText(Exiv2::TypeId type, QString text)
{
    if (type == Exiv2::date && text.size() == 8 && !text.contains(QLatin1Char('-')))
        return text.left(4) + QLatin1Char('-') + text.mid(4, 2) + QLatin1Char('-') + text.mid(6);
    if (type == Exiv2::time && !text.contains(QLatin1Char(':')) && (text.size() == 6 || text.size() == 11)) {
        QString out = text.left(2) + QLatin1Char(':') + text.mid(2, 2) + QLatin1Char(':') + text.mid(4, 2);
        if (text.size() == 11)
            out += text.mid(6, 3) + QLatin1Char(':') + text.mid(9, 2);
        return out;
    }
    return text;
}

// Writes one IPTC property of the dictionary, replacing the datasets it had.
void setIptc(Exiv2::IptcData &iptc, const char *dataset, const QVariant &value)
{
    try {
        const Exiv2::IptcKey key(std::string("Iptc.Application2.") + dataset);
        for (auto it = iptc.begin(); it != iptc.end();)
            it = it->key() == key.key() ? iptc.erase(it) : std::next(it);
        const Exiv2::TypeId type = Exiv2::IptcDataSets::dataSetType(key.tag(), key.record());
        // A lone empty text is a field that was emptied: it is written empty, not dropped, so
        // it replaces what the field held; empty entries of a list are no entries.
        const bool list = value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
        for (const QVariant &item : asList(value)) {
            const QString text = iptcText(type, item.toString());
            if (text.isEmpty() && (list || !value.isValid()))
                continue;
            if (key.tag() == Exiv2::IptcDataSets::ImageOrientation && text != QLatin1String("P") &&
                text != QLatin1String("L") && text != QLatin1String("S"))
                continue; // the orientation of the picture as letters only
            // A time without a zone stays without one (exiv2's time would add "+0000").
            const bool zoneless = type == Exiv2::time && isZonelessIptcTime(item.toString().toLatin1());
            Exiv2::Value::AutoPtr v = Exiv2::Value::create(zoneless ? Exiv2::string : type);
            if (v->read((zoneless ? item.toString() : text).toStdString()) == 0)
                iptc.add(key, v.get());
        }
    } catch (const Exiv2::AnyError &) {
    }
}

// XMP properties that hold what a dictionary key holds, so a value set or removed in the
// dictionary is set or removed in the XMP too. Where the XMP is the key's home (rating, the
// "aux" properties) it is written even when the packet lacked it; the others are updated only
// where the packet has them, since the Exif or IPTC value stands on its own.
enum class XmpForm { Text, LangAlt, Seq, Bag, ExifDate, IptcDate, Integer };

struct XmpTwin
{
    const QString &group;
    const QString &key;
    const char *xmpKey;
    XmpForm form;
    bool always = false;
};

const XmpTwin kXmpTwins[] = {
    {kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFImageDescription, "Xmp.dc.description", XmpForm::LangAlt},
    {kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFArtist, "Xmp.dc.creator", XmpForm::Seq},
    {kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFCopyright, "Xmp.dc.rights", XmpForm::LangAlt},
    {kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFMake, "Xmp.tiff.Make", XmpForm::Text},
    {kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFModel, "Xmp.tiff.Model", XmpForm::Text},
    {kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFSoftware, "Xmp.tiff.Software", XmpForm::Text},
    {kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFDateTime, "Xmp.xmp.ModifyDate", XmpForm::ExifDate},
    {kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFDateTime, "Xmp.tiff.DateTime", XmpForm::ExifDate},
    {kCGImagePropertyExifDictionary, kCGImagePropertyExifDateTimeOriginal, "Xmp.exif.DateTimeOriginal", XmpForm::ExifDate},
    {kCGImagePropertyExifDictionary, kCGImagePropertyExifDateTimeOriginal, "Xmp.photoshop.DateCreated", XmpForm::ExifDate},
    {kCGImagePropertyExifDictionary, kCGImagePropertyExifDateTimeDigitized, "Xmp.exif.DateTimeDigitized", XmpForm::ExifDate},
    {kCGImagePropertyExifDictionary, kCGImagePropertyExifDateTimeDigitized, "Xmp.xmp.CreateDate", XmpForm::ExifDate},
    {kCGImagePropertyExifDictionary, kCGImagePropertyExifUserComment, "Xmp.exif.UserComment", XmpForm::LangAlt},
    {kCGImagePropertyExifDictionary, kCGImagePropertyExifCameraOwnerName, "Xmp.exifEX.CameraOwnerName", XmpForm::Text},
    {kCGImagePropertyExifDictionary, kCGImagePropertyExifBodySerialNumber, "Xmp.exifEX.BodySerialNumber", XmpForm::Text},
    {kCGImagePropertyExifDictionary, kCGImagePropertyExifLensMake, "Xmp.exifEX.LensMake", XmpForm::Text},
    {kCGImagePropertyExifDictionary, kCGImagePropertyExifLensModel, "Xmp.exifEX.LensModel", XmpForm::Text},
    {kCGImagePropertyExifDictionary, kCGImagePropertyExifLensSerialNumber, "Xmp.exifEX.LensSerialNumber", XmpForm::Text},
    // IPTC after Exif: where both name one XMP property, the IPTC value is the one written.
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCKeywords, "Xmp.dc.subject", XmpForm::Bag},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCObjectName, "Xmp.dc.title", XmpForm::LangAlt},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCaptionAbstract, "Xmp.dc.description", XmpForm::LangAlt},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCopyrightNotice, "Xmp.dc.rights", XmpForm::LangAlt},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCByline, "Xmp.dc.creator", XmpForm::Seq},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCBylineTitle, "Xmp.photoshop.AuthorsPosition", XmpForm::Text},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCHeadline, "Xmp.photoshop.Headline", XmpForm::Text},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCity, "Xmp.photoshop.City", XmpForm::Text},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCProvinceState, "Xmp.photoshop.State", XmpForm::Text},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCountryPrimaryLocationName, "Xmp.photoshop.Country", XmpForm::Text},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCountryPrimaryLocationCode, "Xmp.Iptc4xmpCore.CountryCode", XmpForm::Text},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCSubLocation, "Xmp.Iptc4xmpCore.Location", XmpForm::Text},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCredit, "Xmp.photoshop.Credit", XmpForm::Text},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCSource, "Xmp.photoshop.Source", XmpForm::Text},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCSpecialInstructions, "Xmp.photoshop.Instructions", XmpForm::Text},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCOriginalTransmissionReference, "Xmp.photoshop.TransmissionReference", XmpForm::Text},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCategory, "Xmp.photoshop.Category", XmpForm::Text},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCSupplementalCategory, "Xmp.photoshop.SupplementalCategories", XmpForm::Bag},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCWriterEditor, "Xmp.photoshop.CaptionWriter", XmpForm::Text},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCDateCreated, "Xmp.photoshop.DateCreated", XmpForm::IptcDate},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCTimeCreated, "Xmp.photoshop.DateCreated", XmpForm::IptcDate},
    {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCStarRating, "Xmp.xmp.Rating", XmpForm::Integer, true},
    {kCGImagePropertyExifAuxDictionary, kCGImagePropertyExifAuxLensInfo, "Xmp.aux.LensInfo", XmpForm::Text, true},
    {kCGImagePropertyExifAuxDictionary, kCGImagePropertyExifAuxLensModel, "Xmp.aux.Lens", XmpForm::Text, true},
    {kCGImagePropertyExifAuxDictionary, kCGImagePropertyExifAuxSerialNumber, "Xmp.aux.SerialNumber", XmpForm::Text, true},
    {kCGImagePropertyExifAuxDictionary, kCGImagePropertyExifAuxLensID, "Xmp.aux.LensID", XmpForm::Text, true},
    {kCGImagePropertyExifAuxDictionary, kCGImagePropertyExifAuxLensSerialNumber, "Xmp.aux.LensSerialNumber", XmpForm::Text, true},
    {kCGImagePropertyExifAuxDictionary, kCGImagePropertyExifAuxImageNumber, "Xmp.aux.ImageNumber", XmpForm::Text, true},
    {kCGImagePropertyExifAuxDictionary, kCGImagePropertyExifAuxFlashCompensation, "Xmp.aux.FlashCompensation", XmpForm::Text, true},
    {kCGImagePropertyExifAuxDictionary, kCGImagePropertyExifAuxOwnerName, "Xmp.aux.OwnerName", XmpForm::Text, true},
    {kCGImagePropertyExifAuxDictionary, kCGImagePropertyExifAuxFirmware, "Xmp.aux.Firmware", XmpForm::Text, true},
};

// The Exif tags an ExifAux entry is read from when the XMP lacks it (the metadata reader's
// fallbacks), and their copies in the XMP "exifEX" namespace: removing the entry removes them
// too.
const struct
{
    const QString &key;
    const char *exifKey;
    const char *exifEXKey;
} kAuxExifSources[] = {
    {kCGImagePropertyExifAuxLensInfo, "Exif.Photo.LensSpecification", "Xmp.exifEX.LensSpecification"},
    {kCGImagePropertyExifAuxLensModel, "Exif.Photo.LensModel", "Xmp.exifEX.LensModel"},
    {kCGImagePropertyExifAuxSerialNumber, "Exif.Photo.BodySerialNumber", "Xmp.exifEX.BodySerialNumber"},
    {kCGImagePropertyExifAuxLensSerialNumber, "Exif.Photo.LensSerialNumber", "Xmp.exifEX.LensSerialNumber"},
    {kCGImagePropertyExifAuxOwnerName, "Exif.Photo.CameraOwnerName", "Xmp.exifEX.CameraOwnerName"},
};

// "2024:05:06 07:08:09" as XMP's "2024-05-06T07:08:09".
QString xmpDate(const QString &exifDate)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4}):(\\d{2}):(\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})"));
    const QRegularExpressionMatch m = form.match(exifDate);
    if (!m.hasMatch())
        return {};
    return QStringLiteral("%1-%2-%3T%4:%5:%6")
        .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5), m.captured(6));
}

// IPTC's date and time of creation as one XMP date ("2024-05-06T07:08:09+02:00").
QString xmpDateFromIptc(const QVariantMap &iptc)
{
    const QString date = iptc.value(kCGImagePropertyIPTCDateCreated).toString();
    if (date.size() != 8)
        return {};
    QString out = date.left(4) + QLatin1Char('-') + date.mid(4, 2) + QLatin1Char('-') + date.mid(6, 2);
    const QString time = iptc.value(kCGImagePropertyIPTCTimeCreated).toString();
    if (time.size() >= 6) {
        out += QLatin1Char('T') + time.left(2) + QLatin1Char(':') + time.mid(2, 2) + QLatin1Char(':') + time.mid(4, 2);
        if (time.size() == 11)
            out += time.mid(6, 3) + QLatin1Char(':') + time.mid(9, 2);
    }
    return out;
}

void eraseXmp(Exiv2::XmpData &xmp, const std::string &key)
{
    // Structured and array properties have their items under the same name.
    for (auto it = xmp.begin(); it != xmp.end();) {
        const std::string &k = it->key();
        const bool under = k == key || (k.size() > key.size() && k.compare(0, key.size(), key) == 0 &&
                                        (k[key.size()] == '[' || k[key.size()] == '/'));
        it = under ? xmp.erase(it) : std::next(it);
    }
}

bool hasXmp(const Exiv2::XmpData &xmp, const std::string &key)
{
    for (const Exiv2::Xmpdatum &datum : xmp) {
        const std::string &k = datum.key();
        if (k == key || (k.size() > key.size() && k.compare(0, key.size(), key) == 0 &&
                         (k[key.size()] == '[' || k[key.size()] == '/')))
            return true;
    }
    return false;
}

void eraseXmpPrefix(Exiv2::XmpData &xmp, const std::string &prefix)
{
    for (auto it = xmp.begin(); it != xmp.end();)
        it = it->key().compare(0, prefix.size(), prefix) == 0 ? xmp.erase(it) : std::next(it);
}

void setXmp(Exiv2::XmpData &xmp, const XmpTwin &twin, const QVariant &value, const QVariantMap &group)
{
    QStringList items;
    for (const QVariant &item : asList(value))
        if (!item.toString().isEmpty())
            items << item.toString();
    QString text;
    switch (twin.form) {
    case XmpForm::ExifDate:
        text = xmpDate(value.toString());
        break;
    case XmpForm::IptcDate:
        text = xmpDateFromIptc(group);
        break;
    case XmpForm::Integer:
        text = QString::number(std::clamp(value.toInt(), -1, 5));
        break;
    default:
        text = items.join(QLatin1Char(' '));
        break;
    }
    eraseXmp(xmp, twin.xmpKey);
    if (text.isEmpty())
        return;
    try {
        const Exiv2::XmpKey key(twin.xmpKey);
        switch (twin.form) {
        case XmpForm::LangAlt: {
            Exiv2::LangAltValue v;
            v.value_["x-default"] = text.toStdString();
            xmp.add(key, &v);
            break;
        }
        case XmpForm::Seq:
        case XmpForm::Bag: {
            Exiv2::XmpArrayValue v(twin.form == XmpForm::Seq ? Exiv2::xmpSeq : Exiv2::xmpBag);
            for (const QString &item : items)
                v.read(item.toStdString());
            xmp.add(key, &v);
            break;
        }
        default: {
            Exiv2::XmpTextValue v(text.toStdString());
            xmp.add(key, &v);
            break;
        }
        }
    } catch (const Exiv2::AnyError &) {
    }
}

// ---------------------------------------------------------------- composing

// Image-file-directory tags of a source that describe the photo rather than the file's
// structure: the ones carried over. Everything else there (strips, tiles, sample layout,
// sub-images, RAW and DNG data, the profile, pointers) belongs to the source file alone.
bool isCarriedImageTag(uint16_t tag)
{
    switch (tag) {
    case 0x010d: // DocumentName
    case 0x010e: // ImageDescription
    case 0x010f: // Make
    case 0x0110: // Model
    case 0x011d: // PageName
    case 0x0131: // Software
    case 0x0132: // DateTime
    case 0x013b: // Artist
    case 0x013c: // HostComputer
    case 0x013e: // WhitePoint
    case 0x013f: // PrimaryChromaticities
    case 0x4746: // Rating
    case 0x4749: // RatingPercent
    case 0x8298: // Copyright
    case 0x9c9b: // XPTitle
    case 0x9c9c: // XPComment
    case 0x9c9d: // XPAuthor
    case 0x9c9e: // XPKeywords
    case 0x9c9f: // XPSubject
    case 0xc4a5: // PrintImageMatching
    case 0x9003: // DateTimeOriginal, which some cameras write here as well as in the Exif directory
        return true;
    default:
        return false;
    }
}

// Which of a source's Exif data travel: the photo's description, its Exif and GPS data, the
// interoperability entry and the maker note; never the structure, thumbnail or sub-images,
// nor the maker note's pointers to its preview.
bool isCarried(const Exiv2::Exifdatum &datum)
{
    const std::string group = datum.groupName();
    if (group == "Image")
        return isCarriedImageTag(datum.tag());
    if (group == "Photo")
        return datum.tag() != 0xa002 && datum.tag() != 0xa003 && datum.tag() != 0xa005; // pixel size, pointer
    if (Exiv2::ExifTags::isMakerGroup(group))
        return !isMakerNotePreviewPointer(group, datum.tag());
    return group == "GPSInfo" || group == "Iop";
}

// XMP properties that describe the source file's structure or its thumbnail, which the
// written file does not share.
const char *const kXmpStructure[] = {
    "Xmp.tiff.BitsPerSample", "Xmp.tiff.Compression",       "Xmp.tiff.PhotometricInterpretation",
    "Xmp.tiff.SamplesPerPixel", "Xmp.tiff.PlanarConfiguration", "Xmp.tiff.YCbCrSubSampling",
    "Xmp.tiff.YCbCrPositioning", "Xmp.tiff.YCbCrCoefficients", "Xmp.tiff.ReferenceBlackWhite",
    "Xmp.tiff.TransferFunction", "Xmp.tiff.StripOffsets",      "Xmp.tiff.RowsPerStrip",
    "Xmp.tiff.StripByteCounts",  "Xmp.tiff.JPEGInterchangeFormat", "Xmp.tiff.JPEGInterchangeFormatLength",
    "Xmp.xmp.Thumbnails",        "Xmp.photoshop.LegacyIPTCDigest",
    // A JPEG's pointer to its extended XMP: the reader has merged that in, and a written JPEG
    // names its own extension when it needs one.
    kXmpNoteHasExtendedXmp,
};

// Photoshop resources (8BIM blocks) of a source, less the ones that describe what the written
// file has anew: IPTC (written from the IPTC data), its digest, thumbnails, resolution, grid,
// profile, Exif and XMP; and the copyright flag and URL when the copyright was removed.
QByteArray carriedPhotoshopResources(const QByteArray &resources, bool copyrightRemoved)
{
    QByteArray out;
    const auto *bytes = reinterpret_cast<const uchar *>(resources.constData());
    const qsizetype size = resources.size();
    qsizetype at = 0;
    while (at + 12 <= size && resources.mid(at, 4) == "8BIM") {
        const quint16 id = qFromBigEndian<quint16>(bytes + at + 4);
        const qsizetype nameLength = bytes[at + 6];
        qsizetype dataAt = at + 6 + ((nameLength + 2) & ~qsizetype(1)); // padded Pascal string
        if (dataAt + 4 > size)
            break;
        const qsizetype dataLength = qFromBigEndian<quint32>(bytes + dataAt);
        const qsizetype end = dataAt + 4 + ((dataLength + 1) & ~qsizetype(1));
        if (dataLength < 0 || end > size + 1)
            break;
        switch (id) {
        case 0x0404: case 0x0425: case 0x0409: case 0x040c: case 0x03ed: case 0x0408:
        case 0x040f: case 0x0422: case 0x0423: case 0x0424:
            break;
        case 0x040a: case 0x040b:
            if (copyrightRemoved)
                break;
            [[fallthrough]];
        default:
            out += resources.mid(at, std::min(end, size) - at);
            if (end > size) // an odd last block without its pad byte
                out += '\0';
            break;
        }
        at = end;
    }
    return out;
}

struct Composed
{
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    std::string xmpPacket; // the source's packet as it stands, when it did not decode
    std::string comment;
    QByteArray photoshop;
    // The Exif keys a removed value was taken from (eraseRemovedValues): a key of them the
    // dictionary still holds, unchanged, is the run's own (the converter's software) and is
    // written again.
    std::set<std::string> erasedExif;
    // The kinds of private data the run removed, and the values of them the source held: the
    // written file is read back for them.
    HeldKinds removedKinds;
    HeldValues removedValues;
    // The texts the run's stages wrote (textsGivenBy()): a tag holding one holds what the
    // photographer gave after the removal, not what was removed.
    QStringList givenTexts;
    MakerNoteCarry note; // how the source's maker note travels
};

// The Exif tag a dictionary key of a group is written to.
std::string exifKeyFor(const QString &group, const QString &key)
{
    if (group == kCGImagePropertyTIFFDictionary)
        return exifName(QStringLiteral("Exif.Image."), key);
    if (group == kCGImagePropertyExifDictionary)
        return exifName(QStringLiteral("Exif.Photo."), key);
    if (key == kCGImagePropertyGPSVersion)
        return "Exif.GPSInfo.GPSVersionID";
    if (key == kCGImagePropertyGPSDifferental)
        return "Exif.GPSInfo.GPSDifferential";
    return exifName(QStringLiteral("Exif.GPSInfo.GPS"), key);
}

void eraseExif(Exiv2::ExifData &exif, const std::string &name)
{
    try {
        const Exiv2::ExifKey key(name);
        for (auto it = exif.findKey(key); it != exif.end(); it = exif.findKey(key))
            exif.erase(it);
    } catch (const Exiv2::AnyError &) {
    }
}

void writeExifValue(Exiv2::ExifData &exif, const QString &group, const QString &key, const QVariant &value)
{
    const std::string name = exifKeyFor(group, key);
    eraseExif(exif, name);
    if (group == kCGImagePropertyGPSDictionary &&
        (key == kCGImagePropertyGPSLatitude || key == kCGImagePropertyGPSLongitude ||
         key == kCGImagePropertyGPSDestLatitude || key == kCGImagePropertyGPSDestLongitude ||
         key == kCGImagePropertyGPSTimeStamp)) {
        try {
            exif[name] = sexagesimal(value).toStdString();
        } catch (const Exiv2::AnyError &) {
        }
        return;
    }
    setExif(exif, name, value);
}

enum class Change { None, Set, Removed };

// How the run changed `key` of `group` against the source: set (new or another value),
// removed, or not at all. Without a source every key present is set.
Change changeOf(const QVariantMap &run, const QVariantMap &source, const QString &group, const QString &key)
{
    const QVariantMap r = run.value(group).toMap(), s = source.value(group).toMap();
    const bool inRun = r.contains(key), inSource = s.contains(key);
    if (inRun)
        return !inSource || r.value(key) != s.value(key) ? Change::Set : Change::None;
    return inSource ? Change::Removed : Change::None;
}

QStringList unitedKeys(const QVariantMap &run, const QVariantMap &source, const QString &group)
{
    QStringList keys = run.value(group).toMap().keys();
    for (const QString &key : source.value(group).toMap().keys())
        if (!keys.contains(key))
            keys << key;
    return keys;
}

bool groupRemoved(const QVariantMap &run, const QVariantMap &source, const QString &group)
{
    return source.contains(group) && !run.contains(group);
}

void applyExifGroups(Composed &out, const QVariantMap &run, const QVariantMap &source)
{
    for (const QString *group : {&kCGImagePropertyTIFFDictionary, &kCGImagePropertyExifDictionary,
                                 &kCGImagePropertyGPSDictionary}) {
        const QVariantMap values = run.value(*group).toMap();
        for (const QString &key : unitedKeys(run, source, *group)) {
            if (isStructural(key))
                continue;
            switch (changeOf(run, source, *group, key)) {
            case Change::Set:
                writeExifValue(out.exif, *group, key, values.value(key));
                break;
            case Change::Removed:
                eraseExif(out.exif, exifKeyFor(*group, key));
                break;
            case Change::None:
                if (values.contains(key) && out.erasedExif.count(exifKeyFor(*group, key)))
                    writeExifValue(out.exif, *group, key, values.value(key));
                break;
            }
        }
    }
    auto eraseGroup = [&](const char *name) {
        for (auto it = out.exif.begin(); it != out.exif.end();)
            it = it->groupName() == name ? out.exif.erase(it) : std::next(it);
    };
    if (groupRemoved(run, source, kCGImagePropertyGPSDictionary)) {
        eraseGroup("GPSInfo");
        eraseXmpPrefix(out.xmp, "Xmp.exif.GPS");
    }
    if (groupRemoved(run, source, kCGImagePropertyExifDictionary)) {
        eraseGroup("Photo");
        eraseGroup("Iop");
    }
    // A GPS block gets its version; a position the source kept only in its XMP makes none.
    const QVariantMap gps = run.value(kCGImagePropertyGPSDictionary).toMap();
    const bool hasGpsBlock = std::any_of(out.exif.begin(), out.exif.end(),
                                         [](const Exiv2::Exifdatum &datum) { return datum.groupName() == "GPSInfo"; });
    if (!gps.isEmpty() && hasGpsBlock && out.exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSVersionID")) == out.exif.end())
        out.exif["Exif.GPSInfo.GPSVersionID"] = std::string("2 2 0 0");
}

void applyIptc(Composed &out, const QVariantMap &run, const QVariantMap &source)
{
    const QVariantMap values = run.value(kCGImagePropertyIPTCDictionary).toMap();
    for (const IptcName &name : kIptcNames) {
        switch (changeOf(run, source, kCGImagePropertyIPTCDictionary, name.property)) {
        case Change::Set:
            setIptc(out.iptc, name.dataset, values.value(name.property));
            break;
        case Change::Removed:
            setIptc(out.iptc, name.dataset, QVariant());
            break;
        case Change::None:
            break;
        }
    }
    if (groupRemoved(run, source, kCGImagePropertyIPTCDictionary)) {
        out.iptc.clear();
        eraseXmpPrefix(out.xmp, "Xmp.Iptc4xmpCore.");
        eraseXmpPrefix(out.xmp, "Xmp.Iptc4xmpExt.");
    }
    bool hasApplication = false;
    for (const Exiv2::Iptcdatum &datum : out.iptc)
        hasApplication = hasApplication || datum.record() == Exiv2::IptcDataSets::application2;
    if (!hasApplication) {
        out.iptc.clear(); // an envelope alone says nothing
    } else if (out.iptc.findKey(Exiv2::IptcKey("Iptc.Envelope.CharacterSet")) == out.iptc.end()) {
        out.iptc["Iptc.Envelope.CharacterSet"] = "\033%G"; // UTF-8
    }

    // The rating's Exif twins and Windows' percentage in the XMP, where the file has them.
    static const char kMicrosoftRating[] = "Xmp.MicrosoftPhoto.Rating";
    const Change rating = changeOf(run, source, kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCStarRating);
    if (rating == Change::Removed) {
        eraseExif(out.exif, "Exif.Image.Rating");
        eraseExif(out.exif, "Exif.Image.RatingPercent");
        eraseXmp(out.xmp, kMicrosoftRating);
    } else if (rating == Change::Set) {
        const int stars = std::clamp(values.value(kCGImagePropertyIPTCStarRating).toInt(), -1, 5);
        static const int percent[] = {0, 1, 25, 50, 75, 99};
        if (out.exif.findKey(Exiv2::ExifKey("Exif.Image.Rating")) != out.exif.end())
            out.exif["Exif.Image.Rating"] = uint16_t(std::max(stars, 0));
        if (out.exif.findKey(Exiv2::ExifKey("Exif.Image.RatingPercent")) != out.exif.end())
            out.exif["Exif.Image.RatingPercent"] = uint16_t(percent[std::max(stars, 0)]);
        if (hasXmp(out.xmp, kMicrosoftRating)) {
            eraseXmp(out.xmp, kMicrosoftRating);
            out.xmp[kMicrosoftRating] = std::to_string(percent[std::max(stars, 0)]);
        }
    }
}

void applyXmpTwins(Composed &out, const QVariantMap &run, const QVariantMap &source)
{
    // Per XMP property: the last twin set wins; a removed twin erases the property unless
    // another twin still holds a value, which the property then takes.
    QStringList done;
    for (const XmpTwin &twin : kXmpTwins) {
        const QString xmpKey = QString::fromLatin1(twin.xmpKey);
        if (done.contains(xmpKey))
            continue;
        done << xmpKey;
        const XmpTwin *set = nullptr, *kept = nullptr;
        bool removed = false;
        for (const XmpTwin &other : kXmpTwins) {
            if (std::strcmp(other.xmpKey, twin.xmpKey) != 0)
                continue;
            const Change change = changeOf(run, source, other.group, other.key);
            if (change == Change::Set)
                set = &other;
            removed = removed || change == Change::Removed;
            if (change == Change::None && run.value(other.group).toMap().contains(other.key))
                kept = &other;
        }
        const XmpTwin *from = set ? set : removed ? kept : nullptr;
        if (from) {
            if (from->always || hasXmp(out.xmp, twin.xmpKey)) {
                const QVariantMap group = run.value(from->group).toMap();
                setXmp(out.xmp, *from, group.value(from->key), group);
            }
        } else if (removed) {
            eraseXmp(out.xmp, twin.xmpKey);
        }
    }
    // The Exif tags an ExifAux entry was read from go with it.
    for (const auto &source_ : kAuxExifSources) {
        if (changeOf(run, source, kCGImagePropertyExifAuxDictionary, source_.key) == Change::Removed) {
            eraseExif(out.exif, source_.exifKey);
            eraseXmp(out.xmp, source_.exifEXKey);
        }
    }
    if (groupRemoved(run, source, kCGImagePropertyExifAuxDictionary))
        eraseXmpPrefix(out.xmp, "Xmp.aux.");
}

// GPS in the XMP follows the Exif GPS whenever the run touched it.
void alignXmpGps(Composed &out, const QVariantMap &run, const QVariantMap &source)
{
    if (run.value(kCGImagePropertyGPSDictionary) == source.value(kCGImagePropertyGPSDictionary))
        return;
    bool held = false;
    for (const Exiv2::Xmpdatum &datum : out.xmp)
        held = held || datum.key().compare(0, 12, "Xmp.exif.GPS") == 0;
    if (!held)
        return;
    eraseXmpPrefix(out.xmp, "Xmp.exif.GPS");
    Exiv2::ExifData gps;
    for (const Exiv2::Exifdatum &datum : out.exif)
        if (datum.groupName() == "GPSInfo")
            gps.add(datum);
    Exiv2::XmpData converted;
    Exiv2::copyExifToXmp(gps, converted);
    for (const Exiv2::Xmpdatum &datum : converted)
        if (datum.key().compare(0, 12, "Xmp.exif.GPS") == 0)
            out.xmp.add(datum);
}

// ---------------------------------------------------------------- values kept in several places

// An XMP place of the value table ("Xmp.acdsee.author", a field of a structure
// "Xmp.iptcExt.LocationCreated/exif:GPSLatitude", every property beginning so "Xmp.exif.GPS*").
struct XmpPlace
{
    QString uri;
    QString property;        // the top-level property
    bool startsWith = false; // every top-level property that begins with `property`
    QString field;           // a field of the structure (its local name), in any item; empty: the whole property
};

QString withoutTrailingSlash(QString uri)
{
    if (uri.endsWith(QLatin1Char('/')))
        uri.chop(1);
    return uri;
}

// "exif:GPSLatitude" and "stEvt:when[2]" by their local names ("GPSLatitude", "when").
QString localName(QString step)
{
    const qsizetype bracket = step.indexOf(QLatin1Char('['));
    if (bracket >= 0)
        step.truncate(bracket);
    return step.mid(step.lastIndexOf(QLatin1Char(':')) + 1);
}

std::optional<XmpPlace> xmpPlaceOf(const char *key)
{
    const QString text = QString::fromLatin1(key);
    if (!text.startsWith(QLatin1String("Xmp.")))
        return std::nullopt;
    const qsizetype dot = text.indexOf(QLatin1Char('.'), 4);
    if (dot < 0)
        return std::nullopt;
    const QString prefix = text.mid(4, dot - 4), path = text.mid(dot + 1);
    XmpPlace place;
    place.uri = withoutTrailingSlash(xmpNamespaceOfPrefix(prefix));
    if (place.uri.isEmpty())
        place.uri = xmpNamespaceKnownByPrefix(prefix.toStdString());
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    place.property = slash < 0 ? path : path.left(slash);
    if (slash >= 0)
        place.field = localName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    if (place.property.endsWith(QLatin1Char('*'))) {
        place.startsWith = true;
        place.property.chop(1);
    }
    return place;
}

// The path of a datum's key after its prefix ("LocationCreated[1]/exif:GPSLatitude").
QString xmpPathOf(const Exiv2::Xmpdatum &datum)
{
    const std::string &key = datum.key();
    const size_t dot = key.find('.', 4);
    return dot == std::string::npos ? QString() : QString::fromStdString(key.substr(dot + 1));
}

// Whether `datum` sits in `place`: the same namespace, whatever prefix the packet gave it; the
// same top-level property, compared without case (programs differ in its case:
// lr:hierarchicalSubject); for a field, that field of any item.
bool inXmpPlace(const Exiv2::Xmpdatum &datum, const XmpPlace &place)
{
    if (place.uri.isEmpty() || xmpNamespaceKnownByPrefix(datum.groupName()) != place.uri)
        return false;
    const QString path = xmpPathOf(datum);
    const QString top = xmpTopLevelOf(path);
    if (place.startsWith ? !top.startsWith(place.property, Qt::CaseInsensitive)
                         : top.compare(place.property, Qt::CaseInsensitive) != 0)
        return false;
    if (place.field.isEmpty())
        return true;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 && localName(path.mid(slash + 1)).compare(place.field, Qt::CaseInsensitive) == 0;
}

void eraseExifPlace(Composed &out, const std::string &key)
{
    const bool all = !key.empty() && key.back() == '*';
    const std::string stem = all ? key.substr(0, key.size() - 1) : key;
    for (auto it = out.exif.begin(); it != out.exif.end();) {
        if (all ? it->key().compare(0, stem.size(), stem) == 0 : it->key() == key) {
            out.erasedExif.insert(it->key());
            it = out.exif.erase(it);
        } else {
            ++it;
        }
    }
}

// The items of the list of structures `top` ("Xmp.iptcExt.ArtworkOrObject") left with no value in
// any field (an artwork that held only its creators and copyright) go, the items after them
// moving up, rather than stay as empty items.
void eraseEmptyXmpItems(Exiv2::XmpData &xmp, const std::string &top)
{
    // The item a datum sits in ("top[2]/..." -> 2); 0 for none.
    auto itemOf = [&](const std::string &key) -> long {
        if (key.size() <= top.size() + 2 || key.compare(0, top.size(), top) != 0 || key[top.size()] != '[')
            return 0;
        return std::strtol(key.c_str() + top.size() + 1, nullptr, 10);
    };
    std::map<long, bool> holdsValue; // by item
    for (const Exiv2::Xmpdatum &datum : xmp)
        if (const long item = itemOf(datum.key()); item > 0)
            holdsValue[item] = holdsValue[item] || datum.size() > 0;
    if (std::all_of(holdsValue.begin(), holdsValue.end(), [](const auto &entry) { return entry.second; }))
        return;
    const std::vector<Exiv2::Xmpdatum> data(xmp.begin(), xmp.end());
    xmp.clear();
    for (const Exiv2::Xmpdatum &datum : data) {
        const long item = itemOf(datum.key());
        if (item == 0) {
            xmp.add(datum);
            continue;
        }
        if (!holdsValue[item])
            continue;
        const long emptyBefore = std::count_if(holdsValue.begin(), holdsValue.find(item), [](const auto &entry) { return !entry.second; });
        const std::string &key = datum.key();
        xmp.add(Exiv2::XmpKey(top + '[' + std::to_string(item - emptyBefore) + key.substr(key.find(']', top.size()))), &datum.value());
    }
}

void eraseXmpPlace(Exiv2::XmpData &xmp, const XmpPlace &place)
{
    std::set<std::string> structures; // the properties a field was taken from
    for (auto it = xmp.begin(); it != xmp.end();) {
        if (!inXmpPlace(*it, place)) {
            ++it;
            continue;
        }
        if (!place.field.isEmpty())
            structures.insert(it->key().substr(0, it->key().size() - size_t(xmpPathOf(*it).size())) +
                              xmpTopLevelOf(xmpPathOf(*it)).toStdString());
        it = xmp.erase(it);
    }
    // A structure left with no value in any field (a location that held only its coordinates)
    // goes whole rather than stay as an empty shell.
    for (const std::string &structure : structures) {
        const bool holdsValue = std::any_of(xmp.begin(), xmp.end(), [&](const Exiv2::Xmpdatum &datum) {
            const std::string &key = datum.key();
            const bool under = key == structure || (key.size() > structure.size() &&
                                                    key.compare(0, structure.size(), structure) == 0 &&
                                                    (key[structure.size()] == '[' || key[structure.size()] == '/'));
            return under && datum.size() > 0; // a structure's or an array's own entry holds none
        });
        if (!holdsValue)
            eraseXmp(xmp, structure);
        else
            eraseEmptyXmpItems(xmp, structure);
    }
}

// Takes `place` out of the blocks.
void erasePlace(Composed &out, const MetadataPlace &place)
{
    if (!place.exiv2)
        return;
    const std::string key(place.exiv2);
    if (key.compare(0, 5, "Exif.") == 0) {
        eraseExifPlace(out, key);
    } else if (key == "Iptc.*") {
        out.iptc.clear();
    } else if (key.compare(0, 5, "Iptc.") == 0) {
        for (auto it = out.iptc.begin(); it != out.iptc.end();)
            it = it->key() == key ? out.iptc.erase(it) : std::next(it);
    } else if (const std::optional<XmpPlace> xmpPlace = xmpPlaceOf(place.exiv2)) {
        eraseXmpPlace(out.xmp, *xmpPlace);
    }
}

// What the run did to the capture moment, for the makers' clocks: a shift moves them by as many
// seconds as it moved the moment it wrote from the first the photo held of the original date,
// the digitized date and the TIFF date (as the capture date stages find it); a set writes the
// new moment, a UTC clock taking it in the photo's own zone where it states one. None where it
// wrote no moment over one the photo held, or did not move it. Where the photo's EXIF holds no
// date, a maker's clock may keep the only record of the moment (a trail camera's): the run's
// `shifts` (kMCImagePropertyCaptureDateShifts) move it from its own reading, else a set moment
// reaches it.
std::optional<ClockChange> captureClockChange(const std::vector<std::pair<MetadataValue, MetadataValueEdit>> &edits,
                                              const QVariantMap &source, bool shifted, const QVariantList &shifts)
{
    const auto edit = std::find_if(edits.begin(), edits.end(), [](const auto &e) { return e.first == MetadataValue::CaptureDate; });
    if (edit != edits.end() && edit->second.removed)
        return std::nullopt;
    // Read without a zone: the two texts are the same clock's.
    const auto momentOf = [](const QVariant &value) {
        const QString text = value.toString();
        return QDateTime(QDate::fromString(text.left(10), QStringLiteral("yyyy:MM:dd")),
                         QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss")), Qt::UTC);
    };
    const QVariantMap exif = source.value(kCGImagePropertyExifDictionary).toMap();
    const QDateTime now = edit == edits.end() ? QDateTime() : momentOf(edit->second.value);
    const int utcOffset = now.isValid() ? utcOffsetFor(now, exif.value(kCGImagePropertyExifOffsetTimeOriginal).toString().toLatin1()) : 0;
    for (const QVariant &held : {exif.value(kCGImagePropertyExifDateTimeOriginal), exif.value(kCGImagePropertyExifDateTimeDigitized),
                                 source.value(kCGImagePropertyTIFFDictionary).toMap().value(kCGImagePropertyTIFFDateTime)}) {
        const QDateTime was = momentOf(held);
        if (!was.isValid())
            continue;
        if (!now.isValid() || now == was)
            return std::nullopt;
        if (shifted)
            return ClockChange{ClockChange::Move, was.secsTo(now), {}, 0};
        return ClockChange{ClockChange::Set, 0, now, utcOffset};
    }
    ClockChange moved{ClockChange::Move, 0, {}, 0};
    for (const QVariant &shift : shifts) {
        const QVariantList amounts = shift.toList();
        if (amounts.size() != 6)
            return std::nullopt;
        std::array<qint64, 6> taken {};
        for (size_t i = 0; i < taken.size(); ++i)
            taken[i] = amounts.at(qsizetype(i)).toLongLong();
        moved.shifts.push_back(taken);
    }
    if (!moved.shifts.empty())
        return moved;
    // A moment a shift wrote without any of the run's own shifts followed a moment set before it.
    if (!now.isValid())
        return std::nullopt;
    return ClockChange{ClockChange::Set, 0, now, utcOffset};
}

// The values the run's stages removed or set, in the order of the table.
std::vector<std::pair<MetadataValue, MetadataValueEdit>> valueEditsOf(const QVariantMap &run)
{
    std::vector<std::pair<MetadataValue, MetadataValueEdit>> edits;
    for (MetadataValue value : allMetadataValues())
        if (const std::optional<MetadataValueEdit> edit = metadataValueEdit(run, value))
            edits.emplace_back(value, *edit);
    return edits;
}

// A value the run removed leaves every place of the source's blocks, before the dictionary is
// applied over them: what the run then holds of it (the converter's own software) is written
// anew.
void eraseRemovedValues(Composed &out, const std::vector<std::pair<MetadataValue, MetadataValueEdit>> &edits)
{
    for (const auto &[value, edit] : edits) {
        if (!edit.removed)
            continue;
        for (const MetadataPlace &place : metadataPlaces(value))
            if (!place.leftByRemoval)
                erasePlace(out, place);
        if (value == MetadataValue::Comment)
            out.comment.clear();
        if (value == MetadataValue::MakerNote)
            for (auto it = out.exif.begin(); it != out.exif.end();)
                it = isMakerNoteDatum(*it) ? out.exif.erase(it) : std::next(it);
        if (value == MetadataValue::CaptureDate)
            blankNoteDates(out.exif, out.note);
    }
}

// A text as Windows keeps it in IFD0 (XPAuthor, XPKeywords ...): UCS-2, little-endian, with a
// terminating zero, as exiv2 reads bytes.
std::string windowsText(const QString &text)
{
    QStringList bytes;
    for (QChar c : text + QChar(0))
        bytes << QString::number(c.unicode() & 0xff) << QString::number(c.unicode() >> 8);
    return bytes.join(QLatin1Char(' ')).toStdString();
}

// The items of an XMP value: a list's, or one text.
QStringList xmpItems(const Exiv2::Value &value)
{
    QStringList items;
    if (const auto *langAlt = dynamic_cast<const Exiv2::LangAltValue *>(&value)) {
        const auto it = langAlt->value_.find("x-default");
        if (it != langAlt->value_.end())
            items << QString::fromStdString(it->second);
        else if (!langAlt->value_.empty())
            items << QString::fromStdString(langAlt->value_.begin()->second);
        return items;
    }
    if (dynamic_cast<const Exiv2::XmpArrayValue *>(&value)) {
        for (long i = 0; i < value.count(); ++i)
            items << QString::fromStdString(value.toString(i));
        return items;
    }
    return {QString::fromStdString(value.toString())};
}

// What a copy of `form` holds of the new value `items`, given what it held (`stored`). Where
// keywords were added to the photo's (`added`, see recordKeywordsAdded()), a copy keeps every
// entry it held, in its own form, and gains the keywords it lacks: a list of paths or ACDSee's
// categories the added ones, a flat list those of the new list.
QStringList copyItems(MetadataForm form, const QStringList &items, const QStringList &stored, const QStringList *added = nullptr)
{
    if (added) {
        auto parted = [&](QChar separator) {
            QStringList pieces;
            for (const QString &item : stored)
                for (const QString &piece : item.split(separator))
                    pieces << piece.trimmed();
            return pieces;
        };
        switch (form) {
        case MetadataForm::Commas: return {keywordListWith(parted(QLatin1Char(',')), items).join(QStringLiteral(", "))};
        case MetadataForm::Semicolons: return {keywordListWith(parted(QLatin1Char(';')), items).join(QLatin1Char(';'))};
        case MetadataForm::SlashPaths: return keywordPathsWith(stored, *added, QLatin1Char('/'));
        case MetadataForm::BarPaths: return keywordPathsWith(stored, *added, QLatin1Char('|'));
        case MetadataForm::AcdseeCategories: {
            const QString categories = acdseeCategoriesWith(stored.join(QString()), *added);
            return categories.isNull() ? stored : QStringList{categories};
        }
        default: return keywordListWith(stored, items);
        }
    }
    switch (form) {
    case MetadataForm::Commas: return {items.join(QStringLiteral(", "))};
    case MetadataForm::Semicolons: return {items.join(QLatin1Char(';'))};
    case MetadataForm::SlashPaths: return keywordPathsFollowing(stored, items, QLatin1Char('/'));
    case MetadataForm::BarPaths: return keywordPathsFollowing(stored, items, QLatin1Char('|'));
    case MetadataForm::AcdseeCategories: return {acdseeCategoriesFollowing(stored.join(QString()), items)};
    default: return items;
    }
}

// Gives the XMP copy `place` the new value where the packet has it, in the array, language
// alternative or text it was. A copy held as a structure goes.
void setXmpCopy(Exiv2::XmpData &xmp, const XmpPlace &place, MetadataForm form, const QStringList &items,
                const QStringList *added = nullptr)
{
    const auto top = std::find_if(xmp.begin(), xmp.end(), [&](const Exiv2::Xmpdatum &datum) {
        return inXmpPlace(datum, place) && !xmpPathOf(datum).contains(QRegularExpression(QStringLiteral("[\\[/]")));
    });
    if (top == xmp.end())
        return;
    const std::string key = top->key();
    const Exiv2::TypeId type = top->typeId();
    const bool structured = std::any_of(xmp.begin(), xmp.end(), [&](const Exiv2::Xmpdatum &datum) {
        return inXmpPlace(datum, place) && datum.key() != key;
    });
    const QStringList written = copyItems(form, items, xmpItems(top->value()), added);
    eraseXmp(xmp, key);
    eraseXmpPlace(xmp, place);
    QStringList kept;
    for (const QString &item : written)
        if (!item.trimmed().isEmpty())
            kept << item;
    if (structured || kept.isEmpty())
        return;
    try {
        const Exiv2::XmpKey xmpKey(key);
        if (type == Exiv2::xmpBag || type == Exiv2::xmpSeq || type == Exiv2::xmpAlt) {
            Exiv2::XmpArrayValue value(type);
            for (const QString &item : kept)
                value.read(item.toStdString());
            xmp.add(xmpKey, &value);
        } else if (type == Exiv2::langAlt) {
            Exiv2::LangAltValue value;
            value.value_["x-default"] = kept.join(QStringLiteral(", ")).toStdString();
            xmp.add(xmpKey, &value);
        } else {
            Exiv2::XmpTextValue value(kept.join(QStringLiteral(", ")).toStdString());
            xmp.add(xmpKey, &value);
        }
    } catch (const Exiv2::AnyError &) {
    }
}

// The text of a datum as Windows keeps it in IFD0 (see windowsText()).
QString storedWindowsText(const Exiv2::Exifdatum &datum)
{
    QString text;
    for (long i = 0; i + 1 < datum.count(); i += 2)
        text += QChar(char16_t((datum.toLong(i) & 0xff) | (datum.toLong(i + 1) & 0xff) << 8));
    while (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

// Gives every datum of `key` (a directory may hold a tag twice: a maker note's owner field) the
// new value in its form; a datum that cannot hold it goes.
void setExifCopy(Exiv2::ExifData &exif, const std::string &key, MetadataForm form, const QStringList &items,
                 const QStringList *added = nullptr)
{
    const bool windows = key.compare(0, 13, "Exif.Image.XP") == 0;
    for (auto it = exif.begin(); it != exif.end();) {
        if (it->key() != key) {
            ++it;
            continue;
        }
        const QStringList stored = !added ? QStringList() : windows ? QStringList{storedWindowsText(*it)} : QStringList{QString::fromStdString(it->toString())};
        const QString text = copyItems(form, items, stored, added).join(QStringLiteral(", "));
        Exiv2::Value::AutoPtr value = Exiv2::Value::create(windows ? Exiv2::unsignedByte : it->typeId());
        if (text.isEmpty() || value->read(windows ? windowsText(text) : text.toStdString()) != 0) {
            it = exif.erase(it);
            continue;
        }
        it->setValue(value.get());
        ++it;
    }
}

// Gives the XMP copy of a time of creation `place` (a photo manager's copy of IPTC's time) the
// time of `exifDate` ("2024:05:06 07:08:09", local time) where the packet has it, in the form it
// stored: with or without colons and, where it had a zone, with the zone IPTC's time was given
// (`iptcZone`, "-0500"), else the local zone of that moment.
void setXmpTimeCopy(Exiv2::XmpData &xmp, const XmpPlace &place, const QString &exifDate, const QByteArray &iptcZone)
{
    const QDateTime local = QDateTime::fromString(exifDate.left(19), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    for (Exiv2::Xmpdatum &datum : xmp) {
        if (!inXmpPlace(datum, place) || !local.isValid())
            continue;
        const QString stored = QString::fromStdString(datum.toString()).trimmed();
        const bool colons = stored.contains(QLatin1Char(':'));
        static const QRegularExpression zoned(QStringLiteral("^\\d{2}:?\\d{2}:?\\d{2}(?:\\.\\d+)?([+-]|Z)"));
        QString text = local.toString(colons ? QStringLiteral("HH:mm:ss") : QStringLiteral("HHmmss"));
        if (zoned.match(stored).hasMatch()) {
            const int offset = local.offsetFromUtc();
            const QString zone = !iptcZone.isEmpty() ? QString::fromLatin1(iptcZone)
                                                     : QLatin1Char(offset < 0 ? '-' : '+') +
                                                           QStringLiteral("%1%2")
                                                               .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
                                                               .arg(std::abs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
            text += zone.left(3) + (colons ? QStringLiteral(":") : QString()) + zone.mid(3);
        }
        datum.setValue(text.toStdString());
    }
}

// Gives a field of a structure the packet holds (a collection's event date, in its Event) the new
// value `text`, a date in the XMP's form; a field that held a day alone keeps its precision.
void setXmpFieldCopy(Exiv2::XmpData &xmp, const XmpPlace &place, const QString &text, bool date)
{
    static const QRegularExpression day(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    for (Exiv2::Xmpdatum &datum : xmp) {
        if (!inXmpPlace(datum, place) || xmpPathOf(datum).endsWith(QLatin1Char(']')))
            continue;
        const bool dayAlone = date && day.match(QString::fromStdString(datum.toString()).trimmed()).hasMatch();
        datum.setValue((dayAlone ? text.left(10) : text).toStdString());
    }
}

// The keywords a keyword tree names at any level (its nodes' "Keyword" fields).
QStringList keywordTreeNodes(const Exiv2::XmpData &xmp, const XmpPlace &place)
{
    QStringList nodes;
    for (const Exiv2::Xmpdatum &datum : xmp) {
        const QString path = xmpPathOf(datum);
        if (inXmpPlace(datum, place) && localName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)) == QLatin1String("Keyword"))
            nodes << QString::fromStdString(datum.toString());
    }
    return nodes;
}

// Whether a keyword tree (which exiv2 cannot write) stays as it was beside the new keywords
// `items`: it does unless it names a keyword the photo held (`held`) that is no longer one, which
// it would keep readable. A node that was no keyword of the photo (a category above its
// keywords) is no reason for it to go; the new keywords go into the lists that can be written.
bool keywordTreeStays(const Exiv2::XmpData &xmp, const XmpPlace &place, const QStringList &items, const QStringList &held)
{
    const auto among = [](const QStringList &keywords, const QString &keyword) {
        return keywords.contains(keyword.trimmed(), Qt::CaseInsensitive);
    };
    const QStringList nodes = keywordTreeNodes(xmp, place);
    return std::none_of(nodes.begin(), nodes.end(),
                        [&](const QString &node) { return among(held, node) && !among(items, node); });
}

// A value the run set reaches every copy the source's blocks keep of it, in the copy's form; a
// copy that cannot hold it goes, but a keyword tree stays where the new keywords keep every
// keyword it names (see keywordTreeStays()). Its home places are the dictionary's, written
// already. `heldKeywords`: the photo's keywords before the run; `iptc`: the run's IPTC
// dictionary, whose times of creation the XMP copies of them follow. With `clocksMoveAlone` (the
// run moves the makers' clocks from their own readings: changeNoteDates()) the clocks among the
// places take nothing here.
void giveSetValuesToCopies(Composed &out, const std::vector<std::pair<MetadataValue, MetadataValueEdit>> &edits,
                           const QStringList &heldKeywords, const QVariantMap &iptc, bool clocksMoveAlone)
{
    for (const auto &[value, edit] : edits) {
        if (edit.removed)
            continue;
        const QStringList items = edit.value.typeId() == QMetaType::QStringList || edit.value.typeId() == QMetaType::QVariantList
                                      ? edit.value.toStringList()
                                      : QStringList{edit.value.toString()};
        // A date ("2024:05:06 07:08:09", the Exif form) goes into the XMP in its form there.
        const bool date = value == MetadataValue::CaptureDate || value == MetadataValue::DigitizedDate ||
                          value == MetadataValue::ModifyDate;
        const QStringList inXmp = date ? QStringList{xmpDate(items.value(0))} : items;
        for (const MetadataPlace &place : metadataPlaces(value)) {
            if (!place.onlyWherePresent || place.removalOnly || !place.exiv2)
                continue;
            // Keywords added to the photo's: every copy keeps what it held (a keyword tree, which
            // exiv2 cannot write, as it was) and gains the added ones where it can.
            const QStringList *added = value == MetadataValue::Keywords && edit.appends ? &edit.added : nullptr;
            if (place.form == MetadataForm::KeywordTree) {
                const std::optional<XmpPlace> tree = xmpPlaceOf(place.exiv2);
                if (!added && (!tree || !keywordTreeStays(out.xmp, *tree, items, heldKeywords)))
                    erasePlace(out, place);
                continue;
            }
            if (place.form == MetadataForm::Removed) {
                erasePlace(out, place);
                continue;
            }
            const std::string key(place.exiv2);
            if (place.form == MetadataForm::TimePart) {
                const QString &iptcTime =
                    value == MetadataValue::DigitizedDate ? kCGImagePropertyIPTCDigitalCreationTime : kCGImagePropertyIPTCTimeCreated;
                if (const std::optional<XmpPlace> xmpPlace = xmpPlaceOf(place.exiv2))
                    setXmpTimeCopy(out.xmp, *xmpPlace, items.value(0), iptcTimeZone(iptc.value(iptcTime).toString().toLatin1()));
                continue;
            }
            if (clocksMoveAlone && std::any_of(makerClocks().begin(), makerClocks().end(), [&](const MakerClock &clock) {
                    return qstrcmp(clock.placeGroup, place.group) == 0 && qstrcmp(clock.name, place.name) == 0;
                }))
                continue;
            if (key.compare(0, 12, "Exif.Pentax.") == 0)
                setPentaxClock(out.exif, key, place.form, items.value(0));
            else if (key.compare(0, 5, "Exif.") == 0)
                setExifCopy(out.exif, key, place.form, items, added);
            else if (const std::optional<XmpPlace> xmpPlace = xmpPlaceOf(place.exiv2); xmpPlace && !xmpPlace->field.isEmpty())
                setXmpFieldCopy(out.xmp, *xmpPlace, inXmp.join(QStringLiteral(", ")), date);
            else if (xmpPlace)
                setXmpCopy(out.xmp, *xmpPlace, place.form, inXmp, added);
        }
    }
}

// Whether a source packet that did not decode may hold a copy of an edited value: it names one
// of its XMP properties.
bool undecodedPacketHoldsEdited(const std::string &packet,
                                const std::vector<std::pair<MetadataValue, MetadataValueEdit>> &edits)
{
    const QString text = QString::fromUtf8(packet.data(), qsizetype(packet.size()));
    for (const auto &[value, edit] : edits)
        for (const MetadataPlace &place : metadataPlaces(value))
            if (const std::optional<XmpPlace> xmpPlace = xmpPlaceOf(place.exiv2 ? place.exiv2 : ""))
                if (text.contains(QLatin1Char(':') + xmpPlace->property, Qt::CaseInsensitive))
                    return true;
    return false;
}

// The facts of the written file itself: orientation, resolution and pixel size, in the Exif
// and wherever the XMP repeats them.
void applyStructure(Composed &out, const WriterPixels &pixels, const WriterOptions &options, const QVariantMap &run)
{
    out.exif["Exif.Image.Orientation"] = uint16_t(options.orientation);
    // Dots per inch, or the pixels' aspect alone when the source gave no unit.
    const auto [resolutionX, resolutionY] = options.resolutionToWrite();
    const std::string xResolution = rationalText(resolutionX).toStdString();
    const std::string yResolution = rationalText(resolutionY).toStdString();
    const uint16_t unit = options.unitlessResolution ? 1 : 2;
    out.exif["Exif.Image.XResolution"] = xResolution;
    out.exif["Exif.Image.YResolution"] = yResolution;
    out.exif["Exif.Image.ResolutionUnit"] = unit;
    bool photo = !run.value(kCGImagePropertyExifDictionary).toMap().isEmpty();
    for (const Exiv2::Exifdatum &datum : out.exif)
        photo = photo || datum.groupName() == "Photo";
    if (photo) {
        out.exif["Exif.Photo.PixelXDimension"] = uint32_t(pixels.width());
        out.exif["Exif.Photo.PixelYDimension"] = uint32_t(pixels.height());
    }

    for (const char *key : kXmpStructure)
        eraseXmp(out.xmp, key);
    const auto update = [&](const char *key, const std::string &value) {
        if (hasXmp(out.xmp, key)) {
            eraseXmp(out.xmp, key);
            out.xmp[key] = value;
        }
    };
    update("Xmp.tiff.Orientation", std::to_string(options.orientation));
    update("Xmp.tiff.XResolution", xResolution);
    update("Xmp.tiff.YResolution", yResolution);
    update("Xmp.tiff.ResolutionUnit", std::to_string(unit));
    update("Xmp.tiff.ImageWidth", std::to_string(pixels.width()));
    update("Xmp.tiff.ImageLength", std::to_string(pixels.height()));
    update("Xmp.exif.PixelXDimension", std::to_string(pixels.width()));
    update("Xmp.exif.PixelYDimension", std::to_string(pixels.height()));
    const int colorMode = pixels.model() == kCGColorSpaceModelMonochrome ? 1
                          : pixels.model() == kCGColorSpaceModelCMYK      ? 4
                          : pixels.model() == kCGColorSpaceModelLab       ? 9
                                                                          : 3;
    update("Xmp.photoshop.ColorMode", std::to_string(colorMode));
    // The profile's name as the written file's own profile names itself.
    const QString profile = pixels.image().colorSpace() ? pixels.image().colorSpace()->profileDescription() : QString();
    if (profile.isEmpty())
        eraseXmp(out.xmp, "Xmp.photoshop.ICCProfile");
    else
        update("Xmp.photoshop.ICCProfile", profile.toStdString());
}

// ---------------------------------------------------------------- what a removal leaves

// The kinds of private data the run removed, as the rules Edit Metadata shares take them.
HeldKinds heldKindsOf(const std::vector<std::pair<MetadataValue, MetadataValueEdit>> &edits)
{
    HeldKinds kinds;
    for (const auto &[value, edit] : edits) {
        if (!edit.removed)
            continue;
        switch (value) {
        case MetadataValue::Owner:
        case MetadataValue::Copyright:
            kinds.owner = true;
            break;
        case MetadataValue::SerialNumber:
        case MetadataValue::Make:
        case MetadataValue::Model:
            kinds.camera = true;
            break;
        case MetadataValue::Position:
            kinds.position = kinds.shownPosition = true;
            break;
        case MetadataValue::CaptureDate:
            kinds.captureDate = true;
            break;
        case MetadataValue::Keywords:
        case MetadataValue::Caption:
            kinds.iptc = true;
            break;
        default:
            break;
        }
    }
    return kinds;
}

bool anyKind(const HeldKinds &kinds)
{
    return kinds.camera || kinds.owner || kinds.position || kinds.shownPosition || kinds.captureDate || kinds.iptc;
}

// Whether the written file is to be judged for what a removal took.
bool judgesRemovals(const HeldKinds &kinds, const HeldValues &values) { return anyKind(kinds) || !values.removedTexts.isEmpty(); }

// An XMP property's path as exiv2 names it ("Pantry[1]/dc:creator[1]") as one name, the way
// exiftool flattens a structure's fields ("PantryCreator").
QByteArray flattenedXmpName(const std::string &tagName)
{
    QByteArray name;
    for (QByteArray part : QByteArray::fromStdString(tagName).split('/')) {
        if (const qsizetype bracket = part.indexOf('['); bracket >= 0)
            part.truncate(bracket);
        if (const qsizetype colon = part.indexOf(':'); colon >= 0)
            part = part.mid(colon + 1);
        if (part.startsWith('?') || part.isEmpty())
            continue; // a qualifier
        part[0] = char(std::toupper(uchar(part[0])));
        name += part;
    }
    return name;
}

// The text an XMP datum holds. exiv2 prints the entry of a structure or an array itself as its
// kind (`type="Struct"`, `type="Seq"`), which is no value of the photo's: taken for one, the
// entry of a structure named as the owner's would make every structure's entry hold the owner.
QByteArray xmpTextOf(const Exiv2::Xmpdatum &datum)
{
    const auto *text = datum.typeId() == Exiv2::xmpText ? dynamic_cast<const Exiv2::XmpTextValue *>(&datum.value()) : nullptr;
    if (text && (text->xmpArrayType() != Exiv2::XmpValue::xaNone || text->xmpStruct() != Exiv2::XmpValue::xsNone))
        return QByteArray::fromStdString(text->value_);
    return QByteArray::fromStdString(datum.toString());
}

HeldTag heldTagOf(const Exiv2::Xmpdatum &datum)
{
    return {"XMP", "XMP-" + QByteArray::fromStdString(datum.groupName()), flattenedXmpName(datum.tagName()), xmpTextOf(datum)};
}

// The tags of the blocks as the rules read them; a long binary value (a maker note's block, a
// thumbnail) is no text of a name.
QList<HeldTag> heldTagsOf(const Exiv2::ExifData &exif, const Exiv2::IptcData &iptc, const Exiv2::XmpData &xmp)
{
    QList<HeldTag> tags;
    for (const Exiv2::Exifdatum &datum : exif)
        if (datum.size() <= 1024)
            tags.append({"EXIF", QByteArray::fromStdString(datum.groupName()), QByteArray::fromStdString(datum.tagName()),
                         QByteArray::fromStdString(datum.typeId() == Exiv2::undefined || datum.typeId() == Exiv2::unsignedByte
                                                       ? datum.print()
                                                       : datum.toString())});
    for (const Exiv2::Iptcdatum &datum : iptc)
        tags.append({"IPTC", "IPTC", QByteArray::fromStdString(datum.tagName()), QByteArray::fromStdString(datum.toString())});
    for (const Exiv2::Xmpdatum &datum : xmp)
        tags.append(heldTagOf(datum));
    return tags;
}

// The moments the source was taken at, from its own Exif.
QStringList captureMomentsOf(const Exiv2::ExifData &exif)
{
    QStringList moments;
    for (const char *key : {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized"}) {
        const auto found = exif.findKey(Exiv2::ExifKey(key));
        const QString moment = found == exif.end() ? QString() : QString::fromStdString(found->toString()).trimmed().left(19);
        if (moment.size() == 19 && !moments.contains(moment))
            moments << moment;
    }
    return moments;
}

// A text a removal took whole, and the value whose place held it.
struct RemovedText
{
    QString text;
    MetadataValue value;
};

// The texts the run's removals took from the source's places of the values removed that hold a
// text of one's own (IFD0's description, the user comment, the file's comment), each whole with
// its value: a place that repeats one that names what its value's removal removes is a copy of it
// (followsRemovedText()). Names and serial numbers are judged by their kinds, and a place that is
// another value's too (Windows' comment, the caption's copy) holds that value's.
QList<RemovedText> removedTextsOf(const MetadataBlocks &source, const std::vector<std::pair<MetadataValue, MetadataValueEdit>> &edits)
{
    QList<RemovedText> texts;
    auto note = [&](MetadataValue value, const QString &held) {
        const QString text = wholeText(held.toUtf8());
        if (!text.isEmpty() && std::none_of(texts.begin(), texts.end(), [&](const RemovedText &known) {
                return known.value == value && known.text.compare(text, Qt::CaseInsensitive) == 0;
            }))
            texts << RemovedText{text, value};
    };
    const QList<HeldTag> tags = heldTagsOf(source.exif, source.iptc, Exiv2::XmpData());
    for (const auto &[value, edit] : edits) {
        if (!edit.removed)
            continue;
        if (value == MetadataValue::Comment)
            note(value, QString::fromStdString(source.comment));
        for (const MetadataPlace &place : metadataPlaces(value)) {
            const QByteArray key = place.exiv2 ? QByteArray(place.exiv2) : QByteArray();
            if (key.isEmpty() || key.endsWith('*') || !isUserTextName(place.name) || valuesAtKey(place.exiv2) > 1)
                continue;
            for (const HeldTag &tag : tags)
                if ((tag.family == "EXIF" && "Exif." + tag.group + '.' + tag.name == key) ||
                    (tag.family == "IPTC" && key.startsWith("Iptc.") && key.endsWith('.' + tag.name)))
                    note(value, QString::fromUtf8(tag.value));
            if (const std::optional<XmpPlace> xmpPlace = xmpPlaceOf(place.exiv2))
                for (const Exiv2::Xmpdatum &datum : source.xmp)
                    if (inXmpPlace(datum, *xmpPlace) && datum.size() > 0)
                        note(value, QString::fromStdString(datum.toString()));
        }
    }
    return texts;
}

// The source's tags at the places of `value` (its home places and the copies the table names),
// as the rules read them: what the photo held of the value before the run.
QList<HeldTag> heldTagsAtPlaces(const MetadataBlocks &source, MetadataValue value)
{
    QList<HeldTag> found;
    const QList<HeldTag> tags = heldTagsOf(source.exif, source.iptc, Exiv2::XmpData());
    for (const MetadataPlace &place : metadataPlaces(value)) {
        const QByteArray key = place.exiv2 ? QByteArray(place.exiv2) : QByteArray();
        if (key.isEmpty())
            continue;
        for (const HeldTag &tag : tags)
            if ((tag.family == "EXIF" && "Exif." + tag.group + '.' + tag.name == key) ||
                (tag.family == "IPTC" && key.startsWith("Iptc.") && key.endsWith('.' + tag.name)))
                found << tag;
        if (const std::optional<XmpPlace> xmpPlace = xmpPlaceOf(place.exiv2))
            for (const Exiv2::Xmpdatum &datum : source.xmp)
                if (inXmpPlace(datum, *xmpPlace))
                    found << heldTagOf(datum);
    }
    return found;
}

// The XMP's top-level properties `tops` ("Xmp.xmpMM.Pantry") with every item and field of them.
void eraseXmpProperties(Exiv2::XmpData &xmp, const std::set<std::string> &tops)
{
    for (auto it = xmp.begin(); it != xmp.end();) {
        const std::string key = it->key();
        const bool held = std::any_of(tops.begin(), tops.end(), [&](const std::string &top) {
            return key == top || (key.size() > top.size() && key.compare(0, top.size(), top) == 0 &&
                                  (key[top.size()] == '[' || key[top.size()] == '/'));
        });
        it = held ? xmp.erase(it) : std::next(it);
    }
}

// The top-level property of an XMP key ("Xmp.xmpMM.Pantry[1]/dc:creator[1]" -> "Xmp.xmpMM.Pantry").
std::string xmpTopOf(const std::string &key) { return key.substr(0, key.find_first_of("[/", key.find('.', 4) + 1)); }

// The texts a run's stages wrote into the dictionary: the values of the descriptive groups it
// set or changed against the source (a creator or a copyright Set IPTC Info gives after a
// removal took the old ones), each item of a list.
QStringList textsGivenBy(const QVariantMap &run, const QVariantMap &source)
{
    QStringList texts;
    for (const QString *group : {&kCGImagePropertyTIFFDictionary, &kCGImagePropertyExifDictionary,
                                 &kCGImagePropertyExifAuxDictionary, &kCGImagePropertyIPTCDictionary,
                                 &kCGImagePropertyPNGDictionary}) {
        const QVariantMap values = run.value(*group).toMap();
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (changeOf(run, source, *group, it.key()) != Change::Set)
                continue;
            for (const QVariant &item : asList(it.value()))
                if (const QString text = item.toString().trimmed(); !text.isEmpty() && !texts.contains(text))
                    texts << text;
        }
    }
    return texts;
}

// Whether `tag` holds, whole, a text the run wrote (an XMP language alternative as exiv2 prints
// it, `lang="x-default" text`, by its text).
bool isGiven(const HeldTag &tag, const QStringList &given) { return given.contains(wholeText(tag.value)); }

// The Exif and IPTC data and the file's comment that hold a value the run removed (a copy of a
// removed text, a serial number, a position under another name), which the writer can take out
// as it can every place: none is left for the read-back to find.
void dropHeldCopies(Composed &out, const HeldValues &values, const QStringList &given)
{
    auto held = [&](const HeldTag &tag) { return !isGiven(tag, given) && holdsHeldValue(tag, values); };
    for (auto it = out.exif.begin(); it != out.exif.end();) {
        const bool drop = it->size() <= 1024 &&
                          held({"EXIF", QByteArray::fromStdString(it->groupName()), QByteArray::fromStdString(it->tagName()),
                                QByteArray::fromStdString(it->typeId() == Exiv2::undefined || it->typeId() == Exiv2::unsignedByte
                                                              ? it->print()
                                                              : it->toString())});
        it = drop ? out.exif.erase(it) : std::next(it);
    }
    for (auto it = out.iptc.begin(); it != out.iptc.end();)
        it = held({"IPTC", "IPTC", QByteArray::fromStdString(it->tagName()), QByteArray::fromStdString(it->toString())})
                 ? out.iptc.erase(it)
                 : std::next(it);
    if (!out.comment.empty() && held({"File", "File", "Comment", QByteArray::fromStdString(out.comment)}))
        out.comment.clear();
}

// A removal takes, from the XMP, every property of any namespace that holds what was removed by
// its name or by a value the source held: the whole top-level property (a structure of placed
// images, an array) that holds it. A structure left empty still names the owner's place.
void dropHeldXmp(Exiv2::XmpData &xmp, const HeldKinds &kinds, const HeldValues &values, const QStringList &given)
{
    std::set<std::string> tops;
    for (const Exiv2::Xmpdatum &datum : xmp) {
        HeldTag tag = heldTagOf(datum);
        if (isGiven(tag, given))
            continue;
        HeldTag named = tag;
        if (named.value.trimmed().isEmpty())
            named.value = "-";
        if (heldByName(named, kinds) || holdsHeldValue(tag, values)) {
            tops.insert(xmpTopOf(datum.key()));
        }
    }
    eraseXmpProperties(xmp, tops);
}

// What of the removed kinds the blocks still hold, as "Exif.Image.Artist, Xmp.pdf.Author" (each
// place once); empty when nothing.
QString heldLeftIn(const HeldKinds &kinds, const HeldValues &values, const QStringList &given,
                   const Exiv2::ExifData &exif, const Exiv2::IptcData &iptc, const Exiv2::XmpData &xmp)
{
    if (!judgesRemovals(kinds, values))
        return {};
    QStringList places;
    for (const HeldTag &tag : tagsHoldingRemoved(heldTagsOf(exif, iptc, xmp), kinds, values)) {
        if (isGiven(tag, given))
            continue;
        const QString place = QString::fromUtf8(tag.group + ':' + tag.name);
        if (!places.contains(place))
            places << place;
    }
    return places.join(QStringLiteral(", "));
}

MCError heldValuesError(const QString &places)
{
    return writerError(kMCImageDestinationMetadataFailed,
                       QStringLiteral("The written file still holds removed values: %1").arg(places));
}

// Whether the run removed any value of the source's descriptive groups.
bool anythingRemoved(const QVariantMap &run, const QVariantMap &source)
{
    for (const QString *group : {&kCGImagePropertyTIFFDictionary, &kCGImagePropertyExifDictionary,
                                 &kCGImagePropertyGPSDictionary, &kCGImagePropertyIPTCDictionary,
                                 &kCGImagePropertyExifAuxDictionary})
        for (const QString &key : source.value(*group).toMap().keys())
            if (!isStructural(key) && changeOf(run, source, *group, key) == Change::Removed)
                return true;
    return false;
}

// Why the source photo's metadata could not be read again for the write. A read the system
// refused (EIO from a failing disk or network share ...) is named as the system names it,
// with that error underneath, since the file itself may be fine; a source that is missing, not
// a photo file or changed while it was read is told as such.
MCError sourceReadingError(const platform::FileContents &contents, const QString &sourcePath)
{
    if (contents.status == platform::FileReadStatus::Failed && contents.posixError != 0) {
        MCError error = writerError(kMCImageDestinationMetadataFailed,
                                    QStringLiteral("The metadata of the source photo could not be read: %1.")
                                        .arg(QString::fromLocal8Bit(std::strerror(contents.posixError))));
        error.setUnderlyingError(MCError::errorWithPOSIXCode(contents.posixError, sourcePath));
        return error;
    }
    return writerError(kMCImageDestinationMetadataFailed,
                       QStringLiteral("The metadata of the source photo could not be read; "
                                      "it is missing, damaged or was changed while it was read."));
}

// The metadata to write: the source's blocks (when the dictionary names a source) with the
// dictionary applied over them. A key whose value the run changed is written from the
// dictionary; a key the run removed is erased, with its XMP twins; a key the run left alone
// keeps the source's own datum, so nothing is rounded on the way. The maker note travels
// whole unless the run removed it or the camera make it depends on.
bool composeMetadata(const WriterPixels &pixels, const WriterOptions &options, const QVariantMap &properties,
                     Composed *composed, MCError *error)
{
    Composed &out = *composed;
    MetadataBlocks source;
    QByteArray sourceFile;
    const QString sourcePath = properties.value(kMCImageDestinationMetadataSource).toString();
    if (!sourcePath.isEmpty()) {
        // Read like every photo of the user's, never mapped: a source another program cuts
        // short meanwhile must fail this photo, not end the process with SIGBUS. Only the part
        // that holds the metadata is read (a JPEG's compressed picture is not).
        platform::FileContents contents = platform::readRegularFileHead(sourcePath, metadataLengthOfFileHead);
        if (!contents.isRead() || contents.truncated)
            return MCSetError(error, sourceReadingError(contents, sourcePath));
        readMetadataBlocks(contents.data, &source);
        sourceFile = std::move(contents.data);
        out.note.sourceName = QFileInfo(sourcePath).fileName();
    }
    const QVariantMap &was = source.properties;
    noteUnreadBlocks(source, sourcePath);
    for (const Exiv2::Exifdatum &datum : source.exif)
        if (isCarried(datum))
            out.exif.add(datum);
    out.iptc = source.iptc;
    out.xmp = source.xmp;
    out.xmpPacket = source.xmpPacket;
    out.comment = source.comment;
    // The written file holds the picture alone: what says it holds a clip (or other items
    // beside the picture) goes.
    leaveOutUncarriedItems(out.xmp, out.xmpPacket, out.note.sourceName);

    // The keywords the photo held, in IPTC and in the XMP, before the run changes them.
    QStringList heldKeywords;
    for (const QVariant &keyword : asList(was.value(kCGImagePropertyIPTCDictionary).toMap().value(kCGImagePropertyIPTCKeywords)))
        heldKeywords << keyword.toString();
    if (const auto subject = out.xmp.findKey(Exiv2::XmpKey("Xmp.dc.subject")); subject != out.xmp.end())
        heldKeywords += xmpItems(subject->value());
    // Values a stage removed leave every place that holds them; values it set reach every copy.
    const std::vector<std::pair<MetadataValue, MetadataValueEdit>> edits = valueEditsOf(properties);
    eraseRemovedValues(out, edits);
    if (source.commentIsDescription && std::any_of(edits.begin(), edits.end(), [](const auto &edit) {
            return edit.first == MetadataValue::ImageDescription && edit.second.removed;
        }))
        out.comment.clear();
    applyExifGroups(out, properties, was);
    applyIptc(out, properties, was);
    applyXmpTwins(out, properties, was);
    alignXmpGps(out, properties, was);
    const std::optional<ClockChange> clockChange =
        captureClockChange(edits, was, properties.value(kMCImagePropertyCaptureDateShifted).toBool(),
                           properties.value(kMCImagePropertyCaptureDateShifts).toList());
    giveSetValuesToCopies(out, edits, heldKeywords, properties.value(kCGImagePropertyIPTCDictionary).toMap(),
                          clockChange && clockChange->kind == ClockChange::Move && !clockChange->shifts.empty());
    if (clockChange)
        changeNoteDates(out.exif, out.note, *clockChange);

    // The maker note goes when the run removed it (or a maker's sub-dictionary), or removed
    // the camera make that says how it is laid out.
    const bool makerNoteRemoved =
        changeOf(properties, was, kCGImagePropertyExifDictionary, kCGImagePropertyExifMakerNote) == Change::Removed ||
        changeOf(properties, was, kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFMake) == Change::Removed ||
        std::any_of(std::begin(kMakerDictionaries), std::end(kMakerDictionaries),
                    [&](const QString *group) { return groupRemoved(properties, was, *group); });
    if (makerNoteRemoved)
        for (auto it = out.exif.begin(); it != out.exif.end();)
            it = isMakerNoteDatum(*it) ? out.exif.erase(it) : std::next(it);
    else if (!sourcePath.isEmpty())
        noteMakerDataLeftBehind(source, sourceFile, sourcePath, out.note.sourceName);

    // A packet that did not decode cannot have a removal applied to it, nor a value given to its
    // copies; rather than let it keep what the run took out (a location, a name) or an old value
    // beside the new one, it then stays behind.
    if (!out.xmpPacket.empty() &&
        (anythingRemoved(properties, was) || undecodedPacketHoldsEdited(out.xmpPacket, edits)))
        out.xmpPacket.clear();

    // What the table of places does not know (another namespace's author, a structure of placed
    // images) is found by the names and values of what was removed.
    out.removedKinds = heldKindsOf(edits);
    const QList<RemovedText> removedTexts = removedTextsOf(source, edits);
    if (anyKind(out.removedKinds) || !removedTexts.isEmpty()) {
        HeldValues values = heldValuesOf(heldTagsOf(source.exif, source.iptc, source.xmp), out.removedKinds,
                                         captureMomentsOf(source.exif));
        // A value the run gives again (the same owner written anew, a creator written after
        // the removal) is not what it removed. (The texts are gathered in a list of their own:
        // a loop over the temporary list that `<<` returns would read it after it was freed.)
        out.givenTexts = textsGivenBy(properties, was);
        QStringList given = out.givenTexts;
        for (const auto &[value, edit] : edits) {
            if (edit.removed)
                continue;
            given << edit.value.toStringList();
            given << edit.value.toString();
        }
        for (const QString &text : std::as_const(given)) {
            values.owners.removeAll(text);
            values.ownerNames.removeAll(text);
            values.camera.removeAll(text);
            values.texts.removeAll(text);
        }
        // A removed text is taken wherever it is repeated only when it names what the kind that
        // took it removes (as the photo held it, less what the run gives again): the camera's
        // removal a text naming the camera, the owner's one naming the owner. A caption that
        // names neither, or credits the photographer under the camera's removal, stays in IPTC,
        // the XMP and the comments.
        HeldValues names = cameraAndOwnerNames(heldTagsOf(source.exif, source.iptc, source.xmp));
        for (const QString &text : std::as_const(given)) {
            names.owners.removeAll(text);
            names.camera.removeAll(text);
        }
        for (const RemovedText &removed : removedTexts)
            if (!given.contains(removed.text) && !values.removedTexts.contains(removed.text, Qt::CaseInsensitive) &&
                followsRemovedText(removed.text, removed.value, out.removedKinds, names))
                values.removedTexts << removed.text;
        out.removedValues = values;
        dropHeldXmp(out.xmp, out.removedKinds, out.removedValues, out.givenTexts);
        dropHeldCopies(out, out.removedValues, out.givenTexts);
    }

    // A new owner or copyright reaches an XMP text of any namespace that held the old one (what
    // the photo held at the value's places) and is named as the owner's or the copyright (a PDF's
    // author); one in a structure or a list, which no value of its own can be given, goes. Another
    // field that held the same words (a title naming the owner, a credit line, a source) is no
    // copy, and stays; so does an artwork the photo shows, whose creator and copyright are its own
    // (another person's, or the photographer's as the artwork's maker), with the whole structure
    // that describes it.
    std::vector<XmpPlace> artworkCredits;
    for (const MetadataPlace &place : metadataPlaces(MetadataValue::ArtworkCredit))
        if (const std::optional<XmpPlace> xmpPlace = xmpPlaceOf(place.exiv2))
            artworkCredits.push_back(*xmpPlace);
    for (const auto &[value, edit] : edits) {
        if (edit.removed || (value != MetadataValue::Owner && value != MetadataValue::Copyright))
            continue;
        HeldKinds owner;
        owner.owner = true;
        const QStringList old = heldValuesOf(heldTagsAtPlaces(source, value), owner).owners;
        const std::string newText = edit.value.toString().toStdString();
        std::set<std::string> tops;
        for (Exiv2::Xmpdatum &datum : out.xmp) {
            const HeldTag tag = heldTagOf(datum);
            if (std::any_of(artworkCredits.begin(), artworkCredits.end(),
                            [&](const XmpPlace &place) { return inXmpPlace(datum, place); }) ||
                !holdsTheField(tag.family, tag.group, tag.name, value) ||
                tagsHoldingOld({tag}, old, {QString::fromStdString(newText)}).isEmpty())
                continue;
            const auto *text = dynamic_cast<const Exiv2::XmpTextValue *>(&datum.value());
            if (text && text->xmpStruct() == Exiv2::XmpValue::xsNone && text->xmpArrayType() == Exiv2::XmpValue::xaNone &&
                datum.tagName().find_first_of("[/") == std::string::npos)
                datum.setValue(newText);
            else
                tops.insert(xmpTopOf(datum.key()));
        }
        eraseXmpProperties(out.xmp, tops);
    }

    const bool copyrightRemoved =
        changeOf(properties, was, kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFCopyright) == Change::Removed ||
        changeOf(properties, was, kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCopyrightNotice) == Change::Removed;
    out.photoshop = carriedPhotoshopResources(source.photoshop, copyrightRemoved);

    applyStructure(out, pixels, options, properties);
    settleMakerNote(out.exif, out.note, source, sourceFile);
    if (!out.note.storedNote && std::any_of(out.exif.begin(), out.exif.end(), isMakerNoteDatum) &&
        std::none_of(out.exif.begin(), out.exif.end(), isDecodedMakerNoteDatum))
        out.note.undecodedNoteOrder = out.note.sourceExifOrder;
    return true;
}

MCError metadataError(const Exiv2::AnyError &e)
{
    return writerError(kMCImageDestinationMetadataFailed,
                       QStringLiteral("The metadata could not be written: %1").arg(QString::fromStdString(e.what())));
}

// Sets `datum` in `exif` in place of the `occurrence`-th datum of the same group and tag number.
// Not by its key: exiv2's tables give some tags of a group one name (Panasonic's 0x002c and
// 0x0039 are both "Contrast"), and a key names only the first of them, so a second would
// overwrite the first and be lost; and a directory may hold one tag twice (a Canon compact's
// 0x0000), each a value of its own.
void replaceExifDatum(Exiv2::ExifData &exif, const Exiv2::Exifdatum &datum, int occurrence)
{
    for (auto it = exif.begin(); it != exif.end(); ++it) {
        if (it->tag() == datum.tag() && it->groupName() == datum.groupName() && occurrence-- == 0) {
            it->setValue(&datum.value());
            return;
        }
    }
    exif.add(datum);
}

// Puts the Photoshop resources into a JPEG as APP13 segments right after its first segments,
// where exiv2 then finds them and writes the IPTC among them.
void insertPhotoshopSegments(QByteArray *jpeg, const QByteArray &resources)
{
    if (resources.isEmpty() || jpeg->size() < 4)
        return;
    static const QByteArray signature("Photoshop 3.0\0", 14);
    QByteArray segments;
    const qsizetype room = 65533 - signature.size();
    for (qsizetype at = 0; at < resources.size(); at += room) {
        const QByteArray part = resources.mid(at, room);
        char header[4] = {char(0xff), char(0xed), 0, 0};
        qToBigEndian(quint16(part.size() + signature.size() + 2), header + 2);
        segments += QByteArray(header, 4) + signature + part;
    }
    // After SOI and an APP0 (JFIF) segment when there is one.
    qsizetype at = 2;
    const auto *bytes = reinterpret_cast<const uchar *>(jpeg->constData());
    if (jpeg->size() > 6 && bytes[2] == 0xff && bytes[3] == 0xe0)
        at = 4 + qFromBigEndian<quint16>(bytes + 4);
    jpeg->insert(at, segments);
}

// A TIFF holds its IPTC twice, as readers look for either: in the IPTC-NAA tag and among the
// Photoshop resources. (exiv2 writes one or the other; with the tag present it refreshes the
// tag from the IPTC data and leaves the resources as set here.)
void setTiffIptc(Composed &metadata)
{
    if (metadata.iptc.empty())
        return;
    static const Exiv2::byte none = 0;
    const auto *resources = metadata.photoshop.isEmpty()
                                ? &none
                                : reinterpret_cast<const Exiv2::byte *>(metadata.photoshop.constData());
    const Exiv2::DataBuf withIptc =
        Exiv2::Photoshop::setIptcIrb(resources, long(metadata.photoshop.size()), metadata.iptc);
    if (withIptc.size_ > 0)
        metadata.photoshop = QByteArray(reinterpret_cast<const char *>(withIptc.pData_), qsizetype(withIptc.size_));
    const Exiv2::DataBuf record = Exiv2::IptcParser::encode(metadata.iptc);
    if (record.size_ > 0)
        metadata.exif["Exif.Image.IPTCNAA"] =
            Exiv2::DataValue(record.pData_, record.size_, Exiv2::invalidByteOrder, Exiv2::undefined);
}

// Adds the comment to a PNG as a "Comment" text chunk after its header, unless the PNG has
// one (the dictionary's own): international text when it is UTF-8, Latin-1 text otherwise.
void insertPngComment(QByteArray *png, std::string comment)
{
    while (!comment.empty() && comment.back() == '\0')
        comment.pop_back();
    comment.erase(std::remove(comment.begin(), comment.end(), '\0'), comment.end());
    static const QByteArray keyword("Comment\0", 8);
    if (comment.empty() || png->size() < 33 || png->mid(12, 4) != "IHDR")
        return;
    bool hasComment = false;
    forEachPngChunk(*png, [&](qsizetype, QByteArrayView kind, QByteArrayView data) {
        if (kind == "IDAT")
            return false;
        hasComment = (kind == "tEXt" || kind == "iTXt" || kind == "zTXt") && data.startsWith(keyword);
        return !hasComment;
    });
    if (hasComment)
        return;
    const QByteArray text = QByteArray::fromStdString(comment);
    const bool utf8 = QString::fromUtf8(text).toUtf8() == text;
    const QByteArray kind = utf8 ? "iTXt" : "tEXt";
    // iTXt: keyword, no compression (flag and method), no language, no translated keyword.
    const QByteArray data = keyword + (utf8 ? QByteArray("\0\0\0\0", 4) : QByteArray()) + text;
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk += kind + data;
    const QByteArray crcd = kind + data;
    const quint32 crc = quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(crcd.constData()), uInt(crcd.size())));
    QByteArray crcBytes(4, '\0');
    qToBigEndian(crc, crcBytes.data());
    png->insert(33, chunk + crcBytes); // signature (8) and header chunk (25)
}

// Puts an Exif block (its TIFF header first) into a PNG as an eXIf chunk before its first
// IDAT chunk, where readers look for it.
void insertPngExif(QByteArray *png, const QByteArray &tiff)
{
    qsizetype at = -1;
    forEachPngChunk(*png, [&](qsizetype chunkAt, QByteArrayView kind, QByteArrayView) {
        if (kind == "IDAT")
            at = chunkAt;
        return at < 0;
    });
    if (at < 0)
        return;
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(tiff.size()), chunk.data());
    const QByteArray crcd = QByteArray("eXIf") + tiff;
    const quint32 crc = quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(crcd.constData()), uInt(crcd.size())));
    QByteArray crcBytes(4, '\0');
    qToBigEndian(crc, crcBytes.data());
    png->insert(at, chunk + crcd + crcBytes);
}

// ---------------------------------------------------------------- extended XMP in JPEG

// The largest XMP packet one JPEG APP1 segment holds: 65533 bytes of payload less the
// signature "http://ns.adobe.com/xap/1.0/" and its NUL.
constexpr size_t kJpegXmpRoom = 65533 - 29;
// The portion of extended XMP one APP1 segment holds: 65533 bytes less the signature
// "http://ns.adobe.com/xmp/extension/" with its NUL, the GUID (32), the full length and the offset.
constexpr size_t kJpegExtendedXmpPortion = 65533 - 35 - 32 - 4 - 4;

// The XMP serialized as exiv2 serializes it into a JPEG.
std::string encodeXmpForJpeg(const Exiv2::XmpData &xmp, bool packetWrapper)
{
    std::string packet;
    const uint16_t flags = Exiv2::XmpParser::useCompactFormat | Exiv2::XmpParser::omitAllFormatting |
                           (packetWrapper ? 0 : Exiv2::XmpParser::omitPacketWrapper);
    if (Exiv2::XmpParser::encode(packet, xmp, flags) != 0)
        throw Exiv2::Error(Exiv2::kerErrorMessage, "The XMP could not be serialized.");
    return packet;
}

// The two parts of XMP laid out the way Adobe lays it out for JPEG files: `main` names the
// extension `extended` by its GUID (the MD5 digest of the extension, in hexadecimal capitals)
// as xmpNote:HasExtendedXMP and is serialized into `mainPacket`; the extension travels in
// APP1 segments of its own, each with the GUID, the extension's full length and the offset
// of its portion. Throws when the main packet does not fit one segment.
void layOutJpegExtendedXmp(Exiv2::XmpData main, const std::string &extended, std::string *mainPacket,
                           QByteArray *extensionSegments)
{
    const QByteArray guid =
        QCryptographicHash::hash(QByteArray::fromStdString(extended), QCryptographicHash::Md5).toHex().toUpper();
    main[kXmpNoteHasExtendedXmp] = guid.toStdString();
    *mainPacket = encodeXmpForJpeg(main, true);
    if (mainPacket->size() > kJpegXmpRoom)
        throw Exiv2::Error(Exiv2::kerErrorMessage, "The XMP does not fit the JPEG segments.");

    const QByteArray signature = kJpegExtendedXmpSignature.toByteArray();
    extensionSegments->clear();
    for (size_t at = 0; at < extended.size(); at += kJpegExtendedXmpPortion) {
        const size_t portion = std::min(kJpegExtendedXmpPortion, extended.size() - at);
        char header[4] = {char(0xff), char(0xe1), 0, 0};
        qToBigEndian(quint16(2 + signature.size() + guid.size() + 8 + portion), header + 2);
        char lengths[8];
        qToBigEndian(quint32(extended.size()), lengths);
        qToBigEndian(quint32(at), lengths + 4);
        *extensionSegments += QByteArray(header, 4) + signature + guid + QByteArray(lengths, 8) +
                              QByteArray(extended.data() + at, qsizetype(portion));
    }
}

// XMP too large for one JPEG segment, split the way Adobe lays it out for JPEG files:
// the largest top-level properties move into an extended serialization until the rest fits
// one segment; the rest names the extension, which travels in segments of its own. False,
// with nothing set, when the XMP fits one segment.
bool splitJpegXmp(const Exiv2::XmpData &xmp, std::string *mainPacket, QByteArray *extensionSegments)
{
    const std::string whole = encodeXmpForJpeg(xmp, true);
    if (whole.size() <= kJpegXmpRoom)
        return false;
    // The top-level properties, largest first (in the packet's order among equals).
    std::vector<std::string> names;
    std::map<std::string, Exiv2::XmpData> groups;
    for (const Exiv2::Xmpdatum &datum : xmp) {
        const std::string name = topLevelXmpProperty(datum.key());
        if (name == kXmpNoteHasExtendedXmp)
            continue;
        if (!groups.count(name))
            names.push_back(name);
        groups[name].add(datum);
    }
    std::vector<std::pair<size_t, std::string>> bySize;
    for (const std::string &name : names)
        bySize.emplace_back(encodeXmpForJpeg(groups[name], false).size(), name);
    std::stable_sort(bySize.begin(), bySize.end(), [](const auto &a, const auto &b) { return a.first > b.first; });

    Exiv2::XmpData main = xmp, extension;
    eraseXmp(main, kXmpNoteHasExtendedXmp);
    main[kXmpNoteHasExtendedXmp] = std::string(32, '0'); // the GUID's room
    // What the main packet would take, reckoned from the sizes of the properties moved out; it
    // is serialized only once the reckoning says it may fit.
    size_t estimate = whole.size() + 64;
    for (const auto &[size, name] : bySize) {
        if (estimate <= kJpegXmpRoom && encodeXmpForJpeg(main, true).size() <= kJpegXmpRoom)
            break;
        eraseXmp(main, name);
        for (const Exiv2::Xmpdatum &datum : groups[name])
            extension.add(datum);
        estimate = estimate > size ? estimate - size : 0;
    }
    layOutJpegExtendedXmp(std::move(main), encodeXmpForJpeg(extension, false), mainPacket, extensionSegments);
    return true;
}

// A source packet that did not decode, too large for one JPEG segment: it cannot be split by
// its properties, so all of it, unread and unchanged, is the extension, named by a main
// packet that holds nothing else. False, with nothing set, when the packet fits one segment.
bool splitUndecodedJpegXmp(const std::string &packet, std::string *mainPacket, QByteArray *extensionSegments)
{
    if (packet.size() <= kJpegXmpRoom)
        return false;
    layOutJpegExtendedXmp(Exiv2::XmpData(), packet, mainPacket, extensionSegments);
    return true;
}

// Puts extended-XMP segments into a JPEG right after its main XMP segment (after its APP0
// segments when it has none).
void insertExtendedXmpSegments(QByteArray *jpeg, const QByteArray &segments)
{
    static const QByteArray signature("http://ns.adobe.com/xap/1.0/\0", 29);
    qsizetype insertAt = 2;
    forEachJpegSegment(*jpeg, [&](uchar marker, QByteArrayView payload) {
        if (marker < 0xe0 || marker > 0xef) // the metadata segments come first
            return false;
        const qsizetype end = payload.data() + payload.size() - jpeg->constData();
        if (marker == 0xe0)
            insertAt = end;
        if (marker == 0xe1 && payload.startsWith(signature)) {
            insertAt = end;
            return false;
        }
        return true;
    });
    jpeg->insert(insertAt, segments);
}

} // namespace

bool writeImageMetadata(QByteArray *bytes, const WriterPixels &pixels, const WriterOptions &options,
                        const QVariantMap &properties, const QByteArray &thumbnail, MCError *error)
{
    initialiseExiv2();
    try {
        Composed metadata;
        if (!composeMetadata(pixels, options, properties, &metadata, error))
            return false;
        if (!thumbnail.isEmpty()) {
            const auto [xn, xd] = toFraction(72.0);
            Exiv2::ExifThumb(metadata.exif)
                .setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(thumbnail.constData()), long(thumbnail.size()),
                                  Exiv2::URational(uint32_t(xn), uint32_t(xd)),
                                  Exiv2::URational(uint32_t(xn), uint32_t(xd)), 2);
        }
        Exiv2::Image::AutoPtr probe =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes->constData()), long(bytes->size()));
        const int type = probe->imageType();
        probe.reset();
        if (type == Exiv2::ImageType::jpeg)
            insertPhotoshopSegments(bytes, metadata.photoshop);
        // A maker note carried as stored is written in an Exif block of its byte order
        // (storedNoteOrder()): a JPEG's and a PNG's block are written in it, a TIFF's is the
        // file's, which the encoder writes in it (carriesBigEndianMakerNote()). exiv2 writes a
        // PNG's block little-endian only; a big-endian one is written here, as an eXIf chunk.
        QByteArray pngExif;
        if (metadata.note.storedNote) {
            const bool noteLittle = metadata.note.storedNote->layout.littleEndian;
            const bool blockLittle = type == Exiv2::ImageType::tiff ? bytes->startsWith("II") : noteLittle;
            if (!storedNoteReads(metadata.note, blockLittle))
                takeRewrittenNote(metadata.exif, metadata.note);
            else if (type == Exiv2::ImageType::png && noteLittle)
                placeStoredNote(metadata.exif, metadata.note, Exiv2::littleEndian);
            else if (type == Exiv2::ImageType::png) {
                Exiv2::Blob blob;
                Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, metadata.exif);
                pngExif = QByteArray(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size()));
                placeWrittenNote(pngExif, metadata.exif, metadata.note);
            }
        }
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes->constData()), long(bytes->size()));
        image->readMetadata(); // keeps what the encoder put there (the ICC profile)
        if (const std::optional<Exiv2::ByteOrder> order = storedNoteOrder(metadata.note); order && type == Exiv2::ImageType::jpeg)
            image->setByteOrder(*order);
        if (type == Exiv2::ImageType::tiff) {
            // The TIFF encoder wrote the image structure; keep its tags and add the rest.
            setTiffIptc(metadata);
            if (!metadata.photoshop.isEmpty()) {
                Exiv2::DataValue resources(reinterpret_cast<const Exiv2::byte *>(metadata.photoshop.constData()),
                                           long(metadata.photoshop.size()), Exiv2::invalidByteOrder, Exiv2::undefined);
                metadata.exif["Exif.Image.ImageResources"] = resources;
            }
            // A TIFF's comment is its image description, where TIFF readers look for one; a
            // description of its own stands.
            if (!metadata.comment.empty() &&
                metadata.exif.findKey(Exiv2::ExifKey("Exif.Image.ImageDescription")) == metadata.exif.end())
                metadata.exif["Exif.Image.ImageDescription"] = metadata.comment;
            std::map<std::pair<std::string, uint16_t>, int> seen;
            for (const Exiv2::Exifdatum &datum : metadata.exif)
                replaceExifDatum(image->exifData(), datum, seen[{datum.groupName(), datum.tag()}]++);
        } else if (pngExif.isEmpty()) {
            image->setExifData(metadata.exif);
        } else {
            image->clearExifData();
        }
        image->setIptcData(metadata.iptc);
        std::string mainXmpPacket;
        QByteArray extendedXmp; // segments of a JPEG's extended XMP
        const bool undecoded = !metadata.xmpPacket.empty();
        if (type == Exiv2::ImageType::jpeg &&
            (undecoded ? splitUndecodedJpegXmp(metadata.xmpPacket, &mainXmpPacket, &extendedXmp)
                       : splitJpegXmp(metadata.xmp, &mainXmpPacket, &extendedXmp))) {
            image->setXmpPacket(mainXmpPacket);
            image->writeXmpFromPacket(true);
        } else if (undecoded) {
            // A source packet that did not decode goes as it stands. exiv2 keeps the packet it
            // is given, then throws because it cannot decode it; written from the packet, it
            // writes it unchanged.
            try {
                image->setXmpPacket(metadata.xmpPacket);
            } catch (const Exiv2::AnyError &) {
            }
            if (image->xmpPacket() != metadata.xmpPacket)
                image->clearXmpPacket();
            image->writeXmpFromPacket(true);
        } else
            image->setXmpData(metadata.xmp);
        if (!metadata.comment.empty() && type == Exiv2::ImageType::jpeg)
            image->setComment(metadata.comment);
        image->writeMetadata();
        // The written file is copied straight out of exiv2's memory: reading it through a
        // buffer first would hold a large TIFF once more.
        Exiv2::BasicIo &io = image->io();
        const long size = io.size();
        const Exiv2::byte *written = io.mmap(false);
        *bytes = QByteArray(reinterpret_cast<const char *>(written), qsizetype(size));
        io.munmap();
        if (type == Exiv2::ImageType::jpeg || type == Exiv2::ImageType::tiff)
            placeWrittenNote(*bytes, metadata.exif, metadata.note);
        if (!extendedXmp.isEmpty())
            insertExtendedXmpSegments(bytes, extendedXmp);
        if (type == Exiv2::ImageType::png)
            insertPngComment(bytes, metadata.comment);
        if (!pngExif.isEmpty())
            insertPngExif(bytes, pngExif);
        // The written file, read back, holds nothing of what the run removed.
        if (judgesRemovals(metadata.removedKinds, metadata.removedValues)) {
            MetadataBlocks written;
            readMetadataBlocks(*bytes, &written);
            const QString left = heldLeftIn(metadata.removedKinds, metadata.removedValues, metadata.givenTexts,
                                            written.exif, written.iptc, written.xmp);
            if (!left.isEmpty())
                return MCSetError(error, heldValuesError(left));
        }
        return true;
    } catch (const Exiv2::AnyError &e) {
        return MCSetError(error, metadataError(e));
    }
}

bool carriesBigEndianMakerNote(const QVariantMap &properties)
{
    const QString sourcePath = properties.value(kMCImageDestinationMetadataSource).toString();
    if (sourcePath.isEmpty())
        return false;
    const platform::FileContents contents = platform::readRegularFileHead(sourcePath, metadataLengthOfFileHead);
    if (!contents.isRead() || contents.truncated)
        return false;
    QByteArray containerBlock;
    const QByteArrayView tiff = sourceExifTiff(contents.data, &containerBlock);
    // The note's own order, which may not be the block's (a program wrote the block anew); a note
    // whose layout is not told travels as exiv2 carries it, in a little-endian file as ever.
    const std::optional<StoredMakerNote> note = findMakerNote(tiff);
    const std::optional<MakerNoteLayout> layout = note ? makerNoteLayout(note->bytes, note->offset) : std::nullopt;
    return layout && !layout->littleEndian;
}

bool encodeMetadataBlocks(const WriterPixels &pixels, const WriterOptions &options, const QVariantMap &properties,
                          QByteArray *exifBlock, QByteArray *xmpBlock, MCError *error)
{
    initialiseExiv2();
    try {
        Composed metadata;
        if (!composeMetadata(pixels, options, properties, &metadata, error))
            return false;
        Exiv2::copyIptcToXmp(metadata.iptc, metadata.xmp);
        // exiv2 leaves the date and time of creation out; XMP holds them as one date.
        const auto date = metadata.iptc.findKey(Exiv2::IptcKey("Iptc.Application2.DateCreated"));
        if (date != metadata.iptc.end() && !hasXmp(metadata.xmp, "Xmp.photoshop.DateCreated")) {
            std::string created = date->toString();
            const auto time = metadata.iptc.findKey(Exiv2::IptcKey("Iptc.Application2.TimeCreated"));
            if (time != metadata.iptc.end()) {
                // A time kept without a zone ("154444") is written in XMP's form, still without.
                const QString text = QString::fromStdString(time->toString());
                created.append(1, 'T').append(
                    (isZonelessIptcTime(text.toLatin1()) ? iptcText(Exiv2::time, text) : text).toStdString());
            }
            metadata.xmp["Xmp.photoshop.DateCreated"] = created;
        }
        if (const QString left = heldLeftIn(metadata.removedKinds, metadata.removedValues, metadata.givenTexts,
                                            metadata.exif, metadata.iptc, metadata.xmp);
            !left.isEmpty())
            return MCSetError(error, heldValuesError(left));
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, containerExifOrder(metadata.exif, metadata.note), metadata.exif);
        *exifBlock = QByteArray(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size()));
        placeWrittenNote(*exifBlock, metadata.exif, metadata.note);
        std::string packet;
        xmpBlock->clear();
        if (!metadata.xmpPacket.empty()) // a source packet that did not decode goes as it stands
            *xmpBlock = QByteArray::fromStdString(metadata.xmpPacket);
        else if (!metadata.xmp.empty() && Exiv2::XmpParser::encode(packet, metadata.xmp) == 0)
            *xmpBlock = QByteArray::fromStdString(packet);
        return true;
    } catch (const Exiv2::AnyError &e) {
        return MCSetError(error, metadataError(e));
    }
}

} // namespace platform
