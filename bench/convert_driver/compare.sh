#!/usr/bin/env bash
# Runs one batch through the conversion benchmark driver, through vips and through
# ImageMagick's convert with the equivalent operations, beside the codec's own floors, and
# prints the figures side by side.
#
#   compare.sh [--scale N] [--sharpen] [--cores LIST] [--runs N] [--no-convert] PRESET.convertpreset FILE...
#
# The output format and quality come from the preset; --scale N (fit the long side into N
# pixels) and --sharpen add the operations to vips and convert that the preset's stages do,
# so keep them in step with the preset. --cores runs every tool under `taskset -c LIST`
# ("0,1" for two cores). --runs N runs every tool N times, alternating, and prints medians.
# For JPEG output the rows also hold `vips thumbnail` straight to JPEG (reduced decoding, no
# sharpening: the peer to beat), the full decode+encode floor (`djpeg | cjpeg`) and, with
# --scale, the reduced-decode floor (`djpeg -scale 1/2 | cjpeg`) file after file and with as
# many files at once as there are cores (`xargs -P`).
# Columns: wall seconds, CPU seconds (user + system) and the system part, peak memory of the
# largest process (the floors' is that of the shell running the pipes, so it is left out).
# Needs the driver built (build/bin), /usr/bin/time, and djpeg/cjpeg for the floors.
# QUILLON_CONVERT_BENCH names another driver; QUILLON_CONVERT_BENCH_BEFORE adds a row "before"
# for a second driver (an earlier build), run in the same batch for a before/after comparison.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
driver=${QUILLON_CONVERT_BENCH:-$here/../../build/bin/quillonx-convert-bench}
scale=""
sharpen=0
cores=""
runs=1
with_convert=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --scale) scale=$2; shift 2 ;;
    --sharpen) sharpen=1; shift ;;
    --cores) cores=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --no-convert) with_convert=0; shift ;;
    *) break ;;
  esac
done
[[ $# -ge 2 ]] || { sed -n 2,20p "$0"; exit 2; }
preset=$1; shift
files=("$@")

read -r format quality < <(python3 - "$preset" <<'PY'
import plistlib, sys
p = plistlib.load(open(sys.argv[1], "rb"))
print(p.get("format", 1), int(round(100 * p.get("quality", 0.8))))
PY
)
extensions=(gif jpg jp2 pdf png tiff bmp heic)
ext=${extensions[$format]}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# measure NAME COMMAND...: wall, user and system seconds and peak memory of one command,
# appended to the name's list of runs.
declare -A runs_of
measure() {
  local name=$1; shift
  local pin=()
  [[ -n $cores ]] && pin=(taskset -c "$cores")
  rm -rf "$work/$name.out"
  /usr/bin/time -f "%e %U %S %M" -o "$work/$name.time" "${pin[@]}" "$@" >/dev/null 2>"$work/$name.err" || {
    echo "$name failed:"; cat "$work/$name.err"; return 1; }
  runs_of[$name]+="$(tail -n1 "$work/$name.time")"$'\n'
}
tools=()
printf '%s\n' "${files[@]}" > "$work/files.txt"
vips_batch() {
  mapfile -t files < "$work/files.txt"
  mkdir -p "$work/vips"
  for f in "${files[@]}"; do
    local out="$work/vips/$(basename "${f%.*}").$ext"
    if [[ -n $scale ]]; then
      vips thumbnail "$f" "$work/vips/tmp.v" "$scale" --size down
    else
      vips copy "$f" "$work/vips/tmp.v"
    fi
    if [[ $sharpen == 1 ]]; then
      vips sharpen "$work/vips/tmp.v" "$work/vips/tmp2.v" && mv "$work/vips/tmp2.v" "$work/vips/tmp.v"
    fi
    case $ext in jpg|heic|jp2) vips copy "$work/vips/tmp.v" "$out[Q=$quality]" ;; *) vips copy "$work/vips/tmp.v" "$out" ;; esac
  done
}
convert_batch() {
  mapfile -t files < "$work/files.txt"
  mkdir -p "$work/convert"
  for f in "${files[@]}"; do
    local args=("$f" -auto-orient)
    [[ -n $scale ]] && args+=(-resize "${scale}x${scale}>")
    [[ $sharpen == 1 ]] && args+=(-sharpen 0x1)
    convert "${args[@]}" -quality "$quality" "$work/convert/$(basename "${f%.*}").$ext"
  done
}
# `vips thumbnail` straight to the output: decodes a JPEG at reduced size, does not sharpen.
thumbnail_batch() {
  mapfile -t files < "$work/files.txt"
  mkdir -p "$work/thumbnail"
  for f in "${files[@]}"; do
    vips thumbnail "$f" "$work/thumbnail/$(basename "${f%.*}").$ext[Q=$quality]" "$scale" --size down
  done
}
# The codec alone: decode and encode every file, at full size or at half size.
floor_batch() {
  mapfile -t files < "$work/files.txt"
  for f in "${files[@]}"; do
    djpeg $1 "$f" | cjpeg -quality "$quality" > "$work/floor.jpg"
  done
}
# The driver into an empty folder: driver_batch NAME DRIVER.
driver_batch() {
  mapfile -t files < "$work/files.txt"
  rm -rf "${work:?}/$1"
  "$2" "$preset" "$work/$1" "${files[@]}"
}
# The reduced-decode floor with one file per core at once.
floor_half_parallel() {
  local n
  n=$(nproc)
  tr '\n' '\0' < "$work/files.txt" | xargs -0 -P "$n" -I{} sh -c \
    'djpeg -scale 1/2 "$1" | cjpeg -quality "$2" > "$3/floor-$$.jpg"; rm -f "$3/floor-$$.jpg"' _ {} "$quality" "$work"
}
export -f driver_batch vips_batch convert_batch thumbnail_batch floor_batch floor_half_parallel
export work scale sharpen quality ext preset

