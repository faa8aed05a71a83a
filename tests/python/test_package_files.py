# SPDX-License-Identifier: MIT
import ast
import inspect
import os
import struct
import subprocess
import sys
import zlib

import morvent
from conftest import make_files

SOURCE = os.path.join(os.path.dirname(__file__), "..", "..")


def test_every_public_name_has_a_stub_and_a_docstring():
    stub = ast.parse(open(os.path.join(os.path.dirname(morvent.__file__), "__init__.pyi")).read())
    stubbed = {n.name for n in stub.body if isinstance(n, (ast.ClassDef, ast.FunctionDef))}
    stubbed |= {t.id for n in stub.body if isinstance(n, ast.AnnAssign) for t in [n.target]}
    for name in morvent.__all__:
        assert name in stubbed, name
        assert inspect.getdoc(getattr(morvent, name)), name
    assert os.path.exists(os.path.join(os.path.dirname(morvent.__file__), "py.typed"))
    assert "pattern" in morvent.scan.__doc__ and "frames" in morvent.scan.__doc__


def run_example(name, *args, cwd=None):
    env = dict(os.environ)
    return subprocess.run(
        [sys.executable, os.path.join(SOURCE, "examples", name), *args], capture_output=True, text=True, env=env, cwd=cwd
    )


def png_frame():
    """A sound 1x1 PNG, as a renderer writes one."""

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"\0\0\0\0")) + chunk(b"IEND", b"")


def test_the_validator_fails_on_missing_and_bad_frames(tmp_path):
    shot = tmp_path / "plate"
    shot.mkdir()
    for n in (1, 2, 4):
        (shot / ("beauty.%04d.png" % n)).write_bytes(png_frame())
    done = run_example("validate_render.py", str(shot), "beauty.####.png", "1-5")
    assert done.returncode == 1 and "render again: 3,5" in done.stdout
    done = run_example("validate_render.py", str(shot), "beauty.####.png", "1-2")
    assert done.returncode == 0, done.stdout
    # Cut short by a crashed render: there, but bad.
    (shot / "beauty.0002.png").write_bytes(png_frame()[:20])
    done = run_example("validate_render.py", str(shot), "beauty.####.png", "1-2")
    assert done.returncode == 1 and "render again: 2\n" in done.stdout and "beauty.0002.png: " in done.stdout
    done = run_example("validate_render.py", str(shot), "beauty.####.png", "1-5")
    assert done.returncode == 1 and "render again: 2,3,5\n" in done.stdout
    # Older than the job: left from an earlier render.
    (shot / "beauty.0002.png").write_bytes(png_frame())
    job = tmp_path / "job.ass"
    job.write_text("")
    os.utime(shot / "beauty.0001.png", (1, 1))
    # Frame 2 written again after the job, whatever the clock's tick.
    later = job.stat().st_mtime + 10
    os.utime(shot / "beauty.0002.png", (later, later))
    done = run_example("validate_render.py", str(shot), "beauty.####.png", "1-2", "--newer-than", str(job))
    assert done.returncode == 1 and "render again: 1\n" in done.stdout and "stale" in done.stdout
    done = run_example("validate_render.py", str(shot), "beauty.####.png", "2", "--newer-than", "@1000")
    assert done.returncode == 0, done.stdout


def test_the_examples(tmp_path):
    make_files(tmp_path, ["shot/beauty.%04d.exr" % n for n in (1, 2, 4)], size=3)
    done = run_example("tree_report.py", str(tmp_path))
    assert done.returncode == 0
    assert done.stdout.splitlines()[1] == f"{tmp_path}/shot,beauty.####.exr,1,4,3,1,3"
    done = run_example("print_arrivals.py", str(tmp_path / "shot"), "beauty.####.exr", "1-2")
    assert done.returncode == 0 and done.stdout.splitlines() == [
        f"{tmp_path}/shot/beauty.0001.exr",
        f"{tmp_path}/shot/beauty.0002.exr",
    ]
