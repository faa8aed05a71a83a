# SPDX-License-Identifier: MIT
"""The wheel as a studio's Python gets it: built by pyproject.toml for a CPython that is not
Debian's, with Debian's build tools and nothing fetched, installed by pip into a venv of that
Python, where the module's pytest suite then runs.

    check_wheel.py SOURCE PYTHON MORVENT_SCAN BUILT_PYTHON_DIR

PYTHON is the CPython (3.9 or later) to build for; empty when none was found, and the check is
then skipped (exit 77). BUILT_PYTHON_DIR holds the module this build made for Debian's Python,
which PYTHON must refuse with an ImportError naming the Python it was built for. Everything is
made in a temporary folder, removed at the end: a copy of the source, the venv, the wheel.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77

# Debian's own build tools and pytest, all pure Python, that the venv borrows from Debian's
# Python (pip cannot fetch them here): their packages and the metadata by which the build
# front end finds them. Nothing else of Debian's (neither its compiled modules, for its own
# Python, nor an installed python3-morvent) comes into the venv.
BORROWED = [
    "build", "pep517", "tomli", "packaging", "skbuild", "scikit_build", "distro", "wheel",
    "pytest", "_pytest", "py", "pluggy", "iniconfig", "exceptiongroup", "attr", "attrs",
]
DEBIAN_PACKAGES = "/usr/lib/python3/dist-packages"


def run(command, **kwargs):
    print("+", " ".join(command), flush=True)
    done = subprocess.run(command, **kwargs)
    if done.returncode != 0:
        sys.exit("failed (%d): %s" % (done.returncode, " ".join(command)))
    return done


def ask(python, code):
    return subprocess.run([python, "-c", code], capture_output=True, text=True, check=True).stdout.strip()


def borrow(folder):
    """A folder of links to Debian's pure-Python tools, for a .pth file of the venv."""
    os.mkdir(folder)
    for name in BORROWED:
        found = [os.path.join(DEBIAN_PACKAGES, name), os.path.join(DEBIAN_PACKAGES, name + ".py")]
        found += glob.glob(os.path.join(DEBIAN_PACKAGES, name + "-*.dist-info"))
        found += glob.glob(os.path.join(DEBIAN_PACKAGES, name + "-*.egg-info"))
        found = [f for f in found if os.path.exists(f)]
        if not found:
            sys.exit("Debian's %s is not installed (scripts/setup.sh installs it)" % name)
        for path in found:
            os.symlink(path, os.path.join(folder, os.path.basename(path)))


def copy_source(source, target):
    """The source without build folders nor anything a build of the wheel leaves in it."""

    def ignored(folder, names):
        top = os.path.samefile(folder, source)
        return [n for n in names
                if n in (".git", "_skbuild", "dist", "__pycache__") or n.endswith(".egg-info")
                or (top and n.startswith("build"))]

    shutil.copytree(source, target, ignore=ignored, symlinks=True)


# What a wheel may take from the machine it is installed on (auditwheel's policy, in short), and
# for now Qt Core with what it links.
BASE = re.compile(r"(ld-linux.*|linux-vdso.*|lib(c|m|dl|rt|pthread|util|resolv|gcc_s|stdc\+\+)\.so\..*)")
QT = re.compile(r"libQt6Core\.so\..*")


def check_carried(venv_python, package):
    """Every library the module links comes from the wheel, but the C and C++ runtimes and Qt
    Core (with what it links); and the process that imports it maps no other from the machine."""
    module = [n for n in os.listdir(package) if n.startswith("_morvent.")][0]
    dynamic = run(["readelf", "-d", os.path.join(package, module)], capture_output=True, text=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic)
    carried = [n for n in needed if not BASE.fullmatch(n) and not QT.fullmatch(n)]
    mapped = set(ask(venv_python, "import morvent\n"
                     "for line in open('/proc/self/maps'):\n"
                     "    if '.so' in line.split()[-1]: print(line.split()[-1])").splitlines())
    qt = set()
    for path in mapped:
        if QT.fullmatch(os.path.basename(path)):
            qt.add(os.path.realpath(path))
            listed = run(["ldd", path], capture_output=True, text=True).stdout
            qt |= {os.path.realpath(p) for p in re.findall(r"=> (/\S+)", listed)}
    python = ask(venv_python, "import sys; print(sys.base_prefix)")
    for path in sorted(mapped):
        if not (path.startswith((package + os.sep, python + os.sep)) or BASE.fullmatch(os.path.basename(path))
                or os.path.realpath(path) in qt):
            sys.exit("the module loaded %s from the machine, which the wheel should carry" % path)
    for name in carried:
        if os.path.join(package, name) not in mapped:
            sys.exit("the wheel does not carry %s, which its module links:\n%s" % (name, "\n".join(sorted(mapped))))
        licence = os.path.join(package, name + ".copyright")
        if not (os.path.isfile(licence) and os.path.getsize(licence)):
            sys.exit("the wheel carries %s without its copyright file" % name)
    print("The wheel carries %s; from the machine, the C and C++ runtimes and Qt Core with %d libraries"
          % (", ".join(carried), len(qt) - 1))


