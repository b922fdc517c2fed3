#!/usr/bin/env python3
"""Runs every factory metadata preset, each single removal, each set and the conversion with
two builds over the same photos, and lists every verdict and every value that differs.

    scripts/compare-metadata-builds.py BEFORE-BUILD AFTER-BUILD [options] [FILE...]

BEFORE-BUILD and AFTER-BUILD are build folders holding bin/quillonx-edit-metadata-bench and
bin/quillonx-convert-bench. Without files it takes every photo of ../shared/peer-samples/ (beside
the checkout; $QUILLON_PEER_SAMPLES names another folder), the photos of tests/data/metadata/
and a few photos it makes with exiftool (a caption that names nothing, a camera-naming
description, a press caption crediting the photographer, captions crediting the owner in other
words, the creator's contact details, artworks shown and rights expressions, keyword lists of
several programs, a caption's author and time, a position and dates, a maker note's owner field,
a PNG that ImageMagick made of a photo with a thumbnail, a JPEG whose EXIF block is damaged,
PNGs whose owner and capture date exiftool wrote into texts of their own, JPEGs whose colour
profile is damaged;
the rights statement of the XMP rights namespace; a JPEG whose GPS directory is cut short and
one whose IFD0 holds EXIF tags beside an IFD1 past the block's end; a camera back's raw file
whose serial number hides behind the text of its field; a peer sample's clock an hour before a new year; phones'
motion photos in the shapes of the published formats: Google's (a clip after the picture named by the XMP's container
directory; with the HDR+ maker note in extended XMP, without it, with a depth map beside the clip) and Samsung's JPEG
trailer of blocks (the clip, the capture time in UTC, the country code)). Each run works on fresh copies in a temporary
folder; nothing is left behind.

Every edit is read back with `exiftool -a -u -ee -G1 -n` (started with the program's configuration,
resources/ExifTool/quillonx.config, as the program starts it); a conversion's output too (JPEG), with
the picture's pixel signature beside it. The report names each case (preset and photo) whose
verdict or values differ, with the tags that were added, removed or changed, and ends with the
counts. --only REGEX keeps the cases whose preset name matches; --jobs N runs N drivers at once;
--no-convert skips the conversion. Exits with 0 whatever differs: the report is to be read.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import plistlib
import re
import shutil
import struct
import subprocess
import sys
import time
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Tags that say where and when a file was written, not what it holds.
VOLATILE = re.compile(
    r"^(SourceFile|System:.*|ExifTool:.*|File:(FileName|Directory|FileModifyDate|FileAccessDate|"
    r"FileInodeChangeDate|FilePermissions)|ICC-header:(ProfileDateTime|ProfileID))$")

# A date taken from the file's creation: the two builds' copies are made seconds apart, so in
# that case the clock times and the digest of IPTC are compared as one.
TODAY = time.strftime("%Y:%m:%d")
CLOCK = re.compile(r"\b\d\d:\d\d:\d\d(\.\d+)?([+-]\d\d:\d\d|Z)?")

# ---------------------------------------------------------------- the cases


def edit_stage(stage_id, **values):
    return dict(stageID=stage_id, **values)


def removal(**flags):
    keys = ["removesBurst", "removesCameraInfo", "removesCaptureDate", "removesGPS", "removesIPTC",
            "removesOwnerCopyrightInfo"]
    return {k: bool(flags.get(k, False)) for k in keys}


IPTC_FIELDS = ["creator", "caption", "copyright", "headline", "title", "city", "country", "province",
               "location"]


def iptc_set(field, text):
    values = {}
    for f in IPTC_FIELDS:
        values["shouldEdit" + f[0].upper() + f[1:]] = f == field
        values[f] = text if f == field else ""
    return values


SHIFT = dict(years=0, months=0, days=0, hours=1, minutes=0, seconds=0, usesCreatedDateIfMissing=False)
# 2021-06-07 08:09:10 UTC, as the stage stores its date (seconds since 1970).
SET_DATE = 1623053350.0

# (name, the Edit Metadata stages' list, the conversion's stages' list or None). The two use the
# same keys; the stage numbers differ.
CASES = [
    ("remove camera", [edit_stage(1, **removal(removesCameraInfo=True))],
     [edit_stage(3, **removal(removesCameraInfo=True))]),
    ("remove GPS", [edit_stage(1, **removal(removesGPS=True))], [edit_stage(3, **removal(removesGPS=True))]),
    ("remove capture date", [edit_stage(1, **removal(removesCaptureDate=True))],
     [edit_stage(3, **removal(removesCaptureDate=True))]),
    ("remove IPTC", [edit_stage(1, **removal(removesIPTC=True))], [edit_stage(3, **removal(removesIPTC=True))]),
    ("remove owner", [edit_stage(1, **removal(removesOwnerCopyrightInfo=True))],
     [edit_stage(3, **removal(removesOwnerCopyrightInfo=True))]),
    ("remove burst", [edit_stage(1, **removal(removesBurst=True))], None),
    ("add keywords", [edit_stage(0, keywords="Alpha, Beta", removesExistingKeywords=False)],
     [edit_stage(30, keywords="Alpha, Beta", removesExistingKeywords=False)]),
    ("replace keywords", [edit_stage(0, keywords="Alpha, Beta", removesExistingKeywords=True)],
     [edit_stage(30, keywords="Alpha, Beta", removesExistingKeywords=True)]),
    ("set copyright and owner", [edit_stage(5, copyright="(c) Anne Berg", owner="Anne Berg")],
     [edit_stage(31, copyright="(c) Anne Berg", owner="Anne Berg")]),
    # A preset for publishing photos: the camera removed, copyright and owner set, in one edit.
    ("remove camera, set copyright and owner",
     [edit_stage(1, **removal(removesCameraInfo=True)), edit_stage(5, copyright="(c) Anne Berg", owner="Anne Berg")],
     [edit_stage(3, **removal(removesCameraInfo=True)), edit_stage(31, copyright="(c) Anne Berg", owner="Anne Berg")]),
    ("set rating", [edit_stage(6, rating=4)], [edit_stage(32, rating=4)]),
    ("set GPS", [edit_stage(7, latitude=48.8566, longitude=2.3522, setsOnlyIfMissing=False)],
     [edit_stage(401, latitude=48.8566, longitude=2.3522, setsOnlyIfMissing=False)]),
    ("set capture date", [edit_stage(2, date=SET_DATE)], [edit_stage(26, date=SET_DATE)]),
    ("shift capture date", [edit_stage(3, **SHIFT)], [edit_stage(28, **SHIFT)]),
    ("set capture date from created", [edit_stage(4, setsOnlyIfMissing=True)],
     [edit_stage(29, setsOnlyIfMissing=True)]),
] + [
    ("set IPTC " + field, [edit_stage(8, **iptc_set(field, "New " + field))],
     [edit_stage(402, **iptc_set(field, "New " + field))]) for field in IPTC_FIELDS
]


def factory_cases():
    folder = os.path.join(ROOT, "resources", "Presets", "Metadata")
    cases = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            preset = plistlib.load(f)
        cases.append(("factory " + preset.get("name", name), preset["stages"], None))
    return cases


def convert_preset(stages):
    # A conversion stage runs only when its dictionary says it is active (a missing flag reads NO).
    stages = [dict(stage, stageIsActive=True) for stage in stages]
    return dict(TIFFCompression=0, colorDepth=0, colorModel=1, embedThumbnail=False, format=1, hasAlpha=False,
                name="comparison", quality=0.85, stages=stages)

# ---------------------------------------------------------------- photos made here


PRESS_CAPTION = "Fishermen land the morning catch in Aarhus harbour. Photo: Jane Doe/Nordic Press"


def make_photos(folder):
    """Photos shaped as other programs leave them, made with exiftool on a small JPEG."""
    base = os.path.join(folder, "base.jpg")
    subprocess.run(["convert", "-size", "64x48", "gradient:red-blue", base], check=True)
    common = ["-Make=SONY", "-Model=NEX-3N", "-SerialNumber=1234567", "-LensModel=E 16-50mm F3.5-5.6 OSS",
              "-Artist=Jane Doe", "-Copyright=(c) Jane Doe", "-DateTimeOriginal=2021:06:05 14:30:00",
              "-CreateDate=2021:06:05 14:30:00", "-GPSLatitude=56.1567", "-GPSLatitudeRef=N",
              "-GPSLongitude=10.2108", "-GPSLongitudeRef=E"]
    photos = {
        "made-caption.jpg": common + [
            "-ImageDescription=A red boat in the harbour", "-IPTC:Caption-Abstract=A red boat in the harbour",
            "-XMP-dc:Description=A red boat in the harbour", "-XMP-digiKam:CaptionsAuthorNames=A red boat in the harbour",
            "-XMP-digiKam:CaptionsDateTimeStamps=A red boat in the harbour", "-XMP-dc:Source=A red boat in the harbour",
            "-XMP-photoshop:Instructions=A red boat in the harbour", "-XMP-photoshop:Credit=Jane Doe",
            "-IPTC:Headline=Harbour", "-XMP-photoshop:Headline=Harbour", "-UserComment=Created with GIMP",
            "-Comment=Created with GIMP", "-IPTC:By-line=Jane Doe", "-XMP-dc:Creator=Jane Doe"],
        "made-camera-description.jpg": common + [
            "-ImageDescription=Aarhus harbour, SONY NEX-3N", "-UserComment=Aarhus harbour, SONY NEX-3N",
            "-Comment=Aarhus harbour, SONY NEX-3N", "-XMP-dc:Description=Aarhus harbour, SONY NEX-3N"],
        # A press photo whose caption (IFD0's description too) ends with the agency's credit line
        # naming the photographer, who is its author and by-line.
        "made-press-credit.jpg": common + [
            "-ImageDescription=" + PRESS_CAPTION, "-IPTC:Caption-Abstract=" + PRESS_CAPTION,
            "-XMP-dc:Description=" + PRESS_CAPTION, "-IPTC:By-line=Jane Doe", "-XMP-dc:Creator=Jane Doe"],
        # The creator's contact details, as a photographer's metadata template fills them in.
        "made-creator-contact.jpg": common + [
            "-XMP-dc:Creator=Jane Doe", "-XMP-iptcCore:CreatorAddress=Harbour Street 1",
            "-XMP-iptcCore:CreatorCity=Aarhus", "-XMP-iptcCore:CreatorRegion=Jutland",
            "-XMP-iptcCore:CreatorPostalCode=8000", "-XMP-iptcCore:CreatorCountry=Denmark",
            "-XMP-iptcCore:CreatorWorkTelephone=+45 1234 5678", "-XMP-iptcCore:CreatorWorkEmail=jane@example.com",
            "-XMP-iptcCore:CreatorWorkURL=https://jane.example.com"],
        # A caption of its own in each place, each crediting the owner in other words; captions
        # that hold the owner's name only inside another word, or not at all.
        "made-owner-captions.jpg": common + [
            "-ImageDescription=Harbour at dawn. Photo: Jane Doe", "-IPTC:Caption-Abstract=(c) Jane Doe / Nordic Press",
            "-XMP-dc:Description=Boats at dawn, by Jane Doe", "-XMP-dc:Creator=Jane Doe"],
        "made-owner-in-other-words.jpg": common + [
            "-IPTC:Caption-Abstract=Jane Doering's boat", "-XMP-dc:Description=A red boat in the harbour",
            "-XMP-dc:Creator=Jane Doe"],
        # Artworks the photo shows and the photo's rights expressions, in the shape of the IPTC's
        # older reference photos (artworks of fewer fields beside each other).
        "made-artwork-rights.jpg": common + [
            "-XMP-iptcExt:ArtworkOrObject={AOTitle=Night Watch,AOCreator=[Rembrandt],"
            "AOCreatorId=[https://example.org/rembrandt],AOCopyrightNotice=Public domain,AODateCreated=1642,"
            "AOSource=Rijksmuseum,AOSourceInvNo=SK-C-5}",
            "-XMP-iptcExt:ArtworkOrObject+={AOCreator=[Unknown maker],AOCopyrightNotice=(c) City Museum}",
            "-XMP-iptcExt:EmbdEncRightsExpr={EncRightsExpr=<odrl/>,RightsExprEncType=application/odrl+xml,"
            "RightsExprLangId=http://www.w3.org/ns/odrl/2/}",
            "-XMP-iptcExt:LinkedEncRightsExpr={LinkedRightsExpr=https://example.org/rights/1,"
            "RightsExprEncType=application/odrl+json,RightsExprLangId=http://www.w3.org/ns/odrl/2/}",
            "-XMP-dc:Creator=Jane Doe"],
        # The rights statement of the XMP rights namespace beside the owner and the copyright.
        "made-rights-statement.jpg": common + [
            "-XMP-xmpRights:WebStatement=https://example.org/rights/jane", "-XMP-xmpRights:Marked=True",
            "-XMP-xmpRights:UsageTerms=Editorial use only", "-XMP-xmpRights:Owner=Jane Doe",
            "-XMP-dc:Rights=(c) Jane Doe", "-XMP-dc:Creator=Jane Doe"],
        "made-keyword-lists.jpg": common + [
            "-XMP-dc:Subject=KwA", "-XMP-lr:HierarchicalSubject=Parent|LrOnly", "-XMP-digiKam:TagsList=Trips/Rome",
            "-XMP-mediapro:CatalogSets=Set|Holiday", "-XMP-microsoft:LastKeywordXMP=Family/Anna",
            "-IPTC:Keywords=KwA"],
    }
    # A camera's maker note with an owner field, as cameras fill it in ("unknown" where the owner
    # was never set): the maker note of tests/data/metadata's Canon photo.
    camera_photos = {
        "made-canon-owner-unknown.jpg": ["-Canon:OwnerName=unknown"],
    }
    made = []
    for name, arguments in camera_photos.items():
        path = os.path.join(folder, name)
        shutil.copyfile(os.path.join(ROOT, "tests", "data", "metadata", "synthetic-makernote.jpg"), path)
        os.chmod(path, 0o644)
        subprocess.run(["exiftool", "-q", "-overwrite_original"] + arguments + [path], check=True,
                       stdout=subprocess.DEVNULL)
        made.append(path)
    for name, arguments in photos.items():
        path = os.path.join(folder, name)
        shutil.copyfile(base, path)
        subprocess.run(["exiftool", "-q", "-overwrite_original"] + arguments + [path], check=True,
                       stdout=subprocess.DEVNULL)
        made.append(path)
    made += make_thumbnail_photos(folder, base, common)
    made += make_png_text_photos(folder)
    made += make_damaged_profile_photos(folder, base, common)
    made += make_unreadable_directory_photos(folder, base)
    made += make_motion_photos(folder, base, common)
    os.remove(base)
    return made


def make_motion_photos(folder, base, common):
    """Phones' motion photos made from the published formats: Google's (the camera namespace's
    MotionPhoto, MotionPhotoVersion, MotionPhotoPresentationTimestampUs and a Container:Directory
    of items Mime/Semantic/Length/Padding in the XMP, the MP4 appended after the picture), with a
    Pixel's HDR+ maker note in extended XMP, without it, and with a depth map appended beside the
    clip; Samsung's JPEG (the same XMP, the clip among the blocks of its trailer with the capture
    time in UTC and the country code, then its SEFH directory and SEFT footer)."""
    def clip(size):
        data = bytes(((i * 7 + i // 251) & 0xff) for i in range(size - 32))
        return b"\0\0\0\x18ftypmp42\0\0\0\0mp42isom" + struct.pack(">I", len(data) + 8) + b"mdat" + data

    def segment(payload):
        return b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload

    rdf = b"<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    namespaces = (b"xmlns:GCamera='http://ns.google.com/photos/1.0/camera/' "
                  b"xmlns:Container='http://ns.google.com/photos/1.0/container/' "
                  b"xmlns:Item='http://ns.google.com/photos/1.0/container/item/'")

    def with_xmp(jpeg, attributes, directory, extended=b""):
        extension = rdf + b"<rdf:Description rdf:about='' xmlns:GCamera='http://ns.google.com/photos/1.0/camera/'>" + \
            extended + b"</rdf:Description></rdf:RDF></x:xmpmeta>"
        guid = hashlib.md5(extension).hexdigest().upper().encode()
        note = b" xmpNote:HasExtendedXMP='" + guid + b"'" if extended else b""
        packet = b"<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>" + rdf + \
            b"<rdf:Description rdf:about='' xmlns:xmpNote='http://ns.adobe.com/xmp/note/' " + namespaces + note + \
            b" " + attributes + b"><Container:Directory><rdf:Seq>" + directory + \
            b"</rdf:Seq></Container:Directory></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>"
        segments = segment(b"http://ns.adobe.com/xap/1.0/\0" + packet)
        if extended:
            for at in range(0, len(extension), 60000):
                segments += segment(b"http://ns.adobe.com/xmp/extension/\0" + guid +
                                    struct.pack(">II", len(extension), at) + extension[at:at + 60000])
        return jpeg[:2] + segments + jpeg[2:]

    def item(mime, semantic, length, padding=0):
        return (b"<rdf:li rdf:parseType='Resource'><Container:Item Item:Mime='" + mime + b"' Item:Semantic='" +
                semantic + b"' Item:Length='" + str(length).encode() + b"' Item:Padding='" + str(padding).encode() +
                b"'/></rdf:li>")

    def samsung_trailer(blocks):
        data, starts = b"", []
        for kind, name, value in blocks:
            starts.append(len(data))
            data += struct.pack("<HHI", 0, kind, len(name)) + name + value
        directory = b"SEFH" + struct.pack("<II", 106, len(blocks))
        for i, (kind, _, _) in enumerate(blocks):
            end = starts[i + 1] if i + 1 < len(blocks) else len(data)
            directory += struct.pack("<HHII", 0, kind, len(data) - starts[i], end - starts[i])
        return data + directory + struct.pack("<I", len(directory)) + b"SEFT"

    google, samsung = os.path.join(folder, "motion-google-base.jpg"), os.path.join(folder, "motion-samsung-base.jpg")
    for path, make, model in ((google, "Google", "Pixel 8 Pro"), (samsung, "samsung", "SM-S911B")):
        shutil.copyfile(base, path)
        phone = [a for a in common if not a.startswith(("-Make=", "-Model=", "-SerialNumber=", "-LensModel="))]
        subprocess.run(["exiftool", "-q", "-overwrite_original"] + phone + ["-Make=" + make, "-Model=" + model, path],
                       check=True, stdout=subprocess.DEVNULL)
    with open(google, "rb") as f:
        google_jpeg = f.read()
    with open(samsung, "rb") as f:
        samsung_jpeg = f.read()
    with open(base, "rb") as f:
        depth = f.read()
    os.remove(google)
    os.remove(samsung)
    video = clip(40000)
    attributes = (b"GCamera:MotionPhoto='1' GCamera:MotionPhotoVersion='1' "
                  b"GCamera:MotionPhotoPresentationTimestampUs='968644'")
    primary = item(b"image/jpeg", b"Primary", 0)
    hdr_plus = b"<GCamera:HdrPlusMakernote>" + b"SERSUAPvZDVtXnAeLOrjTFc6" * 3000 + b"</GCamera:HdrPlusMakernote>"
    name = b"MotionPhoto_Data"
    trailer = samsung_trailer([(0x0a30, name, video), (0x0a01, b"Image_UTC_Data", b"1705124333853"),
                               (0x0aa1, b"MCC_Data", b"310")])
    length = len(trailer) - 8 - len(name)
    photos = {
        "made-motion-google-hdrplus.jpg": with_xmp(google_jpeg, attributes, primary + item(b"video/mp4", b"MotionPhoto",
                                                   len(video)), hdr_plus) + video,
        "made-motion-google.jpg": with_xmp(google_jpeg, attributes, primary + item(b"video/mp4", b"MotionPhoto",
                                           len(video))) + video,
        "made-motion-google-depth.jpg": with_xmp(google_jpeg, attributes, primary + item(b"image/jpeg", b"Depth",
                                                 len(depth)) + item(b"video/mp4", b"MotionPhoto", len(video)),
                                                 hdr_plus) + depth + video,
        "made-motion-samsung.jpg": with_xmp(samsung_jpeg, attributes.replace(b"968644", b"3000000"),
                                            primary + item(b"video/mp4", b"MotionPhoto", length,
                                                           length - len(video))) + trailer,
    }
    made = []
    for name, data in photos.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        made.append(path)
    return made


def make_sample_variants(folder, samples):
    """Peer samples whose dates are moved to the edge of a shift's reach, made with exiftool."""
    # The Kodak clock kept split in its maker note, an hour before a new year: the comparison's
    # shift turns its day, month and year.
    variants = {
        "kodak-dc240-split-date.jpg": ("made-kodak-split-date-new-year.jpg", [
            "-ExifIFD:DateTimeOriginal=1999:12:31 23:30:09", "-ExifIFD:CreateDate=1999:12:31 23:30:09",
            "-Kodak:YearCreated=1999", "-Kodak:MonthDayCreated=12:31", "-Kodak:TimeCreated=23:30:09.62"]),
    }
    made = []
    for source, (name, arguments) in variants.items():
        if not os.path.isfile(os.path.join(samples, source)):
            continue
        path = os.path.join(folder, name)
        shutil.copyfile(os.path.join(samples, source), path)
        os.chmod(path, 0o644)
        subprocess.run(["exiftool", "-q", "-overwrite_original"] + arguments + [path], check=True,
                       stdout=subprocess.DEVNULL)
        made.append(path)
    return made


