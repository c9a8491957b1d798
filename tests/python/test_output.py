"""The library's lines never reach sys.stdout: by default a load prints
nothing and keeps what it reported in `diagnostics`; with verbose=True the
library's lines (progress lines, the parser's reports, failed includes) go to
sys.stderr, as the library words them."""

import threading

import pytest

import targetdb
from helpers import write

SCHEMA = (
    'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
    'xsi:noNamespaceSchemaLocation="nosuch.xsd"'
)


@pytest.fixture
def files(tmp_path):
    """A board with a parser warning, an instanced file and a failed include,
    and one that loads cleanly."""
    write(tmp_path / "part.xml", '<part><reg id="r"/></part>\n')
    warned = write(
        tmp_path / "top.xml",
        f'<board id="b" {SCHEMA}>\n  <instance href="part.xml" id="p"/>\n</board>\n',
    )
    failing = write(tmp_path / "bad.xml", '<board id="b"><include href="gone.xml"/></board>\n')
    return tmp_path, warned, failing


def report(file, message):
    """A parser warning as the library prints it."""
    return f"\n\nWarning: in file {file}, line 0, char 0\nMessage: {message}\n\n"


@pytest.mark.parametrize(
    "which, verbose, check",
    [
        ("warned", False, True),
        ("warned", True, True),
        ("failing", False, False),
        ("failing", True, False),
    ],
)
def test_lines_reach_stderr_only_with_verbose(db, files, capfd, which, verbose, check):
    folder, warned, failing = files
    file = warned if which == "warned" else failing
    status = db.load(file, verbose=verbose, check=check)
    printed = capfd.readouterr()
    assert printed.out == "", "nothing of the library on standard output"
    records = db.diagnostics
    assert records, "what the load reported is kept either way"
    if not verbose:
        assert printed.err == ""
        return
    if which == "warned":
        assert status == 0
        (warning,) = records
        expected = (
            report(warned, warning.message)
            + "  Found element: board\n with id = b\n"
            + "  Found element: instance\n with id = p\n"
            + "  Starting new parser to include: part.xml\n"
            + "  Found element: part\n "
        )
        assert printed.err.startswith(expected), printed.err
        assert printed.err.endswith("      Finishing: board\n     Set parent: DB_ROOT\n")
        assert printed.err.count("Warning: in file") == 1
    else:
        assert status == -1
        assert f"Error: Unable to load included file: gone.xml from {failing}\n" in printed.err


def test_a_failed_load_that_raises_printed_its_lines_first(db, files, capfd):
    _, _, failing = files
    with pytest.raises(targetdb.LoadError):
        db.load(failing, verbose=True)
    printed = capfd.readouterr()
    assert printed.out == ""
    assert "Unable to load included file: gone.xml" in printed.err


def test_verbose_is_for_its_own_load_only(db, files, capfd):
    _, warned, _ = files
    db.load(warned, verbose=True)
    assert capfd.readouterr().err != ""
    db.reset()
    db.load(warned)
    assert capfd.readouterr() == ("", "")


def test_databases_on_threads_print_each_as_its_own_load_says(files, capfd):
    _, warned, _ = files
    rounds = 20
    errors = []

    def run(verbose):
        try:
            with targetdb.Database() as db:
                for _ in range(rounds):
                    db.load(warned, verbose=verbose)
                    db.reset()
        except Exception as e:  # noqa: BLE001 - reported below
            errors.append(e)

    threads = [threading.Thread(target=run, args=(i == 0,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    printed = capfd.readouterr()
    assert errors == []
    assert printed.out == ""
    # Only the verbose one printed: its lines, once per load.
    assert printed.err.count("  Found element: board\n") == rounds
    assert printed.err.count("Warning: in file") == rounds
