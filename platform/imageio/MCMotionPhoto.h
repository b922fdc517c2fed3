#pragma once

// What a converted file keeps of the items a phone stores beside its picture: a motion photo's
// clip (Google's motion photo and its older MicroVideo form, Samsung's in its trailer or its
// HEIF box), and the other items a container directory lists (a gain map, a depth map). A
// conversion writes the picture alone, so the XMP that says the file holds them, or gives the
// source file's layout of them, goes; every other XMP property stays. Internal to
// platform/imageio: the metadata writer includes it (it brings exiv2 along).
#include <QString>
#include <QStringList>

#include <exiv2/exiv2.hpp>

#include <string>

namespace platform {

// What of `xmp` describes items outside the picture, which a converted file does not hold:
// GCamera's motion-photo properties (MotionPhoto, MotionPhotoVersion,
// MotionPhotoPresentationTimestampUs) and its older MicroVideo ones (MicroVideo,
// MicroVideoVersion, MicroVideoOffset, MicroVideoPresentationTimestampUs), each set where it
// says there is a clip (a value other than 0), and the container directory (Container:Directory),
// whose items give the lengths and padding of the source file's parts. By namespace, whatever
// prefix the packet gave it.
struct UncarriedItems
{
    QStringList properties; // the properties that go, as "GCamera:MotionPhoto", in stored order
    QStringList items;      // what they describe, for the log: "the motion photo's clip (video/mp4)"
    bool isEmpty() const { return properties.isEmpty(); }
};
UncarriedItems uncarriedItemsOf(const Exiv2::XmpData &xmp);

// Takes those properties out of `xmp`; a source packet that did not decode (`packet`, carried
// as it stands) loses them as text, or stays behind whole where it cannot be edited. Says in the
// log, once, what of the photo `sourceName` was left out and why.
void leaveOutUncarriedItems(Exiv2::XmpData &xmp, std::string &packet, const QString &sourceName);

} // namespace platform
