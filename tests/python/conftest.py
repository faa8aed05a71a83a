# SPDX-License-Identifier: MIT
# What the tests of the module share: folders made like a renderer's output, and the command
# line of the same build, whose answers the module's must be.
import json
import os
import subprocess

import pytest


def make_files(folder, names, size=0):
    """Creates each name (str or bytes, sub-folders made as needed) with size bytes."""
    for name in names:
        path = os.path.join(os.fsencode(folder), os.fsencode(name))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"x" * size)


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
