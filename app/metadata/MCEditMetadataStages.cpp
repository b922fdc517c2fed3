#include "app/metadata/MCEditMetadataStages.h"

#include "app/model/MCFile.h"
#include "app/model/MCResourceManager.h"
#include "app/metadata/MCMetadataManager.h"
#include "app/metadata/MCMetadataWritePlan.h"
#include "app/metadata/MCPhotoHoldings.h"
#include "platform/types/UTType.h"

#include <QHash>

#include <cmath>

using namespace MCMetadataStageSupport;

const QString MCEditMetadataRemovePrivateTags::kRemovesBurstKey = QStringLiteral("removesBurst");
const QString MCEditMetadataRemovePrivateTags::kRemoveDatesScript =
    // Every place of the capture date the tool can name, from the list of places the write plan
    // sets and shifts the dates in too; a maker note's date cannot be deleted from its block and
    // is written as the unknown date.
    MCMetadataWritePlan::captureDateRemovalScript();
const QString MCEditMetadataRebuildMetadata::kRebuildScript =
    QStringLiteral("%s\n-all=\n-tagsfromfile\n@\n-all:all\n-overwrite_original\n");

namespace {

// The option table of the conversion twin: the same names, types, defaults, limits and keys.
template <typename Twin> const MCStageParameters &twinParameters()
{
    static const Twin twin;
    return twin.parameters();
}

// A text option as a tag value: nil deletes the tag.
QVariant tagValue(const QString &text) { return text.isNull() ? MCNullTagValue() : QVariant(text); }

const QString kKeywordsTag = QStringLiteral("Keywords");
const QString kSubjectTag = QStringLiteral("XMP-dc:subject");

// The keywords due for the photo in this run: what an earlier keyword stage set (a list under
// "Keywords", else under "XMP-dc:subject"), else every keyword the photo holds.
QStringList currentKeywords(const MCPhotoHoldings &holdings, const MCEditMetadataChanges &changes)
{
    for (const QString &tag : {kKeywordsTag, kSubjectTag}) {
        if (!changes.containsKey(tag))
            continue;
        const QVariant value = changes.objectForKey(tag);
        if (value.isNull())
            return {}; // deleted by an earlier stage
        if (value.typeId() == QMetaType::QString)
            return QStringList{value.toString()}; // one keyword, never split at its commas
        return value.toStringList();
    }
    return holdings.keywords;
}

// Adds kinds of private data to those the edit removes (see the write plan), after an earlier
// stage's.
void addRemovedCategories(MCEditMetadataChanges &changes, const QStringList &categories)
{
    if (categories.isEmpty())
        return;
    const QString key = QString::fromLatin1(MCMetadataWritePlan::kRemovedCategoriesKey);
    QStringList all = changes.containsKey(key) ? changes.objectForKey(key).toStringList() : QStringList();
    for (const QString &category : categories)
        if (!all.contains(category))
            all << category;
    changes.setObject(all, key);
}

// The list under both keyword tags; an empty list deletes them.
void setKeywordList(MCEditMetadataChanges &changes, QStringList keywords)
{
    keywords.removeAll(QString()); // an empty keyword is no keyword
    changes.setObject(keywords, kKeywordsTag);
    changes.setObject(keywords, kSubjectTag);
}

} // namespace

// ---------------------------------------------------------------- keywords

const MCStageParameters &MCEditMetadataAddKeyword::parameters() const { return twinParameters<MCConvertAddKeyword>(); }

bool MCEditMetadataAddKeyword::editMetadataInFile(const MCFile &file, MCEditMetadataChanges &changes, MCError *error) const
{
    return editMetadataInPhoto(file, MCPhotoHoldings::fromFile(file), changes, error);
}

