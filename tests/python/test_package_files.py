# SPDX-License-Identifier: MIT
import ast
import inspect
import os
import subprocess
import sys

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


def test_the_examples(tmp_path):
    make_files(tmp_path, ["shot/beauty.%04d.exr" % n for n in (1, 2, 4)], size=3)
    done = run_example("validate_render.py", str(tmp_path / "shot"), "beauty.####.exr", "1-5")
    assert done.returncode == 1 and "render again: 3,5" in done.stdout
    done = run_example("validate_render.py", str(tmp_path / "shot"), "beauty.####.exr", "1-2")
    assert done.returncode == 0
    done = run_example("tree_report.py", str(tmp_path))
    assert done.returncode == 0
    assert done.stdout.splitlines()[1] == f"{tmp_path}/shot,beauty.####.exr,1,4,3,1,3"
    done = run_example("print_arrivals.py", str(tmp_path / "shot"), "beauty.####.exr", "1-2")
    assert done.returncode == 0 and done.stdout.splitlines() == [
        f"{tmp_path}/shot/beauty.0001.exr",
        f"{tmp_path}/shot/beauty.0002.exr",
    ]
