"""Removing nodes while Node objects and searches of the tree are alive: a
removed node and its whole subtree refuse use, a search goes on after what
was removed and never yields a removed node, and a node the library makes
later at a removed node's address is not taken for the removed one."""

import pytest

import targetdb
from helpers import describe, write


@pytest.fixture
def search(db, data):
    db.load(data / "edit/search.xml")
    return db


def ids(nodes):
    return [f"{n.tag}:{n.id}" for n in nodes]


@pytest.mark.parametrize(
    "tag, id, yielded, left",
    [
        # Every node: each removal takes the subtree the search would go into.
        (None, None, ["soc:s"], []),
        # The cpu c0 under board b1 holds another cpu c0: the search goes on
        # after the removed subtree, to c1.
        (
            "cpu",
            None,
            ["cpu:c0", "cpu:c1", "cpu:c0", "cpu:c9"],
            ["soc:s", "board:b1", "board:b2"],
        ),
        ("cpu", "c0", ["cpu:c0", "cpu:c0"], ["soc:s", "board:b1", "cpu:c1", "board:b2", "cpu:c9"]),
        ("board", None, ["board:b1", "board:b2"], ["soc:s", "cpu:c9"]),
        (
            "core",
            None,
            ["core:k0"],
            ["soc:s", "board:b1", "cpu:c0", "cpu:c1", "board:b2", "cpu:c0", "cpu:c9"],
        ),
    ],
)
def test_removing_each_node_a_search_yields(search, tag, id, yielded, left):
    got = []
    for node in search.find(tag, id):
        got.append(f"{node.tag}:{node.id}")
        node.remove()
    assert got == yielded
    assert ids(search.find()) == left


def test_a_search_made_before_removals_goes_on_after_them(search, data):
    everything = search.find()
    assert ids([next(everything)]) == ["soc:s"]
    # The search waits for board b1; removing it moves the search on to
    # what follows b1's subtree, whatever the removals after that.
    search.find_path("board:b1").remove()
    search.find_path("board:b2/cpu:c0").remove()
    assert ids(everything) == ["board:b2", "cpu:c9"]

    # A search made and never started holds its first match already.
    search.reset()
    search.load(data / "edit/search.xml")
    cpus = search.find("cpu")
    search.find_path("board:b1").remove()
    later = search.find("cpu")
    assert ids(cpus) == ["cpu:c0", "cpu:c9"] == ids(later)


def test_a_search_from_a_removed_start_node(search):
    start = search.find_path("core:k0")
    after = search.find("cpu", start=start)
    start.remove()
    # The start node only placed the search: it waits for the inner cpu c0,
    # which went with it, so it goes on with what follows the core.
    assert ids(after) == ["cpu:c1", "cpu:c0", "cpu:c9"]
    with pytest.raises(ValueError, match="removed"):
        search.find(start=start)


def test_a_removed_subtree_refuses_use_down_to_its_leaves(search):
    board = search.find_path("board:b1")
    below = list(search.find(start=board))[:4]  # c0, k0, the inner c0, c1
    attributes = below[2].attributes
    kept = search.find_path("board:b2")
    board.remove()
    for node in [board] + below:
        for use in (
            lambda: node.tag,
            lambda: node.path,
            lambda: node.parent,
            lambda: node.children,
            lambda: node.next_sibling,
            lambda: node.get("id"),
            lambda: node.set("x", "1"),
            lambda: node.add("x"),
            lambda: node.remove(),
            lambda: node.remove_attribute("id"),
            lambda: node.sites,
            lambda: node.included,
        ):
            with pytest.raises(ValueError, match="the node was removed"):
                use()
        assert repr(node) == "<targetdb.Node (removed)>"
    with pytest.raises(ValueError):
        dict(attributes)
    assert kept.path == "/DB_ROOT/soc:s/board:b2" and kept.children[0].id == "c0"


def test_a_new_node_at_a_removed_nodes_address_is_another_node(db, tmp_path):
    db.load(write(tmp_path / "top.xml", '<top><n id="0"/></top>\n'))
    top = db.document
    old = top.first_child
    waiting = db.find("n")
    address = old._handle
    old.remove()
    # The pool hands the freed place out again, mostly at once; add until it does.
    for i in range(1, 1000):
        new = top.add("n", str(i))
        if new._handle == address:
            break
    else:
        pytest.skip("the library did not reuse the removed node's address")
    assert new != old and new.id == str(i)
    with pytest.raises(ValueError, match="the node was removed"):
        old.tag
    assert repr(old) == "<targetdb.Node (removed)>"
    # The search waited for the removed node, and with nothing after it, it
    # ended: the new node at the address is not taken for the one it waited for.
    assert list(waiting) == []
    new.remove()
    with pytest.raises(ValueError):
        new.tag
    # A third node at the address is valid, and neither earlier one is.
    again = top.add("n", "again")
    if again._handle == address:
        assert again.tag == "n" and again != new
    for gone in (old, new):
        with pytest.raises(ValueError):
            gone.id


def test_nodes_of_a_database_refuse_another(search, data):
    with targetdb.Database() as other:
        other.load(data / "edit/search.xml")
        foreign = other.find_path("board:b1")
        with pytest.raises(ValueError, match="another database"):
            search.find(start=foreign)
        other.reset()
        with pytest.raises(ValueError, match="released"):
            foreign.tag
        with pytest.raises(TypeError):
            search.find(start=foreign._handle)
    with pytest.raises(ValueError, match="released"):
        foreign.children


def test_a_search_keeps_its_place_while_the_tree_grows(search):
    # A node added after the node the search waits for comes out of it; one
    # added before it does not.
    cpus = search.find("cpu")
    assert ids(next(cpus) for _ in range(3)) == ["cpu:c0", "cpu:c0", "cpu:c1"]
    search.find_path("board:b1/cpu:c0").add("cpu", "early")  # before b2's c0
    search.document.add("cpu", "late")  # after c9
    assert ids(cpus) == ["cpu:c0", "cpu:c9", "cpu:late"]
    assert len(describe(search.root)) == 11


def test_searches_in_one_thread_while_another_edits(db, tmp_path):
    # Both threads use the same database: its lock keeps each step of a
    # search apart from each removal, so a search never hands out a node
    # that was gone when it was handed out.
    import random
    import threading

    db.load(write(tmp_path / "top.xml", "<top>" + "<n id='x'><m/><m/></n>" * 300 + "</top>\n"))
    rng = random.Random(5)
    stop = threading.Event()
    searching = threading.Event()
    seen = {"yielded": 0, "removed after": 0}
    errors = []

    def search():
        try:
            while not stop.is_set():
                for node in db.find("m"):
                    try:
                        tag = node.tag
                    except ValueError as e:  # removed by the other thread since
                        assert "removed" in str(e), e
                        seen["removed after"] += 1
                    else:
                        assert tag == "m", tag
                        seen["yielded"] += 1
                        searching.set()
        except Exception as e:
            errors.append(e)

    worker = threading.Thread(target=search)
    worker.start()
    try:
        # The edits begin once the search hands out nodes: on a busy machine
        # the thread may not have run at all before they are done.
        searching.wait(30)
        for _ in range(300):
            children = db.document.children
            if not children:
                break
            rng.choice(children).remove()
            db.document.add("n", "y").add("m", str(rng.randrange(1000)))
    finally:
        stop.set()
        worker.join(30)
    assert errors == [] and not worker.is_alive() and seen["yielded"] > 0