bool MCEditMetadataAddKeyword::editMetadataInPhoto(const MCFile &, const MCPhotoHoldings &holdings, MCEditMetadataChanges &changes,
                                                   MCError *) const
{
    const QString addedKey = QString::fromLatin1(MCMetadataWritePlan::kAddedKeywordsKey);
    // Whether an earlier stage set (or deleted) the whole list: the copies then follow the list.
    const bool listSet =
        (changes.containsKey(kKeywordsTag) || changes.containsKey(kSubjectTag)) && !changes.containsKey(addedKey);
    const QStringList existing = removesExistingKeywords() ? QStringList() : currentKeywords(holdings, changes);
    const QStringList list = MCConvertAddKeyword::addedKeywords(existing, keywords());
    setKeywordList(changes, list);
    if (removesExistingKeywords() || listSet) {
        changes.removeObjectForKey(addedKey);
        return true;
    }
    // Added to the photo's keywords: every list other programs keep holds on to its entries and
    // gains the new keywords (see the write plan).
    QStringList added = changes.containsKey(addedKey) ? changes.objectForKey(addedKey).toStringList() : QStringList();
    for (const QString &keyword : list.mid(existing.size()))
        if (!keyword.isEmpty() && !added.contains(keyword, Qt::CaseInsensitive))
            added << keyword;
    changes.setObject(added, addedKey);
    return true;
}

const MCStageParameters &MCEditMetadataReplaceKeyword::parameters() const
{
    return twinParameters<MCConvertReplaceKeyword>();
}

bool MCEditMetadataReplaceKeyword::editMetadataInFile(const MCFile &file, MCEditMetadataChanges &changes,
                                                      MCError *error) const
{
    return editMetadataInPhoto(file, MCPhotoHoldings::fromFile(file), changes, error);
}

bool MCEditMetadataReplaceKeyword::editMetadataInPhoto(const MCFile &, const MCPhotoHoldings &holdings,
                                                       MCEditMetadataChanges &changes, MCError *) const
{
    setKeywordList(changes, MCConvertReplaceKeyword::replacedKeywords(currentKeywords(holdings, changes), find(), replace(),
                                                                   appendsAnyway()));
    // The list replaced: every copy follows it.
    changes.removeObjectForKey(QString::fromLatin1(MCMetadataWritePlan::kAddedKeywordsKey));
    return true;
}

const MCStageParameters &MCEditMetadataRemovePrivateTags::parameters() const
{
    static const MCStageParameters table = [] {
        MCStageParameters parameters = twinParameters<MCConvertRemovePrivateTags>();
        parameters.push_back(boolParameter(kRemovesBurstKey, true));
        return parameters;
    }();
    return table;
}

