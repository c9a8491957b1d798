"""Random sequences of the package's operations (load, walk, find, set, add,
remove, save, reload, close, reset) with searches kept alive across them and
advanced at random times, checked against a model of the tree in plain
Python: a removed node refuses use, every other node still answers as the
model says, and a search yields exactly what the model's search does (never
a removed node).

The sequences run in a child interpreter, so that a crash is a failure that
names the seed. The seed is printed; TARGETDB_RANDOM_SEED sets it, and
TARGETDB_RANDOM_SEQUENCES and TARGETDB_RANDOM_STEPS how much is run. Run
this file as a script with a seed to repeat one run:
    python3 test_random_operations.py SEED [SEQUENCES [STEPS]]"""

import os
import random
import subprocess
import sys
import tempfile

TAGS = ["a", "b", "c"]
NAMES = ["x", "y", "z"]
VALUES = ["", "1", "v w", "ü", "A&B", "<>", "'\""]


class Model:
    """A node of the model tree."""

    def __init__(self, tag, id=None, parent=None):
        self.tag = tag
        self.attrs = {} if id is None else {"id": id}  # dicts keep their order
        self.children = []
        self.parent = parent
        self.alive = True

    @property
    def id(self):
        return self.attrs.get("id")

    def path(self):
        steps = []
        node = self
        while node is not None:
            steps.append(node.tag + (f":{node.id}" if node.id else ""))
            node = node.parent
        return "/" + "/".join(reversed(steps))

    def preorder(self):
        """The subtree in document order, this node first."""
        found, stack = [], [self]
        while stack:
            node = stack.pop()
            found.append(node)
            stack.extend(reversed(node.children))
        return found

    def copy(self):
        twin = Model(self.tag)
        twin.attrs = dict(self.attrs)
        stack = [(self, twin)]
        while stack:
            old, new = stack.pop()
            for child in old.children:
                c = Model(child.tag, parent=new)
                c.attrs = dict(child.attrs)
                new.children.append(c)
                stack.append((child, c))
        return twin


def describe_model(root):
    """The rows helpers.describe() gives for the same tree."""
    rows, stack = [], [(c, 1) for c in reversed(root.children)]
    while stack:
        node, depth = stack.pop()
        rows.append((depth, node.tag, tuple(node.attrs.items())))
        stack.extend((c, depth + 1) for c in reversed(node.children))
    return rows


def find_after(root, start, tag, id):
    """What FindNode gives: the first match after `start` in document order."""
    order = root.preorder()
    index = next(i for i, n in enumerate(order) if n is start)
    for node in order[index + 1 :]:
        if (tag is None or node.tag == tag) and (id is None or node.id == id):
            return node
    return None


def xml_of(root):
    """The model's document as a file's text, written with an explicit stack."""
    from xml.sax.saxutils import quoteattr

    out = ['<?xml version="1.0" encoding="UTF-8"?>\n']
    stack = [("open", c) for c in reversed(root.children)]
    while stack:
        what, node = stack.pop()
        if what == "close":
            out.append(f"</{node.tag}>")
            continue
        attrs = "".join(f" {k}={quoteattr(v)}" for k, v in node.attrs.items())
        if not node.children:
            out.append(f"<{node.tag}{attrs}/>")
            continue
        out.append(f"<{node.tag}{attrs}>")
        stack.append(("close", node))
        stack.extend(("open", c) for c in reversed(node.children))
    return "".join(out) + "\n"


