#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs clang-tidy over the program's own sources of a build folder, as run-clang-tidy does,
and remembers which sources it found clean, so that a source it has already read clean is not
read again.

    scripts/tidy.py BUILD-FOLDER JOBS FOLDER...

Every translation unit of BUILD-FOLDER's compile commands whose file lies in one of the
FOLDERs is checked, JOBS at a time. A unit is known by everything clang-tidy reads of it: the
unit as clang's preprocessor gives it (the source with every header it includes, the
generated ones too), its compile command, the configuration (.clang-tidy) and the version of
clang-tidy; the repository's own folder is left out of all of them, so that a clone elsewhere
is the same unit. A unit found clean is recorded under that name in the cache folder
(MORVENT_TIDY_CACHE, or clang-tidy/ in the user's cache folder for morvent-dev; "off" records
and reads nothing); a unit with a finding is never recorded, and is read again next time.

Prints "clang-tidy FILE" for each unit as it is done (with "(clean before)" when it was
known), what clang-tidy said of it, and exits 1 when any unit had a finding or failed.
"""
import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys
import threading

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def cache_folder():
    chosen = os.environ.get("MORVENT_TIDY_CACHE")
    if chosen == "off":
        return None
    if chosen:
        return chosen
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "morvent-dev", "clang-tidy")


def arguments_of(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def preprocessed(entry):
    """The unit as clang's preprocessor reads it, or None when it cannot be had."""
    args = arguments_of(entry)
    out = ["clang++"]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg == "-o":
            skip = True
            continue
        if arg == "-c" or arg.startswith("-o"):
            continue
        out.append(arg)
    out += ["-E", "-o", "-", "-Wno-unknown-warning-option"]
    done = subprocess.run(out, cwd=entry["directory"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, check=False)
    return done.stdout if done.returncode == 0 else None


def unit_key(entry, fixed):
    text = preprocessed(entry)
    if text is None:
        return None
    root = ROOT.encode()
    digest = hashlib.sha256(fixed)
    command = " ".join(arguments_of(entry)) + "\0" + entry["directory"] + "\0" + entry["file"]
    digest.update(command.replace(ROOT, "<root>").encode())
    digest.update(b"\0")
    digest.update(text.replace(root, b"<root>"))
    return digest.hexdigest()


def main():
    if len(sys.argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build, jobs, folders = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    folders = [os.path.join(os.path.abspath(f), "") for f in folders]
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = [e for e in json.load(f) if any(e["file"].startswith(d) for d in folders)]
    version = subprocess.run(["clang-tidy", "--version"], stdout=subprocess.PIPE,
                             check=True).stdout
    with open(os.path.join(ROOT, ".clang-tidy"), "rb") as f:
        fixed = version + b"\0" + f.read() + b"\0"
    cache = cache_folder()
    if cache:
        os.makedirs(cache, exist_ok=True)
    printing = threading.Lock()
    failed = []

    def check(entry):
        key = unit_key(entry, fixed) if cache else None
        record = os.path.join(cache, key) if key else None
        if record and os.path.exists(record):
            with printing:
                print("clang-tidy " + entry["file"] + " (clean before)", flush=True)
            return
        done = subprocess.run(["clang-tidy", "-quiet", "-p", build, entry["file"]],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
        said = done.stdout.decode("utf-8", "replace")
        finding = done.returncode != 0 or "warning:" in said or "error:" in said
        if record and not finding:
            with open(record + ".part", "w", encoding="utf-8") as f:
                f.write(entry["file"].replace(ROOT, "<root>") + "\n")
            os.replace(record + ".part", record)
        with printing:
            print("clang-tidy " + entry["file"], flush=True)
            if finding:
                # Only what was found, not the count of warnings in headers it does not show.
                print(said, end="" if said.endswith("\n") else "\n", flush=True)
                failed.append(entry["file"])

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for future in [pool.submit(check, e) for e in entries]:
            future.result()
    if failed:
        print("clang-tidy found problems in %d of %d units" % (len(failed), len(entries)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