bool MCEditMetadataRemovePrivateTags::editMetadataInFile(const MCFile &file, MCEditMetadataChanges &changes,
                                                         MCError *) const
{
    auto remove = [&changes](std::initializer_list<const char *> tags) {
        for (const char *tag : tags)
            changes.setObject(MCNullTagValue(), QString::fromLatin1(tag));
    };
    // The kinds chosen, which the photo read back is checked for, each by its own tags (see the
    // write plan): the camera's removal takes its owner's name, yet the photo's author stays.
    QStringList categories;
    if (removesGPS()) {
        remove({"gps:all"});
        categories << QString::fromLatin1(MCMetadataWritePlan::kPosition) << QString::fromLatin1(MCMetadataWritePlan::kShownPosition);
    }
    if (removesBurst())
        remove({"BurstUUID"});
    if (removesIPTC()) {
        // The IPTC record itself as well as the XMP that mirrors it: removing only one would
        // leave the texts in the file.
        remove({"XMP:all", "IPTC:all"});
        categories << QString::fromLatin1(MCMetadataWritePlan::kIPTC);
    }
    // The owner and copyright go from every kind of photo, as the conversion removes them: a
    // privacy removal must not depend on the format.
    if (removesOwnerCopyrightInfo())
        remove({"Artist", "OwnerName", "Software", "Copyright", "UserComment", "DocumentName", "ImageDescription",
                "HostComputer", "Comment"}); // the file's own comment (JPEG, PNG, GIF) as well as the EXIF one
    if (removesOwnerCopyrightInfo())
        categories << QString::fromLatin1(MCMetadataWritePlan::kOwner);
    if (removesCameraInfo()) {
        // The camera goes from every kind of photo but a camera raw file, which needs its make,
        // model and maker note to be developed at all (keepsMakeAndModel() tells): the serial
        // numbers of a maker note that stays are blanked where they stand (see the write plan). A
        // tag named without a group goes from every group that has it, the XMP camera properties
        // included.
        const bool raw = keepsMakeAndModel(file);
        if (!raw)
            remove({"Make", "Model"});
        remove({"OwnerName", "SerialNumber", "LensMake", "LensModel", "LensInfo", "LensSerialNumber", "Software",
                "ImageDescription", "Lens", "LensID", "Firmware"});
        // The maker note whole, so that no serial number or owner name stays in its bytes (a
        // maker note the tool can no longer decode once the make is gone among them; a phone's
        // note in its XMP goes too, see the write plan). A DNG
        // keeps the one of the raw file it was made from only as a copy, in its private data: it
        // is developed from its own tags, so the note goes from it as from any other photo.
        if (!raw || file.fileType() == kUTTypeDNG)
            remove({"MakerNotes:all", "XMP-exif:MakerNote"});
        categories << QString::fromLatin1(MCMetadataWritePlan::kCamera);
    }
    if (removesCaptureDate()) {
        // Properties the tool has no name for (the EXIF date other programs put into the XMP
        // exif namespace) or holds whole (edit histories that record the moment) leave the XMP
        // packet with the other removals. A PNG's text chunks whose keyword names a date go too
        // (see the metadata manager).
        for (const QString &tag : MCMetadataWritePlan::captureDateXmpRemovals())
            changes.setObject(MCNullTagValue(), tag);
        appendScript(changes, kMCMetadataPostScriptsKey, kRemoveDatesScript);
        categories << QString::fromLatin1(MCMetadataWritePlan::kCaptureDate);
    }
    addRemovedCategories(changes, categories);
    return true;
}

bool MCEditMetadataRemovePrivateTags::keepsMakeAndModel(const MCFile &file) const
{
    return removesCameraInfo() && MCResourceManager::isRAWImageType(file.fileType());
}

bool MCEditMetadataRebuildMetadata::editMetadataInFile(const MCFile &, MCEditMetadataChanges &changes, MCError *) const
{
    appendScript(changes, kMCMetadataPreScriptsKey, kRebuildScript);
    return true;
}

// ---------------------------------------------------------------- capture dates

namespace {

// The three dates of a capture date stage, all set to `date`; false when it has no EXIF text.
// The offsets and sub-seconds beside them are `kept` (a shift moves each date in its own zone
// and keeps its fraction) or deleted (a new date is local time to the second).
bool writeDates(MCEditMetadataChanges &changes, const QDateTime &date, bool kept)
{
    const QString text = MCCaptureDate::exifText(date);
    if (text.isNull())
        return false;
    for (const char *tag : {"DateTimeOriginal", "CreateDate", "ModifyDate"})
        changes.setObject(text, QString::fromLatin1(tag));
    for (const char *tag : {"OffsetTime", "OffsetTimeOriginal", "OffsetTimeDigitized", "SubSecTime", "SubSecTimeOriginal",
                            "SubSecTimeDigitized"}) {
        if (kept)
            changes.removeObjectForKey(QString::fromLatin1(tag)); // nor does an earlier stage's removal stand
        else
            changes.setObject(MCNullTagValue(), QString::fromLatin1(tag));
    }
    return true;
}

} // namespace

void MCEditCaptureDate::write(MCEditMetadataChanges &changes, const QDateTime &date)
{
    if (!writeDates(changes, date, false))
        return;
    // A date set is no shift of the stored ones (an earlier shift stage's, replaced).
    changes.removeObjectForKey(kMCMetadataCaptureDateShiftKey);
}

