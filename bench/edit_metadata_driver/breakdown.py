#!/usr/bin/env python3
"""Where the tool's CPU goes in an Edit Metadata run.

    breakdown.py [--runs N] [--driver PATH] PRESET FILE...

Runs the Edit Metadata driver once over copies of FILEs with an exiftool on PATH that records
the commands the driver sends, then replays that command stream to one exiftool (-stay_open)
over fresh copies, whole and with one kind of command left out at a time, in turns with one
plain `exiftool -overwrite_original -m` pass carrying the first write's assignments over all the
copies. Prints the median CPU (user + system) of each replay and its ratio to the plain pass.

The kinds: "first reading" (the whole reading of a copy before anything is written), "write"
(a command with -overwrite_original), "read-back" (a later whole reading of the same copy),
"documents" (the reading of embedded images, with -ee) and "extracted" (a reading of a file the
driver wrote out of a photo: its thumbnail, say). The files the commands name beside the photos'
copies (a packet or thumbnail written whole, a thumbnail read alone) are kept as the driver wrote
them and named in the replay instead. Prints the commands and writes of each photo as well. The
driver's own CPU is not in these figures: compare.sh gives the whole.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
repo = os.path.dirname(os.path.dirname(here))


# The exiftool the driver runs while its commands are recorded: passes the commands on to the real
# one, logging each line, and keeps a copy of every file a line names outside the photos' copies
# (written by the driver just before it sends the command, removed after), logging the copy's name.
RECORDER = r"""#!/usr/bin/env python3
import os, shutil, subprocess, sys
log, real, keep, photos = sys.argv[1:5]
tool = subprocess.Popen([real] + sys.argv[5:], stdin=subprocess.PIPE)
kept = 0
with open(log, "ab") as out:
    for line in sys.stdin.buffer:
        text = line.rstrip(b"\n")
        path = text.split(b"<=", 1)[1] if b"<=" in text else text
        if path.startswith(b"/") and not path.startswith(photos.encode()) and os.path.isfile(path):
            kept += 1
            copy = os.path.join(keep.encode(), b"%03d-" % kept + os.path.basename(path))
            shutil.copyfile(path, copy)
            text = text[: len(text) - len(path)] + copy
        out.write(text + b"\n")
        out.flush()
        tool.stdin.write(line)
        tool.stdin.flush()
