"""External DTDs and entities: by default a database that would read a local
file through them loads without anything of that file, and a warning record
names what was skipped; load(allow_external_entities=True) reads it."""

import pytest

from helpers import describe, write

SECRET = "SECRET-4b7f02aa-not-to-be-read"

EVIL_DTD = """<!ENTITY % file SYSTEM "secret.txt">
<!ENTITY % eval "<!ATTLIST part leak CDATA '%file;'>">
%eval;
"""
PART = """<?xml version="1.0"?>
<!DOCTYPE part [<!ENTITY % ext SYSTEM "evil.dtd"> %ext;
<!ELEMENT part ANY><!ATTLIST part id CDATA #IMPLIED>]>
<part id="x"/>
"""
TOP = """<?xml version="1.0"?>
<board id="b">
  <include href="sub/part.xml"/>
</board>
"""


@pytest.fixture
def top(tmp_path):
    """A database whose included file builds an attribute default from a
    file beside it."""
    write(tmp_path / "sub" / "secret.txt", SECRET)
    write(tmp_path / "sub" / "evil.dtd", EVIL_DTD)
    write(tmp_path / "sub" / "part.xml", PART)
    return write(tmp_path / "top.xml", TOP)


def test_by_default_nothing_of_the_file_is_read(db, top, tmp_path, capfd):
    assert db.load(top) == 0
    printed = capfd.readouterr()
    assert SECRET not in repr(describe(db.root))
    assert SECRET not in printed.out + printed.err
    assert db.find_path("board:b/part:x").get("leak") is None
    skipped = [d for d in db.diagnostics if d.kind == "external-entity"]
    assert [(d.severity, d.file, d.including_file) for d in skipped] == [
        ("warning", str(tmp_path / "sub" / "part.xml"), str(top))
    ]
    assert skipped[0].line == 2 and skipped[0].column > 0
    assert "'evil.dtd'" in skipped[0].message
    assert "allow-external-entities" in skipped[0].message
    assert all(SECRET not in str(d) for d in db.diagnostics)
    for keep in (False, True):
        out = tmp_path / f"saved-{keep}.xml"
        db.find_path("board:b/part:x").set("edited", "yes")
        db.save(out, keep_includes=keep)
        assert SECRET not in out.read_text(encoding="utf-8")


def test_allowed_the_file_is_read(db, top, capfd):
    assert db.load(top, allow_external_entities=True) == 0
    assert db.find_path("board:b/part:x").get("leak") == SECRET
    assert not [d for d in db.diagnostics if d.kind == "external-entity"]