void MCEditCaptureDate::writeShift(MCEditMetadataChanges &changes, const QDateTime &moved,
                                   const MCConvertShiftCaptureDate::Amounts &amounts)
{
    if (!writeDates(changes, moved, true))
        return;
    writeShiftOnly(changes, amounts);
}

void MCEditCaptureDate::writeShiftOnly(MCEditMetadataChanges &changes, const MCConvertShiftCaptureDate::Amounts &amounts)
{
    QStringList shift;
    for (qint64 amount : amounts)
        shift << QString::number(amount);
    changes.setObject(shift, kMCMetadataCaptureDateShiftKey);
}

namespace {

std::optional<QDateTime> valid(const std::optional<QDateTime> &date)
{
    return date && date->isValid() ? date : std::nullopt;
}

// The capture date these stages move or keep: the one the photo records (never its modification
// date, which would be made into a capture date it never had).
std::optional<QDateTime> recordedCaptureDate(const MCPhotoHoldings &holdings) { return valid(holdings.captureDate); }

} // namespace

MCEditMetadataSetCaptureDate::MCEditMetadataSetCaptureDate()
{
    assignParameterValue(MCConvertSetCaptureDate::kDateKey, QDateTime::currentDateTime());
}

const MCStageParameters &MCEditMetadataSetCaptureDate::parameters() const
{
    return twinParameters<MCConvertSetCaptureDate>();
}

void MCEditMetadataSetCaptureDate::resetToDefaults() { setDate(QDateTime::currentDateTime()); }

quint64 MCEditMetadataSetCaptureDate::hashMix() const
{
    const QDateTime value = date();
    return value.isValid() ? quint64(hashInteger(double(value.toMSecsSinceEpoch()) / 1000.0, 1.0)) : 0;
}

std::optional<QVariant> MCEditMetadataSetCaptureDate::decodeParameter(const MCStageParameter &parameter,
                                                                      const QVariant &stored) const
{
    if (parameter.name == MCConvertSetCaptureDate::kDateKey && !stored.isValid())
        return QVariant(QDateTime::fromSecsSinceEpoch(0));
    return MCEditMetadataStage::decodeParameter(parameter, stored);
}

bool MCEditMetadataSetCaptureDate::editMetadataInFile(const MCFile &, MCEditMetadataChanges &changes, MCError *) const
{
    MCEditCaptureDate::write(changes, date());
    return true;
}

const MCStageParameters &MCEditMetadataSetCaptureDateFromCreated::parameters() const
{
    return twinParameters<MCConvertSetCaptureDateFromCreated>();
}

bool MCEditMetadataSetCaptureDateFromCreated::editMetadataInFile(const MCFile &file, MCEditMetadataChanges &changes,
                                                                 MCError *error) const
{
    return editMetadataInPhoto(file, MCPhotoHoldings::fromFile(file), changes, error);
}

bool MCEditMetadataSetCaptureDateFromCreated::editMetadataInPhoto(const MCFile &file, const MCPhotoHoldings &holdings,
                                                                  MCEditMetadataChanges &changes, MCError *) const
{
    if (recordedCaptureDate(holdings) && setsOnlyIfMissing())
        return true;
    if (const std::optional<QDateTime> created = valid(file.fileCreationDate()))
        MCEditCaptureDate::write(changes, *created);
    return true;
}

const MCStageParameters &MCEditMetadataShiftCaptureDate::parameters() const
{
    return twinParameters<MCConvertShiftCaptureDate>();
}

quint64 MCEditMetadataShiftCaptureDate::hashMix() const
{
    return MCConvertShiftCaptureDate::hashMix(amounts(), usesCreatedDateIfMissing());
}

bool MCEditMetadataShiftCaptureDate::editMetadataInFile(const MCFile &file, MCEditMetadataChanges &changes,
                                                        MCError *error) const
{
    return editMetadataInPhoto(file, MCPhotoHoldings::fromFile(file), changes, error);
}

