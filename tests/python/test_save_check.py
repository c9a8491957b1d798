"""Edits that no XML file could hold are refused with ValueError before the
tree changes, and a save of a tree that would not load back fails and leaves
the file it was to replace as it was."""

import errno

import pytest

import targetdb
import targetdb._xmltext
from helpers import describe, write

OLD = "old content\n"


@pytest.fixture
def board(db, tmp_path):
    write(tmp_path / "board.xml", '<board id="b" xmlns:p="urn:p"><cpu id="c"/></board>\n')
    db.load(tmp_path / "board.xml")
    return db.document


@pytest.mark.parametrize(
    "name, value, message",
    [
        ("bad name", "v", r"'bad name' is not an XML name: holds U\+0020, which no XML name"),
        ("", "v", "'' is not an XML name: is empty"),
        ("1a", "v", r"starts with U\+0031, which cannot start an XML name"),
        ("a:b:c", "v", "has more than one ':'"),
        (":a", "v", "has a ':' that does not stand between two names"),
        ("x:y", "1", "the prefix 'x' of 'x:y' is not declared"),
        ("v", "a\x1b", r"the value of 'v' holds U\+001B, a control character that XML 1.0"),
        ("v", "\ufffe", r"holds U\+FFFE, which is not a character of XML"),
        ("v", "\ud800", r"holds U\+D800, a surrogate"),
        ("v", "a\udcff", r"is not valid UTF-8 \(byte 0xFF\)"),
        ("xmlns:x", "", "only XML 1.1 lets a declaration undo a prefix"),
        ("xmlns:xmlns", "urn:x", "the prefix 'xmlns' is bound by XML itself"),
        ("xmlns:xml", "urn:x", "the prefix 'xml' can only be bound to"),
    ],
)
def test_set_refuses_what_no_file_could_hold(board, name, value, message):
    cpu = board.children[0]
    before = describe(board)
    with pytest.raises(ValueError, match=message):
        cpu.set(name, value)
    assert describe(board) == before


@pytest.mark.parametrize(
    "tag, id, message",
    [
        ("bad tag", None, "'bad tag' is not an XML name"),
        ("t<x>", "1", r"holds U\+003C"),
        ("x:t", None, "the prefix 'x' of 'x:t' is not declared"),
        ("xmlns:t", None, "only namespace declarations may use"),
        ("led", "\x07", r"the id holds U\+0007"),
    ],
)
def test_add_refuses_what_no_file_could_hold(board, tag, id, message):
    before = describe(board)
    with pytest.raises(ValueError, match=message):
        board.add(tag, id)
    assert describe(board) == before


def test_declared_prefixes_and_the_xml_prefix_save_and_load_back(board, tmp_path):
    cpu = board.children[0]
    cpu.set("p:mode", "fast")
    cpu.set("xmlns:x", "urn:x")
    cpu.set("x:y", "1")
    cpu.set("xml:lang", "en")
    cpu.add("x:unit", "u").set("p:n", "2")
    out = tmp_path / "out.xml"
    db = cpu._db
    for keep in (False, True):
        db.save(out, keep_includes=keep)
        with targetdb.Database() as again:
            again.load(out)
            assert describe(again.root) == describe(db.root)


def test_xml_1_1_keeps_its_controls(db, tmp_path):
    source = write(tmp_path / "v11.xml", '<?xml version="1.1"?>\n<board id="b" esc="&#x1B;"/>\n')
    db.load(source)
    assert db.document["esc"] == "\x1b"
    db.document.set("bell", "\x07")
    out = tmp_path / "out.xml"
    db.save(out)
    text = out.read_text(encoding="utf-8")
    assert text.startswith('<?xml version="1.1" encoding="UTF-8"?>')
    assert 'esc="&#x1B;" bell="&#x7;"' in text
    with targetdb.Database() as again:
        again.load(out)
        assert describe(again.root) == describe(db.root)


def test_a_save_that_would_not_load_fails_and_leaves_the_file(board, tmp_path):
    db = board._db
    out = write(tmp_path / "out.xml", OLD)
    # A caller of the library's own table can still put any name into the
    # tree; the save refuses it.
    cpu = board.children[0]
    db._lib.objects.SetAttribute(db._db(), cpu._h(), b"bad name", b"v")
    for keep in (False, True):
        with pytest.raises(OSError):
            db.save(out, keep_includes=keep)
        assert out.read_text(encoding="utf-8") == OLD
    assert sorted(p.name for p in tmp_path.iterdir()) == ["board.xml", "out.xml"]
    # So is a tree without a document element.
    board.remove()
    for keep in (False, True):
        with pytest.raises(OSError):
            db.save(out, keep_includes=keep)
        assert out.read_text(encoding="utf-8") == OLD


