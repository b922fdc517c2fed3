#!/usr/bin/env python3
"""Converts camera photos with two builds into every output format and reports, per maker, how
much of each camera's maker note the outputs carry, and every photo whose note reads otherwise
after the one build than after the other.

    scripts/compare-maker-notes.py BEFORE-BUILD AFTER-BUILD [--jobs N]
        [--formats jpeg,tiff,png,heic] [--stages] [--cases plain,owner,...] [--samples DIR] [FILE...]

BEFORE-BUILD and AFTER-BUILD are build folders holding bin/quillonx-convert-bench. Without files
it takes the top level of the camera sample set (the JPEGs of the `jpg/` folder of
drewnoakes/metadata-extractor-images): --samples DIR, else $QUILLON_CAMERA_SAMPLES, else
../samples/jpg beside the checkout; and the JPEG and TIFF photos with a maker note of tests/data/
and of ../shared/peer-samples/ (beside the checkout; $QUILLON_PEER_SAMPLES names another folder).

Photos in which neither exiftool nor exiv2 reads a maker note are left aside (the report counts
them). Each other photo is converted by each build's driver with a plain preset of each format (no stage at
all) and, with --stages, also with each metadata stage alone: a copyright and owner set (a short
owner, and one longer than any camera's owner field), a capture date shifted by an hour, keywords
added, and each removal of Remove Private Tags (--cases names the cases to run, "plain" among
them). The photos go to the driver in batches,
--jobs drivers at once (4 unless told). Each output is read with
`exiftool -j -a -u -G1 -n -IFD0:Make -MakerNotes:all -Warning` (many files per call) and with
`exiv2 -pa`, beside the driver's log (its warnings on stderr, such as "The maker note of X is left
out of the converted file: why"), and compared with the source read the same way. Everything runs
in a temporary folder: the sources are linked there under plain names, every batch's outputs go
as soon as they are read, and nothing is left behind.

The report gives, for each build, case (plain, stages) and format, a table per maker (the
source's EXIF Make, with the company's suffixes dropped):
  photos   sources with a maker note (exiftool reads at least one value of it)
  carried  outputs in which exiftool reads maker-note values
  same     values exiftool reads the same in source and output
  changed  values read in both, otherwise
  lost     values read in the source, not in the output
  new      values read in the output, not in the source
  left out outputs whose note the driver says it left out (the reasons are listed below it)
  exiv2    outputs of which exiv2 reads maker-note keys / sources of which it does
  warned   outputs with an exiftool warning their source does not have
  failed   photos the driver did not convert
then, for the AFTER build, every photo and format that loses, changes or gains values, whose
note is left out or whose output has a new exiftool warning; and last every photo, case and
format whose output reads differently after the two builds (maker-note values, the driver's log
about it, exiv2's keys, exiftool's warnings), with the tags lost, changed and gained. Exits with 0 whatever differs: the report is to be read.

A value is a tag of exiftool's MakerNotes group (family 1 group and name; a tag read twice counts
twice). Ignored, as they say where a value is stored and move with any rewrite: PreviewImageStart,
ThumbnailOffset, JpgFromRawStart, OtherImageStart, VRDOffset, OriginalDecisionDataOffset and
FaceInfoOffset. Lengths are compared. Binary values compare by their size (exiftool without -b).
An exiv2 key counts as a maker note's when it is an Exif key whose group is not one of the
standard directories (Image, Image2…, Photo, GPSInfo, Iop, Thumbnail, SubImage…, SubThumb…,
MpfInfo, PanasonicRaw) nor exiv2's MakerNote.Offset/ByteOrder pseudo-group.
"""
import argparse
import collections
import concurrent.futures
import json
import os
import plistlib
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Output formats: the preset's format number and the extension the converter gives it.
FORMATS = {"jpeg": (1, "jpg"), "tiff": (5, "tiff"), "png": (4, "png"), "heic": (7, "heic")}

# The metadata stages of the --stages cases, each alone (the conversion's stage IDs): copyright
# and owner set with a short owner and with one longer than any camera's owner field (a Canon's
# holds 32 bytes), the capture date shifted by an hour, keywords added, and each removal of
# Remove Private Tags. A removal of the camera's data takes the maker note: its outputs are
# expected to hold none.
SHIFT = dict(years=0, months=0, days=0, hours=1, minutes=0, seconds=0, usesCreatedDateIfMissing=False)
LONG_OWNER = "Anne-Marie Christensen-Oldenburg of Aarhus, Denmark"
REMOVALS = ("removesCaptureDate", "removesGPS", "removesCameraInfo", "removesOwnerCopyrightInfo", "removesIPTC")