bool MCEditMetadataShiftCaptureDate::editMetadataInPhoto(const MCFile &file, const MCPhotoHoldings &holdings,
                                                         MCEditMetadataChanges &changes, MCError *) const
{
    if (const std::optional<QDateTime> captured = recordedCaptureDate(holdings)) {
        // A shift no date can take writes nothing: the photo keeps its date.
        MCEditCaptureDate::writeShift(changes, MCConvertShiftCaptureDate::shiftedDate(*captured, amounts()), amounts());
        return true;
    }
    // The file's date stands in for the capture date, unshifted, where the photo has none. Yet
    // a date of another kind the photo holds (an editor's modification date) is no capture date
    // to replace: it moves from its own value, as the shift's dates do.
    if (usesCreatedDateIfMissing()) {
        if (const std::optional<QDateTime> created = valid(file.fileCreationDate())) {
            MCEditCaptureDate::writeShift(changes, *created, amounts());
            return true;
        }
    }
    // Nor is there any: a maker's clock may still keep the moment (a trail camera's note), or a
    // movie's headers (an image sequence's), which moves from its own reading, as every clock the
    // photo holds moves with its dates. A date an earlier stage of the run gives or removes stands,
    // as it does where no clock is held, and a shift by nothing moves nothing.
    const Amounts shift = amounts();
    if ((holdings.holdsMakerClock || holdings.holdsMovieDates) && !changes.containsKey(QStringLiteral("DateTimeOriginal")) &&
        std::any_of(shift.begin(), shift.end(), [](qint64 amount) { return amount != 0; }))
        MCEditCaptureDate::writeShiftOnly(changes, shift);
    return true;
}

// ---------------------------------------------------------------- owner, rating, GPS, IPTC

const MCStageParameters &MCEditMetadataSetCopyrightAndOwner::parameters() const
{
    return twinParameters<MCConvertSetCopyrightAndOwner>();
}

bool MCEditMetadataSetCopyrightAndOwner::editMetadataInFile(const MCFile &, MCEditMetadataChanges &changes,
                                                            MCError *) const
{
    changes.setObject(tagValue(copyright()), QStringLiteral("Copyright"));
    changes.setObject(tagValue(owner()), QStringLiteral("Artist"));
    changes.setObject(tagValue(owner()), QStringLiteral("OwnerName"));
    return true;
}

const MCStageParameters &MCEditMetadataSetRating::parameters() const { return twinParameters<MCConvertSetRating>(); }

bool MCEditMetadataSetRating::editMetadataInFile(const MCFile &, MCEditMetadataChanges &changes, MCError *) const
{
    changes.setObject(QString::number(rating()), QStringLiteral("XMP:Rating"));
    return true;
}

const MCStageParameters &MCEditMetadataSetGPS::parameters() const
{
    static const MCStageParameters table = [] {
        MCStageParameters parameters = twinParameters<MCConvertSetGPS>();
        for (MCStageParameter &parameter : parameters) {
            if (parameter.name == MCConvertSetGPS::kLatitudeKey)
                parameter.defaultValue = 37.786996;
            else if (parameter.name == MCConvertSetGPS::kLongitudeKey)
                parameter.defaultValue = -122.4401;
        }
        return parameters;
    }();
    return table;
}

bool MCEditMetadataSetGPS::editMetadataInFile(const MCFile &file, MCEditMetadataChanges &changes, MCError *error) const
{
    return editMetadataInPhoto(file, MCPhotoHoldings::fromFile(file), changes, error);
}

