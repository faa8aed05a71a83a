# SPDX-License-Identifier: MIT
# The wheel's build (pyproject.toml): CMake builds the module alone for the Python that runs this,
# and installs it into the folder the wheel is made of.
import os
import re

from skbuild import setup

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "CMakeLists.txt"), encoding="utf-8") as cmake_lists:
    version = re.search(r"project\(Morvent VERSION ([0-9.]+)", cmake_lists.read()).group(1)

setup(
    version=version,
    packages=["morvent"],
    package_dir={"morvent": "python/morvent"},
    package_data={"morvent": ["__init__.pyi", "py.typed"]},
    cmake_args=[
        "-DMORVENT_TESTS=OFF",
        "-DMORVENT_BENCH=OFF",
        "-DMORVENT_WERROR=OFF",
    ],
    # CMake installs the module into morvent/ below this, the package's folder in the source.
    cmake_install_dir="python",
    cmake_install_target="install-wheel",
)
