"""Database objects: two at once, each with its own tree and settings, and
what closing and resetting do to the nodes handed out before."""

import threading

import pytest

import targetdb
from helpers import describe


def test_two_databases_at_once_hold_their_own_trees(data, tmp_path):
    with targetdb.Database() as a, targetdb.Database() as b:
        a.load(data / "edit/example.xml")
        b.load(data / "load/include/top.xml", expand_includes=False)
        assert a.document.tag == "board" and b.document.tag == "system"
        assert a.find_path("system:S") is None and b.find_path("board:b1") is None
        assert a.file_name != b.file_name
        a.document.add("dma", "d0")
        assert list(b.find("dma")) == []
        # b's settings were its own: a load into a follows includes.
        a.load(data / "load/include/top.xml")
        assert a.find_path("system:S/cpu:c0/reg:r0") is not None
        assert b.find_path("system:S/cpu:c0/reg:r0") is None
        a.save(tmp_path / "a.xml")
        b.save(tmp_path / "b.xml")
        saved_a = (tmp_path / "a.xml").read_text()
        assert "<board" in saved_a and "dma" in saved_a
        assert "dma" not in (tmp_path / "b.xml").read_text()
        with pytest.raises(targetdb.LoadError):
            b.load(data / "no/such.xml")
        assert a.find_path("board:b1/dma:d0") is not None


def test_closing_one_leaves_the_other(data):
    a = targetdb.Database()
    b = targetdb.Database()
    a.load(data / "edit/example.xml")
    b.load(data / "edit/example.xml")
    cpu = b.find_path("cpu:c0")
    a.close()
    assert a.closed and not b.closed
    assert cpu.tag == "cpu" and b.document.children[0] == cpu
    a.close()  # a second close does nothing
    b.close()


@pytest.mark.parametrize("release", ["close", "reset"])
def test_nodes_of_a_released_tree_refuse_use(data, release):
    db = targetdb.Database()
    db.load(data / "edit/example.xml")
    cpu = db.find_path("cpu:c0")
    search = db.find("reg")
    getattr(db, release)()
    for use in (
        lambda: cpu.tag,
        lambda: cpu.children,
        lambda: cpu["id"],
        lambda: cpu.set("x", "1"),
        lambda: cpu.add("x"),
        lambda: next(search),
    ):
        with pytest.raises(ValueError):
            use()
    assert repr(cpu) == "<targetdb.Node (released)>"
    if release == "reset":
        assert db.document is None and db.load(data / "edit/example.xml") == 0
        assert db.find_path("cpu:c0") != cpu  # even where the new node has the old address
    db.close()


def test_a_closed_database_refuses_every_operation(data, tmp_path):
    db = targetdb.Database()
    db.close()
    for use in (
        lambda: db.root,
        lambda: db.load(data / "edit/example.xml"),
        lambda: list(db.find()),
        lambda: db.find_path("x"),
        lambda: db.save(tmp_path / "x.xml"),
        lambda: db.dump(),
        lambda: db.reset(),
    ):
        with pytest.raises(ValueError):
            use()


def test_the_context_manager_closes_also_on_an_exception(data):
    with pytest.raises(RuntimeError):
        with targetdb.Database() as db:
            db.load(data / "edit/example.xml")
            raise RuntimeError
    assert db.closed


def test_threads_with_a_database_each_get_the_same_trees(examples):
    board = examples / "evalboard" / "Default.xml"
    with targetdb.Database() as reference:
        reference.load(board)
        expected = describe(reference.root)
    results = []

    def work():
        for _ in range(10):
            with targetdb.Database() as db:
                db.load(board)
                results.append(describe(db.root) == expected)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [True] * 40


def test_a_search_in_one_thread_while_another_resets(data):
    db = targetdb.Database()
    db.load(data / "edit/search.xml")
    outcomes = []

    def search():
        try:
            for _ in range(200):
                for node in db.find():
                    node.tag
        except ValueError:
            outcomes.append("released")
        else:
            outcomes.append("finished")

    worker = threading.Thread(target=search)
    worker.start()
    for _ in range(50):
        db.reset()
        db.load(data / "edit/search.xml")
    worker.join()
    db.close()
    assert outcomes in (["released"], ["finished"])
