"""Walking and searching a loaded tree through Node objects."""

import pytest

import targetdb
from helpers import describe


@pytest.fixture
def search(db, data):
    db.load(data / "edit/search.xml")
    return db


def test_a_fresh_database_has_an_empty_root(db):
    root = db.root
    assert root.tag == "DB_ROOT" and root.path == "/DB_ROOT"
    assert root.parent is None and root.first_child is None and root.children == []
    assert db.document is None
    assert dict(root.attributes) == {}
    assert list(db.find()) == []


def test_links_between_nodes(search):
    soc = search.document
    boards = soc.children
    assert [(n.tag, n.id) for n in boards] == [("board", "b1"), ("board", "b2"), ("cpu", "c9")]
    assert all(n.parent == soc for n in boards)
    assert soc.parent == search.root
    assert boards[0].next_sibling == boards[1] and boards[2].next_sibling is None
    assert boards[0].first_child == boards[0].children[0]
    leaf = search.find_path("core:k0/cpu:c0")
    assert leaf.children == [] and leaf.first_child is None
    assert leaf.path == "/DB_ROOT/soc:s/board:b1/cpu:c0/core:k0/cpu:c0"


def test_find_yields_every_match_in_document_order(search):
    # Document order as a walk of the children lists gives it.
    walked = [(tag, dict(attrs).get("id")) for _, tag, attrs in describe(search.root)]
    everything = [(n.tag, n.id) for n in search.find()]
    assert everything == walked
    assert [n.path for n in search.find("cpu")] == [
        "/DB_ROOT/soc:s/board:b1/cpu:c0",
        "/DB_ROOT/soc:s/board:b1/cpu:c0/core:k0/cpu:c0",
        "/DB_ROOT/soc:s/board:b1/cpu:c1",
        "/DB_ROOT/soc:s/board:b2/cpu:c0",
        "/DB_ROOT/soc:s/cpu:c9",
    ]
    assert [n.parent.id for n in search.find(id="c0")] == ["b1", "k0", "b2"]
    assert [n.path for n in search.find("cpu", "c0")] == [n.path for n in search.find(id="c0")]
    assert list(search.find("absent")) == []


def test_find_from_a_start_node_yields_what_follows_it(search):
    inner = search.find_path("core:k0/cpu:c0")
    assert [n.id for n in search.find("cpu", start=inner)] == ["c1", "c0", "c9"]
    last = search.find_path("cpu:c9")
    assert list(search.find(start=last)) == []


def test_find_refuses_a_start_node_of_another_database(search, data):
    with targetdb.Database() as other:
        other.load(data / "edit/search.xml")
        with pytest.raises(ValueError):
            search.find(start=other.document)
    with pytest.raises(TypeError):
        search.find(start="soc")


@pytest.mark.parametrize(
    "path, expected",
    [
        ("board:b1/cpu:c0", "b1-c0"),  # not b0's c0, which comes first
        ("cpu:c0", "b0-c0"),
        ("cpu:c0:x", "b1-c0x"),
        ("cpu", "b0-c0"),
        ("board:b9/cpu:c0", None),
    ],
)
def test_find_path(db, data, path, expected):
    db.load(data / "edit/paths.xml")
    node = db.find_path(path)
    assert (node and node["n"]) == expected


def test_attributes_are_an_ordered_read_only_mapping(db, data):
    db.load(data / "edit/example.xml")
    board = db.document
    attrs = board.attributes
    assert list(attrs) == ["id", "title"]
    assert attrs["title"] == "A&B" and len(attrs) == 2 and "title" in attrs
    with pytest.raises(KeyError):
        attrs["absent"]
    with pytest.raises(TypeError):
        attrs["title"] = "x"
    assert board["title"] == "A&B"
    with pytest.raises(KeyError):
        board["absent"]
    assert board.get("absent") is None and board.get("absent", "d") == "d"
    assert "title" in board and "absent" not in board
    regs = board.children[1]
    assert regs.id is None and regs.attributes == {}
    board.set("rev", "3")
    assert list(attrs) == ["id", "title", "rev"]  # the mapping follows edits


def test_nodes_are_equal_when_they_are_the_same_node(search):
    a = search.find_path("board:b2")
    b = search.document.children[1]
    c = search.find_path("board:b1")
    assert a == b and hash(a) == hash(b) and a is not b
    assert a != c and a != "board:b2"
    assert len({a, b, c}) == 2


def test_included_marks_follow_the_files(db, data):
    db.load(data / "load/include/top.xml")
    assert not db.find_path("system:S").included
    assert db.find_path("system:S/cpu:c0/reg:r0").included
    assert not db.find_path("system:S/cpu:c1/reg:r1").included  # written in top.xml
    assert not any(n.modified for n in db.find())
