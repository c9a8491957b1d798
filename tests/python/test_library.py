"""Where the package finds the library: TARGETDB_LIBRARY alone when it is
set, else beside the package, then the build that the marker beside the
package names (written by cmake for the normal build configured last), then
the system loader; an error naming every place otherwise. Each lookup runs
in a child interpreter, so that no library it loads stays in this one."""

import os
import shutil
import subprocess
import sys
import textwrap

import pytest

import targetdb
from helpers import SOURCE, write

LOOKUP = textwrap.dedent(
    """
    import sys
    sys.path.insert(0, sys.argv[1])
    from targetdb import _capi
    try:
        lib = _capi.locate(environ=eval(sys.argv[2]), package_dir=sys.argv[3],
                           system_names=eval(sys.argv[4]))
        print("loaded", lib.path)
    except _capi.LibraryNotFoundError as e:
        print("error", e)
    """
)


@pytest.fixture(scope="module")
def real_library():
    return os.path.realpath(targetdb.library_path())


def lookup(environ, package_dir, system_names=("libtargetdb-missing.so.9",)):
    result = subprocess.run(
        [
            sys.executable,
            "-c",
            LOOKUP,
            str(SOURCE / "python"),
            repr(environ),
            str(package_dir),
            repr(tuple(system_names)),
        ],
        capture_output=True,
        text=True,
    )
    assert result.returncode == 0, result.stderr
    kind, _, rest = result.stdout.strip().partition(" ")
    return kind, rest


def fake_checkout(root):
    """A checkout's marker header and its package folder, without builds."""
    write(root / "include" / "targetdb" / "TargetDB.h", "")
    package = root / "python" / "targetdb"
    package.mkdir(parents=True)
    return package


def add_build(root, name, library, sanitize, mtime):
    """A build folder as cmake leaves one, with a copy of the library."""
    build = root / "build" / name
    build.mkdir(parents=True)
    write(build / "CMakeCache.txt", f"TARGETDB_SANITIZE:BOOL={'ON' if sanitize else 'OFF'}\n")
    shutil.copy(library, build / "libtargetdb.so")
    os.utime(build / "libtargetdb.so", (mtime, mtime))
    return build / "libtargetdb.so"


def mark(package, library):
    """The marker cmake writes beside the package, naming `library`."""
    write(package / ".build", f"{library}\n")


def test_targetdb_library_is_used_alone_when_set(tmp_path, real_library):
    package = tmp_path / "site" / "targetdb"
    package.mkdir(parents=True)
    os.symlink(real_library, package / "libtargetdb.so.1")
    assert lookup({"TARGETDB_LIBRARY": real_library}, package) == ("loaded", real_library)
    missing = str(tmp_path / "missing.so")
    kind, message = lookup({"TARGETDB_LIBRARY": missing}, package)
    assert kind == "error"
    assert f"TARGETDB_LIBRARY: {missing}" in message and "beside" not in message


def test_a_library_beside_the_package_comes_first(tmp_path, real_library):
    package = fake_checkout(tmp_path)
    mark(package, add_build(tmp_path, "test", real_library, False, 2_000_000_000))
    os.symlink(real_library, package / "libtargetdb.so.1")
    assert lookup({}, package) == ("loaded", str(package / "libtargetdb.so.1"))


def test_the_build_the_marker_names_and_no_other(tmp_path, real_library):
    package = fake_checkout(tmp_path)
    marked = add_build(tmp_path, "old", real_library, False, 1_000_000_000)
    mark(package, marked)
    # Newer, but build folders are not searched: the marker alone says
    # which build the checkout's package uses.
    newer = add_build(tmp_path, "new", real_library, False, 2_000_000_000)
    assert lookup({}, package) == ("loaded", str(marked))
    # Nor is a build without a marker found.
    os.remove(package / ".build")
    kind, message = lookup({}, package)
    assert kind == "error" and str(newer) not in message
    assert f"build tree: no {package / '.build'}" in message


def test_a_marker_that_names_no_loadable_library(tmp_path):
    package = fake_checkout(tmp_path)
    missing = tmp_path / "build" / "gone" / "libtargetdb.so.1.0.0"
    mark(package, missing)
    kind, message = lookup({}, package)
    assert kind == "error"
    assert f"build tree ({package / '.build'}): {missing}:" in message
    write(package / ".build", "\n")
    kind, message = lookup({}, package)
    assert kind == "error" and f"build tree: {package / '.build'} names no library" in message


def test_an_error_names_every_place_tried(tmp_path):
    package = tmp_path / "site" / "targetdb"
    package.mkdir(parents=True)
    kind, message = lookup({}, package, ["libtargetdb-missing.so.9", "libm.so.6"])
    assert kind == "error"
    for place in (
        f"beside the package: no libtargetdb.so* in {package}",
        f"build tree: no {package / '.build'}",
        "system loader: libtargetdb-missing.so.9:",
        "system loader: libm.so.6:",  # loads, but is not the library
        "CreateParserC",
        "Set TARGETDB_LIBRARY",
    ):
        assert place in message


def configure(source, build, *options):
    cmake = os.environ.get("TARGETDB_CMAKE", "cmake")
    done = subprocess.run(
        [cmake, "-S", str(source), "-B", str(build), "-DTARGETDB_BUILD_TESTS=OFF",
         "-DTARGETDB_BUILD_TOOLS=OFF", "-DTARGETDB_INSTALL=OFF", *options],
        capture_output=True,
        text=True,
    )
    assert done.returncode == 0, done.stdout + done.stderr


def test_the_marker_names_the_normal_build_configured_last(tmp_path):
    # A copy of what configuring the library needs, so that the checkout's
    # own marker is left alone.
    source = tmp_path / "source"
    source.mkdir()
    for part in ("CMakeLists.txt", "cmake", "include", "src"):
        copy = shutil.copytree if (SOURCE / part).is_dir() else shutil.copy
        copy(SOURCE / part, source / part)
    (source / "python" / "targetdb").mkdir(parents=True)
    marker = source / "python" / "targetdb" / ".build"

    configure(source, tmp_path / "first")
    first = marker.read_text(encoding="utf-8")
    assert first.startswith(str(tmp_path / "first" / "libtargetdb.so")) and first.endswith("\n")
    # A sanitizer build's library would abort an interpreter that loads it.
    configure(source, tmp_path / "sanitize", "-DTARGETDB_SANITIZE=ON")
    configure(source, tmp_path / "tsan", "-DTARGETDB_TSAN=ON")
    assert marker.read_text(encoding="utf-8") == first
    configure(source, tmp_path / "second")
    assert marker.read_text(encoding="utf-8").startswith(str(tmp_path / "second" / "libtargetdb.so"))