def make_thumbnail_photos(folder, base, common):
    """A camera photo with a JPEG thumbnail as ImageMagick converts it to PNG (its EXIF in a chunk of
    its own), and a JPEG whose EXIF block is damaged: its IFD0 placed past the block's end."""
    camera = os.path.join(folder, "camera-thumbnail.jpg")
    thumbnail = os.path.join(folder, "thumbnail.jpg")
    subprocess.run(["convert", "-size", "16x12", "gradient:yellow-green", thumbnail], check=True)
    shutil.copyfile(base, camera)
    subprocess.run(["exiftool", "-q", "-overwrite_original"] + common + ["-ThumbnailImage<=" + thumbnail, camera],
                   check=True, stdout=subprocess.DEVNULL)
    png = os.path.join(folder, "made-imagemagick-thumbnail.png")
    subprocess.run(["convert", camera, png], check=True)
    damaged = os.path.join(folder, "made-damaged-ifd0.jpg")
    shutil.copyfile(base, damaged)
    subprocess.run(["exiftool", "-q", "-overwrite_original"] + common + ["-IPTC:Keywords=Harbour", damaged],
                   check=True, stdout=subprocess.DEVNULL)
    with open(damaged, "rb") as f:
        data = bytearray(f.read())
    tiff = data.index(b"Exif\0\0") + 6
    order = "big" if data[tiff:tiff + 2] == b"MM" else "little"
    data[tiff + 4:tiff + 8] = (0x7ffffff0).to_bytes(4, order)
    with open(damaged, "wb") as f:
        f.write(data)
    os.remove(camera)
    os.remove(thumbnail)
    return [png, damaged]


