#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

// The data of a zlib stream, as a compressed PNG text chunk holds it; nothing when it breaks
// off, is damaged or inflates past `limit` bytes.
std::optional<QByteArray> inflatedZlib(QByteArrayView stream, qsizetype limit);

// The bytes of a raw profile's text, the form image editors store a profile in a PNG text
// chunk ("Raw profile type iptc", "Raw profile type xmp"): a line break, the profile's name and
// its length in bytes on lines of their own, then the bytes as hexadecimal digits over as many
// lines as they take. Nothing when it is damaged: a digit that is not hexadecimal, or digits
// for more or fewer bytes than its length.
std::optional<QByteArray> rawProfileBytes(QByteArrayView text);

// The PNG `png` with the XMP packet ImageMagick keeps in a raw profile (a text chunk "Raw
// profile type xmp") moved into the chunk where XMP belongs and where the metadata tool writes
// it: an uncompressed international text chunk "XML:com.adobe.xmp", in the raw profile's place.
// Every other byte as it was. Empty when there is nothing to move or it cannot be moved whole:
// no raw XMP profile or more than one, a chunk "XML:com.adobe.xmp" beside it, a profile that is
// damaged or whose packet is no UTF-8 text (or holds a NUL, which such a chunk cannot), or a
// file that cannot be walked to its end.
QByteArray pngWithStandardXmp(const QByteArray &png);

// The PNG `png` without the text chunks (tEXt, zTXt, iTXt) whose keyword `removes` answers true
// for; every other byte as it was. Empty when none goes, or when `png` is no PNG or its chunks
// break off before the end of the image (a file that cannot be walked is left alone).
QByteArray pngWithoutTextChunks(const QByteArray &png, const std::function<bool(QByteArrayView keyword)> &removes);

// One text chunk of a PNG as stored: its kind ("tEXt", "zTXt" or "iTXt"), keyword, and for
// international text its language and translated keyword; the text inflated where the chunk is
// compressed (Latin-1 in tEXt and zTXt, UTF-8 in iTXt).
struct PngText
{
    QByteArray kind;
    QByteArray keyword;
    QByteArray language;
    QString translatedKeyword;
    QString text;
    bool compressed = false;
};

// The text chunks of `png` in file order; a damaged one (its text does not inflate) is left out.
QList<PngText> pngTexts(const QByteArray &png);

// What becomes of one text chunk.
struct PngTextChange
{
    enum Kind { Keep, Remove, Replace };
    Kind kind = Keep;
    QString text; // the new text, for Replace
};

// The PNG `png` with each text chunk changed as `change` answers for it: removed, or its text
// replaced in a chunk of the same kind at the same place (the same compression, language and
// translated keyword; a text Latin-1 cannot hold turns a tEXt or zTXt chunk into an
// international one). Every other byte as it was. Empty when nothing changes, or when `png`
// cannot be walked to its end or a new text cannot be compressed.
QByteArray pngWithChangedTexts(const QByteArray &png, const std::function<PngTextChange(const PngText &)> &change);

// The PNG `edited` with the text chunks that stood behind the image data in `original` (the
// same photo before an edit) behind it again. PNG allows text chunks on either side of the
// image data, and readers find them on both; a writer that puts every text it keeps in front
// (the metadata tool does) would move them. A text counts as the same by its keyword: one whose
// keyword stood only behind the image data in `original` goes back there, in the order `edited`
// has them, right after the last image data chunk; every other byte as it was. Empty when
// nothing moves, or when either file cannot be walked to its end.
QByteArray pngWithTextsPlacedAs(const QByteArray &edited, const QByteArray &original);

} // namespace platform
