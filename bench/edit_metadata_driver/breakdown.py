#!/usr/bin/env python3
"""Where the tool's CPU goes in an Edit Metadata run.

    breakdown.py [--runs N] [--driver PATH] PRESET FILE...

Runs the Edit Metadata driver once over copies of FILEs with an exiftool on PATH that records
the commands the driver sends, then replays that command stream to one exiftool (-stay_open)
over fresh copies, whole and with one kind of command left out at a time, in turns with one
plain `exiftool -overwrite_original -m` pass carrying the first write's assignments over all the
copies. Prints the median CPU (user + system) of each replay and its ratio to the plain pass.

The kinds: "first reading" (the whole reading of a copy before anything is written), "write"
(a command with -overwrite_original), "read-back" (a later whole reading of the same copy) and
"documents" (the reading of embedded images, with -ee). The driver's own CPU is not in these
figures: compare.sh gives the whole.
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


def record(driver, preset, files, work):
    """The command stream the driver sends for `files`, as lists of argument lines."""
    wrapper = os.path.join(work, "bin")
    os.makedirs(wrapper)
    log = os.path.join(work, "commands.log")
    real = shutil.which("exiftool")
    with open(os.path.join(wrapper, "exiftool"), "w") as script:
        script.write('#!/bin/sh\ntee -a "%s" | "%s" "$@"\n' % (log, real))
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


def kinds(commands):
    seen, out = set(), []
    for command in commands:
        target = command[0]
        if "-overwrite_original" in command:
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
        labels = kinds(commands)
        # The copies the commands name, in the order the driver took the photos.
        targets = []
        for command in commands:
            if command[0] not in targets:
                targets.append(command[0])
        if len(targets) != len(options.files):
            sys.exit("the recorded commands name %d copies for %d photos" % (len(targets), len(options.files)))
        writes = [c for c, k in zip(commands, labels) if k == "write"]
        if not writes:
            sys.exit("the driver wrote nothing")
        assignments = [a for a in writes[0][1:] if a.startswith("-") and not a.startswith(("-echo", "-execute"))
                       and a not in ("-overwrite_original", "-m")]
        counts = {k: labels.count(k) for k in ("first reading", "write", "read-back", "documents")}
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