def make_png_text_photos(folder):
    """PNGs whose owner and capture date exiftool wrote into texts of their own ("Artist",
    "create-date"): one ImageMagick made (with its own dates beside them), one whose "create-date"
    is its only date."""
    made = []
    for name, chunks in (("made-exiftool-png-texts.png", []),
                         ("made-exiftool-png-create-date-only.png", ["-define", "png:exclude-chunks=date,time"])):
        path = os.path.join(folder, name)
        subprocess.run(["convert", "-size", "8x8", "xc:red"] + chunks + [path], check=True)
        arguments = ["-CreateDate=2020:01:02 03:04:05"] + ([] if chunks else ["-Artist=Old Owner"])
        subprocess.run(["exiftool", "-q", "-overwrite_original"] + arguments + [path], check=True,
                       stdout=subprocess.DEVNULL)
        made.append(path)
    return made


def tiff_directory(entries, at, next_offset, counted=None):
    """A little-endian TIFF directory at offset `at` with its values behind it; `entries` are
    (tag, type, count, bytes) and `counted` the number of entries it claims."""
    head = struct.pack("<H", len(entries) if counted is None else counted)
    values = b""
    values_at = at + 2 + 12 * len(entries) + 4
    for tag, kind, count, value in entries:
        if len(value) <= 4:
            head += struct.pack("<HHI", tag, kind, count) + value.ljust(4, b"\0")
        else:
            head += struct.pack("<HHII", tag, kind, count, values_at + len(values))
            values += value + (b"\0" if len(value) % 2 else b"")
    return head + struct.pack("<I", next_offset) + values


