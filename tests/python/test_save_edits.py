"""save_edits: the edits since the load written into the files that define
them, the dry run's diff, shared files, and refusals that write nothing."""

import os
import shutil
import subprocess

import pytest

import targetdb

FILES = ["Default.xml", "soc/es3200.xml", "soc/peripherals/uart.xml", "soc/memory-map.xml"]


@pytest.fixture
def board(tmp_path, examples):
    shutil.copytree(examples / "evalboard", tmp_path / "evalboard")
    return tmp_path / "evalboard"


def texts(board):
    return {name: (board / name).read_bytes() for name in FILES}


def test_value_written_where_it_is_defined(db, board):
    before = texts(board)
    db.load(board / "Default.xml")
    db.find_path("soc:soc0/peripheral:uart1").set("base", "0x40005000")
    assert db.save_edits() == [str(board / "soc/es3200.xml")]
    after = texts(board)
    changed = {name for name in FILES if after[name] != before[name]}
    assert changed == {"soc/es3200.xml"}
    assert after["soc/es3200.xml"] == before["soc/es3200.xml"].replace(
        b'id="uart1" base="0x40004400"', b'id="uart1" base="0x40005000"'
    )
    with targetdb.Database() as again:
        again.load(board / "Default.xml")
        assert again.find_path("soc:soc0/peripheral:uart1")["base"] == "0x40005000"
        assert again.find_path("soc:soc0/peripheral:uart0")["base"] == "0x40011000"


def test_dry_run_returns_the_diff_and_writes_nothing(db, board):
    before = texts(board)
    db.load(board / "Default.xml")
    db.document.set("revision", "D")
    diff = db.save_edits(dry_run=True)
    name = str(board / "Default.xml")
    assert diff.startswith(f"--- {name}\n+++ {name}\n@@ ")
    assert [line for line in diff.splitlines() if line[:1] in "+-" and line[:3] not in ("---", "+++")] == [
        '-<board id="evb3200" name="EVB-3200 evaluation board" revision="C" vendor="Example Silicon">',
        '+<board id="evb3200" name="EVB-3200 evaluation board" revision="D" vendor="Example Silicon">',
    ]
    assert texts(board) == before


def test_shared_file_needs_the_flag(db, board):
    db.load(board / "Default.xml")
    register = db.find_path("soc:soc0/peripheral:uart1/register:BAUD")
    register.remove()
    before = texts(board)
    with pytest.raises(targetdb.EditRefused, match="uart.xml"):
        db.save_edits()
    assert texts(board) == before
    assert db.save_edits(shared=True) == [str(board / "soc/peripherals/uart.xml")]
    assert sorted(db.shared_edit_nodes) == [
        "/DB_ROOT/board:evb3200/soc:soc0/peripheral:uart0/register:BAUD",
        "/DB_ROOT/board:evb3200/soc:soc0/peripheral:uart2/register:BAUD",
    ]
    assert b'id="BAUD"' not in (board / "soc/peripherals/uart.xml").read_bytes()


def test_second_load_refuses(db, board):
    db.load(board / "Default.xml")
    db.document.set("revision", "D")
    db.load(board / "soc/memory-map.xml")
    with pytest.raises(targetdb.EditRefused, match="no longer comes from one load"):
        db.save_edits()


def test_dry_run_diff_applies_to_give_what_is_written(db, board, tmp_path):
    patch = shutil.which("patch")
    if patch is None:
        pytest.skip("no patch program")

    db.load(board / "Default.xml")
    memory = db.find_path("soc:soc0/memoryMap:es3200-map")
    for region in memory.children[::2]:
        region.set("note", "checked")
    memory.children[1].remove()
    memory.add("region", "ext").set("base", "0x60000000")
    db.document.set("revision", "D")
    diff = db.save_edits(dry_run=True)
    assert diff.count("--- ") == 2  # one section per file
    before = {name: (board / name).read_bytes() for name in ("Default.xml", "soc/memory-map.xml")}
    copy = tmp_path / "copy"
    shutil.copytree(board, copy)
    written = db.save_edits()
    assert sorted(written) == [str(board / "Default.xml"), str(board / "soc/memory-map.xml")]
    # Outside the current directory the diff names the files by their full
    # names: patch them in the copy.
    for name in before:
        section = diff.split(f"--- {board / name}\n", 1)[1].split("\n--- ", 1)[0]
        subprocess.run(
            [patch, "-s", "-o", str(tmp_path / "out"), str(copy / name)],
            input=f"--- {name}\n{section}\n".encode(),
            check=True,
        )
        assert (tmp_path / "out").read_bytes() == (board / name).read_bytes()


@pytest.mark.parametrize("where", ["board", "above", "beside"])
def test_dry_run_diff_is_the_tools(db, board, tmp_path, monkeypatch, where):
    """The same text as `targetdb set ... -i --dry-run` run in the same
    folder: names relative to it below it, full names elsewhere."""
    tool = os.environ.get("TARGETDB_TOOL")
    if not tool:
        pytest.skip("the tool was not built (TARGETDB_TOOL is not set)")
    cwd = {"board": board, "above": board.parent, "beside": tmp_path / "beside"}[where]
    cwd.mkdir(exist_ok=True)
    top = board / "Default.xml"
    printed = subprocess.run(
        [tool, "set", str(top), "soc:soc0", "hse=hsi", "name=ES3200X", "-i", "--dry-run"],
        cwd=cwd,
        capture_output=True,
        check=True,
    )
    assert printed.stderr == b""
    monkeypatch.chdir(cwd)
    db.load(top)
    soc = db.find_path("soc:soc0")
    soc.set("hse", "hsi")
    soc.set("name", "ES3200X")
    diff = db.save_edits(dry_run=True)
    assert diff.count("\n--- ") == 1  # two files: Default.xml, soc/es3200.xml
    assert diff == printed.stdout.decode()
