"""Database objects and the nodes of their trees.

Every call into the library on a database object, or on a node or attribute
of its tree, is made holding that object's lock, together with the checks
that the object is open and that the node is still in its tree, so that no
thread can release or remove what a call is about to read.

A node's handle is the library's address of the node, and the library
reuses the address of a removed node for a later one, in this tree or
another. A Node therefore holds, besides its handle, the tree it came from
(a token replaced whenever the library releases the tree) and the handle's
generation in that tree (raised for every node of a removed subtree): it is
used only while both still match, so a new node at an old address is never
taken for the old one. Searches hold their place the same way and are moved
on, before the library releases anything, when a removal takes the node
they would yield next."""

import collections.abc
import ctypes
import errno as _errno
import os
import threading
import weakref

from . import _capi, _records, _xmltext

# The library keeps file names and settings in fields of 260 bytes.
_MAX_TEXT = 259
# How deep a tree may nest unless load() is told otherwise.
_DEFAULT_MAX_DEPTH = 10000
# The file index of GetEditDiff that asks for every file's diff.
_ALL_FILES = 0xFFFFFFFF


def _text(value, what):
    """A str as NUL-terminated UTF-8 for the library."""
    if not isinstance(value, str):
        raise TypeError(f"{what} must be a str, not {type(value).__name__}")
    data = value.encode("utf-8", "surrogateescape")
    if b"\0" in data:
        raise ValueError(f"{what} contains a NUL character")
    return data


def _path(value, what):
    """A file name (str, bytes or path-like) as bytes for the library."""
    data = os.fsencode(value)
    if b"\0" in data:
        raise ValueError(f"{what} contains a NUL character")
    return data


def _str(data):
    """A text from the library as str; bytes that are not UTF-8 survive a round trip."""
    return data.decode("utf-8", "surrogateescape")


class LoadError(Exception):
    """A load whose status was not 0.

    `status` is the library's status: a positive number of parser errors, -1
    when the parse ended early or an included file failed, -2 when the name
    resolved to no file. `file` is the name that was given to load().
    `diagnostics` lists what the load reported (Diagnostic tuples, in order);
    the message names the first error among them."""

    def __init__(self, status, file, diagnostics=()):
        self.status = status
        self.file = file
        self.diagnostics = list(diagnostics)
        if status == -2:
            why = "no such database file"
        elif status == -1:
            why = "the parse ended early or an included file failed"
        else:
            why = f"{status} parser error(s)"
        text = f"cannot load {os.fsdecode(file)}: {why} (status {status})"
        first = next((d for d in self.diagnostics if d.severity != "warning"), None)
        if first is not None:
            text += f"; first: {first}"
        super().__init__(text)


def _subtree(top):
    """`top` and the nodes below it in document order, without recursion."""
    node = top
    while node is not None:
        yield node
        child = node.first_child
        if child is not None:
            node = child
            continue
        while node is not None and node != top and node.next_sibling is None:
            node = node.parent
        node = None if node is None or node == top else node.next_sibling


class SaveError(OSError):
    """A save that wrote nothing; an earlier file of that name is unchanged.

    `filename` is the path given to save(), `strerror` the reason in words
    and `errno` the error number: EINVAL when the library refused what the
    tree holds (it would not load back as the same tree), ENAMETOOLONG when
    the file's full name is longer than the library loads, or the system's
    error when the file could not be written."""

    def __init__(self, code, reason, path):
        super().__init__(code, reason, path)


class AmbiguousAddress(LookupError):
    """An address that names more than one node where one was asked for.

    `address` is the address given; `matches` lists every node it names, in
    document order, and the message gives their exact addresses."""

    # The most matches the message lists.
    _LISTED = 20

    def __init__(self, address, matches, addresses):
        self.address = address
        self.matches = list(matches)
        text = f"the address {address!r} names {len(self.matches)} nodes:"
        text += "".join(f"\n  {a}" for a in addresses[: self._LISTED])
        if len(addresses) > self._LISTED:
            text += f"\n  ... and {len(addresses) - self._LISTED} more"
        super().__init__(text)


class EditRefused(Exception):
    """Database.save_edits wrote nothing; the message says why."""


class _Tree:
    """One tree of a database, from its creation or last reset until the
    library releases it: the token that Nodes and searches check, the
    generations of its removed handles, and its live searches."""

    __slots__ = ("generation", "searches")

    def __init__(self):
        self.generation = {}  # handle -> generation, for handles ever removed from this tree
        self.searches = weakref.WeakSet()  # searches that have not ended

    def node(self, db, handle):
        """A Node for a handle the library just handed out."""
        return Node(db, self, handle, self.generation.get(handle, 0))


