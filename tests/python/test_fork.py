"""Threads and fork: each database object has a lock of its own, and the
child of a fork never waits for a thread it does not have.

The fork cases run in a child interpreter of their own (this file run as a
script), so that a child that blocks or crashes fails the test instead of
hanging or ending the test run; each forked child must exit within a few
seconds."""

import os
import subprocess
import sys
import threading
import time

import pytest

import targetdb
from helpers import SOURCE, write

# How long a forked child may take before it counts as blocked.
CHILD_SECONDS = 5
# The exit status of a child that found the loader's database refusing use.
REFUSED = 10
SEARCH = SOURCE / "tests" / "data" / "edit" / "search.xml"


def ids(nodes):
    return [f"{n.tag}:{n.id}" for n in nodes]


def test_a_busy_database_holds_up_only_its_own_calls(data):
    with targetdb.Database() as a, targetdb.Database() as b:
        a.load(data / "edit/search.xml")
        board = a.find_path("board:b1")
        taken, release = threading.Event(), threading.Event()

        def hold():
            # Stands for a long call on `a` in another thread.
            with a._lock:
                taken.set()
                release.wait(30)

        holder = threading.Thread(target=hold)
        holder.start()
        try:
            assert taken.wait(10)
            done = []

            def use_b():
                b.load(data / "edit/search.xml")
                done.append(ids(b.find("board")))

            worker = threading.Thread(target=use_b)
            worker.start()
            worker.join(10)
            assert done == [["board:b1", "board:b2"]]
            # A node's calls, which go through the function table with only
            # the node, wait for its own database.
            got = []
            reader = threading.Thread(target=lambda: got.append(board.tag))
            reader.start()
            reader.join(0.3)
            assert reader.is_alive() and got == []
        finally:
            release.set()
            holder.join(10)
        reader.join(10)
        assert got == ["board"]


# The fork cases, run in a child interpreter. Each returns normally when the
# case holds and raises (or exits non-zero) when not.


def fork_and_wait(child):
    """Runs child() in a forked process and returns its exit status (what
    child() returns, 0 for None; 1 when it raises); a child that does not
    exit within CHILD_SECONDS is killed and counts as blocked."""
    sys.stdout.flush()
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            code = child() or 0
        except BaseException as e:  # reported, never propagated into the parent's code
            print(f"child: {type(e).__name__}: {e}", flush=True)
        finally:
            os._exit(code)
    deadline = time.monotonic() + CHILD_SECONDS
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.01)
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    raise AssertionError(f"the forked child was still running after {CHILD_SECONDS} s")


def fresh_load():
    """What a child must be able to do: a new database loads and answers."""
    with targetdb.Database() as db:
        db.load(SEARCH)
        assert ids(db.find("board")) == ["board:b1", "board:b2"]


def case_idle_database_works_in_the_child():
    db = targetdb.Database()
    db.load(SEARCH)
    kept = db.find_path("board:b2")
    search = db.find("cpu")
    next(search)

    def child():
        assert kept.children[0].id == "c0"
        db.document.add("cpu", "child")
        assert ids(search)[-1] == "cpu:child"
        db.reset()
        db.load(SEARCH)
        fresh_load()

    assert fork_and_wait(child) == 0
    # The child's edits were its own.
    assert db.find_path("cpu:child") is None and kept.tag == "board"


def case_database_in_use_refuses_in_the_child():
    db = targetdb.Database()
    db.load(SEARCH)
    node = db.document
    taken, release = threading.Event(), threading.Event()

    def hold():
        with db._lock:
            taken.set()
            release.wait(30)

    holder = threading.Thread(target=hold)
    holder.start()
    assert taken.wait(10)

    def child():
        for use in (lambda: db.root, lambda: node.tag, lambda: db.find(), lambda: db.load(SEARCH)):
            try:
                use()
            except ValueError as e:
                assert "in use by another thread when the process forked" in str(e), e
            else:
                raise AssertionError("a database in use at the fork answered in the child")
        db.close()  # forgets it, without the library
        assert db.closed
        fresh_load()

    try:
        assert fork_and_wait(child) == 0
    finally:
        release.set()
        holder.join(10)
    assert node.tag == "soc"  # the parent's database is untouched


def case_library_being_loaded_by_another_thread():
    # Another thread holds the lock under which the library is loaded, as
    # it does while it loads the library; the child loads it itself.
    from targetdb import _capi

    assert _capi._loaded is None
    taken, release = threading.Event(), threading.Event()

    def hold():
        with _capi._LOADING:
            taken.set()
            release.wait(30)

    holder = threading.Thread(target=hold)
    holder.start()
    assert taken.wait(10)
    try:
        assert fork_and_wait(fresh_load) == 0
    finally:
        release.set()
        holder.join(10)


def case_fork_while_another_thread_loads():
    # A file that takes a while to load, loaded over and over by one thread
    # while the main thread forks: the children are made in the middle of
    # loads, inside the library.
    big = write(
        os.path.join(os.environ["FORK_TMP"], "big.xml"),
        "<w>" + "".join(f'<n id="{i}" a="{i}"><m id="x"/></n>' for i in range(60000)) + "</w>\n",
    )
    stop = threading.Event()
    current = {}

    def load_again_and_again():
        while not stop.is_set():
            with targetdb.Database() as db:
                current["db"] = db
                db.load(big)

    loader = threading.Thread(target=load_again_and_again)
    loader.start()
    refused = 0
    try:
        time.sleep(0.05)
        for i in range(12):
            time.sleep(0.013 * (i % 5))
            busy = current["db"]

            def child():
                # The loader's database either works (it was between two
                # calls) or refuses; either way a new one loads.
                try:
                    busy.root
                    worked = True
                except ValueError as e:
                    assert "forked" in str(e) or "closed" in str(e), e
                    worked = False
                fresh_load()
                return 0 if worked else REFUSED

            status = fork_and_wait(child)
            assert status in (0, REFUSED), f"fork {i}: the child exited with {status}"
            refused += status == REFUSED
    finally:
        stop.set()
        loader.join(60)
    print(f"{refused} of 12 children were made during a call on the loader's database")
    # The loader is inside a load nearly all the time: the case is about
    # forks made then.
    assert refused > 0


def run_case(name):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(SOURCE / "python"), os.path.dirname(__file__)])
    return subprocess.run(
        [sys.executable, "-X", "faulthandler", __file__, name],
        env=env,
        capture_output=True,
        text=True,
        timeout=120,
    )


@pytest.mark.parametrize(
    "name",
    [
        "case_idle_database_works_in_the_child",
        "case_database_in_use_refuses_in_the_child",
        "case_library_being_loaded_by_another_thread",
        "case_fork_while_another_thread_loads",
    ],
)
def test_fork(name, tmp_path, monkeypatch):
    monkeypatch.setenv("FORK_TMP", str(tmp_path))
    done = run_case(name)
    assert done.returncode == 0, f"{name}: exit {done.returncode}\n{done.stdout}\n{done.stderr}"


if __name__ == "__main__":
    globals()[sys.argv[1]]()
