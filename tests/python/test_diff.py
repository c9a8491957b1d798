"""targetdb.diff over pairs of tests/data/diff: the Change records, the
options, refusals, and two threads comparing the same two databases in
opposite directions."""

import threading

import pytest

import targetdb


@pytest.fixture
def pair(data):
    """Loads two files of tests/data/diff into two databases."""
    opened = []

    def load(old, new):
        a, b = targetdb.Database(), targetdb.Database()
        opened.extend((a, b))
        a.load(str(data / "diff" / old))
        b.load(str(data / "diff" / new))
        return a, b

    yield load
    for db in opened:
        db.close()


@pytest.mark.parametrize(
    "old, new, options, expected",
    [
        ("identical/a/board.xml", "identical/b/board.xml", {}, []),
        ("reordered/a/board.xml", "reordered/b/board.xml", {}, []),
        (
            "reordered/a/board.xml",
            "reordered/b/board.xml",
            {"order": True},
            [
                ("child-order", "/DB_ROOT/board:b1", "uart:u0", "2", "1", 0),
                ("attribute-order", "/DB_ROOT/board:b1/cpu:c0", "", "id clock cache",
                 "id cache clock", 0),
            ],
        ),
        (
            "included-value/a/board.xml",
            "included-value/b/board.xml",
            {},
            [("attribute-changed", "/DB_ROOT/board:b1/uart:u0", "baud", "9600", "115200", 0)],
        ),
        (
            "node-added/a/board.xml",
            "node-added/b/board.xml",
            {},
            [
                ("node-removed", "/DB_ROOT/board:b1/dma:d0", "dma:d0", "", None, 3),
                ("node-added", "/DB_ROOT/board:b1/timer:t0", "timer:t0", None, "base=0x2000", 1),
            ],
        ),
        ("split/a/board.xml", "split/b/board.xml", {"ignore_includes": True}, []),
        (
            "idless/a/device.xml",
            "idless/inserted/device.xml",
            {},
            [("node-added", "/DB_ROOT/device:d/peripheral:UART/register[3]", "register", None,
              "name=GTPR offset=0x10", 1)],
        ),
        (
            "attributes/a/board.xml",
            "attributes/b/board.xml",
            {},
            [
                ("attribute-removed", "/DB_ROOT/board:b1/cpu:c0", "cache", "on", None, 0),
                ("attribute-added", "/DB_ROOT/board:b1/cpu:c0", "fpu", None, "yes", 0),
            ],
        ),
        (
            "escapes/a/board.xml",
            "escapes/b/board.xml",
            {"ignore": ["baud"]},
            [("attribute-changed", "/DB_ROOT/board:b1/port:p\\nq", "v", "1", "2", 0)],
        ),
        ("merged/a/board.xml", "merged/b/board.xml", {"ignore": ("rev", "clock")}, []),
    ],
)
def test_changes(pair, old, new, options, expected):
    a, b = pair(old, new)
    changes = targetdb.diff(a, b, **options)
    assert [(c.kind, c.address, c.name, c.old, c.new, c.count) for c in changes] == expected


def test_sites_name_the_element_that_wrote_each_side(pair, data):
    a, b = pair("merged/a/board.xml", "merged/b/board.xml")
    (clock, rev) = targetdb.diff(a, b)
    folder = (data / "diff" / "merged").resolve()
    assert clock.old_site == targetdb.Site(str(folder / "a" / "board.xml"), 4, 27)
    assert clock.new_site == targetdb.Site(str(folder / "b" / "board.xml"), 4, 27)
    assert (rev.old_site.line, rev.new_site.line) == (3, 3)
    # A node only one side has has no site on the other.
    a2, b2 = pair("node-added/a/board.xml", "node-added/b/board.xml")
    removed, added = targetdb.diff(a2, b2)
    assert removed.new_site is None and removed.new_address is None
    assert added.old_site is None and added.old_address is None
    assert added.new_site.line == 4


def test_refusals(pair):
    a, b = pair("identical/a/board.xml", "identical/b/board.xml")
    with pytest.raises(TypeError):
        targetdb.diff(a, "b.xml")
    with pytest.raises(TypeError):
        targetdb.diff(a, b, ignore=[1])
    b.close()
    with pytest.raises(ValueError):
        targetdb.diff(a, b)
    assert targetdb.diff(a, a) == []


def test_opposite_directions_on_two_threads_do_not_deadlock(pair):
    a, b = pair("idless/a/device.xml", "idless/edited/device.xml")
    results = {"ab": [], "ba": []}
    errors = []
    start = threading.Barrier(2)

    def run(key, x, y):
        try:
            start.wait()
            for _ in range(300):
                results[key].append(len(targetdb.diff(x, y)))
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    threads = [
        threading.Thread(target=run, args=("ab", a, b), daemon=True),
        threading.Thread(target=run, args=("ba", b, a), daemon=True),
    ]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=30)
    assert not any(t.is_alive() for t in threads), "the two comparisons wait for each other"
    assert errors == []
    assert results == {"ab": [1] * 300, "ba": [1] * 300}