class Database:
    """A database object of its own: its tree, settings and parser.

    Use it as a context manager, or call close() to release the tree. Nodes
    of a database are valid until it is closed or reset, or until they are
    removed; using one later raises ValueError.

    Different Database objects may be used at the same time from different
    threads; the calls on one object (and on its nodes) are serialised by
    that object's lock.

    In the child of os.fork() a Database of the parent keeps working when no
    other thread of the parent was using it at the fork. One that another
    thread was using (a load running, say) is in an unknown state in the
    child: every use there raises ValueError, and close() only forgets it."""

    def __init__(self):
        lib = _capi.library()
        handle = lib.objects.Create()
        if not handle:
            raise MemoryError("the library could not create a database object")
        self._lock = threading.RLock()
        self._lib = lib
        self._handle = handle
        self._unusable = None  # why this object cannot be used in this process
        self._tree = _Tree()  # replaced whenever the tree is released
        # The paths of the other nodes the last save_edits changed (or, on a
        # dry run, would change) by writing into a shared file.
        self.shared_edit_nodes = []
        _databases.add(self)

    # Lifetime.

    def close(self):
        """Releases the database and its tree; closing twice does nothing."""
        lock = getattr(self, "_lock", None)
        if lock is None:  # __init__ did not get as far
            return
        with lock:
            handle, self._handle = self._handle, None
            self._tree = None
            if handle and self._unusable is None:
                self._lib.objects.Release(handle)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    @property
    def closed(self):
        return self._handle is None

    def _db(self):
        """The object handle; call with the lock held."""
        if self._handle is None:
            raise ValueError("the database is closed")
        if self._unusable is not None:
            raise ValueError(self._unusable)
        return self._handle

    def _node(self, handle):
        """A Node for a handle the library just handed out, or None for no
        node; call with the lock held."""
        if handle is None or handle == self._lib.null_node:
            return None
        return self._tree.node(self, handle)

    def _own(self, node, what):
        """The handle of one of this database's nodes; call with the lock held."""
        if not isinstance(node, Node):
            raise TypeError(f"{what} must be a Node, not {type(node).__name__}")
        if node._db is not self:
            raise ValueError(f"{what} belongs to another database")
        return node._h()

    # Loading.

    def load(
        self,
        path,
        *,
        expand_includes=True,
        root_filter=None,
        schema=None,
        verbose=False,
        check=True,
        allow_external_entities=False,
        max_depth=None,
    ):
        """Parses a database file into the tree, adding to what is there.

        `root_filter` lists the tags accepted for the document's first
        element, as a str such as "board/cpu/" or as a sequence of tags;
        `schema` names an XML schema (no namespace) to validate against.
        External DTDs and entities are read only with
        `allow_external_entities` (for files you trust); `max_depth` bounds
        how deep the tree may nest (default 10000). Returns the status; raises
        LoadError when it is not 0, unless `check` is false.

        What the load reports is kept in `diagnostics` and printed nowhere;
        with `verbose` the library's lines (its progress lines, the parser's
        reports, failed includes) are printed to sys.stderr as well."""
        name = _path(path, "path")
        if root_filter is None:
            filter_text = b""
        elif isinstance(root_filter, str):
            filter_text = _text(root_filter, "root_filter")
        else:
            filter_text = b"".join(_text(t, "root_filter tag") + b"/" for t in root_filter)
        if schema is None:
            schema_text = b""
        else:
            schema_text = _path(schema, "schema")
            # The parse runs in the file's directory: a relative schema file
            # is meant relative to the caller's.
            if b"://" not in schema_text:
                schema_text = os.path.abspath(schema_text)
        for what, value in (("root_filter", filter_text), ("schema", schema_text)):
            if len(value) > _MAX_TEXT:
                raise ValueError(f"{what} is longer than {_MAX_TEXT} bytes")
        if max_depth is None:
            depth = _DEFAULT_MAX_DEPTH
        elif isinstance(max_depth, bool) or not isinstance(max_depth, int):
            raise TypeError(f"max_depth must be an int, not {type(max_depth).__name__}")
        elif not 1 <= max_depth <= 0xFFFFFFFF:
            raise ValueError(f"max_depth must be between 1 and {0xFFFFFFFF}, got {max_depth}")
        else:
            depth = max_depth
        o = self._lib.objects
        with self._lock:
            db = self._db()
            o.SetExpandIncludes(db, 1 if expand_includes else 0)
            o.SetAllowExternalEntities(db, 1 if allow_external_entities else 0)
            o.SetMaxDepth(db, depth)
            o.SetRootFilter(db, filter_text)
            o.SetSchemaLocation(db, schema_text)
            o.SetVerbose(db, 1 if verbose else 0)
            if verbose:
                o.SetOutput(db, _capi.OUTPUT_FUNCTION, _capi.LINES_TO_STDERR, None)
            else:
                o.SetOutput(db, _capi.OUTPUT_NONE, _capi.NO_LINE_FUNCTION, None)
            try:
                status = o.ParseFile(db, name, 1)
            finally:
                _capi.write_lines()
            diagnostics = self._diagnostics() if status != 0 and check else ()
        if status != 0 and check:
            raise LoadError(status, path, diagnostics)
        return status

    # Texts read in place of files.

    def set_file_text(self, path, text):
        """Makes the next loads read `text` (bytes, or str written as UTF-8)
        wherever they would read the file `path`: as the top file, an
        included file, a schema, or a DTD or entity when those are read. The
        file need not exist (its folder must); a relative name is taken from
        the current directory now. Kept until clear_file_texts() or close();
        reset() keeps them."""
        name = _path(path, "path")
        if isinstance(text, str):
            data = text.encode("utf-8", "surrogateescape")
        elif isinstance(text, (bytes, bytearray, memoryview)):
            data = bytes(text)
        else:
            raise TypeError(f"text must be bytes or str, not {type(text).__name__}")
        with self._lock:
            if self._lib.objects.SetFileText(self._db(), name, data, len(data)) != 0:
                raise ValueError(f"no file text can stand for {path!r}")

    def clear_file_texts(self):
        """Has the next loads read every file from disk again."""
        with self._lock:
            self._lib.objects.ClearFileTexts(self._db())

    def _diagnostics(self):
        """The records of the last load; call with the lock held."""
        o = self._lib.objects
        db = self._db()
        record = _records.new_diagnostic()
        found = []
        for i in range(o.GetDiagnosticCount(db)):
            if o.GetDiagnostic(db, i, ctypes.byref(record)) == 0:
                found.append(_records.diagnostic(record))
        return found

    @property
    def diagnostics(self):
        """What the last load reported, in order, as Diagnostic tuples (also
        after a load that succeeded: warnings). Emptied by the next load and
        by reset()."""
        with self._lock:
            return self._diagnostics()

    @property
    def dropped_text(self):
        """(count, site): how many elements of the last load had character
        data other than whitespace, which the tree does not keep, and the Site
        of the first one's start tag (None when there was none)."""
        o = self._lib.objects
        with self._lock:
            db = self._db()
            count = o.GetDroppedTextCount(db)
            first = _records.new_site()
            if o.GetFirstDroppedText(db, ctypes.byref(first)) != 0:
                return count, None
            return count, _records.site(first)

    def reset(self):
        """Empties the tree and restores the default settings; earlier nodes become invalid."""
        with self._lock:
            self._lib.objects.Reset(self._db())
            self._tree = _Tree()

    @property
    def file_name(self):
        """The full name of the file of the last load whose name resolved, or ""."""
        with self._lock:
            return os.fsdecode(self._lib.objects.GetFileName(self._db()))

    # The tree.

    @property
    def root(self):
        """The root node, tagged "DB_ROOT"."""
        with self._lock:
            return self._node(self._lib.objects.GetRoot(self._db()))

    @property
    def document(self):
        """The document element (the root's first child), or None."""
        return self.root.first_child

    def find(self, tag=None, id=None, start=None):
        """An iterator over the nodes after `start` (default: the root) in
        document order whose tag and "id" match; None matches any.

        The search may run while the tree is edited. It finds each node it
        yields before it yields the one before: the first when find() is
        called, the next one before handing out the current one. So removing
        the node just yielded, or any other, is safe: the search goes on
        after the removed subtree and never yields a removed node. A node
        added while the search runs is yielded only when it comes after the
        node the search is about to yield. When the tree is released (close,
        reset) the next step raises ValueError."""
        tag_text = b"" if tag is None else _text(tag, "tag")
        id_text = b"" if id is None else _text(id, "id")
        with self._lock:
            if start is None:
                start_handle = self._lib.objects.GetRoot(self._db())
            else:
                start_handle = self._own(start, "start")
            return _Search(self, start_handle, tag_text, id_text)

    def get(self, address, first=False):
        """The node an exact address names (see Node.address), or None when
        it names none.

        The address may also start at the document element ("/board:b1/cpu")
        or anywhere ("cpu:c0", "soc:s0/peripheral"): then it names every node
        whose last steps are these. When it names more than one node, raises
        AmbiguousAddress listing them, unless `first` is true: then the first
        in document order is returned. Raises ValueError with the library's
        reason for a malformed address."""
        address_text = _text(address, "address")
        o = self._lib.objects
        with self._lock:
            db = self._db()
            room = 2
            while True:
                nodes = (_capi.NODE * room)()
                count = o.ResolveAddress(db, address_text, nodes, room, 0)
                if count < 0:
                    reason = _str(o.GetAddressError(db))
                    raise ValueError(f"{address!r} is not an address: {reason}")
                if count <= room or first:
                    break
                room = count
            if count == 0:
                return None
            if count == 1 or first:
                return self._node(nodes[0])
            matches = [self._node(nodes[i]) for i in range(count)]
            addresses = [_str(o.GetAddress(db, nodes[i])) for i in range(count)]
        raise AmbiguousAddress(address, matches, addresses)

    def find_path(self, path):
        """The library's path search (FindNodeByPath): the first node whose
        last step is the last "tag:id" step of `path` and whose path contains
        `path`, or None.

        It reads no escapes and no [N], so it does not find every node by its
        address, and may find another node with the same steps; use get()
        with Node.address to name one node exactly."""
        path_text = _text(path, "path")
        with self._lock:
            return self._node(self._lib.objects.FindNodeByPath(self._db(), path_text))

    # Output.

    def save(self, path, *, indent=2, compact=True, keep_includes=False):
        """Writes the document element and its subtree to `path`.

        `indent` is the number of blanks per level (0 to 64); `compact`
        keeps attributes on their element's line; `keep_includes` keeps
        include elements and writes only edited included content. Raises
        SaveError (an OSError) naming the path and the reason when nothing
        was written; any earlier file of that name is then unchanged."""
        if not isinstance(indent, int) or isinstance(indent, bool) or not 0 <= indent <= 64:
            raise ValueError("indent must be an int from 0 to 64")
        name = _path(path, "path")
        full = os.path.abspath(name)
        if len(full) > _MAX_TEXT:
            raise SaveError(
                _errno.ENAMETOOLONG,
                f"not written: the file's full name is {len(full)} characters long, and the "
                f"library loads "
                f"file names of at most {_MAX_TEXT} characters",
                path,
            )
        with self._lock:
            db = self._db()
            save = self._lib.objects.SaveFile
            ctypes.set_errno(0)
            status = save(db, name, indent, 1 if compact else 0, 1 if keep_includes else 0)
            code = ctypes.get_errno() or _errno.EIO
            if status == 0:
                return
            folder = os.path.dirname(full) or b"."
            if code == _errno.ENOENT and not os.path.isdir(folder):
                reason = f"the folder {os.fsdecode(folder)} does not exist"
            elif code != _errno.EINVAL:
                reason = f"cannot write the database file ({os.strerror(code)})"
            else:
                reason = self._refusal(keep_includes)
        raise SaveError(code, f"not written: {reason}", path)

    def _refusal(self, keep_includes):
        """Why the library refused to save the tree (called with the lock held)."""
        objects = self._lib.objects
        db = self._db()
        top = self.root.first_child
        if not keep_includes:
            while top is not None and top.tag in ("include", "instance") and "href" in top:
                top = top.next_sibling
        if top is None:
            return "the database has no document element to write"
        if keep_includes and objects.SaveFile(db, os.devnull.encode(), 0, 1, 0) == 0:
            return (
                "with the include elements kept, an edit in included content cannot be written "
                "so that a reload finds its node; the fully expanded save writes it"
            )
        xml11 = _xmltext._declares_xml11(self)
        for node in _subtree(top):
            problem = _xmltext.name_problem(node.tag)
            what = f"the tag {node.tag!r}"
            for attr_name, value in node.attributes.items():
                if problem:
                    break
                problem = _xmltext.name_problem(attr_name)
                what = f"the name {attr_name!r}"
                if not problem:
                    problem = _xmltext.value_problem(value, xml11)
                    what = f"the value of {attr_name!r}"
            if problem:
                return f"{node.address}: {what} {problem}"
        return "it would hold a name, a namespace prefix or a value that no parser reads back"

    def save_edits(self, *, shared=False, dry_run=False):
        """Writes the edits made since the load into the files that define
        what they change, changing no other byte of those files.

        Returns the names of the files written. With `dry_run` nothing is
        written and the result is the change as a unified diff (one section
        per file, as `diff -u` prints it, and as `targetdb ... -i --dry-run`
        does: a file below the current directory is named relative to it).
        `shared` allows writing into a file the load read more than once,
        which changes every node that file built. Raises EditRefused, saying
        why, when nothing was written (the files are then unchanged), and
        OSError naming each file that failed when only some were written."""
        flags = (1 if shared else 0) | (2 if dry_run else 0)
        with self._lock:
            db = self._db()
            objects = self._lib.objects
            status = objects.WriteEdits(db, flags)
            names = [_str(objects.GetEditFileName(db, i)) for i in range(objects.GetEditFileCount(db))]
            diff = ""
            if dry_run and status == 0:
                length = ctypes.c_size_t(0)
                at = objects.GetEditDiff(db, _ALL_FILES, ctypes.byref(length))
                diff = _str(ctypes.string_at(at, length.value)) if at else ""
            others = [
                _str(objects.GetEditOtherNode(db, i)) for i in range(objects.GetEditOtherNodeCount(db))
            ]
            refusal = _str(objects.GetEditRefusal(db) or b"")
        if status == -1:
            raise EditRefused(refusal)
        if status != 0:
            raise OSError(_errno.EIO, refusal)
        self.shared_edit_nodes = others
        return diff if dry_run else names

    def dump(self):
        """The tree as the library's indented dump, one line per node and attribute."""
        lib = self._lib
        with self._lock:
            root = lib.objects.GetRoot(self._db())
            length = lib.objects.NodeDump(root, 0, None, 0)
            buffer = ctypes.create_string_buffer(length + 1)
            lib.objects.NodeDump(root, 0, buffer, length + 1)
        return _str(buffer.raw[:length])

    def __repr__(self):
        if self._handle is None:
            return "<targetdb.Database closed>"
        return f"<targetdb.Database {self.file_name or '(nothing loaded)'}>"


