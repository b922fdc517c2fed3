#!/usr/bin/env bash
# Runs the Edit Metadata driver and one plain exiftool pass that deletes or sets the same tags
# over fresh copies of the same photos, in turn (driver, tool, driver, tool ...), and prints the
# CPU each took (user + system of the process and of the children it waited for: the driver's
# exiftool child counts for the driver) with the ratio driver / tool, run by run and as medians.
#
#   compare.sh [--runs N] [--task NAME]... [--camera-set DIR] [--camera-shapes DIR] [FILE...]
#
# Tasks (default: all four):
#   camera   the Remove Private Tags stage with the camera alone (presets/remove-camera)
#   shift    Shift Capture Date by one year and one day (presets/shift-capture-date)
#   owner    Set Copyright and Owner (presets/set-copyright-owner)
#   private  the factory preset Remove Private Tags (resources/Presets/Metadata)
# The tool's pass is one `exiftool -overwrite_original` over all the copies, with the
# assignments the stage's edit writes into such photos (see tool_arguments below).
#
# --camera-set DIR makes the 14 camera JPEGs with maker notes this benchmark was written for:
# DIR's camera-pentax-time.jpg, camera-mpf-preview.jpg, ifd0-datetimeoriginal.jpg and
# phone-samsung-trailer.jpg (the peer samples beside the repository, ../shared/peer-samples) three
# times each, and the project's tests/data/metadata/synthetic-makernote.jpg twice.
# --camera-shapes DIR adds the 14 photos make-camera-set.sh makes from the same peer samples (an XMP
# packet with the camera's values, a thumbnail with EXIF of its own, the camera's description in
# the comments), made afresh in a temporary folder. FILEs are added.
# QUILLON_EDIT_METADATA_BENCH names another driver; QUILLON_EDIT_METADATA_BENCH_BEFORE adds the
# driver of an earlier build, run in the same turns, for a before/after comparison.
# Needs /usr/bin/time, exiftool and python3 (for the medians).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
driver=${QUILLON_EDIT_METADATA_BENCH:-$repo/build/bin/quillonx-edit-metadata-bench}
before=${QUILLON_EDIT_METADATA_BENCH_BEFORE:-}
runs=5
shapes=
tasks=()
files=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --task) tasks+=("$2"); shift 2 ;;
    --camera-set)
      for round in 1 2 3; do
        for name in camera-pentax-time camera-mpf-preview ifd0-datetimeoriginal phone-samsung-trailer synthetic-makernote; do
          [[ $round == 3 && $name == synthetic-makernote ]] && continue
          if [[ $name == synthetic-makernote ]]; then files+=("$repo/tests/data/metadata/$name.jpg")
          else files+=("$2/$name.jpg"); fi
        done
      done
      shift 2 ;;
    --camera-shapes)
      shapes=$(mktemp -d)
      "$here/make-camera-set.sh" "$shapes/set" "$2" >/dev/null 2>&1 || { echo "the camera shapes could not be made" >&2; exit 2; }
      files+=("$shapes"/set/*.jpg)
      shift 2 ;;
    -h|--help) sed -n 2,26p "$0"; exit 0 ;;
    *) files+=("$1"); shift ;;
  esac
done
[[ ${#files[@]} -gt 0 ]] || { sed -n 2,26p "$0"; exit 2; }
[[ ${#tasks[@]} -gt 0 ]] || tasks=(camera shift owner private)
for f in "${files[@]}"; do [[ -f $f ]] || { echo "no such photo: $f" >&2; exit 2; }; done
[[ -x $driver ]] || { echo "no driver at $driver (build it first)" >&2; exit 2; }

preset_of() {
  case "$1" in
    camera) echo "$here/presets/remove-camera.metadatapreset" ;;
    shift) echo "$here/presets/shift-capture-date.metadatapreset" ;;
    owner) echo "$here/presets/set-copyright-owner.metadatapreset" ;;
    private) echo "$repo/resources/Presets/Metadata/002_Remove Private Tags.metadatapreset" ;;
    *) echo "unknown task $1" >&2; exit 2 ;;
  esac
}

# What one exiftool pass writes for the task: the tags the stage's edit deletes or sets.
tool_arguments() {
  local camera=(-Make= -Model= -OwnerName= -SerialNumber= -LensMake= -LensModel= -LensInfo= -LensSerialNumber=
                -Software= -ImageDescription= -Lens= -LensID= -Firmware= -MakerNotes:all= -XMP-exif:MakerNote=)
  case "$1" in
    camera) printf '%s\n' "${camera[@]}" ;;
    shift) printf '%s\n' "-AllDates+=1:0:1 0:0:0" "-XMP:DateCreated+=1:0:1 0:0:0" "-IPTC:DateCreated+=1:0:1" ;;
    owner) printf '%s\n' "-Artist=Ånne Berg" "-Copyright=(c) Ånne Berg" "-IPTC:By-line=Ånne Berg" \
             "-IPTC:CopyrightNotice=(c) Ånne Berg" "-XMP-dc:Creator=Ånne Berg" "-XMP-dc:Rights=(c) Ånne Berg" "-EXIF:OwnerName=Ånne Berg" \
             -codedcharacterset=utf8 ;;
    private) printf '%s\n' -gps:all= -BurstUUID= -XMP:all= -IPTC:all= -Artist= -IPTC:By-line= -Copyright= \
               -IPTC:CopyrightNotice= -UserComment= -DocumentName= -HostComputer= -Comment= "${camera[@]}" -AllDates= \
               -XMP-photoshop:DateCreated= -IPTC:DateCreated= -IPTC:TimeCreated= -XMP-exif:DateTimeDigitized= \
               -IPTC:DigitalCreationDate= -IPTC:DigitalCreationTime= -XMP-tiff:DateTime= -IFD1:ModifyDate= \
               "-EXIF:OffsetTime*=" "-EXIF:SubSecTime*=" -GPS:GPSDateStamp= -GPS:GPSTimeStamp= -XMP-exif:GPSDateTime= ;;
  esac
}

work=$(mktemp -d)
trap 'rm -rf "$work" ${shapes:+"$shapes"}' EXIT

# fresh DIR: the photos copied into DIR under names of their own (a photo may come twice).
fresh() {
  rm -rf "$1"; mkdir -p "$1"
  local i=0
  for f in "${files[@]}"; do
    i=$((i + 1))
    cp "$f" "$1/$(printf '%02d' $i)-$(basename "$f")"
    chmod u+w "$1/$(printf '%02d' $i)-$(basename "$f")" # the samples may be read-only
  done
}

# cpu NAME COMMAND...: the CPU seconds (user + system, children included) of one run, appended
# to NAME's list; the command's output goes to NAME.log.
cpu() {
  local name=$1; shift
  /usr/bin/time -f "%U %S %e" -o "$work/time" "$@" >>"$work/$name.log" 2>&1 || true
  read -r user sys wall < <(tail -n1 "$work/time")
  echo "$user $sys $wall" >>"$work/$name.runs"
}


for task in "${tasks[@]}"; do
  preset=$(preset_of "$task")
  mapfile -t arguments < <(tool_arguments "$task")
  rm -f "$work"/*.runs "$work"/*.log
  for ((run = 0; run <= runs; run++)); do # run 0 warms the caches and is not counted
    fresh "$work/ours"; fresh "$work/tool"
    cpu ours env QT_QPA_PLATFORM=offscreen QUILLONX_RESOURCES="$repo/resources" "$driver" "$preset" "$work"/ours/*
    if [[ -n $before ]]; then
      fresh "$work/before"
      cpu before env QT_QPA_PLATFORM=offscreen QUILLONX_RESOURCES="$repo/resources" "$before" "$preset" "$work"/before/*
    fi
    cpu tool exiftool -overwrite_original -m "${arguments[@]}" "$work"/tool/*
    if [[ $run == 0 ]]; then rm -f "$work"/*.runs; fi
  done
  echo "== $task: ${#files[@]} photos, $runs runs (driver's summary of its last run: $(grep -E 'edited, ' "$work/ours.log" | tail -n1))"
  python3 - "$work" "$before" <<'PY'
import statistics, sys, os
work, before = sys.argv[1], sys.argv[2]
def load(name):
    rows = [list(map(float, line.split())) for line in open(os.path.join(work, name + ".runs"))]
    return [(u + s, w) for u, s, w in rows]
tool = load("tool")
names = ["ours"] + (["before"] if before else [])
print("%-8s %10s %10s %12s" % ("", "CPU s", "wall s", "CPU / tool"))
for name in names + ["tool"]:
    rows = load(name)
    ratios = [a[0] / b[0] for a, b in zip(rows, tool) if b[0] > 0]
    print("%-8s %10.3f %10.3f %12s   runs: %s" % (
        name, statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows),
        "%.2f" % statistics.median(ratios) if name != "tool" else "", " ".join("%.2f" % r[0] for r in rows)))
PY
done
