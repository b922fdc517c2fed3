#include "app/stages/MCConvertKeywords.h"

#include "platform/imageio/MCImageProperties.h"
#include "platform/imageio/MCMetadataValuePlaces.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

using namespace MCMetadataStageSupport;

const QString MCConvertAddKeyword::kKeywordsKey = QStringLiteral("keywords");
const QString MCConvertAddKeyword::kRemovesExistingKeywordsKey = QStringLiteral("removesExistingKeywords");
const QString MCConvertReplaceKeyword::kFindKey = QStringLiteral("find");
const QString MCConvertReplaceKeyword::kReplaceKey = QStringLiteral("replace");
const QString MCConvertReplaceKeyword::kAppendsAnywayKey = QStringLiteral("appendsAnyway");
const QString MCConvertRemovePrivateTags::kRemovesCaptureDateKey = QStringLiteral("removesCaptureDate");
const QString MCConvertRemovePrivateTags::kRemovesGPSKey = QStringLiteral("removesGPS");
const QString MCConvertRemovePrivateTags::kRemovesCameraInfoKey = QStringLiteral("removesCameraInfo");
const QString MCConvertRemovePrivateTags::kRemovesOwnerCopyrightInfoKey = QStringLiteral("removesOwnerCopyrightInfo");
const QString MCConvertRemovePrivateTags::kRemovesIPTCKey = QStringLiteral("removesIPTC");

namespace {

// The case-insensitive identity of a keyword (Unicode lower-casing, whatever the locale).
QString folded(const QString &keyword) { return keyword.toLower(); }

// Stores `keywords` as the photo's list and, where it is another list than `before` (or
// `replacing` the photo's whole list), records it as set, so that every copy other programs keep
// of the keywords (Windows', ACDSee's, the lists of keyword paths ...) follows it.
void storeKeywords(QVariantMap &metadata, QVariantMap &iptc, const QStringList &before, const QStringList &keywords,
                   bool replacing)
{
    setKeywordsOfIPTC(iptc, keywords);
    if (replacing || keywords != before)
        platform::recordMetadataValueSet(metadata, platform::MetadataValue::Keywords, keywordsOfIPTC(iptc));
}

} // namespace

// ---------------------------------------------------------------- Add Keywords

const MCStageParameters &MCConvertAddKeyword::parameters() const
{
    static const MCStageParameters table = {
        stringParameter(kKeywordsKey, QCoreApplication::translate("MCConvertStage", "Quillon"), 1),
        boolParameter(kRemovesExistingKeywordsKey, false),
    };
    return table;
}

QStringList MCConvertAddKeyword::keywordPieces(const QString &text)
{
    QStringList pieces;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && text.at(i).isSpace())
            ++i;
        const qsizetype start = i;
        while (i < n && text.at(i) != QLatin1Char(','))
            ++i;
        if (i > start)
            pieces << text.mid(start, i - start);
        while (i < n && text.at(i) == QLatin1Char(','))
            ++i;
    }
    return pieces;
}

QStringList MCConvertAddKeyword::addedKeywords(const QStringList &existing, const QString &typed)
{
    QStringList list = existing;
    // Pieces are compared with the keywords already there, not with each other: two typed
    // spellings of one word both go in.
    QSet<QString> present;
    for (const QString &keyword : list)
        present.insert(folded(keyword));
    for (const QString &piece : keywordPieces(typed)) {
        if (!present.contains(folded(piece)))
            list << piece;
    }
    return list;
}

bool MCConvertAddKeyword::convertBitmap(MCBitmap *, QVariantMap &metadata, const MCFile *, MCError *)
{
    if (!isActive())
        return true;
    QVariantMap iptc = metadata.value(kCGImagePropertyIPTCDictionary).toMap();
    const QStringList before = keywordsOfIPTC(iptc);
    const QStringList after = addedKeywords(removesExistingKeywords() ? QStringList() : before, keywords());
    if (removesExistingKeywords()) {
        storeKeywords(metadata, iptc, before, after, true);
    } else {
        // Added to the photo's keywords: every list other programs keep holds on to its entries
        // and gains the new keywords.
        setKeywordsOfIPTC(iptc, after);
        if (after != before)
            platform::recordKeywordsAdded(metadata, keywordsOfIPTC(iptc), after.mid(before.size()));
    }
    metadata.insert(kCGImagePropertyIPTCDictionary, iptc);
    return true;
}

// ---------------------------------------------------------------- Find and Replace Keywords

const MCStageParameters &MCConvertReplaceKeyword::parameters() const
{
    static const MCStageParameters table = {
        stringParameter(kFindKey, QString(QLatin1String("")), 1),
        stringParameter(kReplaceKey, QString(QLatin1String("")), 1),
        boolParameter(kAppendsAnywayKey, false),
    };
    return table;
}

