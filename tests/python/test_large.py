"""Deep and wide trees: no walk of the package recurses, so a tree of
100,000 levels and one of 100,000 siblings load, walk, search, save and load
again."""

import sys

import targetdb
from helpers import write

COUNT = 100000


def test_a_hundred_thousand_levels(db, tmp_path):
    # Built with add() and loaded back from the saved file: the load alone
    # takes most of the time.
    db.load(write(tmp_path / "top.xml", "<d/>\n"))
    node = db.document
    for _ in range(COUNT - 2):
        node = node.add("d")
    node.add("leaf", "bottom")
    assert COUNT > 10 * sys.getrecursionlimit()

    def bottom_of(database):
        node, depth = database.document, 1
        while node.first_child is not None:
            node, depth = node.first_child, depth + 1
        return node, depth

    leaf, depth = bottom_of(db)
    assert (leaf.tag, leaf.id, depth) == ("leaf", "bottom", COUNT)
    up = 0
    node = leaf
    while node.parent is not None:
        node, up = node.parent, up + 1
    assert node == db.root and up == COUNT

    assert list(db.find("leaf")) == [leaf]
    assert sum(1 for _ in db.find()) == COUNT

    leaf.set("v", "ü")
    db.save(tmp_path / "saved.xml", indent=0)
    with targetdb.Database() as again:
        # Deeper than the default limit on nesting.
        again.load(tmp_path / "saved.xml", max_depth=COUNT)
        leaf2, depth2 = bottom_of(again)
        assert (leaf2.tag, leaf2["v"], depth2) == ("leaf", "ü", COUNT)


def test_a_hundred_thousand_siblings(db, tmp_path):
    path = write(
        tmp_path / "wide.xml",
        "<w>" + "".join(f'<n id="{i}"/>' for i in range(COUNT)) + "</w>\n",
    )
    db.load(path)
    children = db.document.children
    assert [n.id for n in children] == [str(i) for i in range(COUNT)]
    assert children[-1].next_sibling is None
    assert db.find_path(f"w/n:{COUNT - 1}") == children[-1]
    assert [n.id for n in db.find("n", str(COUNT // 2))] == [str(COUNT // 2)]
    added = db.document.add("n", str(COUNT))
    assert db.document.children[-1] == added
    db.save(tmp_path / "saved.xml")
    with targetdb.Database() as again:
        again.load(tmp_path / "saved.xml")
        assert len(again.document.children) == COUNT + 1