tools=(quillon)
[[ -n ${QUILLON_CONVERT_BENCH_BEFORE:-} ]] && tools+=(before)
tools+=(vips)
with_floors=0
if [[ $ext == jpg ]] && command -v djpeg >/dev/null && command -v cjpeg >/dev/null; then
  with_floors=1
  tools+=(floor)
  [[ -n $scale ]] && tools+=(thumbnail floor_half floor_half_par)
fi
[[ $with_convert == 1 ]] && tools+=(convert)

for ((run = 0; run < runs; run++)); do
  measure quillon bash -c 'driver_batch quillon "$1"' _ "$driver"
  [[ -n ${QUILLON_CONVERT_BENCH_BEFORE:-} ]] && measure before bash -c 'driver_batch before "$1"' _ "$QUILLON_CONVERT_BENCH_BEFORE"
  measure vips bash -c vips_batch
  if [[ $with_floors == 1 ]]; then
    measure floor bash -c 'floor_batch ""'
    if [[ -n $scale ]]; then
      measure thumbnail bash -c thumbnail_batch
      measure floor_half bash -c 'floor_batch "-scale 1/2"'
      measure floor_half_par bash -c floor_half_parallel
    fi
  fi
  [[ $with_convert == 1 ]] && measure convert bash -c convert_batch
done

# median COLUMN NAME: the median of one column over the name's runs.
median() {
  printf '%s' "${runs_of[$2]}" | awk -v c="$1" 'NF {print $c}' | sort -g |
    awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)${cores:+, cores $cores}, medians of $runs run(s)"
printf '%-15s %8s %8s %8s %8s %8s %10s\n' tool seconds files/s cpu_s sys_s peak_MB vs_quillon
quillon_seconds=$(median 1 quillon)
for tool in "${tools[@]}"; do
  s=$(median 1 "$tool")
  cpu=$(echo "$(median 2 "$tool") + $(median 3 "$tool")" | bc -l)
  mem=$(( $(median 4 "$tool") / 1024 ))
  [[ $tool == floor* ]] && mem=0
  printf '%-15s %8.2f %8.2f %8.2f %8.2f %8s %10.2f\n' "$tool" "$s" "$(echo "${#files[@]} / $s" | bc -l)" \
    "$cpu" "$(median 3 "$tool")" "$([[ $mem == 0 ]] && echo - || echo $mem)" "$(echo "$s / $quillon_seconds" | bc -l)"
done
