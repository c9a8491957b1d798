"""Exact addresses from Python over the shared address table
(tests/data/addresses/table.tsv): node.address is each node's row, db.get()
takes it back to that node alone, an address that names several nodes raises
AmbiguousAddress with all of them unless first=True, and a malformed one
raises ValueError with the library's reason."""

import pytest

import targetdb


def read_table(data):
    rows = []
    text = (data / "addresses" / "table.tsv").read_text(encoding="utf-8")
    for number, line in enumerate(text.split("\n"), 1):
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        kind = fields[0]
        if kind == "node" and len(fields) == 4:
            rows.append((number, kind, fields[1], fields[3], [int(fields[2])]))
        elif kind in ("names", "near") and len(fields) == 4:
            rows.append((number, kind, fields[1], fields[2], [int(n) for n in fields[3].split()]))
        elif kind == "error" and len(fields) == 3:
            rows.append((number, kind, None, fields[1], fields[2]))
        else:
            raise AssertionError(f"table line {number}: malformed row")
    return rows


def document_order(db):
    nodes, stack = [], [db.root]
    while stack:
        node = stack.pop()
        nodes.append(node)
        stack.extend(reversed(node.children))
    return nodes


@pytest.fixture
def table(data):
    return read_table(data)


def fixtures(table):
    return list(dict.fromkeys(row[2] for row in table if row[2] is not None))


def test_every_node_has_its_rows_address_and_get_gives_it_back(data, table):
    for fixture in fixtures(table):
        with targetdb.Database() as db:
            db.load(data / fixture)
            nodes = document_order(db)
            rows = [r for r in table if r[1] == "node" and r[2] == fixture]
            assert sorted(r[4][0] for r in rows) == list(range(len(nodes))), fixture
            for number, _, _, address, (n,) in rows:
                assert nodes[n].address == address, f"table line {number}"
                assert db.get(address) == nodes[n], f"table line {number}"


def test_addresses_name_their_rows_nodes(data, table):
    for fixture in fixtures(table):
        with targetdb.Database() as db:
            db.load(data / fixture)
            nodes = document_order(db)
            for number, kind, row_fixture, address, matches in table:
                if kind != "names" or row_fixture != fixture:
                    continue
                expected = [nodes[n] for n in matches]
                where = f"table line {number}: {address}"
                if not expected:
                    assert db.get(address) is None, where
                    continue
                assert db.get(address, first=True) == expected[0], where
                if len(expected) == 1:
                    assert db.get(address) == expected[0], where
                    continue
                with pytest.raises(targetdb.AmbiguousAddress) as raised:
                    db.get(address)
                assert raised.value.address == address
                assert raised.value.matches == expected, where
                listed = "".join(f"\n  {node.address}" for node in expected)
                assert str(raised.value) == (
                    f"the address {address!r} names {len(expected)} nodes:" + listed
                )


def test_malformed_addresses_raise_the_librarys_reason(data, table):
    with targetdb.Database() as db:
        db.load(data / "cli" / "addresses.xml")
        for number, kind, _fixture, address, reason in table:
            if kind != "error":
                continue
            with pytest.raises(ValueError) as raised:
                db.get(address)
            assert str(raised.value) == f"{address!r} is not an address: {reason}", number


def test_an_ambiguous_address_lists_twenty_matches_and_counts_the_rest(db, tmp_path):
    # Siblings without an id do not merge: 25 of them share one address.
    (tmp_path / "many.xml").write_text("<regs>" + "<reg/>" * 25 + "</regs>")
    db.load(tmp_path / "many.xml")
    with pytest.raises(targetdb.AmbiguousAddress) as raised:
        db.get("reg")
    assert len(raised.value.matches) == 25
    lines = str(raised.value).split("\n")
    assert lines[0] == "the address 'reg' names 25 nodes:"
    assert lines[1:21] == [f"  /DB_ROOT/regs/reg[{i}]" for i in range(1, 21)]
    assert lines[21:] == ["  ... and 5 more"]
    assert db.get("reg[25]").address == "/DB_ROOT/regs/reg[25]"


def test_address_and_get_refuse_what_is_not_theirs(db, data):
    db.load(data / "cli" / "addresses.xml")
    node = db.get("registers/register[2]")
    db.reset()
    with pytest.raises(ValueError):
        node.address
    with pytest.raises(TypeError):
        db.get(3)
    with pytest.raises(ValueError):
        db.get("reg\0ister")