def make_unreadable_directory_photos(folder, base):
    """EXIF blocks exiftool reads only in part, made byte by byte: a GPS directory that claims one
    entry more than the block holds ("Bad GPS directory"; exiv2 reads its position), and an IFD0
    holding copies of EXIF tags (ExifVersion among them) that points to an IFD1 past the block's end."""
    def rationals(*pairs):
        return b"".join(struct.pack("<II", a, b) for a, b in pairs)
    make = b"CamCo\0"
    gps = [(0, 1, 4, bytes([2, 3, 0, 0])), (1, 2, 2, b"N\0"), (2, 5, 3, rationals((56, 1), (9, 1), (2159, 100))),
           (3, 2, 2, b"E\0"), (4, 5, 3, rationals((10, 1), (12, 1), (3888, 100))), (6, 5, 1, rationals((12, 1)))]
    make_at = 8 + 2 + 2 * 12 + 4
    values, offsets = b"", []
    for _, _, _, value in gps:
        offsets.append(make_at + len(make) + len(values))
        if len(value) > 4:
            values += value
    gps_at = make_at + len(make) + len(values)
    gps_directory = struct.pack("<H", len(gps) + 1)
    for (tag, kind, count, value), offset in zip(gps, offsets):
        gps_directory += struct.pack("<HHI", tag, kind, count) + (value.ljust(4, b"\0") if len(value) <= 4
                                                                   else struct.pack("<I", offset))
    gps_directory += struct.pack("<I", 0)
    ifd0 = struct.pack("<H", 2) + struct.pack("<HHII", 0x010f, 2, len(make), make_at) + \
        struct.pack("<HHII", 0x8825, 4, 1, gps_at) + struct.pack("<I", 0)
    cut_gps = b"II*\0" + struct.pack("<I", 8) + ifd0 + make + values + gps_directory
    version, date = (0x9000, 7, 4, b"0220"), (0x9003, 2, 20, b"2021:06:05 14:30:00\0")

    def ifd0(exif_at):
        return [(0x010f, 2, 6, b"CamCo\0"), (0x0110, 2, 8, b"Body 70\0"), (0x8769, 4, 1, struct.pack("<I", exif_at)),
                version, date]
    exif_at = 8 + len(tiff_directory(ifd0(0), 8, 0))
    bad_ifd1 = b"II*\0" + struct.pack("<I", 8) + tiff_directory(ifd0(exif_at), 8, 0x7ffffff0) + \
        tiff_directory([version, date], exif_at, 0)
    with open(base, "rb") as f:
        jpeg = f.read()
    made = []
    for name, tiff in (("made-gps-cut.jpg", cut_gps), ("made-ifd0-exif-bad-ifd1.jpg", bad_ifd1)):
        payload = b"Exif\0\0" + tiff
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(jpeg[:2] + b"\xff\xe1" + (len(payload) + 2).to_bytes(2, "big") + payload + jpeg[2:])
        made.append(path)
    # A camera back's raw file laid out as TIFF, its pixels first, its maker's directory (0x8290)
    # last: the sensor serial number's 32-byte field holds "Digital Camera Back", a NUL, then
    # the serial, which no reader shows.
    pixels = b"\x80" * (8 * 8 * 3)
    field = b"Digital Camera Back\0" + b"\0" * 4 + b"K7654321"

    def back_ifd0(maker_at):
        short = lambda tag, value: (tag, 3, 1, struct.pack("<H", value))
        return [short(0x0100, 8), short(0x0101, 8), (0x0102, 3, 3, struct.pack("<HHH", 8, 8, 8)), short(0x0103, 1),
                short(0x0106, 2), (0x010f, 2, 6, b"Kodak\0"), (0x0110, 2, 13, b"DCS Pro Back\0"),
                (0x0111, 4, 1, struct.pack("<I", 8)), short(0x0115, 3), short(0x0116, 8),
                (0x0117, 4, 1, struct.pack("<I", len(pixels))), (0x8290, 4, 1, struct.pack("<I", maker_at))]
    ifd0_at = 8 + len(pixels)
    maker_at = ifd0_at + len(tiff_directory(back_ifd0(0), ifd0_at, 0))
    back = b"II*\0" + struct.pack("<I", ifd0_at) + pixels + tiff_directory(back_ifd0(maker_at), ifd0_at, 0) + \
        tiff_directory([(0x0000, 1, 4, bytes([1, 0, 0, 0])), (0x09ce, 2, 32, field)], maker_at, 0)
    path = os.path.join(folder, "made-camera-back.nef")
    with open(path, "wb") as f:
        f.write(back)
    made.append(path)
    return made