def removal(switch):
    return dict(stageID=3, **{name: name == switch for name in REMOVALS})


STAGE_CASES = {
    "owner": [dict(stageID=31, copyright="(c) Anne Berg", owner="Anne Berg")],
    "owner-long": [dict(stageID=31, copyright="(c) Anne Berg", owner=LONG_OWNER)],
    "shift": [dict(stageID=28, **SHIFT)],
    "keywords": [dict(stageID=30, keywords="Alpha, Beta", removesExistingKeywords=False)],
    "rm-date": [removal("removesCaptureDate")],
    "rm-gps": [removal("removesGPS")],
    "rm-camera": [removal("removesCameraInfo")],
    "rm-owner": [removal("removesOwnerCopyrightInfo")],
    "rm-iptc": [removal("removesIPTC")],
}

# Maker-note tags that say where a value is stored, not what it is.
IGNORED = {"PreviewImageStart", "ThumbnailOffset", "JpgFromRawStart", "OtherImageStart", "VRDOffset",
           "OriginalDecisionDataOffset", "FaceInfoOffset"}

# exiv2's groups that are not a maker's.
EXIV2_STANDARD = re.compile(r"^(Image\d*|Photo|GPSInfo|Iop|Thumbnail|MakerNote|MpfInfo|SubImage\d+|SubThumb\d+|"
                            r"PanasonicRaw)$")

LEFT_OUT = re.compile(r"The maker note of (.+?) is left out of the converted file: (.*)$")

PHOTO_EXTENSIONS = (".jpg", ".jpeg", ".jpe", ".tif", ".tiff")

# A maker's usual spellings of its name in EXIF Make.
MAKERS = [
    (r"^eastman kodak|^kodak", "Kodak"), (r"^asahi|^pentax|^ricoh imaging", "Pentax"),
    (r"^seiko epson|^epson", "Epson"), (r"^hewlett|^hp\b", "HP"), (r"^konica minolta", "Konica Minolta"),
    (r"^minolta", "Minolta"), (r"^konica", "Konica"), (r"^nikon", "Nikon"), (r"^olympus|^om digital", "Olympus"),
    (r"^fuji", "Fujifilm"), (r"^lge?\b", "LG"), (r"^sony ericsson", "Sony Ericsson"), (r"^htc", "HTC"),
    (r"^dji", "DJI"), (r"^gopro", "GoPro"), (r"^sanyo", "Sanyo"), (r"^casio", "Casio"),
]


def maker_name(make):
    if make is None or not str(make).strip():
        return "(no Make)"
    make = str(make)
    text = " ".join(make.replace("\0", " ").split())
    lower = text.lower()
    for pattern, name in MAKERS:
        if re.search(pattern, lower):
            return name
    word = re.split(r"[\s,.]+", text)[0]
    if word.isupper() or word.islower():
        return word.upper() if len(word) <= 3 else word.capitalize()
    return word

# ---------------------------------------------------------------- reading


def exiftool_read(paths):
    """{path: (make, {tag: value text}, [warnings])} for the files that exist."""
    paths = [p for p in paths if os.path.exists(p)]
    readings = {}
    if not paths:
        return readings
    out = subprocess.run(["exiftool", "-j", "-a", "-u", "-G1", "-n", "-api", "largefilesupport=1", "-charset",
                          "filename=utf8", "-IFD0:Make", "-MakerNotes:all", "-Warning"] + paths,
                         capture_output=True)

    def pairs(items):
        # -a reads a tag as often as it is stored: the second and later get a number.
        merged, seen = {}, collections.Counter()
        for key, value in items:
            seen[key] += 1
            merged[key if seen[key] == 1 else "%s#%d" % (key, seen[key])] = value
        return merged

    try:
        entries = json.loads(out.stdout.decode("utf-8", "replace"), object_pairs_hook=pairs)
    except ValueError:
        entries = []
    for entry in entries:
        path = entry.pop("SourceFile", None)
        make, values, warnings = None, {}, []
        for key, value in entry.items():
            group, _, name = key.partition(":")
            base = name.split("#")[0]
            if group == "IFD0" and base == "Make":
                make = make or value
            elif group == "ExifTool":
                if base == "Warning":
                    warnings.append(str(value))
            elif base not in IGNORED:
                values[key] = json.dumps(value, ensure_ascii=False, sort_keys=True)
        readings[path] = (make, values, warnings)
    for p in paths:
        readings.setdefault(p, (None, {}, ["(exiftool read nothing: %s)" % out.stderr.decode("utf-8", "replace")
                                           .strip()[-160:]]))
    return readings