QStringList MCConvertReplaceKeyword::replacedKeywords(const QStringList &keywords) const
{
    return replacedKeywords(keywords, find(), replace(), appendsAnyway());
}

QStringList MCConvertReplaceKeyword::replacedKeywords(const QStringList &keywords, const QString &findText,
                                                      const QString &replaceText, bool appendsAnyway)
{
    // Pieces are taken exactly as typed: " b" is a keyword beginning with a space.
    const QStringList findPieces = findText.isEmpty() ? QStringList() : findText.split(QLatin1Char(','));
    QStringList replacePieces = replaceText.isEmpty() ? QStringList() : replaceText.split(QLatin1Char(','));
    // An empty piece ("a,,b", a trailing comma) names no keyword: adding it would put an
    // empty keyword into the list, which no file can hold.
    replacePieces.removeAll(QString());

    QStringList list = keywords;
    QSet<QString> present;
    QHash<QString, QString> spelling; // the last keyword of each folded form, in list order
    for (const QString &keyword : list) {
        present.insert(folded(keyword));
        spelling.insert(folded(keyword), keyword);
    }
    auto appendNew = [&](bool remember) {
        for (const QString &piece : replacePieces) {
            const QString form = folded(piece);
            if (present.contains(form))
                continue;
            present.insert(form);
            list << piece;
            if (remember)
                spelling.insert(form, piece);
        }
    };
    for (const QString &piece : findPieces) {
        const QString form = folded(piece);
        if (!present.contains(form))
            continue;
        // The matched keyword goes first, so a replacement that differs only in case is not
        // taken for a duplicate: the new spelling moves to the end.
        list.removeAll(spelling.value(form));
        present.remove(form);
        spelling.remove(form);
        appendNew(true);
    }
    if (appendsAnyway)
        appendNew(false);
    return list;
}

bool MCConvertReplaceKeyword::convertBitmap(MCBitmap *, QVariantMap &metadata, const MCFile *, MCError *)
{
    if (!isActive())
        return true;
    QVariantMap iptc = metadata.value(kCGImagePropertyIPTCDictionary).toMap();
    const QStringList before = keywordsOfIPTC(iptc);
    storeKeywords(metadata, iptc, before, replacedKeywords(before), false);
    metadata.insert(kCGImagePropertyIPTCDictionary, iptc);
    return true;
}

// ---------------------------------------------------------------- Remove Private Tags

const MCStageParameters &MCConvertRemovePrivateTags::parameters() const
{
    static const MCStageParameters table = {
        boolParameter(kRemovesCaptureDateKey, true),
        boolParameter(kRemovesGPSKey, true),
        boolParameter(kRemovesCameraInfoKey, true),
        boolParameter(kRemovesOwnerCopyrightInfoKey, true),
        boolParameter(kRemovesIPTCKey, true),
    };
    return table;
}