class Sequence:
    """One random sequence on one database, with the model beside it."""

    def __init__(self, targetdb, rng, folder):
        self.t = targetdb
        self.rng = rng
        self.folder = folder
        self.serial = 0
        self.fixture_model = self.random_tree()
        self.fixture = os.path.join(folder, "fixture.xml")
        with open(self.fixture, "w", encoding="utf-8") as f:
            f.write(xml_of(self.fixture_model))
        self.saved = None  # (file, model) of the last save
        self.dead = []  # Nodes that must refuse use
        self.released_searches = []  # searches of released trees
        self.known = []  # (Node, Model) pairs handed out, the root's first
        self.searches = []  # [search, tag, id, pending Model or None]
        self.db = None
        self.open_database()
        # A node of another database, which this one must refuse.
        self.other = targetdb.Database()
        self.other.load(self.fixture)
        self.foreign = self.other.document

    def fresh_id(self):
        self.serial += 1
        return f"n{self.serial}"

    def random_tree(self):
        root = Model("DB_ROOT")
        document = Model("top", self.fresh_id(), root)
        root.children.append(document)
        nodes = [document]
        for _ in range(self.rng.randrange(10, 40)):
            parent = self.rng.choice(nodes)
            node = Model(self.rng.choice(TAGS), self.fresh_id(), parent)
            for name in self.rng.sample(NAMES, self.rng.randrange(0, 3)):
                node.attrs[name] = self.rng.choice(VALUES)
            parent.children.append(node)
            nodes.append(node)
        return root

    # The state kept beside the database.

    def open_database(self):
        self.db = self.t.Database()
        self.forget_tree(Model("DB_ROOT"))

    def forget_tree(self, model_root):
        """A new tree: every Node and search handed out so far is of the old one."""
        self.dead = (self.dead + [n for n, _ in self.known])[-100:]
        self.released_searches = (self.released_searches + [e[0] for e in self.searches])[-20:]
        self.root_model = model_root
        self.known = [(self.db.root, model_root)]
        self.searches = []

    def load_into_empty(self, path, model):
        """Loads a file into a tree that has only its root (whose attributes stay)."""
        assert not self.root_model.children
        self.db.load(path)
        loaded = model.copy()
        loaded.attrs = self.root_model.attrs
        self.root_model = loaded
        self.known = [(self.db.root, self.root_model)]

    def live_pairs(self):
        self.known = [(n, m) for n, m in self.known if m.alive]
        return self.known

    def pick(self, with_root=True):
        pairs = self.live_pairs()
        if not with_root:
            pairs = [p for p in pairs if p[1].parent is not None]
        return self.rng.choice(pairs) if pairs else None

    def remember(self, node, model):
        assert node is not None and model is not None
        self.known.append((node, model))
        if len(self.known) > 200:
            self.known = self.known[:1] + self.known[-150:]

    # Checks.

    def check_pair(self, node, model):
        assert model.alive
        assert node.tag == model.tag, (node.tag, model.tag)
        assert node.id == model.id, (node.id, model.id)
        assert node.path == model.path(), (node.path, model.path())
        assert dict(node.attributes) == model.attrs, (dict(node.attributes), model.attrs)

    def check_refuses(self, node):
        for use in (lambda: node.tag, lambda: node.children, lambda: node.set("x", "1")):
            try:
                use()
            except ValueError:
                continue
            raise AssertionError(f"a node that is gone answered: {node!r}")

    def check_sample(self):
        for node, model in self.rng.sample(self.live_pairs(), min(5, len(self.known))):
            self.check_pair(node, model)
        for node in self.rng.sample(self.dead, min(3, len(self.dead))):
            self.check_refuses(node)

    # The operations.

    def op_find(self):
        tag = self.rng.choice(TAGS + [None])
        id = None
        if self.rng.random() < 0.2:
            id = self.rng.choice(self.root_model.preorder()).id
        start = self.pick() if self.rng.random() < 0.3 else None
        if start is None:
            search = self.db.find(tag, id)
            pending = find_after(self.root_model, self.root_model, tag, id)
        else:
            search = self.db.find(tag, id, start=start[0])
            pending = find_after(self.root_model, start[1], tag, id)
        self.searches.append([search, tag, id, pending])
        if len(self.searches) > 6:
            self.searches.pop(0)

    def advance(self, entry):
        search, tag, id, pending = entry
        try:
            node = next(search)
        except StopIteration:
            assert pending is None, f"the search ended before {pending.path()}"
            return None
        assert pending is not None, f"the search yielded {node.path} past its end"
        assert pending.alive
        self.check_pair(node, pending)
        entry[3] = find_after(self.root_model, pending, tag, id)
        self.remember(node, pending)
        return node, pending

    def op_advance(self):
        if not self.searches:
            return self.op_find()
        entry = self.rng.choice(self.searches)
        for _ in range(self.rng.randrange(1, 4)):
            if self.advance(entry) is None:
                break

    def op_advance_and_remove(self):
        if not self.searches:
            return self.op_find()
        got = self.advance(self.rng.choice(self.searches))
        if got is not None and got[1].parent is not None:
            self.remove(*got)

    def op_walk(self):
        node, model = self.pick()
        children = node.children
        assert [(c.tag, c.id) for c in children] == [(m.tag, m.id) for m in model.children]
        for c, m in zip(children, model.children):
            self.remember(c, m)
        if children:
            c, m = self.rng.choice(list(zip(children, model.children)))
            assert c.parent == node
            nxt = c.next_sibling
            i = model.children.index(m)
            if i + 1 < len(model.children):
                self.check_pair(nxt, model.children[i + 1])
            else:
                assert nxt is None

    def op_set(self):
        node, model = self.pick()
        name, value = self.rng.choice(NAMES), self.rng.choice(VALUES)
        node.set(name, value)
        model.attrs[name] = value

    def op_add(self):
        node, model = self.pick()
        if model.children and self.rng.random() < 0.2:
            # An existing child's tag and id: add() gives that child.
            existing = self.rng.choice(model.children)
            child = node.add(existing.tag, existing.id)
            self.check_pair(child, existing)
            return
        tag, id = self.rng.choice(TAGS), self.fresh_id()
        child = node.add(tag, id)
        m = Model(tag, id, model)
        model.children.append(m)
        self.check_pair(child, m)
        self.remember(child, m)

    def remove(self, node, model):
        subtree = model.preorder()
        last = subtree[-1]
        for entry in self.searches:
            if entry[3] is not None and any(entry[3] is m for m in subtree):
                entry[3] = find_after(self.root_model, last, entry[1], entry[2])
        node.remove()
        model.parent.children.remove(model)
        for m in subtree:
            m.alive = False
        for n, m in self.known:
            if not m.alive:
                self.check_refuses(n)
                self.dead.append(n)
        self.dead = self.dead[-100:]
        self.check_refuses(node)

    def op_remove(self):
        pair = self.pick(with_root=False)
        if pair is None:
            return self.op_add()
        self.remove(*pair)

    def op_misuse(self):
        """Calls with nodes this database must refuse."""
        for node in self.rng.sample(self.dead, min(2, len(self.dead))) + [self.foreign]:
            try:
                self.db.find(start=node)
            except ValueError:
                pass
            else:
                raise AssertionError(f"find() took {node!r}")
        try:
            self.db.root.remove()
        except ValueError:
            pass
        else:
            raise AssertionError("the root was removed")

    def op_save(self):
        path = os.path.join(self.folder, f"saved{self.rng.randrange(2)}.xml")
        if not self.root_model.children:
            return
        try:
            self.db.save(path, indent=self.rng.choice([0, 2]), compact=self.rng.random() < 0.5)
        except OSError:
            # A tree with more than one document element may be refused.
            assert len(self.root_model.children) > 1
            return
        # What is written is the first document element.
        written = self.root_model.copy()
        del written.children[1:]
        self.saved = (path, written)
        with self.t.Database() as again:
            again.load(path)
            assert describe(again.root) == describe_model(written)

    def op_reload(self):
        path, model = self.saved or (self.fixture, self.fixture_model)
        self.db.reset()
        self.forget_tree(Model("DB_ROOT"))
        self.load_into_empty(path, model)
        assert describe(self.db.root) == describe_model(self.root_model)

    def op_load(self):
        if self.root_model.children:
            self.db.reset()
            self.forget_tree(Model("DB_ROOT"))
        self.load_into_empty(self.fixture, self.fixture_model)

    def op_reset(self):
        self.db.reset()
        self.forget_tree(Model("DB_ROOT"))
        assert self.db.document is None

    def op_close(self):
        self.db.close()
        old = self.db
        self.open_database()
        self.load_into_empty(self.fixture, self.fixture_model)
        try:
            old.root
        except ValueError:
            pass
        else:
            raise AssertionError("a closed database answered")

    def op_released_search(self):
        for search in self.rng.sample(self.released_searches, min(2, len(self.released_searches))):
            try:
                next(search)
            except ValueError:
                pass
            else:
                raise AssertionError("a search of a released tree went on")

    OPERATIONS = [
        ("find", 3),
        ("advance", 6),
        ("advance_and_remove", 3),
        ("walk", 3),
        ("set", 3),
        ("add", 4),
        ("remove", 3),
        ("misuse", 1),
        ("save", 1),
        ("reload", 1),
        ("load", 1),
        ("reset", 0.5),
        ("close", 0.5),
        ("released_search", 1),
    ]

    def run(self, steps):
        names = [n for n, _ in self.OPERATIONS]
        weights = [w for _, w in self.OPERATIONS]
        self.load_into_empty(self.fixture, self.fixture_model)
        for step in range(steps):
            name = self.rng.choices(names, weights)[0]
            try:
                getattr(self, "op_" + name)()
                self.check_sample()
            except Exception as e:
                raise AssertionError(f"step {step} ({name}): {type(e).__name__}: {e}") from e
        # Every search, run to its end, agrees with the model.
        for entry in self.searches:
            while self.advance(entry) is not None:
                pass
        self.db.close()
        self.other.close()


