#pragma once

// The XMP properties a rebuild of the metadata must keep: read before it as lines, compared
// with those after it, and the properties lost copied back from the photo by name. A phone's
// container directory lists thousands of items, each of several properties, so every step here
// costs the number of lines, never its square.
#include "app/metadata/ExifTool.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>

namespace rebuildxmp {

// The XMP properties of a reading (with "-a -u -XMP:all") as "group:name=value" lines, sorted:
// the name of the program that wrote the packet and the note of extended XMP (a digest of it)
// left out.
QStringList propertyLines(const QList<TagInfo> &tags);

// The properties of a reading the tool has no definition of ("group:name"): it reads them only
// as unknown ones and cannot write them by name, and a copy that names them costs the tool
// a search of all its tables for every item of them.
QSet<QByteArray> undefinedPlaces(const QList<TagInfo> &tags);

// The lines of `held` that `now` lacks, each as often as `held` has it more: both sorted as
// propertyLines() sorts them. In the order of `held`.
QStringList linesLost(const QStringList &held, const QStringList &now);

// The arguments that copy the properties of `lost` lines from a photo, "-group:name" once each in
// the order of the lines: none for a name the tool cannot take, or one in `undefined`.
QByteArray copyArguments(const QStringList &lost, const QSet<QByteArray> &undefined);

} // namespace rebuildxmp
