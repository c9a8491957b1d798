"""The UART example: it prints and saves what the C++ example does, and the
README shows it as it is."""

import os
import subprocess
import sys

import pytest

from helpers import SOURCE

EXAMPLE = SOURCE / "examples" / "python" / "list_uarts.py"


def run(command, cwd):
    env = dict(os.environ, PYTHONPATH=str(SOURCE / "python"))
    return subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True)


def test_the_example_matches_the_cpp_example(examples, tmp_path):
    reference = os.environ.get("TARGETDB_EXAMPLE_CPP")
    if not reference:
        pytest.skip("TARGETDB_EXAMPLE_CPP (the built C++ example) is not set")
    board = examples / "evalboard" / "Default.xml"
    python = run([sys.executable, str(EXAMPLE), str(board), str(tmp_path / "py.xml")], tmp_path)
    cpp = run([reference, str(board), str(tmp_path / "cpp.xml")], tmp_path)
    assert python.returncode == 0, python.stderr
    assert cpp.returncode == 0, cpp.stderr
    assert python.stdout == cpp.stdout
    assert python.stdout.count(" at 0x") == 3
    assert (tmp_path / "py.xml").read_bytes() == (tmp_path / "cpp.xml").read_bytes()
    assert b'baudrate="921600"' in (tmp_path / "py.xml").read_bytes()


def test_the_example_reports_a_board_it_cannot_load(tmp_path):
    result = run([sys.executable, str(EXAMPLE), str(tmp_path / "none.xml")], tmp_path)
    assert result.returncode == 1
    assert "none.xml" in result.stderr and result.stdout == ""


def test_the_readme_shows_the_example_as_it_is():
    readme = (SOURCE / "README.md").read_text(encoding="utf-8")
    shown = EXAMPLE.read_text(encoding="utf-8") in readme
    assert shown, "README.md does not show examples/python/list_uarts.py as it is"