class Node:
    """One element of a database's tree. Nodes are handed out by the
    database and compare equal when they are the same node.

    A Node refuses use (ValueError) once it is removed, with its subtree or
    alone, and once its database is closed or reset; a node the library
    makes later at the same address is a different Node."""

    __slots__ = ("_db", "_tree", "_handle", "_generation")

    def __init__(self, db, tree, handle, generation=0):
        self._db = db
        self._tree = tree
        self._handle = handle
        self._generation = generation

    def _state(self):
        """Why the node cannot be used, or None when it can; call with its
        database's lock held."""
        db = self._db
        if db._unusable is not None and db._handle is not None:
            return db._unusable
        if self._tree is not db._tree:
            return "the node's tree was released (database closed or reset)"
        if self._tree.generation.get(self._handle, 0) != self._generation:
            return "the node was removed"
        return None

    def _h(self):
        """The node's handle; call with its database's lock held."""
        why = self._state()
        if why is not None:
            raise ValueError(why)
        return self._handle

    def _node(self, handle):
        """A Node for a handle the library just handed out; call with the lock held."""
        return self._db._node(handle)

    def _query(self, entry, *args):
        """Calls an entry of the function table on this node."""
        with self._db._lock:
            return entry(self._h(), *args)

    def _neighbour(self, entry):
        """The node an entry of the function table leads to from this one.
        The Node is made under the same lock as the call: a removal in
        between would give it the generation of a node that is gone."""
        with self._db._lock:
            return self._node(entry(self._h()))

    @property
    def tag(self):
        return _str(self._query(self._db._lib.table.NodeGetTag))

    @property
    def id(self):
        """The value of the "id" attribute, or None when there is none."""
        return self.get("id")

    @property
    def path(self):
        """The library's slash path from the root, e.g.
        "/DB_ROOT/board:b1/cpu:c0", without escapes or [N]: siblings that
        share a tag and id have the same path. Use `address` to name the node
        exactly."""
        return _str(self._query(self._db._lib.table.NodeGetPath))

    @property
    def address(self):
        """The node's exact address, e.g. "/DB_ROOT/board:b1/regs/reg[2]":
        Database.get() of it gives this node back, for as long as the tree
        is not edited.

        A step is TAG or TAG:ID (the "id" attribute), followed by [N] where
        siblings share the tag and id; "\\", "/", "[" and "]" in a tag or id,
        and ":" in a tag, have a backslash before them, a line feed is
        written "\\n" and other control characters "\\xHH"."""
        db = self._db
        with db._lock:
            return _str(db._lib.objects.GetAddress(db._db(), self._h()))

    @property
    def parent(self):
        return self._neighbour(self._db._lib.table.NodeGetParent)

    @property
    def first_child(self):
        return self._neighbour(self._db._lib.table.NodeGetFirstChild)

    @property
    def next_sibling(self):
        return self._neighbour(self._db._lib.table.NodeGetNextSibling)

    @property
    def children(self):
        """The child nodes, in document order, as a list."""
        t = self._db._lib.table
        null = self._db._lib.null_node
        found = []
        with self._db._lock:
            child = t.NodeGetFirstChild(self._h())
            while child is not None and child != null:
                found.append(self._node(child))
                child = t.NodeGetNextSibling(child)
        return found

    @property
    def attributes(self):
        """The attributes as an ordered, read-only mapping of names to values,
        which follows later edits."""
        return Attributes(self)

    @property
    def included(self):
        """Whether the node was loaded from an included file."""
        return bool(self._query(self._db._lib.objects.NodeGetIncluded))

    @property
    def modified(self):
        """Whether add() made the node or set() changed one of its attributes."""
        return bool(self._query(self._db._lib.objects.NodeGetModified))

    def _value(self, name):
        """The value of the attribute `name`, or None."""
        t = self._db._lib.table
        name_text = _text(name, "name")
        with self._db._lock:
            handle = t.NodeFindAttribute(self._h(), name_text)
            if handle is None or handle == self._db._lib.null_attribute:
                return None
            return _str(t.AttributeGetValue(handle))

    def __getitem__(self, name):
        value = self._value(name)
        if value is None:
            raise KeyError(name)
        return value

    def __contains__(self, name):
        return self._value(name) is not None

    def get(self, name, default=None):
        """The value of the attribute `name`, or `default` when there is none."""
        value = self._value(name)
        return default if value is None else value

    def set(self, name, value):
        """Sets (or creates) the attribute `name`; both it and the node are marked modified."""
        _xmltext.check_attribute(self, name, value)
        name_text, value_text = _text(name, "name"), _text(value, "value")
        db = self._db
        with db._lock:
            handle = self._h()
            # A new "href" on an include node loads its file in place of what
            # it grafted.
            content = []
            if (
                name == "href"
                and self._heads_run(handle)
                and self._value(name) != value
            ):
                content = self._run(handle, with_include=False)
            def call():
                db._lib.objects.SetAttribute(db._db(), handle, name_text, value_text)
                return 0

            self._released(content, call)

    def add(self, tag, id=None, href=None):
        """The child with this tag and "id" ("" for None), created and marked
        modified when there is none. With `href`, `tag` must be "include" or
        "instance": a new include node is added with its "href" (and "id"
        unless None), and the file it names is loaded and grafted after it as
        a load of the element would (ValueError when the library refuses;
        the load's status is the database's status afterwards). Under an
        include node nothing can be added (ValueError): an element written
        inside an include element loads beside it."""
        if href is not None:
            if tag not in ("include", "instance"):
                raise ValueError("only an include or instance element has an href")
            _xmltext.check_attribute(self, "href", href)
            if id is not None:
                _xmltext.check_attribute(self, "id", id)
            tag_text, href_text = _text(tag, "tag"), _text(href, "href")
            id_text = None if id is None else _text(id, "id")
            with self._db._lock:
                o = self._db._lib.objects
                handle = o.AddInclude(self._db._db(), self._h(), tag_text, href_text, id_text)
                if handle in (None, self._db._lib.null_node):
                    raise ValueError("the library refused to add the include element")
                return self._node(handle)
        _xmltext.check_element(self, tag, id)
        tag_text = _text(tag, "tag")
        id_text = b"" if id is None else _text(id, "id")
        with self._db._lock:
            handle = self._db._lib.objects.AddNode(self._db._db(), self._h(), tag_text, id_text)
            if handle in (None, self._db._lib.null_node):
                raise ValueError("nothing can be added below an include node")
            return self._node(handle)

    def _run(self, handle, with_include=True):
        """The handles an include element stands for, when `handle` belongs
        to one (the include node, when `with_include`, and the nodes grafted
        after it), each with its subtree in document order; else `handle`
        with its subtree. Without `with_include`, `handle` is the include
        node whose grafted nodes are meant. Call with the lock held."""
        db = self._db
        t = db._lib.table
        o = db._lib.objects
        null = db._lib.null_node
        tops = [handle]
        include = o.GetIncludeNode(db._db(), handle) if with_include else handle
        if include not in (None, null):
            last = o.GetLastGrafted(db._db(), include)
            tops = [include]
            while tops[-1] != last:
                tops.append(t.NodeGetNextSibling(tops[-1]))
            if not with_include:
                tops = tops[1:]
        # Each top's subtree, walked with an explicit stack.
        handles = []
        for top in tops:
            handles.append(top)
            stack = [t.NodeGetFirstChild(top)]
            while stack:
                child = stack.pop()
                if child is None or child == null:
                    continue
                handles.append(child)
                stack.append(t.NodeGetNextSibling(child))
                stack.append(t.NodeGetFirstChild(child))
        return handles

    def _heads_run(self, handle):
        """Whether `handle` is an include node."""
        db = self._db
        return db._lib.objects.GetLastGrafted(db._db(), handle) not in (None, db._lib.null_node)

    def _released(self, handles, change):
        """Runs `change` (the library call that releases `handles`, returning
        0), moving the searches about to yield one of them on to the first
        match after the last, and giving each a new generation."""
        db = self._db
        tree = db._tree
        removed = set(handles)
        moves = [
            (search, search._after(handles[-1]))
            for search in list(tree.searches)
            if search._waits_in(removed)
        ] if handles else []
        if change() != 0:
            return False
        for h in handles:
            tree.generation[h] = tree.generation.get(h, 0) + 1
        for search, following in moves:
            search._wait_for(following)
        return True

    def remove(self):
        """Removes the node with its whole subtree from the tree; an include
        node goes with the nodes it grafted, and a grafted node with its
        include node and the rest of what it grafted. This Node, and every
        Node of what was removed, refuse use afterwards (ValueError), also
        once the library makes new nodes at their addresses. A search about
        to yield a removed node goes on with the first match after it. The
        root cannot be removed (ValueError)."""
        db = self._db
        t = db._lib.table
        null = db._lib.null_node
        with db._lock:
            handle = self._h()
            if t.NodeGetParent(handle) in (None, null):
                raise ValueError("the root cannot be removed")
            handles = self._run(handle)
            if not self._released(handles, lambda: db._lib.objects.RemoveNode(db._db(), handle)):
                raise ValueError("the library refused to remove the node")

    def remove_attribute(self, name):
        """Removes the first attribute called `name`; KeyError when there is none."""
        name_text = _text(name, "name")
        db = self._db
        with db._lock:
            handle = self._h()
            # Without "href" an include node loses what it grafted.
            content = []
            if name == "href" and self._heads_run(handle):
                content = self._run(handle, with_include=False)
            call = lambda: db._lib.objects.RemoveAttribute(db._db(), handle, name_text)
            if not self._released(content, call):
                raise KeyError(name)

    __delitem__ = remove_attribute

    @property
    def sites(self):
        """Where the node came from, as Site tuples: the element that created
        it, then each element merged into it, in order. A node grafted from
        an included file has its site in that file first and the include or
        instance element next. Empty for the root and for nodes made by add()."""
        db = self._db
        o = db._lib.objects
        site = _records.new_site()
        found = []
        with self._db._lock:
            handle = self._h()
            for i in range(o.GetSiteCount(db._db(), handle)):
                if o.GetSite(db._db(), handle, i, ctypes.byref(site)) == 0:
                    found.append(_records.site(site))
        return found

    def attribute_site(self, name):
        """The Site of the element that last wrote the attribute `name`, or
        None when set() or add() wrote it; KeyError when there is none."""
        db = self._db
        o = db._lib.objects
        name_text = _text(name, "name")
        with self._db._lock:
            handle = self._h()
            attribute = db._lib.table.NodeFindAttribute(handle, name_text)
            if attribute is None or attribute == db._lib.null_attribute:
                raise KeyError(name)
            index = o.GetAttributeSite(db._db(), handle, attribute)
            if index < 0:
                return None
            site = _records.new_site()
            if o.GetSite(db._db(), handle, index, ctypes.byref(site)) != 0:
                return None
            return _records.site(site)

    def __eq__(self, other):
        if not isinstance(other, Node):
            return NotImplemented
        return (
            self._handle == other._handle
            and self._tree is other._tree
            and self._generation == other._generation
        )

    def __hash__(self):
        return hash(self._handle)

    def __repr__(self):
        with self._db._lock:
            why = self._state()
            if why is None:
                return f"<targetdb.Node {self.path}>"
        if why == "the node was removed":
            return "<targetdb.Node (removed)>"
        if self._tree is not self._db._tree:
            return "<targetdb.Node (released)>"
        return "<targetdb.Node (unusable)>"