tool.stdin.close()
sys.exit(tool.wait())
"""


def record(driver, preset, files, work):
    """The command stream the driver sends for `files`, as lists of argument lines."""
    wrapper = os.path.join(work, "bin")
    os.makedirs(wrapper)
    os.makedirs(os.path.join(work, "kept"))
    log = os.path.join(work, "commands.log")
    real = shutil.which("exiftool")
    with open(os.path.join(wrapper, "record-exiftool"), "w") as script:
        script.write(RECORDER)
    with open(os.path.join(wrapper, "exiftool"), "w") as script:
        script.write('#!/bin/sh\nexec "%s" "%s" "%s" "%s" "%s" "%s" "$@"\n' % (
            sys.executable, os.path.join(wrapper, "record-exiftool"), log, real, os.path.join(work, "kept"),
            os.path.join(work, "recorded") + os.sep))
    os.chmod(os.path.join(wrapper, "exiftool"), 0o755)
    copies = fresh(files, os.path.join(work, "recorded"))
    env = dict(os.environ, PATH=wrapper + os.pathsep + os.environ["PATH"], QT_QPA_PLATFORM="offscreen",
               QUILLONX_RESOURCES=os.path.join(repo, "resources"))
    subprocess.run([driver, preset] + copies, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    commands, current = [], []
    with open(log, encoding="utf-8", errors="surrogateescape") as stream:
        for line in stream.read().split("\n"):
            if line.startswith("-stay_open"):
                break
            current.append(line)
            if line.startswith("-execute"):
                commands.append(current)
                current = []
    return commands


def fresh(files, folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    copies = []
    for i, f in enumerate(files):
        copy = os.path.join(folder, "%03d-%s" % (i, os.path.basename(f)))
        shutil.copyfile(f, copy)
        os.chmod(copy, 0o644)
        copies.append(copy)
    return copies


def kinds(commands, photos):
    seen, out = set(), []
    for command in commands:
        target = command[0]
        if not target.startswith(photos):
            kind = "extracted" if "-overwrite_original" not in command else "write"
        elif "-overwrite_original" in command:
            kind = "write"
        elif "-ee" in command:
            kind = "documents"
        elif target in seen:
            kind = "read-back"
        else:
            kind = "first reading"
        seen.add(target)
        out.append(kind)
    return out


def cpu(arguments, stdin=None):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(arguments, input=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--driver", default=os.path.join(repo, "build", "bin", "quillonx-edit-metadata-bench"))
    parser.add_argument("preset")
    parser.add_argument("files", nargs="+")
    options = parser.parse_args()
    work = tempfile.mkdtemp()
    try:
        commands = record(options.driver, options.preset, options.files, work)
        photos = os.path.join(work, "recorded") + os.sep
        labels = kinds(commands, photos)
        # The photos' copies the commands name, in the order the driver took the photos, and the
        # commands and writes of each (a command on a file of its own counts for the photo edited).
        targets, per_photo = [], []
        for command, kind in zip(commands, labels):
            if command[0].startswith(photos) and command[0] not in targets:
                targets.append(command[0])
                per_photo.append([0, 0])
            if per_photo:
                per_photo[-1][0] += 1
                per_photo[-1][1] += kind == "write"
        if len(targets) != len(options.files):
            sys.exit("the recorded commands name %d copies for %d photos" % (len(targets), len(options.files)))
        for f, (count, written) in zip(options.files, per_photo):
            print("%-40s %2d commands, %d writes" % (os.path.basename(f), count, written))
        writes = [c for c, k in zip(commands, labels) if k == "write" and c[0].startswith(photos)]
        if not writes:
            sys.exit("the driver wrote nothing")
        assignments = [a for a in writes[0][1:] if a.startswith("-") and not a.startswith(("-echo", "-execute"))
                       and a not in ("-overwrite_original", "-m")]
        counts = {k: labels.count(k) for k in ("first reading", "write", "read-back", "documents", "extracted")}
        print("%d photos, %d commands: %s" % (len(targets), len(commands),
                                               ", ".join("%d %s" % (n, k) for k, n in counts.items())))
        replays = {"all": None}
        for kind in counts:
            if counts[kind]:
                replays["without " + kind] = kind
        results = {name: [] for name in list(replays) + ["plain pass"]}
        for run in range(options.runs + 1):  # the first run warms the caches and is not counted
            for name, left_out in list(replays.items()) + [("plain pass", "plain")]:
                copies = fresh(options.files, os.path.join(work, "replay"))
                for target, copy in zip(targets, copies):
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    shutil.copyfile(copy, target)
                if left_out == "plain":
                    seconds = cpu(["exiftool", "-overwrite_original", "-m"] + assignments + targets)
                else:
                    lines = [line for c, k in zip(commands, labels) if k != left_out for line in c]
                    stream = "\n".join(lines + ["-stay_open", "false", ""]).encode("utf-8", "surrogateescape")
                    seconds = cpu(["exiftool", "-stay_open", "true", "-@", "-"], stream)
                for target in targets:
                    shutil.rmtree(os.path.dirname(target), ignore_errors=True)
                if run > 0:
                    results[name].append(seconds)
        plain = results["plain pass"]
        print("%-26s %8s %10s" % ("", "CPU s", "/ plain"))
        for name, values in results.items():
            ratio = statistics.median(v / p for v, p in zip(values, plain) if p > 0)
            print("%-26s %8.3f %10.2f" % (name, statistics.median(values), ratio))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
