"""Include and instance elements through the Python package: an include node
and what it grafted go together, a grafted node takes its include node with
it, add() with an href loads the file, and removing href takes the content."""

import pytest

import targetdb
from helpers import describe, write


@pytest.fixture
def chip(db, tmp_path):
    write(tmp_path / "top.xml", '<board id="b"><include href="chip.xml" id="c0"/><cpu id="x"/></board>')
    write(tmp_path / "chip.xml", '<chip id="chipA"><reg id="R0"/></chip>')
    write(tmp_path / "other.xml", '<chip id="chipB"><reg id="R9"/></chip>')
    db.load(tmp_path / "top.xml")
    return db


def tags(db):
    return [(depth, tag) for depth, tag, _ in describe(db.root)]


@pytest.mark.parametrize("removed", ["board:b/include:c0", "board:b/chip:c0"])
def test_a_run_is_removed_whole_and_its_nodes_refuse_use(chip, tmp_path, removed):
    include = chip.find_path("board:b/include:c0")
    content = chip.find_path("board:b/chip:c0")
    reg = chip.find_path("board:b/chip:c0/reg:R0")
    chip.find_path(removed).remove()
    assert tags(chip) == [(1, "board"), (2, "cpu")]
    for gone in (include, content, reg):
        with pytest.raises(ValueError):
            gone.tag
    chip.save(tmp_path / "kept.xml", keep_includes=True)
    with targetdb.Database() as again:
        again.load(tmp_path / "kept.xml")
        assert tags(again) == [(1, "board"), (2, "cpu")]


def test_removal_inside_included_content_cannot_be_kept(chip, tmp_path):
    chip.find_path("board:b/chip:c0/reg:R0").remove()
    with pytest.raises(OSError):
        chip.save(tmp_path / "kept.xml", keep_includes=True)
    assert not (tmp_path / "kept.xml").exists()
    chip.save(tmp_path / "flat.xml")
    assert "<reg" not in (tmp_path / "flat.xml").read_text()


def test_add_with_an_href_loads_the_file(chip, tmp_path):
    board = chip.find_path("board:b")
    added = board.add("instance", "c2", href="other.xml")
    assert added.tag == "instance" and added["href"] == "other.xml"
    assert chip.find_path("board:b/chip:c2/reg:R9") is not None
    chip.save(tmp_path / "kept.xml", keep_includes=True)
    with targetdb.Database() as again:
        again.load(tmp_path / "kept.xml")
        assert describe(again.root) == describe(chip.root)
    with pytest.raises(ValueError):
        board.add("chip", "c3", href="other.xml")
    with pytest.raises(ValueError):
        added.add("reg", "R1")  # nothing loads below an include element


def test_a_new_href_or_none_replaces_the_content(chip):
    include = chip.find_path("board:b/include:c0")
    reg = chip.find_path("board:b/chip:c0/reg:R0")
    include.set("href", "other.xml")
    with pytest.raises(ValueError):
        reg.tag
    assert chip.find_path("board:b/chip:c0/reg:R9") is not None
    loaded = chip.find_path("board:b/chip:c0/reg:R9")
    include.remove_attribute("href")
    with pytest.raises(ValueError):
        loaded.tag
    assert tags(chip) == [(1, "board"), (2, "include"), (2, "cpu")]