def exiv2_read(path):
    """(the maker-note keys exiv2 reads, its first complaint)."""
    if not os.path.exists(path):
        return 0, ""
    out = subprocess.run(["exiv2", "-pa", path], capture_output=True)
    count = 0
    for line in out.stdout.decode("utf-8", "replace").splitlines():
        parts = line.split(None, 1)
        if not parts:
            continue
        fields = parts[0].split(".")
        if len(fields) >= 3 and fields[0] == "Exif" and not EXIV2_STANDARD.match(fields[1]):
            count += 1
    complaints = [l.strip() for l in out.stderr.decode("utf-8", "replace").splitlines()
                  if "No Exif data found" not in l and "No IPTC" not in l and l.strip()]
    return count, complaints[0][:160] if complaints else ""

# ---------------------------------------------------------------- converting


def convert_preset(stages, format_number):
    # A conversion stage runs only when its dictionary says it is active (a missing flag reads NO).
    stages = [dict(stage, stageIsActive=True) for stage in stages]
    return dict(TIFFCompression=0, colorDepth=0, colorModel=1, embedThumbnail=False, format=format_number,
                hasAlpha=False, name="comparison", quality=0.85, stages=stages)


def driver_environment():
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    env.setdefault("QUILLONX_RESOURCES", os.path.join(ROOT, "resources"))
    return env


def run_driver(build, preset, output, sources, timeout):
    """The driver's stderr, and whether it ended by itself (not past its time, nor by a signal)."""
    command = [os.path.join(build, "bin", "quillonx-convert-bench"), preset, output] + sources
    try:
        out = subprocess.run(command, capture_output=True, env=driver_environment(), timeout=timeout)
    except subprocess.TimeoutExpired:
        return "(the driver ran past %d s and was stopped)" % timeout, False
    log = out.stderr.decode("utf-8", "replace")
    if out.returncode < 0:
        return log + "\n(the driver was stopped by signal %d)" % -out.returncode, False
    return log, True


def convert_batch(build, stages, fmt, batch, work):
    """{key: reading} for the photos of a batch converted by one build's driver."""
    number, extension = FORMATS[fmt]
    folder = tempfile.mkdtemp(dir=work)
    try:
        preset = os.path.join(folder, "case.convertpreset")
        with open(preset, "wb") as f:
            plistlib.dump(convert_preset(stages, number), f)
        sources = [photo["link"] for photo in batch]
        output = os.path.join(folder, "out")
        log, ended = run_driver(build, preset, output, sources, 120 + 30 * len(sources))
        logs = {}
        if not ended:
            # One photo may hold or stop the whole batch: each is converted alone, with its own time,
            # and what the driver says of it when it stops goes with that photo.
            shutil.rmtree(output, ignore_errors=True)
            for source in sources:
                said, ended = run_driver(build, preset, output, [source], 180)
                stem = os.path.splitext(os.path.basename(source))[0]
                logs[source] = said if ended else said + "\n%s: %s" % (stem, said.strip().splitlines()[-1])
        outputs = {photo["key"]: os.path.join(output, os.path.splitext(photo["key"])[0] + "." + extension)
                   for photo in batch}
        read = exiftool_read(list(outputs.values()))
        results = {}
        for photo in batch:
            key, path = photo["key"], outputs[photo["key"]]
            text = logs.get(photo["link"], log) or ""
            stem = os.path.splitext(key)[0]
            lines = [l.strip() for l in text.splitlines() if re.search(r"\b%s\b" % re.escape(stem), l)]
            left_out = [m.group(2).strip() for m in map(LEFT_OUT.search, lines) if m]
            exists = os.path.exists(path)
            results[key] = dict(converted=exists, values=read.get(path, (None, {}, []))[1] if exists else {},
                                warnings=read.get(path, (None, {}, []))[2] if exists else [],
                                exiv2=exiv2_read(path) if exists else (0, ""), left_out=left_out,
                                log=[l for l in lines if not LEFT_OUT.search(l)])
        return results
    finally:
        shutil.rmtree(folder, ignore_errors=True)

# ---------------------------------------------------------------- photos


