#pragma once

// The check of a photo read back after an edit, and its words for the photographer: the values
// that did not arrive, those still in the photo, and, for each kind of private data a
// photographer removes, the table of the tags that hold it.
#include "app/metadata/ExifTool.h"
#include "app/metadata/MCMetadataPlaces.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace metadataplan {

// What a read-back found amiss, as told to the user: the values that did not reach the photo
// and those still in it; empty when both lists are.
QString shortfallSentences(const QStringList &missing, const QStringList &remaining);

// Words for a tag in the message a photographer reads.
QString describe(const QByteArray &name, const QByteArray &group);

// A kind of private data the photographer chose to remove: the tags that hold it, by name
// (`name`: the tag's name, a PNG text's by the tag its keyword names), wherever they sit, and
// the copies its removal takes beyond those the stages name, where the photo has them.
struct RemovedKind
{
    const char *key;
    bool (*holds)(const TagInfo &tag, const QByteArray &name);
    std::vector<TwinTarget> copies;
};
const std::vector<RemovedKind> &removedKinds();

} // namespace metadataplan
