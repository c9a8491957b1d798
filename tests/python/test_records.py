"""Where nodes came from and what a load reported: sites, attribute sites,
diagnostics (also on LoadError) and dropped character data."""

import pytest

import targetdb
from helpers import write

TOP = """<board id="b1">
  <cpu id="c0" clock="100"/>
  <instance href="uart.xml" base="0x4000"/>
  <cpu id="c0" clock="200">text</cpu>
</board>
"""
UART = """<peripheral id="uart0">
  <register id="ctrl" offset="0"/>
</peripheral>
"""


def at(path, text, line):
    """The site the parser reports for the start tag on `line` (from 1) of
    `text`: the line, and the column just after the tag's closing '>'."""
    row = text.splitlines()[line - 1]
    return targetdb.Site(str(path), line, row.index(">") + 2)


@pytest.fixture
def board(tmp_path):
    top = write(tmp_path / "top.xml", TOP)
    uart = write(tmp_path / "uart.xml", UART)
    return top, uart


def test_sites_of_created_merged_and_grafted_nodes(db, board):
    top, uart = board
    assert db.load(top) == 0
    assert db.document.sites == [at(top, TOP, 1)]
    # A repeated element is merged: its site follows the first one's.
    cpu = db.find_path("board:b1/cpu:c0")
    assert cpu.sites == [at(top, TOP, 2), at(top, TOP, 4)]
    # A grafted node: its own element in the included file, then the
    # instance element that laid its attributes over it.
    uart_node = db.find_path("board:b1/peripheral:uart0")
    assert uart_node.sites == [at(uart, UART, 1), at(top, TOP, 3)]
    assert db.find_path("peripheral:uart0/register:ctrl").sites == [at(uart, UART, 2)]
    assert db.root.sites == []


def test_attribute_sites_name_the_last_writer(db, board):
    top, uart = board
    db.load(top)
    cpu = db.find_path("board:b1/cpu:c0")
    assert cpu.attribute_site("clock") == at(top, TOP, 4)
    uart_node = db.find_path("board:b1/peripheral:uart0")
    assert uart_node.attribute_site("id") == at(uart, UART, 1)
    assert uart_node.attribute_site("base") == at(top, TOP, 3)
    cpu.set("clock", "300")
    assert cpu.attribute_site("clock") is None
    with pytest.raises(KeyError):
        cpu.attribute_site("absent")
    assert cpu.add("core", "k0").sites == []


def test_dropped_character_data_is_counted_with_its_first_site(db, board):
    top, _ = board
    db.load(top)
    assert db.dropped_text == (1, at(top, TOP, 4))
    assert db.diagnostics == []


def test_a_failed_load_carries_its_diagnostics(db, tmp_path, capfd):
    text = '<board id="b">\n  <instance href="missing.xml"/>\n  <cpu id="c0">\n</board>\n'
    bad = write(tmp_path / "bad.xml", text)
    with pytest.raises(targetdb.LoadError) as caught:
        db.load(bad)
    capfd.readouterr()
    missing, broken = caught.value.diagnostics
    assert missing.severity == "error" and missing.kind == "include-not-found"
    assert missing.file == "missing.xml"
    assert "missing.xml" in missing.message
    assert (missing.including_file, missing.include_line) == (str(bad), 2)
    assert broken.severity == "fatal" and broken.kind == "parser"
    assert (broken.file, broken.line) == (str(bad), 4)
    assert "expected end of tag 'cpu'" in broken.message
    assert broken.including_file == ""
    # The message names the first error; the database keeps the records
    # until the next load.
    assert str(missing) in str(caught.value)
    assert db.diagnostics == caught.value.diagnostics
    db.reset()
    assert db.diagnostics == []


def test_reports_of_an_included_file_name_the_instance_element(db, tmp_path, capfd):
    write(tmp_path / "part.xml", "<part id='p'>\n<x>\n</part>\n")
    top_text = '<board id="b">\n\n  <instance href="part.xml"/>\n</board>\n'
    top = write(tmp_path / "top.xml", top_text)
    assert db.load(top, check=False) != 0
    capfd.readouterr()
    (report,) = [d for d in db.diagnostics if d.kind == "parser"]
    assert report.file == str(tmp_path / "part.xml")
    assert (report.including_file, report.include_line) == (str(top), 3)


def test_an_element_past_the_nesting_limit_ends_the_load(db, tmp_path, capfd):
    deep = write(tmp_path / "deep.xml", "<a><b>\n <c/><d/></b></a>\n")
    with pytest.raises(targetdb.LoadError) as caught:
        db.load(deep, max_depth=2)
    capfd.readouterr()
    (record,) = caught.value.diagnostics
    assert (record.severity, record.kind) == ("fatal", "depth-limit")
    assert (record.file, record.line, record.column) == (str(deep), 2, 6)
    assert record.message == "element nested deeper than the limit of 2 levels"
    db.reset()
    assert db.load(deep, max_depth=3) == 0
    assert [n.tag for n in db.document.first_child.children] == ["c", "d"]
