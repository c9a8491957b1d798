"""Where the package finds the library: TARGETDB_LIBRARY alone when it is
set, else beside the package, then the newest non-sanitizer build of a
checkout, then the system loader; an error naming every place otherwise.
Each lookup runs in a child interpreter, so that no library it loads stays in
this one."""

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
    build = root / "build" / name
    build.mkdir(parents=True)
    write(build / "CMakeCache.txt", f"TARGETDB_SANITIZE:BOOL={'ON' if sanitize else 'OFF'}\n")
    shutil.copy(library, build / "libtargetdb.so")
    os.utime(build / "libtargetdb.so", (mtime, mtime))
    return build / "libtargetdb.so"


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
    add_build(tmp_path, "test", real_library, False, 2_000_000_000)
    os.symlink(real_library, package / "libtargetdb.so.1")
    assert lookup({}, package) == ("loaded", str(package / "libtargetdb.so.1"))


def test_the_newest_build_of_the_checkout_that_is_not_sanitized(tmp_path, real_library):
    package = fake_checkout(tmp_path)
    add_build(tmp_path, "old", real_library, False, 1_000_000_000)
    newest = add_build(tmp_path, "new", real_library, False, 1_500_000_000)
    # Newer still, but a sanitizer build would abort this interpreter.
    add_build(tmp_path, "sanitize", real_library, True, 2_000_000_000)
    assert lookup({}, package) == ("loaded", str(newest))


def test_an_error_names_every_place_tried(tmp_path):
    package = tmp_path / "site" / "targetdb"
    package.mkdir(parents=True)
    kind, message = lookup({}, package, ["libtargetdb-missing.so.9", "libm.so.6"])
    assert kind == "error"
    for place in (
        f"beside the package: no libtargetdb.so* in {package}",
        "build tree: no non-sanitizer build",
        "system loader: libtargetdb-missing.so.9:",
        "system loader: libm.so.6:",  # loads, but is not the library
        "CreateParserC",
        "Set TARGETDB_LIBRARY",
    ):
        assert place in message