def main():
    source, python, morvent_scan, built_python_dir = sys.argv[1:5]
    if not python:
        print("SKIP: no CPython 3.9 or later other than Debian's was found to build the wheel for; "
              "give one as cmake -DMORVENT_WHEEL_PYTHON=/path/to/python3")
        return SKIP
    if not os.access(python, os.X_OK):
        sys.exit("MORVENT_WHEEL_PYTHON %s cannot be run" % python)
    version = ask(python, "import sys; print('%d.%d' % sys.version_info[:2])")
    implementation = ask(python, "import sys; print(sys.implementation.name)")
    debian = ask(sys.executable, "import sys; print('%d.%d' % sys.version_info[:2])")
    print("Building the wheel for %s %s (%s); Debian's Python is %s" % (implementation, version, python, debian))
    if implementation != "cpython" or tuple(map(int, version.split("."))) < (3, 9):
        sys.exit("%s is %s %s, not a CPython 3.9 or later" % (python, implementation, version))

    work = tempfile.mkdtemp(prefix="morvent-wheel-")
    try:
        copy_source(source, os.path.join(work, "source"))
        # Neither the machine's pip settings nor a PYTHONPATH of the caller's.
        env = {k: v for k, v in os.environ.items() if not k.startswith("PIP_") and k != "PYTHONPATH"}
        env.update(PYTHONDONTWRITEBYTECODE="1", PIP_CONFIG_FILE=os.devnull, PIP_NO_INDEX="1",
                   PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_CACHE_DIR="1")
        venv = os.path.join(work, "venv")
        run([python, "-m", "venv", venv], env=env)
        venv_python = os.path.join(venv, "bin", "python")
        borrow(os.path.join(work, "debian-tools"))
        site = ask(venv_python, "import sysconfig; print(sysconfig.get_path('purelib'))")
        # Last on the venv's path: what pip installs into the venv comes first.
        with open(os.path.join(site, "debian-tools.pth"), "w") as pth:
            pth.write(os.path.join(work, "debian-tools") + "\n")

        env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        wheels = os.path.join(work, "wheels")
        run([venv_python, "-m", "build", "--no-isolation", "--wheel", "--outdir", wheels,
             os.path.join(work, "source")], env=env, cwd=work)
        built = os.listdir(wheels)
        tag = "cp%s-cp%s" % ((version.replace(".", ""),) * 2)
        if len(built) != 1 or tag not in built[0]:
            sys.exit("expected one wheel tagged %s, found %s" % (tag, built))
        run([venv_python, "-m", "pip", "install", "--no-index", "--no-deps", os.path.join(wheels, built[0])],
            env=env, cwd=work)

        # The venv's morvent is the wheel's, whatever the machine has installed.
        where = ask(venv_python, "import morvent; print(morvent.__file__)")
        if not where.startswith(site + os.sep):
            sys.exit("the venv imported morvent from %s, not from the wheel in %s" % (where, site))
        print("The venv imports", where)
        check_carried(venv_python, os.path.dirname(where))

        # The module this build made for Debian's Python, which this one cannot load.
        if version != debian:
            done = subprocess.run(
                [venv_python, "-c", "import morvent"], capture_output=True, text=True, cwd=work,
                env=dict(env, PYTHONPATH=built_python_dir))
            told = "morvent was built for CPython %s (" % debian
            if done.returncode == 0 or "ImportError: " + told not in done.stderr \
                    or "not for this Python %s" % version not in done.stderr:
                sys.exit("the module built for %s, imported by %s, did not say so:\n%s"
                         % (debian, version, done.stderr))
            print("Refused:", done.stderr.strip().splitlines()[-1])

        tests = os.path.join(source, "tests", "python")
        suite = sorted(glob.glob(os.path.join(tests, "test_*.py")))
        run([venv_python, "-m", "pytest", "-q", "-rs", "-p", "no:cacheprovider", "--rootdir", tests, *suite],
            env=dict(env, MORVENT_SCAN=morvent_scan, LC_ALL="C.UTF-8"), cwd=work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
