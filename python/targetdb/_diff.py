"""What changed between two databases, node by node.

The comparison runs in the library (TargetDBCompare) over the trees of two
Database objects, holding the lock of each. The two locks are always taken
in one order, by the objects' ids, whichever side each is on, so
that diff(a, b) on one thread and diff(b, a) on another cannot each hold
one lock and wait for the other."""

import ctypes
import typing

from . import _records
from ._records import Site
from ._tree import Database, _text

# TARGETDB_COMPARE_...
_IGNORE_INCLUDES = 1
_ORDER = 2

_KINDS = (
    "node-removed",
    "node-added",
    "attribute-removed",
    "attribute-added",
    "attribute-changed",
    "child-order",
    "attribute-order",
)


class Change(typing.NamedTuple):
    """One change from the old database to the new one.

    `kind` is "node-removed" or "node-added" (a node with its whole subtree,
    `count` nodes), "attribute-removed", "attribute-added",
    "attribute-changed", and, with order=True, "child-order" (a node's
    children stand in another order: `name` is the first that moved, `old`
    and `new` its position among them) or "attribute-order" (`old` and `new`
    list the names both sides have, in each side's order). `address` is the
    node's exact address on the new side, or on the old side for a removed
    node; `old_address` and `new_address` give both (None on the side without
    it). `name` is the attribute's name, or for a node its step (TAG or
    TAG:ID). `old` and `new` are the values, None on the side that has none;
    for a node they list its attributes but its id as NAME=VALUE. The sites
    (Site, or None) are where each side defines the change: the element that
    last wrote the value, or for a node its creating element. `subtree` is
    the address of the top-level subtree the change lies in."""

    kind: str
    address: str
    name: str
    old: typing.Optional[str]
    new: typing.Optional[str]
    old_site: typing.Optional[Site]
    new_site: typing.Optional[Site]
    count: int
    old_address: typing.Optional[str]
    new_address: typing.Optional[str]
    subtree: str


def _site(c):
    return None if not c.file else _records.site(c)


def _change(c):
    kind = _KINDS[c.kind] if 0 <= c.kind < len(_KINDS) else str(c.kind)
    old_address = _records._text(c.oldAddress) or None
    new_address = _records._text(c.newAddress) or None
    has_old = kind not in ("node-added", "attribute-added")
    has_new = kind not in ("node-removed", "attribute-removed")
    return Change(
        kind,
        new_address or old_address or "",
        _records._text(c.name),
        _records._text(c.oldValue) if has_old else None,
        _records._text(c.newValue) if has_new else None,
        _site(c.oldSite),
        _site(c.newSite),
        c.nodeCount,
        old_address,
        new_address,
        _records._text(c.subtree),
    )


def diff(a, b, *, ignore_includes=False, order=False, ignore=()):
    """The changes from database `a` to database `b`, as a list of Change
    records in document order; empty when they hold the same tree.

    Nodes are matched by tag and id; siblings that share both (nodes without
    an id, as in files converted from SVD) are aligned as diff aligns lines,
    so one inserted node is one change. The order of children and of
    attributes is ignored unless `order` is true. With `ignore_includes`,
    include and instance nodes are left out, with the href each laid over
    what it loaded, so that a database split over more files equals its flat
    twin (the other values an instance lays over its content stay compared). `ignore` names
    attributes left out on both sides. Character data is not in the trees
    and is not compared (Database.dropped_text tells how much there was).

    Raises TypeError when `a` or `b` is no Database, ValueError when one is
    closed."""
    for side, what in ((a, "a"), (b, "b")):
        if not isinstance(side, Database):
            raise TypeError(f"{what} must be a Database, not {type(side).__name__}")
    if isinstance(ignore, str):
        ignore = (ignore,)
    names = [_text(n, "attribute name") for n in ignore]
    flags = (_IGNORE_INCLUDES if ignore_includes else 0) | (_ORDER if order else 0)
    # The lower id first: ids of live objects are distinct and fixed.
    first, second = (a, b) if id(a) <= id(b) else (b, a)
    with first._lock, second._lock:
        return _run(a, b, flags, names)


def _run(a, b, flags, names):
    """The comparison itself; call with both databases' locks held."""
    lib = a._lib
    handle, other = a._db(), b._db()
    array = (ctypes.c_char_p * max(1, len(names)))(*names)
    count = lib.objects.Compare(handle, other, flags, array, len(names))
    if count < 0:
        raise ValueError("the library could not compare the two databases")
    record = _records._CChange()
    changes = []
    for i in range(count):
        if lib.objects.GetChange(handle, i, ctypes.byref(record)) == 0:
            changes.append(_change(record))
    return changes
