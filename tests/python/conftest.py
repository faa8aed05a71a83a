# SPDX-License-Identifier: MIT
# What the tests of the module share: folders made like a renderer's output, and the command
# line of the same build, whose answers the module's must be.
import json
import os
import subprocess
import time

import pytest


def make_files(folder, names, size=0):
    """Creates each name (str or bytes, sub-folders made as needed) with size bytes."""
    for name in names:
        path = os.path.join(os.fsencode(folder), os.fsencode(name))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"x" * size)


def peer_pattern_cases(table):
    """The rows of tests/core/TABLE (peer, pattern, files, given, frames, missing; # begins a
    comment) as pytest parameters: pattern, the files, what is given (None for nothing), frames
    (None for none), missing."""
    path = os.path.join(os.path.dirname(__file__), "..", "core", table)
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                continue
            peer, pattern, files, given, frames, missing = line.rstrip("\n").split("\t")[:6]
            yield pytest.param(pattern, files.split(","), given or None, frames or None, missing,
                               id="%s: %s %s %s" % (peer, pattern, given, frames))


def morvent_scan(*args, check_status=True):
    """Runs morvent-scan of this build; its JSON lines as objects."""
    command = [os.environ["MORVENT_SCAN"], *args]
    done = subprocess.run(command, capture_output=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
    if check_status:
        assert done.returncode in (0, 1), done.stderr.decode(errors="replace")
    lines = [line for line in done.stdout.split(b"\n") if line]
    return [json.loads(line.decode("utf-8", "surrogateescape")) for line in lines]


@pytest.fixture
def folder(tmp_path):
    return tmp_path


# The system calls a watch waits in for what comes next, by machine (poll, ppoll).
_WAITS = {"x86_64": {"7", "271"}, "aarch64": {"73"}}


def tasks(pid=None):
    """The thread ids of a process (this one by default)."""
    return set(os.listdir("/proc/%d/task" % (pid or os.getpid())))


def wait_until_watching(pid=None, before=frozenset(), hang=120):
    """Returns once a thread of the process, not among before, waits in poll: a watch does so
    only once its first check is done, so that a frame written then is an arrival. The deadline
    only bounds a hang."""
    waits = _WAITS[os.uname().machine]
    deadline = time.monotonic() + hang
    while time.monotonic() < deadline:
        for task in tasks(pid) - set(before):
            try:
                with open("/proc/%d/task/%s/syscall" % (pid or os.getpid(), task)) as f:
                    if f.read().split(" ", 1)[0] in waits:
                        return
            except OSError:
                pass
        time.sleep(0.01)
    raise AssertionError("no watch came to wait")
