"""Texts read in place of files: a load reads the text set for a file, also
for one that is not on disk, until the texts are cleared."""

import pytest

import targetdb
from helpers import write


def test_an_included_file_is_read_from_the_text_set_for_it(db, tmp_path):
    write(tmp_path / "top.xml", '<board id="b"><include href="chip.xml"/></board>')
    write(tmp_path / "chip.xml", '<chip id="c" v="disk"/>')
    db.set_file_text(tmp_path / "chip.xml", b'<chip id="c" v="memory"/>')
    db.set_file_text(tmp_path / "new.xml", '<n v="\u00e9"/>')
    assert db.load(tmp_path / "top.xml") == 0
    assert db.find_path("board:b/chip:c")["v"] == "memory"
    db.reset()  # keeps the texts
    assert db.load(tmp_path / "new.xml") == 0
    assert db.document["v"] == "\u00e9"
    assert not (tmp_path / "new.xml").exists()

    db.clear_file_texts()
    db.reset()
    assert db.load(tmp_path / "top.xml") == 0
    assert db.find_path("board:b/chip:c")["v"] == "disk"
    db.reset()
    with pytest.raises(targetdb.LoadError) as failed:
        db.load(tmp_path / "new.xml")
    assert failed.value.status == -2


@pytest.mark.parametrize(
    "path, text, error",
    [("", b"<a/>", ValueError), ("x.xml", 3, TypeError), ("x\0.xml", b"", ValueError)],
)
def test_what_names_no_file_or_is_no_text_is_refused(db, path, text, error):
    with pytest.raises(error):
        db.set_file_text(path, text)
