#pragma once

// The check by bytes after an edit: the photo's content regions (its picture, its clip, a phone's
// blocks and their index, a HEIF's items, a movie's tracks and their samples) read from the copy as
// the edit leaves it, compared with those of the photo as the edit started from it (with what the
// edit itself wrote in place). What an edit may change in each region, its readers say
// (MCPhotoContent::Held); the check only compares.
#include "app/metadata/MCPhotoContent.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

namespace MCContentCheck {

// Why the edited `after` may not replace the photo `before`: the regions it changed or lost, for the
// photographer; empty where every region holds its bytes. The regions that hold the metadata itself
// are the edit's to write, the dates of the file's structure too where `scope` writes dates, and the
// regions it names are not compared. A photo whose regions cannot be read before is not judged here,
// but for a raw of a structure of its own (a CRW, an X3F, a Phase One IIQ), whose raw data and
// pictures only those regions find: the edit may not replace it.
QString changedContent(const QByteArray &before, const QByteArray &after, const MCPhotoContent::EditScope &scope = {});
// The same where only the picture is compared (`onlyPicture`: a JPEG whose trailer the tool may
// write into, or took as asked), the images an index of the photo's own finds beside it, or every
// region.
QString changedContent(const QByteArray &before, const QByteArray &after, bool onlyPicture);

// The bytes of the file at `path` where it is of a kind whose regions are read (a JPEG, an ISO
// base media file, a PNG, a file laid out as TIFF, a RAF, an MRW, a CRW or an X3F); empty for any
// other file, or where it cannot be read.
QByteArray contentsOf(const QString &path);

} // namespace MCContentCheck
