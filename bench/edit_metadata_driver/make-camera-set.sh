#!/usr/bin/env bash
# Makes a set of 14 camera JPEGs in the shapes camera photos come in after a photo manager or
# the camera wrote to them, from real camera photos, with exiftool:
#
#   make-camera-set.sh OUT-DIR [PEER-SAMPLES-DIR]
#
#   xmp        an XMP packet with the camera's values (tiff:Make, tiff:Model, aux:SerialNumber,
#              aux:Lens) beside a rating and keywords, as a photo manager writes it
#   thumbexif  an EXIF thumbnail that carries EXIF of its own (make, model, dates)
#   comment    the camera's description (its model, as some cameras write it) repeated in the
#              Exif UserComment and the JPEG comment
#   keywords   keywords in the XMP subject
#
# The photos: the peer samples camera-pentax-time.jpg, camera-mpf-preview.jpg,
# ifd0-datetimeoriginal.jpg and phone-samsung-trailer.jpg (PEER-SAMPLES-DIR, by default
# ../shared/peer-samples beside the repository) and the project's
# tests/data/metadata/synthetic-makernote.jpg. OUT-DIR is made anew; nothing is written
# elsewhere. Use it as the FILEs of compare.sh or breakdown.py.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
[[ $# -ge 1 ]] || { sed -n 2,19p "$0"; exit 2; }
out=$1
peers=${2:-$repo/../shared/peer-samples}
for name in camera-pentax-time camera-mpf-preview ifd0-datetimeoriginal phone-samsung-trailer; do
  [[ -f $peers/$name.jpg ]] || { echo "no such photo: $peers/$name.jpg" >&2; exit 2; }
done
rm -rf "$out"; mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source_of() {
  case "$1" in
    pentax) echo "$peers/camera-pentax-time.jpg" ;;
    mpf) echo "$peers/camera-mpf-preview.jpg" ;;
    kodak) echo "$peers/ifd0-datetimeoriginal.jpg" ;;
    samsung) echo "$peers/phone-samsung-trailer.jpg" ;;
    canon) echo "$repo/tests/data/metadata/synthetic-makernote.jpg" ;;
  esac
}

# The XMP a photo manager writes: the camera's values copied from the EXIF, with a serial number
# and a lens where the camera gave none.
xmp() {
  exiftool -q -m -overwrite_original '-XMP-tiff:Make<Make' '-XMP-tiff:Model<Model' \
    -XMP-aux:SerialNumber=4021318 '-XMP-aux:Lens=18-55mm f/3.5-5.6' -XMP-xmp:Rating=3 "$1"
}

keywords() {
  exiftool -q -m -overwrite_original -XMP-dc:Subject=harbour -XMP-dc:Subject=evening "$1"
}

# A thumbnail with EXIF of its own: the photo's thumbnail (or one made from the picture) given the
# camera's make, model and dates, written back as the photo's thumbnail.
thumbexif() {
  local thumb=$work/thumb.jpg
  exiftool -b -ThumbnailImage "$1" >"$thumb" || true
  if [[ ! -s $thumb ]]; then
    convert "$1" -thumbnail 160x120 -strip "$thumb"
  fi
  exiftool -q -m -overwrite_original -tagsFromFile "$1" -Make -Model -DateTimeOriginal -CreateDate \
    '-ModifyDate<DateTimeOriginal' "$thumb"
  exiftool -q -m -overwrite_original "-ThumbnailImage<=$thumb" "$1"
}

comment() {
  exiftool -q -m -overwrite_original '-ImageDescription<Model' '-ExifIFD:UserComment<Model' '-Comment<Model' "$1"
}

i=0
# photo, then the shapes it gets
while read -r photo shapes; do
  i=$((i + 1))
  target=$(printf '%s/%02d-%s-%s.jpg' "$out" "$i" "$photo" "${shapes// /-}")
  cp "$(source_of "$photo")" "$target"
  chmod u+w "$target"
  for shape in $shapes; do "$shape" "$target"; done
done <<'SET'
pentax xmp
pentax thumbexif
pentax xmp comment
mpf xmp
mpf thumbexif
kodak xmp
kodak comment
samsung xmp
samsung thumbexif xmp
canon xmp
canon xmp comment keywords
pentax xmp thumbexif
mpf xmp
canon comment
SET
ls "$out"