class Attributes(collections.abc.Mapping):
    """A node's attributes in list order; values are read when asked for."""

    __slots__ = ("_node",)

    def __init__(self, node):
        self._node = node

    def _pairs(self):
        """(name, value) of each attribute, the first of each name, in list order."""
        node = self._node
        t = node._db._lib.table
        null = node._db._lib.null_attribute
        pairs = {}
        with node._db._lock:
            a = t.NodeGetFirstAttribute(node._h())
            while a is not None and a != null:
                pairs.setdefault(_str(t.AttributeGetName(a)), a)
                a = t.AttributeGetNext(a)
            return [(name, _str(t.AttributeGetValue(a))) for name, a in pairs.items()]

    def __getitem__(self, name):
        if not isinstance(name, str):
            raise KeyError(name)
        return self._node[name]

    def __iter__(self):
        return iter([name for name, _ in self._pairs()])

    def __len__(self):
        return len(self._pairs())

    def items(self):
        return collections.abc.ItemsView(dict(self._pairs()))

    def __repr__(self):
        return repr(dict(self._pairs()))


class _Search:
    """The iterator that Database.find() returns.

    It holds the node it yields next as a handle with its generation, found
    while the node before it was still in the tree. Node.remove() moves it on
    (before the library releases anything) when that node is in the removed
    subtree, so the handle it holds is always one of a node in the tree."""

    __slots__ = ("_db", "_tree", "_tag", "_id", "_next", "__weakref__")

    def __init__(self, db, start, tag_text, id_text):
        # Made with the database's lock held.
        self._db = db
        self._tree = db._tree
        self._tag = tag_text
        self._id = id_text
        self._next = None
        self._wait_for(db._lib.objects.FindNode(db._handle, start, tag_text, id_text))
        if self._next is not None:
            self._tree.searches.add(self)

    def _wait_for(self, handle):
        """Takes `handle` (or no node) as the node to yield next; a search
        that has ended is no longer told about removals."""
        if handle is None or handle == self._db._lib.null_node:
            self._next = None
            self._tree.searches.discard(self)
        else:
            self._next = (handle, self._tree.generation.get(handle, 0))

    def _waits_in(self, handles):
        return self._next is not None and self._next[0] in handles

    def _after(self, last):
        """The first match after the subtree whose last node in document
        order is `last`; call while that subtree is in the tree."""
        db = self._db
        return db._lib.objects.FindNode(db._handle, last, self._tag, self._id)

    def __iter__(self):
        return self

    def __next__(self):
        db = self._db
        with db._lock:
            db._db()
            if self._tree is not db._tree:
                raise ValueError("the tree was released during the search")
            if self._next is None:
                raise StopIteration
            handle, generation = self._next
            if self._tree.generation.get(handle, 0) != generation:
                # Removals move the search on, so this cannot happen; should
                # it, the handle must not be given to the library.
                raise RuntimeError("the search lost its place in the tree")
            self._wait_for(db._lib.objects.FindNode(db._handle, handle, self._tag, self._id))
            return Node(db, self._tree, handle, generation)


