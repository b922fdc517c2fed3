#pragma once

// A motion photo in HEIF keeps its clip in a box of its own ('mpvd') at the end of the file,
// followed only by the phone's own blocks ('sefd'): the XMP's container directory counts the clip
// from the file's end, and the phone's blocks name the clip's place in the file. exiftool writes
// the picture's data box ('mdat') last whenever it writes a HEIF, behind the clip. These put the
// clip and the boxes behind it back at the end, the item locations of the boxes moved made to
// follow them, and the phone's note of the clip's place set to where the clip now stands.
#include <QByteArray>
#include <QByteArrayList>

#include <functional>

namespace MCMotionPhotoLayout {

// The types of the top-level boxes from a HEIF's clip box to its end (the clip box first), where
// the file is laid out as a motion photo with its clip last; empty for any other file.
QByteArrayList clipBoxTypes(const QByteArray &file);

// The top-level box of `type` of a HEIF, whole; empty when the file has none or its boxes cannot
// be read.
QByteArray topLevelBox(const QByteArray &file, const QByteArray &type);

// `file` with its boxes of `types` (a clip box and the boxes behind it, taken from `file`, or from
// `kept` where `file` has none of a type) moved to its end in that order. Empty when nothing is to
// be moved or the file's boxes or item locations cannot be read within its bytes.
QByteArray withClipLast(const QByteArray &file, const QByteArrayList &types, const QList<QByteArray> &kept = {});

// `edited` (the tool's rewrite of the motion photo `before`) with the clip and the boxes behind it
// put back at its end as `before` holds them, where every content region of `edited` reads the same
// through the new item locations; empty where `edited` is to stay as the tool wrote it (no motion
// photo, already so, or read otherwise laid out). With `restore`, the boxes behind the clip the
// tool took (a rebuild, a removal of the phone's blocks) come back from `before`, through `asKept`
// where it is given.
QByteArray clipLastChecked(const QByteArray &before, const QByteArray &edited, bool restore,
                           const std::function<QByteArray(const QByteArray &box)> &asKept = {});

} // namespace MCMotionPhotoLayout