def default_photos(samples):
    photos = []
    if os.path.isdir(samples):
        photos += [os.path.join(samples, n) for n in sorted(os.listdir(samples))
                   if n.lower().endswith((".jpg", ".jpeg")) and os.path.isfile(os.path.join(samples, n))]
    else:
        print("(no camera sample set at %s)" % samples, file=sys.stderr)
    candidates = []
    peers = os.environ.get("QUILLON_PEER_SAMPLES", os.path.join(ROOT, "..", "shared", "peer-samples"))
    if os.path.isdir(peers):
        candidates += [os.path.join(peers, n) for n in sorted(os.listdir(peers))]
    for folder, _, names in sorted(os.walk(os.path.join(ROOT, "tests", "data"))):
        candidates += [os.path.join(folder, n) for n in sorted(names)]
    candidates = [p for p in candidates if p.lower().endswith(PHOTO_EXTENSIONS) and os.path.isfile(p)]
    # The camera photos among them: those with a maker note.
    read = exiftool_read(candidates)
    photos += [p for p in candidates if read.get(p, (None, {}, []))[1]]
    return photos


def label(path, samples):
    path = os.path.abspath(path)
    for folder, name in ((os.path.abspath(samples), "jpg"), (os.path.join(ROOT, "tests", "data"), "tests/data"),
                         (os.path.abspath(os.environ.get("QUILLON_PEER_SAMPLES",
                                                         os.path.join(ROOT, "..", "shared", "peer-samples"))),
                          "peer-samples")):
        if path.startswith(folder + os.sep):
            return name + "/" + os.path.relpath(path, folder)
    return path


def link_sources(paths, folder, samples):
    """The photos under plain names of their own, so the driver's log and outputs name each one."""
    photos = []
    for index, path in enumerate(paths):
        key = "p%04d%s" % (index, os.path.splitext(path)[1].lower())
        link = os.path.join(folder, key)
        try:
            os.link(path, link)
        except OSError:
            shutil.copyfile(path, link)
        photos.append(dict(key=key, link=link, path=path, name=label(path, samples)))
    return photos

# ---------------------------------------------------------------- comparing


def compare_values(source, output):
    same = changed = 0
    lost, gained, differ = [], [], []
    for key, value in source.items():
        if key not in output:
            lost.append(key)
        elif output[key] == value:
            same += 1
        else:
            changed += 1
            differ.append(key)
    gained = [k for k in output if k not in source]
    return same, changed, lost, gained, differ


def short(text, width=40):
    return text if len(text) <= width else text[:width - 1] + "…"


def tag_list(keys, limit=8):
    names = sorted(keys)
    text = ", ".join(names[:limit])
    return text + (" +%d more" % (len(names) - limit) if len(names) > limit else "")


COLUMNS = ["photos", "carried", "same", "changed", "lost", "new", "left out", "exiv2", "warned", "failed"]


def maker_table(rows):
    lines = ["  %-18s" % "maker" + "".join("%9s" % c for c in COLUMNS)]
    total = collections.Counter()
    for maker in sorted(rows, key=str.lower):
        row = rows[maker]
        if not (row["photos"] or row["carried"] or row["new"] or row["failed"]):
            continue
        total.update(row)
        lines.append("  %-18s" % short(maker, 18) + "".join(
            "%9s" % ("%d/%d" % (row["exiv2"], row["exiv2 source"]) if c == "exiv2" else row[c]) for c in COLUMNS))
    lines.append("  %-18s" % "all" + "".join(
        "%9s" % ("%d/%d" % (total["exiv2"], total["exiv2 source"]) if c == "exiv2" else total[c]) for c in COLUMNS))
    return lines


def build_report(title, photos, sources, results, cases, formats):
    """The per-maker tables of one build, and the reasons its notes are left out."""
    lines = ["== %s" % title]
    reasons = collections.Counter()
    for case in cases:
        for fmt in formats:
            rows = collections.defaultdict(collections.Counter)
            for photo in photos:
                make, src, _ = sources[photo["key"]][0]
                out = results[(case, fmt)][photo["key"]]
                row = rows[maker_name(make)]
                has_note = bool(src)
                row["photos"] += has_note
                row["exiv2 source"] += has_note and sources[photo["key"]][1][0] > 0
                if not out["converted"]:
                    row["failed"] += 1
                    continue
                same, changed, lost, gained, _ = compare_values(src, out["values"])
                row["carried"] += bool(out["values"])
                row["same"] += same
                row["changed"] += changed
                row["lost"] += len(lost)
                row["new"] += len(gained)
                row["left out"] += bool(out["left_out"])
                row["exiv2"] += out["exiv2"][0] > 0
                row["warned"] += bool(set(out["warnings"]) - set(sources[photo["key"]][0][2]))
                for why in out["left_out"]:
                    reasons[(maker_name(make), case, fmt, why)] += 1
            lines.append("-- %s, %s" % (case, fmt))
            lines += maker_table(rows)
    lines.append("-- notes left out, by maker, case, format and reason")
    if not reasons:
        lines.append("  none")
    for (maker, case, fmt, why), count in sorted(reasons.items(), key=lambda i: (i[0][0].lower(),) + i[0][1:]):
        lines.append("  %-16s %-10s %-4s %3d  %s" % (short(maker, 16), case, fmt, count, why))
    return lines