namespace {

// The keys each switch removes inside one sub-dictionary.
struct PrivateKeys
{
    const QString &dictionary;
    std::vector<const QString *> captureDate;
    std::vector<const QString *> ownerCopyright;
    std::vector<const QString *> cameraInfo;
};

const std::vector<PrivateKeys> &privateKeys()
{
    static const std::vector<PrivateKeys> table = {
        {kCGImagePropertyIPTCDictionary,
         {&kCGImagePropertyIPTCDateCreated, &kCGImagePropertyIPTCDigitalCreationDate, &kCGImagePropertyIPTCReleaseDate,
          &kCGImagePropertyIPTCExpirationDate, &kCGImagePropertyIPTCReferenceDate},
         // The by-line names the owner as the Exif artist does: both go, or the owner stays
         // readable; the by-line's title (a news agency's "Staff Photographer") is the owner's
         // too and goes with it.
         {&kCGImagePropertyIPTCCopyrightNotice, &kCGImagePropertyIPTCByline, &kCGImagePropertyIPTCBylineTitle},
         {}},
        {kCGImagePropertyCIFFDictionary,
         {},
         {&kCGImagePropertyCIFFDescription, &kCGImagePropertyCIFFFirmware, &kCGImagePropertyCIFFOwnerName},
         {&kCGImagePropertyCIFFRecordID, &kCGImagePropertyCIFFCameraSerialNumber,
          &kCGImagePropertyCIFFImageSerialNumber}},
        // The fractions of a second go with the dates they refine.
        {kCGImagePropertyExifDictionary,
         {&kCGImagePropertyExifDateTimeOriginal, &kCGImagePropertyExifDateTimeDigitized, &kCGImagePropertyExifOffsetTime,
          &kCGImagePropertyExifOffsetTimeDigitized, &kCGImagePropertyExifOffsetTimeOriginal,
          &kCGImagePropertyExifSubsecTime, &kCGImagePropertyExifSubsecTimeOriginal, &kCGImagePropertyExifSubsecTimeDigitized},
         {&kCGImagePropertyExifMakerNote, &kCGImagePropertyExifUserComment, &kCGImagePropertyExifCameraOwnerName},
         // The lens as the Exif standard names it goes with the body's serial number: the XMP
         // copies of all of them follow the keys.
         {&kCGImagePropertyExifBodySerialNumber, &kCGImagePropertyExifLensMake, &kCGImagePropertyExifLensModel,
          &kCGImagePropertyExifLensSerialNumber, &kCGImagePropertyExifLensSpecification}},
        {kCGImagePropertyExifAuxDictionary,
         {},
         {&kCGImagePropertyExifAuxOwnerName},
         {&kCGImagePropertyExifAuxLensInfo, &kCGImagePropertyExifAuxLensModel, &kCGImagePropertyExifAuxSerialNumber,
          &kCGImagePropertyExifAuxLensID, &kCGImagePropertyExifAuxLensSerialNumber, &kCGImagePropertyExifAuxFirmware}},
        {kCGImagePropertyPNGDictionary,
         {&kCGImagePropertyPNGCreationTime},
         {&kCGImagePropertyPNGAuthor, &kCGImagePropertyPNGCopyright, &kCGImagePropertyPNGCreationTime,
          &kCGImagePropertyPNGDescription, &kCGImagePropertyPNGModificationTime, &kCGImagePropertyPNGSoftware,
          &kCGImagePropertyPNGTitle},
         {}},
        {kCGImagePropertyTIFFDictionary,
         {&kCGImagePropertyTIFFDateTime},
         {&kCGImagePropertyTIFFDocumentName, &kCGImagePropertyTIFFArtist, &kCGImagePropertyTIFFHostComputer,
          &kCGImagePropertyTIFFCopyright},
         {&kCGImagePropertyTIFFMake, &kCGImagePropertyTIFFModel, &kCGImagePropertyTIFFSoftware,
          &kCGImagePropertyTIFFImageDescription}},
        {kCGImagePropertyGPSDictionary, {&kCGImagePropertyGPSDateStamp, &kCGImagePropertyGPSTimeStamp}, {}, {}},
    };
    return table;
}

} // namespace

bool MCConvertRemovePrivateTags::convertBitmap(MCBitmap *, QVariantMap &metadata, const MCFile *, MCError *)
{
    if (!isActive())
        return true;
    if (removesGPS())
        metadata.remove(kCGImagePropertyGPSDictionary);
    if (removesIPTC())
        metadata.remove(kCGImagePropertyIPTCDictionary);
    if (removesCameraInfo()) {
        for (const QString *maker : {&kCGImagePropertyMakerCanonDictionary, &kCGImagePropertyMakerNikonDictionary,
                                     &kCGImagePropertyMakerMinoltaDictionary, &kCGImagePropertyMakerFujiDictionary,
                                     &kCGImagePropertyMakerOlympusDictionary, &kCGImagePropertyMakerPentaxDictionary})
            metadata.remove(*maker);
    }
    for (const PrivateKeys &group : privateKeys()) {
        // An emptied sub-dictionary stays in place.
        editExistingSubDictionary(metadata, group.dictionary, [&](QVariantMap &dictionary) {
            auto removeAll = [&dictionary](const std::vector<const QString *> &keys) {
                for (const QString *key : keys)
                    dictionary.remove(*key);
            };
            if (removesCaptureDate())
                removeAll(group.captureDate);
            if (removesOwnerCopyrightInfo())
                removeAll(group.ownerCopyright);
            if (removesCameraInfo())
                removeAll(group.cameraInfo);
        });
    }
    // Every place of what each switch takes, the copies other programs keep included: the one
    // table of places that Edit Metadata removes from as well. The writer takes them out of the
    // file.
    using platform::MetadataCategory;
    const std::pair<bool, MetadataCategory> switches[] = {
        {removesCaptureDate(), MetadataCategory::CaptureDate},
        {removesGPS(), MetadataCategory::Position},
        {removesCameraInfo(), MetadataCategory::Camera},
        {removesOwnerCopyrightInfo(), MetadataCategory::OwnerCopyright},
        {removesIPTC(), MetadataCategory::IPTC},
    };
    for (const auto &[on, category] : switches)
        if (on)
            for (platform::MetadataValue value : platform::metadataValuesOf(category))
                platform::removeMetadataValue(metadata, value);
    return true;
}
