"""Loading: the examples and fixtures, the load options, and the statuses."""

import os

import pytest

import targetdb
from helpers import write


def test_the_example_board_loads_with_its_included_files(db, examples):
    assert db.load(examples / "evalboard" / "Default.xml") == 0
    assert db.file_name == str(examples / "evalboard" / "Default.xml")
    assert db.document.tag == "board" and db.document.id == "evb3200"
    uart = db.find_path("soc:soc0/peripheral:uart2")
    assert uart is not None and uart["base"] == "0x40004800"
    assert uart.included and not db.document.included


def test_bare_hrefs_are_found_under_fts_dir(db, examples, monkeypatch):
    board = examples / "sensorboard" / "Default.xml"
    monkeypatch.setenv("FTS_DIR", str(examples) + "/")
    assert db.load(board) == 0
    sensors = list(db.find("sensor"))
    assert [(n.id, n["address"]) for n in sensors] == [("U3", "0x48"), ("U4", "0x49")]
    assert all(n.included for n in sensors)
    assert db.find_path("board:sensor-node/probe").included


@pytest.mark.parametrize(
    "fixture, status",
    [
        ("load/errors/bad.xml", "positive"),  # not well-formed
        ("load/schema/invalid.xml", "positive"),  # fails the schema given below
        ("load/include/failed.xml", -1),  # an include that does not resolve
        ("load/no/such/file.xml", -2),
    ],
)
def test_a_failed_load_raises_with_the_status_and_the_file(db, data, fixture, status, capfd):
    path = data / fixture
    schema = data / "load/schema/board.xsd" if "schema" in fixture else None
    with pytest.raises(targetdb.LoadError) as caught:
        db.load(path, schema=schema)
    e = caught.value
    assert e.status > 0 if status == "positive" else e.status == status
    assert e.file == path
    assert str(path) in str(e)
    # The same load without the check returns the status instead.
    db.reset()
    assert db.load(path, schema=schema, check=False) == e.status
    capfd.readouterr()


def test_a_relative_schema_is_taken_from_the_callers_directory(db, data, monkeypatch):
    monkeypatch.chdir(data / "load")
    assert db.load(data / "load/schema/valid.xml", schema="schema/board.xsd") == 0
    assert db.find_path("board:b/cpu:c0") is not None


def test_expand_includes_off_keeps_the_include_elements_only(db, data):
    db.load(data / "load/include/top.xml", expand_includes=False)
    assert db.find_path("system:S/instance:c0") is not None
    assert db.find_path("system:S/cpu:c0/reg:r0") is None


@pytest.mark.parametrize(
    "root_filter, kept",
    [
        ("board/", True),
        ("cpu/board/", True),
        (["cpu", "board"], True),
        ("cpu/", False),
        (["boar"], False),
        (None, True),
    ],
)
def test_root_filter_as_text_or_tags(db, data, root_filter, kept):
    assert db.load(data / "load/filter/board.xml", root_filter=root_filter) == 0
    assert (db.document is not None) == kept


def test_settings_apply_to_one_load_each(db, data):
    db.load(data / "load/include/top.xml", expand_includes=False, root_filter="board/")
    assert db.document is None
    db.load(data / "load/include/top.xml")
    assert db.find_path("system:S/cpu:c0/reg:r0") is not None


def test_verbose_traces_on_standard_error_and_only_then(db, data, capfd):
    db.load(data / "edit/example.xml")
    assert capfd.readouterr() == ("", "")
    db.reset()
    db.load(data / "edit/example.xml", verbose=True)
    printed = capfd.readouterr()
    assert printed.out == ""
    assert "  Found element: board\n" in printed.err


def test_texts_that_do_not_fit_the_library_are_refused(db, data):
    with pytest.raises(ValueError):
        db.load(data / "edit/example.xml", root_filter="x" * 259 + "/")
    with pytest.raises(ValueError):
        db.load(data / "edit/example.xml", schema="/" + "s" * 300)
    with pytest.raises(ValueError):
        db.load("bad\0name.xml")


def test_a_second_load_adds_to_the_tree(db, data):
    db.load(data / "edit/example.xml")
    db.load(data / "edit/example.xml")
    assert [n.tag for n in db.root.children] == ["board"]
    db.load(data / "load/basic/good.xml")
    assert len(db.root.children) == 2


def test_non_ascii_names_and_values_arrive_as_str(db, data):
    db.load(data / "load/unicode/utf8.xml")
    top = db.document
    assert top.tag == "größe" and top.id == "日本"
    assert top["maß"] == "Straße \U0001f600 😀"
    inner = top.first_child
    assert (inner.tag, inner.id, dict(inner.attributes)) == (
        "日本",
        "€",
        {"id": "€", "ключ": "значение"},
    )
    assert inner.path == "/DB_ROOT/größe:日本/日本:€"
    assert db.find_path("größe:日本/日本:€") == inner
    edge = inner.next_sibling["a"].split("|")
    assert edge == ["\x7f", "\x80", "\u07ff", "\u0800", "\ufffd", "\U00010000", "\U0010ffff"]


def test_a_file_name_with_non_ascii_characters_loads(db, tmp_path):
    path = write(tmp_path / "Überblick" / "Platine.xml", '<board id="ü"/>\n')
    assert db.load(path) == 0
    assert db.file_name == os.fspath(path)
    assert db.document.id == "ü"