def photo_losses(photos, sources, results, cases, formats):
    """Each output of a build that loses, changes or gains values, or whose note is left out."""
    lines = []
    for photo in photos:
        src = sources[photo["key"]][0][1]
        for case in cases:
            for fmt in formats:
                out = results[(case, fmt)][photo["key"]]
                if not out["converted"]:
                    lines.append("  %s [%s %s]: not converted %s" % (photo["name"], case, fmt,
                                                                    short("; ".join(out["log"]), 160)))
                    continue
                same, changed, lost, gained, differ = compare_values(src, out["values"])
                warned = [w for w in out["warnings"] if w not in sources[photo["key"]][0][2]]
                if not (changed or lost or gained or out["left_out"] or warned):
                    continue
                said = [l.replace(photo["key"], os.path.basename(photo["path"])) for l in out["log"]
                        if re.search(r"maker|note", l, re.I)]
                parts = ["%d same" % same]
                if out["left_out"]:
                    parts.append("left out: " + "; ".join(out["left_out"]))
                if lost and not out["left_out"]:
                    parts.append("lost %d (%s)" % (len(lost), tag_list(lost, 6)))
                elif lost:
                    parts.append("lost %d" % len(lost))
                if changed:
                    parts.append("changed %d (%s)" % (changed, tag_list(differ, 6)))
                if gained:
                    parts.append("new %d (%s)" % (len(gained), tag_list(gained, 6)))
                if warned:
                    parts.append("exiftool: " + short(" / ".join(warned), 100))
                if said:
                    parts.append("log: " + short(" / ".join(said), 160))
                lines.append("  %s [%s %s]: %s" % (photo["name"], case, fmt, "; ".join(parts)))
    return lines