def make_damaged_profile_photos(folder, base, common):
    """JPEGs whose colour profile exiv2 refuses: its size field raised past its segment, or its
    segment cut (an sRGB profile lcms makes), beside EXIF, GPS, IPTC keywords and XMP."""
    if not shutil.which("linkicc"):
        return []
    profile = os.path.join(folder, "profile.icc")
    subprocess.run(["linkicc", "-x", "-n", "2", "-d", "sRGB", "-o", profile, "*sRGB"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(profile, "rb") as f:
        icc = f.read()
    os.remove(profile)
    tagged = os.path.join(folder, "tagged.jpg")
    shutil.copyfile(base, tagged)
    subprocess.run(["exiftool", "-q", "-overwrite_original"] + common + ["-IPTC:Keywords=Harbour",
                    "-XMP-dc:Title=Harbour at dawn", tagged], check=True, stdout=subprocess.DEVNULL)
    with open(tagged, "rb") as f:
        data = f.read()
    os.remove(tagged)
    made = []
    for name, stored in (("made-profile-size-raised.jpg", (len(icc) + 1000).to_bytes(4, "big") + icc[4:]),
                         ("made-profile-cut.jpg", icc[:len(icc) // 2])):
        payload = b"ICC_PROFILE\0\1\1" + stored
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data[:2] + b"\xff\xe2" + (len(payload) + 2).to_bytes(2, "big") + payload + data[2:])
        made.append(path)
    return made


# ---------------------------------------------------------------- running


def read_back(path):
    if not os.path.exists(path):
        return None
    config = os.path.join(ROOT, "resources", "ExifTool", "quillonx.config")
    out = subprocess.run(["exiftool"] + (["-config", config] if os.path.exists(config) else []) +
                         ["-j", "-a", "-u", "-ee", "-G1", "-n", "-b", "-api", "largefilesupport=1", path],
                         capture_output=True, text=True, errors="replace")  # a damaged file's bytes are no text
    try:
        tags = json.loads(out.stdout)[0]
    except (ValueError, IndexError):
        return {"(exiftool)": out.stderr.strip()}
    values = {}
    for key, value in tags.items():
        if VOLATILE.match(key):
            continue
        text = json.dumps(value, sort_keys=True, ensure_ascii=False)
        # A long value (a picture, a packet) shows by its start, length and digest.
        values[key] = text if len(text) <= 160 else "%s… (%d characters, md5 %s)" % (
            text[:100], len(text), hashlib.md5(text.encode()).hexdigest()[:12])
    signature = subprocess.run(["identify", "-format", "%#", path + "[0]"], capture_output=True, text=True)
    values["(pixels)"] = signature.stdout.strip() or "unreadable"
    return values


def run_edit(build, stages, photos, work):
    folder = tempfile.mkdtemp(dir=work)
    copies = []
    for p in photos:
        copy = os.path.join(folder, os.path.basename(p))
        shutil.copyfile(p, copy)
        copies.append(copy)
    preset = os.path.join(folder, "case.metadatapreset")
    with open(preset, "wb") as f:
        plistlib.dump(dict(name="comparison", stages=stages), f)
    out = subprocess.run([os.path.join(build, "bin", "quillonx-edit-metadata-bench"), preset] + copies,
                         capture_output=True, text=True, env=driver_environment())
    verdicts = {}
    for line in out.stdout.splitlines():
        m = re.match(r"^(edited|unchanged|kept|failed)\s+(.*?)(?:\s+\(raw: [^)]*\))?(?:: (.*))?$", line)
        if m:
            reason = re.sub(r"quillonx-edit-\w+", "quillonx-edit-*", m.group(3) or "")
            verdicts[os.path.basename(m.group(2))] = m.group(1) + (": " + reason if reason else "")
    results = {}
    for copy in copies:
        name = os.path.basename(copy)
        results[name] = (verdicts.get(name, "no verdict (driver: %s)" % out.stderr.strip()[-200:]), read_back(copy))
    shutil.rmtree(folder)
    return results


def run_convert(build, stages, photos, work):
    folder = tempfile.mkdtemp(dir=work)
    output = os.path.join(folder, "out")
    preset = os.path.join(folder, "case.convertpreset")
    with open(preset, "wb") as f:
        plistlib.dump(convert_preset(stages), f)
    out = subprocess.run([os.path.join(build, "bin", "quillonx-convert-bench"), preset, output] + photos,
                         capture_output=True, text=True, env=driver_environment())
    results = {}
    for p in photos:
        name = os.path.basename(p)
        stem = os.path.splitext(name)[0]
        result = os.path.join(output, stem + ".jpg")
        if os.path.exists(result):
            verdict = "converted"
        else:
            said = [l for l in out.stderr.splitlines() if stem in l]
            verdict = "not converted: " + (said[0][:200] if said else "(no message)")
        results[name] = (verdict, read_back(result))
    shutil.rmtree(folder)
    return results


def driver_environment():
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    env.setdefault("QUILLONX_RESOURCES", os.path.join(ROOT, "resources"))
    return env

# ---------------------------------------------------------------- comparing


def without_clock(values):
    if values is None:
        return None
    masked = {}
    for key, text in values.items():
        if key.endswith("IPTCDigest"):
            text = "<digest>"
        elif TODAY in text or key.endswith(("DigitalCreationTime", "TimeCreated")):
            text = CLOCK.sub("<now>", text)
        masked[key] = text
    return masked


def differences(before, after):
    lines = []
    if before is None or after is None:
        if before != after:
            lines.append("  file: %s -> %s" % ("present" if before else "absent", "present" if after else "absent"))
        return lines
    for key in sorted(set(before) | set(after)):
        b, a = before.get(key), after.get(key)
        if b == a:
            continue
        if b is None:
            lines.append("  + %s = %s" % (key, a))
        elif a is None:
            lines.append("  - %s = %s" % (key, b))
        else:
            lines.append("  ~ %s: %s -> %s" % (key, b, a))
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("files", nargs="*")
    parser.add_argument("--only", default="")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    parser.add_argument("--no-convert", action="store_true")
    options = parser.parse_args()

    work = tempfile.mkdtemp(prefix="quillonx-compare-")
    try:
        photos = options.files
        if not photos:
            samples = os.environ.get("QUILLON_PEER_SAMPLES", os.path.join(ROOT, "..", "shared", "peer-samples"))
            if os.path.isdir(samples):
                photos += [os.path.join(samples, n) for n in sorted(os.listdir(samples)) if not n.endswith(".md")]
            own = os.path.join(ROOT, "tests", "data", "metadata")
            photos += [os.path.join(own, n) for n in sorted(os.listdir(own))]
            made = os.path.join(work, "made")
            os.mkdir(made)
            photos += make_photos(made)
            photos += make_sample_variants(made, samples)
        photos = [os.path.abspath(p) for p in photos]

        jobs = []
        for name, edit, convert in factory_cases() + CASES:
            if options.only and not re.search(options.only, name):
                continue
            jobs.append(("edit: " + name, run_edit, edit))
            if convert is not None and not options.no_convert:
                jobs.append(("convert: " + name, run_convert, convert))
        if not options.no_convert and (not options.only or re.search(options.only, "conversion")):
            jobs.append(("convert: conversion", run_convert, []))

        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            futures = {}
            for label, runner, stages in jobs:
                for side, build in (("before", options.before), ("after", options.after)):
                    futures[(label, side)] = pool.submit(runner, build, stages, photos, work)
            results = {key: f.result() for key, f in futures.items()}

        changed_cases = verdict_changes = 0
        for label, _, _ in jobs:
            before, after = results[(label, "before")], results[(label, "after")]
            for photo in sorted(before):
                (vb, tb), (va, ta) = before[photo], after[photo]
                if "from created" in label:
                    tb, ta = without_clock(tb), without_clock(ta)
                lines = differences(tb, ta)
                if vb != va:
                    verdict_changes += 1
                    lines.insert(0, "  verdict: %s -> %s" % (vb, va))
                if lines:
                    changed_cases += 1
                    print("%s / %s" % (label, photo))
                    print("\n".join(lines))
        print("%d cases of %d differ (%d verdicts changed); %d presets, %d photos"
              % (changed_cases, len(jobs) * len(photos), verdict_changes, len(jobs), len(photos)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
