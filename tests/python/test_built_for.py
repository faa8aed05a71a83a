# SPDX-License-Identifier: MIT
# A Python that cannot load the module (built for another Python) is told which Python it was
# built for, in an ImportError, not pybind11's or the import system's bare "No module named".
import os
import shutil
import subprocess
import sys
import sysconfig

import pytest

import morvent

PACKAGE = os.path.dirname(morvent.__file__)


def import_from(folder):
    """Imports morvent from folder in a new interpreter; its exit status and standard error."""
    code = (
        "import sys\n"
        "try:\n"
        "    import morvent\n"
        "except ImportError as error:\n"
        "    print(type(error).__name__, error.name, '|', error, file=sys.stderr)\n"
        "    sys.exit(3)\n"
    )
    env = dict(os.environ, PYTHONPATH=str(folder), PYTHONDONTWRITEBYTECODE="1")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env)
    return done.returncode, done.stderr


def package_with(folder, module_names):
    """A copy of the package whose compiled module carries the given file names."""
    target = folder / "morvent"
    target.mkdir()
    for name in os.listdir(PACKAGE):
        if name.endswith(".py") or name.endswith(".pyi"):
            shutil.copy(os.path.join(PACKAGE, name), target)
    module = [n for n in os.listdir(PACKAGE) if n.startswith("_morvent.")][0]
    for name in module_names:
        shutil.copy(os.path.join(PACKAGE, module), target / name)
    return folder


@pytest.mark.parametrize(
    "names, told",
    [
        (["_morvent.cpython-399-x86_64-linux-gnu.so"], "built for CPython 3.99 (x86_64-linux-gnu)"),
        (["_morvent.cpython-39-aarch64-linux-gnu.so", "_morvent.cpython-312-aarch64-linux-gnu.so"],
         "built for CPython 3.12 (aarch64-linux-gnu) and CPython 3.9 (aarch64-linux-gnu)"),
        (["_morvent.pypy39-pp73-x86_64-linux-gnu.so"], "built for _morvent.pypy39-pp73-x86_64-linux-gnu.so"),
        ([], "built for no Python"),
    ],
)
def test_a_python_the_module_was_not_built_for_is_told_which_it_was(tmp_path, names, told):
    status, error = import_from(package_with(tmp_path, names))
    assert status == 3, error
    assert error.startswith("ImportError morvent._morvent | morvent was " + told + ", not for this Python ")
    running = "%d.%d (%s)" % (*sys.version_info[:2], sys.executable)
    assert running in error


def test_the_module_built_for_this_python_loads(tmp_path):
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    status, error = import_from(package_with(tmp_path, ["_morvent" + suffix]))
    assert status == 0, error


def test_an_import_error_within_the_package_is_not_taken_for_a_wrong_python(tmp_path):
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    folder = package_with(tmp_path, ["_morvent" + suffix])
    init = folder / "morvent" / "__init__.py"
    init.write_text("import morvent_nowhere_to_be_found\n" + init.read_text())
    status, error = import_from(folder)
    assert status == 3
    assert error.startswith("ModuleNotFoundError morvent_nowhere_to_be_found |")