@pytest.mark.parametrize(
    "name",
    ["a", "a-b.c", "\u00e9t\u00e9", "\u2070x", "\u00b7a", "a\u00b7", "a\u0300", "\u0300a",
     "x\u037e", "\U00010000", "\U000f0000", "a\u2028", "_:a", "p:\u00e9", "p:1"],
)
def test_the_name_rules_are_the_librarys(board, tmp_path, name):
    """The package's check and the library's save agree on every name."""
    cpu = board.children[0]
    db = cpu._db
    refused = targetdb._xmltext.name_problem(name) is not None
    text = name.encode("utf-8")
    if not refused and ":" in name:
        cpu.set("xmlns:" + name.split(":")[0], "urn:t")
    db._lib.objects.SetAttribute(db._db(), cpu._h(), text, b"v")
    try:
        db.save(tmp_path / "out.xml")
        saved = True
    except OSError:
        saved = False
    assert saved != refused


def _no_document(db):
    db.document.remove()


def _bad_name(db):
    cpu = db.document.children[0]
    db._lib.objects.SetAttribute(db._db(), cpu._h(), b"bad name", b"v")


def _bad_value(db):
    cpu = db.document.children[0]
    db._lib.objects.SetAttribute(db._db(), cpu._h(), b"v", b"a\x01")


@pytest.mark.parametrize(
    "spoil, keep, code, reason",
    [
        (_no_document, False, errno.EINVAL, "has no document element"),
        (_bad_name, True, errno.EINVAL,
         r"/DB_ROOT/board:b/cpu:c: the name 'bad name' holds U\+0020"),
        (_bad_value, False, errno.EINVAL,
         r"/DB_ROOT/board:b/cpu:c: the value of 'v' holds U\+0001"),
    ],
    ids=["no_document", "bad_name", "bad_value"],
)
def test_a_refused_save_raises_save_error_with_the_reason(board, tmp_path, spoil, keep, code,
                                                          reason):
    db = board._db
    out = write(tmp_path / "out.xml", OLD)
    spoil(db)
    with pytest.raises(targetdb.SaveError, match="not written: .*" + reason) as caught:
        db.save(out, keep_includes=keep)
    assert isinstance(caught.value, OSError)
    assert caught.value.errno == code
    assert caught.value.filename == out
    assert out.read_text(encoding="utf-8") == OLD


def test_an_edit_the_kept_includes_cannot_carry_says_so(db, tmp_path):
    # The edited node is included content beside the document element: a
    # file keeping the include elements has no element to write it in.
    write(tmp_path / "chip.xml", '<chip id="c"/>\n')
    write(tmp_path / "top.xml", '<include href="chip.xml"/>\n')
    db.load(tmp_path / "top.xml")
    next(db.find("chip")).set("x", "1")
    with pytest.raises(targetdb.SaveError, match="with the include elements kept"):
        db.save(tmp_path / "out.xml", keep_includes=True)
    assert not (tmp_path / "out.xml").exists()
    db.save(tmp_path / "out.xml")  # fully expanded, it is written


@pytest.mark.parametrize(
    "where, code, reason",
    [
        ("missing/out.xml", errno.ENOENT, "the folder .*missing does not exist"),
        ("x" * 250 + ".xml", errno.ENAMETOOLONG,
         r"full name is \d+ characters long, and the library loads file names of at most 259"),
    ],
    ids=["missing_folder", "long_name"],
)
def test_a_file_that_cannot_be_written_says_why(board, tmp_path, where, code, reason):
    db = board._db
    with pytest.raises(targetdb.SaveError, match=reason) as caught:
        db.save(tmp_path / where)
    assert caught.value.errno == code
    assert sorted(p.name for p in tmp_path.iterdir()) == ["board.xml"]


@pytest.mark.parametrize("indent, ok", [(0, True), (64, True), (65, False), (-1, False),
                                        (True, False), (2.0, False)])
def test_indent_is_checked_as_in_the_tool(board, tmp_path, indent, ok):
    db = board._db
    if ok:
        db.save(tmp_path / "out.xml", indent=indent)
        assert (tmp_path / "out.xml").exists()
    else:
        with pytest.raises(ValueError, match="from 0 to 64"):
            db.save(tmp_path / "out.xml", indent=indent)