def build_differences(photos, before, after, cases, formats):
    lines = []
    for photo in photos:
        key = photo["key"]
        for case in cases:
            for fmt in formats:
                b, a = before[(case, fmt)][key], after[(case, fmt)][key]
                parts = []
                if b["converted"] != a["converted"]:
                    parts.append("converted: %s -> %s" % (b["converted"], a["converted"]))
                _, changed, lost, gained, differ = compare_values(b["values"], a["values"])
                if lost:
                    parts.append("lost %d: %s" % (len(lost), tag_list(lost)))
                if changed:
                    parts.append("changed %d: %s" % (changed, ", ".join(
                        "%s %s -> %s" % (k, short(b["values"][k], 24), short(a["values"][k], 24))
                        for k in sorted(differ)[:6]) + (" +%d more" % (changed - 6) if changed > 6 else "")))
                if gained:
                    parts.append("gained %d: %s" % (len(gained), tag_list(gained)))
                if b["left_out"] != a["left_out"]:
                    parts.append("left out: %s -> %s" % ("; ".join(b["left_out"]) or "no",
                                                         "; ".join(a["left_out"]) or "no"))
                if b["exiv2"][0] != a["exiv2"][0]:
                    parts.append("exiv2 keys %d -> %d%s" % (b["exiv2"][0], a["exiv2"][0],
                                                            " (%s)" % a["exiv2"][1] if a["exiv2"][1] else ""))
                if sorted(b["warnings"]) != sorted(a["warnings"]):
                    parts.append("exiftool warnings: %s -> %s" % ("; ".join(b["warnings"]) or "none",
                                                                  "; ".join(a["warnings"]) or "none"))
                if parts:
                    lines.append("  %s [%s %s]: %s" % (photo["name"], case, fmt, "; ".join(parts)))
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("files", nargs="*")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--formats", default="jpeg,tiff,png,heic")
    parser.add_argument("--stages", action="store_true", help="also convert with each metadata stage alone")
    parser.add_argument("--cases", help="only these cases, by name (plain, %s)" % ", ".join(STAGE_CASES))
    parser.add_argument("--samples", help="the camera sample set (the top level of its jpg/ folder)")
    options = parser.parse_intermixed_args()
    formats = [f.strip().lower() for f in options.formats.split(",") if f.strip()]
    for fmt in formats:
        if fmt not in FORMATS:
            parser.error("unknown format %s (known: %s)" % (fmt, ", ".join(FORMATS)))
    for build in (options.before, options.after):
        if not os.access(os.path.join(build, "bin", "quillonx-convert-bench"), os.X_OK):
            parser.error("%s has no bin/quillonx-convert-bench" % build)
    for tool in ("exiftool", "exiv2"):
        if not shutil.which(tool):
            parser.error("%s is needed" % tool)
    samples = options.samples or os.environ.get("QUILLON_CAMERA_SAMPLES",
                                                os.path.join(ROOT, "..", "samples", "jpg"))
    cases = {"plain": []}
    if options.stages:
        cases.update(STAGE_CASES)
    if options.cases:
        wanted = [c.strip() for c in options.cases.split(",") if c.strip()]
        for case in wanted:
            if case != "plain" and case not in STAGE_CASES:
                parser.error("unknown case %s" % case)
        cases = {case: ([] if case == "plain" else STAGE_CASES[case]) for case in wanted}

    work = tempfile.mkdtemp(prefix="quillonx-makernotes-")
    try:
        paths = [os.path.abspath(p) for p in options.files] or default_photos(samples)
        if not paths:
            parser.error("no photos")
        sources_folder = os.path.join(work, "sources")
        os.mkdir(sources_folder)
        photos = link_sources(paths, sources_folder, samples)
        size = max(1, min(16, -(-len(photos) // max(1, options.jobs))))
        batches = [photos[i:i + size] for i in range(0, len(photos), size)]

        with concurrent.futures.ThreadPoolExecutor(max(1, options.jobs)) as pool:
            source_read = {}
            for part in pool.map(lambda b: exiftool_read([p["link"] for p in b]), batches):
                source_read.update(part)
            exiv2_source = dict(zip([p["key"] for p in photos], pool.map(exiv2_read, [p["link"] for p in photos])))
            sources = {p["key"]: (source_read[p["link"]], exiv2_source[p["key"]]) for p in photos}
            # Photos without a maker note (neither reader finds one) are left aside: converting
            # them would say nothing of a note and takes a third of the run's time.
            aside = [p for p in photos if not sources[p["key"]][0][1] and not sources[p["key"]][1][0]]
            photos = [p for p in photos if p not in aside]
            batches = [photos[i:i + size] for i in range(0, len(photos), size)]
            futures = {}
            for side, build in (("before", options.before), ("after", options.after)):
                for case, stages in cases.items():
                    for fmt in formats:
                        for index, batch in enumerate(batches):
                            futures[(side, case, fmt, index)] = pool.submit(
                                convert_batch, os.path.abspath(build), stages, fmt, batch, work)
            results = {"before": collections.defaultdict(dict), "after": collections.defaultdict(dict)}
            for done, ((side, case, fmt, _), future) in enumerate(futures.items(), 1):
                results[side][(case, fmt)].update(future.result())
                print("\r%d of %d batches read" % (done, len(futures)), end="", file=sys.stderr, flush=True)
            print(file=sys.stderr)

        with_note = sum(1 for p in photos if sources[p["key"]][0][1])
        print("%d photos with a maker note (exiftool reads %d of them), %d without left aside; formats %s; cases %s"
              % (len(photos), with_note, len(aside), ", ".join(formats), ", ".join(cases)))
        print("columns: photos with a note in the source; outputs carrying note values; values the same,")
        print("changed, lost, new (exiftool); outputs whose note the log says is left out; outputs/sources")
        print("exiv2 reads note keys of; outputs with a new exiftool warning; photos not converted")
        for side, build in (("before", options.before), ("after", options.after)):
            print()
            print("\n".join(build_report("%s: %s" % (side.upper(), build), photos, sources, results[side],
                                         cases, formats)))
        print()
        print("== AFTER: outputs whose maker note reads otherwise than the source's, or is left out")
        print("\n".join(photo_losses(photos, sources, results["after"], cases, formats)) or "  none")
        print()
        print("== BEFORE vs AFTER: outputs whose maker note reads differently")
        differences = build_differences(photos, results["before"], results["after"], cases, formats)
        print("\n".join(differences) or "  none")
        print("%d of %d outputs differ" % (len(differences), len(photos) * len(cases) * len(formats)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