bool MCEditMetadataSetGPS::editMetadataInPhoto(const MCFile &file, const MCPhotoHoldings &holdings, MCEditMetadataChanges &changes,
                                               MCError *error) const
{
    const double lat = latitude(), lon = longitude();
    // The setters do not clamp, so a hand-edited preset may hold any number: a position off
    // the globe would be written as a wrong one.
    if (!MCConvertSetGPS::isValidPosition(lat, lon))
        return MCSetError(error, editFailureError(file, MCConvertSetGPS::invalidPositionReason()));
    if (holdings.hasPosition && setsOnlyIfMissing())
        return true;
    // The old position goes wherever the photo keeps its own (the old altitude, time and the like
    // with it); the position of what the photo shows stays.
    changes.setObject(MCNullTagValue(), QStringLiteral("gps:all"));
    addRemovedCategories(changes, {QString::fromLatin1(MCMetadataWritePlan::kPosition)});
    // Six decimals, always with a point: QString::asprintf ignores the user's locale.
    auto text = [](double value) { return QString::asprintf("%f", value); };
    changes.setObject(text(std::fabs(lat)), QStringLiteral("GPSLatitude"));
    changes.setObject(lat >= 0.0 ? QStringLiteral("N") : QStringLiteral("S"), QStringLiteral("GPSLatitudeRef"));
    changes.setObject(text(std::fabs(lon)), QStringLiteral("GPSLongitude"));
    changes.setObject(lon >= 0.0 ? QStringLiteral("E") : QStringLiteral("W"), QStringLiteral("GPSLongitudeRef"));
    changes.setObject(text(lat), QStringLiteral("XMP:GPSLatitude"));
    changes.setObject(text(lon), QStringLiteral("XMP:GPSLongitude"));
    return true;
}

const MCStageParameters &MCEditMetadataSetIPTCInfo::parameters() const
{
    return twinParameters<MCConvertSetIPTCInfo>();
}

QStringList MCEditMetadataSetIPTCInfo::tagsForField(const QString &textKey)
{
    static const QHash<QString, QStringList> table = {
        {QStringLiteral("creator"), {QStringLiteral("Artist"), QStringLiteral("XMP-dc:Creator")}},
        {QStringLiteral("caption"),
         {QStringLiteral("ImageDescription"), QStringLiteral("Caption-Abstract"), QStringLiteral("XMP-dc:Description")}},
        {QStringLiteral("copyright"), {QStringLiteral("CopyrightNotice"), QStringLiteral("XMP-dc:Rights")}},
        {QStringLiteral("headline"), {QStringLiteral("Headline"), QStringLiteral("XMP-photoshop:Headline")}},
        {QStringLiteral("title"), {QStringLiteral("ObjectName"), QStringLiteral("XMP-dc:Title")}},
        {QStringLiteral("city"), {QStringLiteral("City"), QStringLiteral("XMP-photoshop:City")}},
        {QStringLiteral("country"),
         {QStringLiteral("Country-PrimaryLocationName"), QStringLiteral("XMP-photoshop:Country")}},
        {QStringLiteral("province"), {QStringLiteral("Province-State"), QStringLiteral("XMP-photoshop:State")}},
        {QStringLiteral("location"), {QStringLiteral("Sub-location"), QStringLiteral("XMP-iptcCore:Location")}},
    };
    return table.value(textKey);
}

bool MCEditMetadataSetIPTCInfo::shouldEdit(const QString &textKey) const
{
    for (const MCConvertSetIPTCInfo::Field &field : MCConvertSetIPTCInfo::fields())
        if (field.textKey == textKey)
            return boolValue(field.switchKey);
    return false;
}

void MCEditMetadataSetIPTCInfo::setShouldEdit(const QString &textKey, bool edit)
{
    for (const MCConvertSetIPTCInfo::Field &field : MCConvertSetIPTCInfo::fields())
        if (field.textKey == textKey)
            setParameterValue(field.switchKey, edit);
}

bool MCEditMetadataSetIPTCInfo::parametersEqual(const MCConvertStage &other) const
{
    return MCConvertSetIPTCInfo::fieldsEqual(*this, other);
}

bool MCEditMetadataSetIPTCInfo::editMetadataInFile(const MCFile &, MCEditMetadataChanges &changes, MCError *) const
{
    for (const MCConvertSetIPTCInfo::Field &field : MCConvertSetIPTCInfo::fields()) {
        if (!boolValue(field.switchKey))
            continue;
        const QVariant value = tagValue(stringValue(field.textKey));
        for (const QString &tag : tagsForField(field.textKey))
            changes.setObject(value, tag);
    }
    return true;
}