def describe(node):
    from helpers import describe as walk

    return walk(node)


def run_sequences(seed, sequences, steps):
    import targetdb

    for k in range(sequences):
        sequence_seed = seed + k
        print(f"sequence {k}: seed {sequence_seed}", flush=True)
        with tempfile.TemporaryDirectory() as folder:
            Sequence(targetdb, random.Random(sequence_seed), folder).run(steps)


def test_random_operations():
    from helpers import SOURCE

    seed = int(os.environ.get("TARGETDB_RANDOM_SEED") or random.randrange(1 << 32))
    sequences = os.environ.get("TARGETDB_RANDOM_SEQUENCES", "30")
    steps = os.environ.get("TARGETDB_RANDOM_STEPS", "300")
    print(f"seed {seed} ({sequences} sequences of {steps} steps; TARGETDB_RANDOM_SEED repeats it)")
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(SOURCE / "python"), os.path.dirname(__file__)])
    done = subprocess.run(
        [sys.executable, "-X", "faulthandler", __file__, str(seed), sequences, steps],
        env=env,
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert done.returncode == 0, (
        f"seed {seed}: the sequences ended with exit status {done.returncode}"
        + (" (killed by a signal: a crash)" if done.returncode < 0 else "")
        + f"\n--- output (last lines)\n{done.stdout[-3000:]}\n--- errors\n{done.stderr[-6000:]}"
    )


if __name__ == "__main__":
    run_sequences(
        int(sys.argv[1]),
        int(sys.argv[2]) if len(sys.argv) > 2 else 1,
        int(sys.argv[3]) if len(sys.argv) > 3 else 300,
    )