# Every Database of the process, for the fork handlers.
_databases = weakref.WeakSet()
# The databases whose locks the thread that forks took before the fork.
_taken_for_fork = []


def _before_fork():
    # A database that no thread is using is kept so until the fork is done:
    # the child then gets it in a state that is whole. One that another
    # thread is using is left to that thread.
    _taken_for_fork.clear()
    for db in list(_databases):
        lock = getattr(db, "_lock", None)
        if lock is not None and lock.acquire(blocking=False):
            _taken_for_fork.append(db)


def _after_fork_in_parent():
    for db in _taken_for_fork:
        db._lock.release()
    _taken_for_fork.clear()


def _after_fork_in_child():
    # The child has only the thread that forked: every lock is made afresh,
    # and a database that another thread was using at the fork may be
    # halfway through a call, so it refuses use.
    taken = {id(db) for db in _taken_for_fork}
    _taken_for_fork.clear()
    for db in list(_databases):
        if getattr(db, "_lock", None) is None:
            continue
        db._lock = threading.RLock()
        if id(db) not in taken and db._handle is not None:
            db._unusable = (
                "the database was in use by another thread when the process forked, so its "
                "state in this process is unknown; make a new Database here"
            )


os.register_at_fork(
    before=_before_fork,
    after_in_parent=_after_fork_in_parent,
    after_in_child=_after_fork_in_child,
)
