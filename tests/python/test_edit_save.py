"""Editing, saving both ways and loading again, and the dump."""

import errno
import os

import pytest

import targetdb
from helpers import describe, write


def reload(path, **options):
    with targetdb.Database() as again:
        again.load(path, **options)
        return describe(again.root)


def test_set_and_add_mark_what_they_change(db, data):
    db.load(data / "edit/example.xml")
    board = db.document
    cpu = db.find_path("board:b1/cpu:c0")
    cpu.set("freq", "100")
    assert cpu["freq"] == "100" and cpu.modified and not board.modified
    dma = board.add("dma", "d0")
    assert (dma.tag, dma.id, dma.parent) == ("dma", "d0", board)
    assert dma.modified and not board.modified
    assert board.children[-1] == dma
    assert board.add("dma", "d0") == dma  # an existing child is returned
    assert len([n for n in board.children if n.tag == "dma"]) == 1
    anonymous = board.add("note")
    assert anonymous.id == "" and anonymous.path.endswith("/note")
    cpu.set("id", "c7")
    assert db.find_path("board:b1/cpu:c7") == cpu


def test_edit_arguments_must_be_text_without_nul(db, data):
    db.load(data / "edit/example.xml")
    board = db.document
    for call in (
        lambda: board.set("freq", 100),
        lambda: board.set(None, "x"),
        lambda: board.add(7),
    ):
        with pytest.raises(TypeError):
            call()
    with pytest.raises(ValueError):
        board.set("freq", "1\x002")
    assert "freq" not in board


def test_remove_takes_the_subtree_and_its_nodes_refuse_use(db, data, tmp_path):
    db.load(data / "edit/example.xml")
    board = db.document
    cpu = db.find_path("board:b1/cpu:c0")
    core = cpu.add("core", "k0")
    below = core.add("unit", "u0")
    kept = [n for n in board.children if n != cpu]
    cpu.remove()
    assert board.children == kept
    assert db.find_path("board:b1/cpu:c0") is None
    for gone in (cpu, core, below):
        with pytest.raises(ValueError, match="removed"):
            gone.tag
        assert repr(gone) == "<targetdb.Node (removed)>"
    # New nodes may take the freed places; the old Node objects still refuse
    # use and never equal the new ones.
    made = [board.add("slot", str(i)) for i in range(64)]
    for gone in (cpu, core, below):
        with pytest.raises(ValueError):
            gone.path
        assert gone not in made
    out = tmp_path / "out.xml"
    db.save(out)
    assert 'id="c0"' not in out.read_text(encoding="utf-8")
    assert reload(out) == describe(db.root)
    with pytest.raises(ValueError, match="root"):
        db.root.remove()


def test_remove_attribute(db, data):
    db.load(data / "edit/example.xml")
    cpu = db.find_path("board:b1/cpu:c0")
    cpu.set("freq", "100")
    cpu.remove_attribute("freq")
    assert "freq" not in cpu
    cpu.set("freq", "200")
    del cpu["freq"]
    assert cpu.get("freq") is None
    with pytest.raises(KeyError):
        cpu.remove_attribute("freq")
    with pytest.raises(TypeError):
        cpu.remove_attribute(3)


@pytest.mark.parametrize("compact", [True, False])
@pytest.mark.parametrize("indent", [0, 2, 5])
def test_an_expanded_save_loads_back_into_the_same_tree(db, examples, tmp_path, compact, indent):
    db.load(examples / "evalboard" / "Default.xml")
    db.find_path("peripheral:uart1").set("baudrate", "921600")
    db.find_path("soc:soc0").add("dma", "dma0").set("channels", "8")
    out = tmp_path / "flat.xml"
    db.save(out, indent=indent, compact=compact)
    text = out.read_text(encoding="utf-8")
    assert text.startswith('<?xml version="1.0" encoding="UTF-8"?>\n\n<board')
    assert "<instance" not in text and "<include" not in text
    flat = [row for row in describe(db.root) if row[1] not in ("include", "instance")]
    assert reload(out) == flat


def test_a_save_keeping_includes_loads_back_into_the_same_tree(db, examples, tmp_path):
    board_dir = tmp_path / "board"
    # The board's own folder, so that the includes resolve from the saved file.
    for src in (examples / "evalboard").rglob("*.xml"):
        dst = board_dir / src.relative_to(examples / "evalboard")
        write(dst, src.read_text(encoding="utf-8"))
    db.load(board_dir / "Default.xml")
    db.find_path("peripheral:uart1").set("baudrate", "921600")
    out = board_dir / "Edited.xml"
    db.save(out, keep_includes=True)
    text = out.read_text(encoding="utf-8")
    assert "<instance" in text and 'baudrate="921600"' in text
    assert 'name="UART"' not in text  # unedited included content stays in its file
    assert reload(out) == describe(db.root)


def test_non_ascii_values_survive_set_save_and_load(db, tmp_path):
    db.load(write(tmp_path / "in.xml", '<board id="b"/>\n'))
    board = db.document
    values = {"name": "Größe", "jp": "日本語", "emoji": "😀", "escaped": "<&\"'>"}
    for name, value in values.items():
        board.set(name, value)
    child = board.add("Überblick", "€")
    db.save(tmp_path / "out.xml")
    with targetdb.Database() as again:
        again.load(tmp_path / "out.xml")
        assert {k: again.document[k] for k in values} == values
        assert again.find_path("board:b/Überblick:€").tag == child.tag


def test_a_save_that_cannot_write_raises_oserror_with_the_path(db, data, tmp_path):
    db.load(data / "edit/example.xml")
    target = tmp_path / "missing" / "out.xml"
    with pytest.raises(OSError) as caught:
        db.save(target)
    assert caught.value.filename == target
    assert caught.value.errno == errno.ENOENT
    assert not target.parent.exists()
    with pytest.raises(ValueError):
        db.save(tmp_path / "out.xml", indent=-1)


def test_dump_returns_the_librarys_dump(db, data):
    db.load(data / "edit/example.xml")
    db.find_path("cpu:c0").set("freq", "1")
    dump = db.dump()
    lines = dump.splitlines()
    assert lines[0] == "Tag: DB_ROOT"
    assert "  Tag: board" in lines
    assert "    Tag: cpu <modified>" in lines and "        freq = 1 <modified>" in lines
    assert "      title = A&B" in lines
    assert dump.endswith("\n")
    open_files = len(os.listdir("/proc/self/fd"))
    assert db.dump() == dump
    assert len(os.listdir("/proc/self/fd")) == open_files  # no file is opened for it
    db.reset()
    assert db.dump() == "Tag: DB_ROOT\n"


def test_a_large_dump_is_read_whole(db, tmp_path):
    count = 50000
    db.load(write(tmp_path / "wide.xml", "<w>" + '<n v="ä"/>' * count + "</w>\n"))
    board = db.document
    board.add("last", "z")
    dump = db.dump()
    assert len(dump.encode()) > 1 << 20
    assert dump.count("    Tag: n\n        v = ä\n") == count
    assert dump.endswith("    Tag: last <modified>\n        id = z <modified>\n")
