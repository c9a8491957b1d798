"""The package as users get it: installed by `cmake --install` beside the
installed library, and built by pip offline from its pyproject.toml. Each is
used by a child interpreter that is given no TARGETDB_LIBRARY."""

import glob
import os
import shutil
import subprocess
import sys

import pytest

import targetdb
from helpers import SOURCE, environment_without_library

PROBE = (
    "import sys, targetdb\n"
    "with targetdb.Database() as db:\n"
    "    db.load(sys.argv[1])\n"
    "    print(targetdb.library_path())\n"
    "    print(targetdb.__file__)\n"
    "    print(db.find_path('peripheral:uart1')['base'])\n"
)


def probe(pythonpath, cwd, **extra):
    env = environment_without_library()
    env.update(PYTHONPATH=str(pythonpath), PYTHONNOUSERSITE="1", **extra)
    board = SOURCE / "examples" / "evalboard" / "Default.xml"
    result = subprocess.run(
        [sys.executable, "-c", PROBE, str(board)],
        cwd=cwd,
        env=env,
        capture_output=True,
        text=True,
    )
    assert result.returncode == 0, result.stderr
    return result.stdout.splitlines()


def test_cmake_install_puts_the_package_beside_the_library(tmp_path):
    build = os.environ.get("TARGETDB_BUILD_DIR")
    if not build:
        pytest.skip("TARGETDB_BUILD_DIR (the build to install) is not set")
    if os.environ.get("TARGETDB_INSTALL_PYTHON") != "ON":
        pytest.skip("the build was configured with TARGETDB_INSTALL_PYTHON off")
    stage = tmp_path / "stage"
    cmake = os.environ.get("TARGETDB_CMAKE", "cmake")
    done = subprocess.run(
        [cmake, "--install", build, "--prefix", str(stage)], capture_output=True, text=True
    )
    assert done.returncode == 0, done.stdout + done.stderr
    packages = glob.glob(str(stage / "**" / "targetdb" / "__init__.py"), recursive=True)
    assert len(packages) == 1, packages
    site = os.path.dirname(os.path.dirname(packages[0]))
    # Moved as a whole, the installed tree still works: the link is relative.
    moved = tmp_path / "moved"
    os.rename(stage, moved)
    site = site.replace(str(stage), str(moved), 1)
    library, package, base = probe(site, tmp_path)
    assert package == os.path.join(site, "targetdb", "__init__.py")
    assert os.path.dirname(library) == os.path.join(site, "targetdb")
    assert os.path.realpath(library).startswith(str(moved) + os.sep)
    assert base == "0x40004400"


def test_pip_builds_and_installs_the_package_offline(tmp_path):
    # pip builds in the source folder, so it is given a copy.
    source = tmp_path / "source"
    shutil.copytree(SOURCE / "python", source, ignore=shutil.ignore_patterns("__pycache__"))
    target = tmp_path / "target"
    env = environment_without_library()
    env.update(PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_INDEX="1", PYTHONNOUSERSITE="1")
    done = subprocess.run(
        [
            sys.executable,
            "-m",
            "pip",
            "install",
            "--no-build-isolation",
            "--no-index",
            "--no-deps",
            "--target",
            str(target),
            str(source),
        ],
        env=env,
        capture_output=True,
        text=True,
    )
    assert done.returncode == 0, done.stdout + done.stderr
    library = os.path.realpath(targetdb.library_path())
    lines = probe(target, tmp_path, TARGETDB_LIBRARY=library)
    assert lines[0] == library
    assert lines[1] == str(target / "targetdb" / "__init__.py")
    assert lines[2] == "0x40004400"
