#include "app/metadata/MCPhotoHoldings.h"

#include "app/metadata/MCMetadataPlaces.h"
#include "app/metadata/MCStoredDates.h"
#include "app/model/MCFile.h"
#include "platform/imageio/MCDateText.h"

#include <QSet>

using namespace metadataplan;

namespace {

// The flat keyword lists among the places the keywords are written to: a list of keywords, or
// one text holding them all. The path lists (a keyword's place in a tree) hold no new keyword.
std::vector<TwinTarget> flatKeywordPlaces()
{
    std::vector<TwinTarget> places;
    for (const TwinTarget &target : twinsOf("Keywords")->set)
        if (target.form == Form::Same || target.form == Form::Semicolons || target.form == Form::Commas)
            places.push_back(target);
    return places;
}

bool isPlace(const TagInfo &tag, const TwinTarget &place)
{
    return inGroup(tag, place.group) && namedAs(tag, place.name) && !isDerived(tag, false) && !inCopiedBlock(tag);
}

// The items of one stored list: those the item reading parted (the same group, name and copy),
// else the usual reading's value taken apart at its separator.
QList<QByteArray> itemsOf(const TagInfo &tag, const TwinTarget &place, const QList<TagInfo> &itemLists)
{
    QList<QByteArray> items;
    const auto listed = std::find_if(itemLists.begin(), itemLists.end(), [&](const TagInfo &item) {
        return item.name == tag.name && item.group[0] == tag.group[0] && item.group[1] == tag.group[1] &&
               item.copyNum == tag.copyNum && item.path == tag.path;
    });
    if (listed != itemLists.end())
        items = listed->value.split(MCMetadataWritePlan::kPathItemSeparator);
    else
        items = tag.value.split(','); // the usual reading joins the items with ", "
    if (place.form == Form::Semicolons || place.form == Form::Commas) {
        QList<QByteArray> parted;
        for (const QByteArray &item : items)
            parted += item.split(place.form == Form::Semicolons ? ';' : ',');
        items = parted;
    }
    return items;
}

} // namespace

MCPhotoHoldings MCPhotoHoldings::fromFile(const MCFile &file)
{
    MCPhotoHoldings holdings;
    const MCFileInfo &info = file.fileInfo();
    const QVariant loaded = info.keywords();
    if (loaded.typeId() == QMetaType::QString)
        holdings.keywords = loaded.toString().isEmpty() ? QStringList() : QStringList{loaded.toString()};
    else
        holdings.keywords = loaded.toStringList();
    const std::optional<QDateTime> captured = info.captureDate();
    if (captured && captured->isValid())
        holdings.captureDate = captured;
    holdings.hasPosition = info.GPSLatitude().isValid() && !info.GPSLatitude().isNull() && info.GPSLongitude().isValid() &&
                           !info.GPSLongitude().isNull();
    return holdings;
}

MCPhotoHoldings MCPhotoHoldings::fromReading(const QList<TagInfo> &tags, const QList<TagInfo> &itemLists)
{
    MCPhotoHoldings holdings;
    QSet<QString> seen;
    for (const TwinTarget &place : flatKeywordPlaces())
        for (const TagInfo &tag : tags) {
            if (!isPlace(tag, place))
                continue;
            for (const QByteArray &item : itemsOf(tag, place, itemLists)) {
                const QString keyword = QString::fromUtf8(item).trimmed();
                if (!keyword.isEmpty() && !seen.contains(keyword.toLower())) {
                    seen.insert(keyword.toLower());
                    holdings.keywords << keyword;
                }
            }
        }
    if (const std::optional<StoredDate> held = heldCaptureDate(tags)) {
        // Read as the photo list reads a date: a wall-clock reading in the local zone.
        std::optional<QDateTime> date = localDateTime(held->date, held->time);
        if (date && held->fraction.size() > 1)
            if (const std::optional<qint64> fraction = platform::subsecondNanoseconds(QString::fromLatin1(held->fraction.mid(1))))
                *date = date->addMSecs(*fraction / 1000000);
        if (date && date->isValid())
            holdings.captureDate = date;
    }
    holdings.holdsMakerClock = !makerClockMoments(tags).isEmpty();
    holdings.holdsMovieDates = std::any_of(tags.begin(), tags.end(), [](const TagInfo &tag) {
        return isMovieDate(tag.group[0], tag.group[1], tag.name) && isWholeMoment(exifMoment(tag.value.trimmed()));
    });
    auto holds = [&](const char *name) {
        return std::any_of(tags.begin(), tags.end(), [&](const TagInfo &tag) {
            return tag.name.compare(name, Qt::CaseInsensitive) == 0 && !tag.value.trimmed().isEmpty() &&
                   tag.group[0] != "Composite" && !inCopiedBlock(tag);
        });
    };
    holdings.hasPosition = holds("GPSLatitude") && holds("GPSLongitude");
    return holdings;
}

bool MCPhotoHoldings::holdsKeywordLists(const QList<TagInfo> &tags)
{
    std::vector<TwinTarget> places = flatKeywordPlaces();
    for (const TwinTarget &place : pathListPlaces())
        places.push_back(place);
    return std::any_of(tags.begin(), tags.end(), [&](const TagInfo &tag) {
        return std::any_of(places.begin(), places.end(), [&](const TwinTarget &place) { return isPlace(tag, place); });
    });
}


namespace {
const QByteArray kMarkedSeparator = QByteArray(", ") + MCMetadataWritePlan::kPathItemSeparator;
} // namespace

QByteArray MCPhotoHoldings::markedListOptions() { return "-sep\n" + kMarkedSeparator + '\n'; }

QList<TagInfo> MCPhotoHoldings::takeItemLists(QList<TagInfo> &markedReading)
{
    std::vector<TwinTarget> places = flatKeywordPlaces();
    for (const TwinTarget &place : pathListPlaces())
        places.push_back(place);
    QList<TagInfo> itemLists;
    for (TagInfo &tag : markedReading) {
        if (std::any_of(places.begin(), places.end(),
                        [&](const TwinTarget &place) { return inGroup(tag, place.group) && namedAs(tag, place.name); })) {
            TagInfo items = tag;
            items.value.replace(kMarkedSeparator, QByteArray(1, MCMetadataWritePlan::kPathItemSeparator));
            items.num.replace(kMarkedSeparator, QByteArray(1, MCMetadataWritePlan::kPathItemSeparator));
            itemLists.append(items);
        }
        tag.value.replace(kMarkedSeparator, ", ");
        tag.num.replace(kMarkedSeparator, ", ");
    }
    return itemLists;
}
