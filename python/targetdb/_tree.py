"""Database objects and the nodes of their trees.

Every call into the library is made holding _capi.LOCK, together with the
check that the database is open and, for a node, that its tree still exists,
so that no thread can release a tree between the check and the call."""

import collections.abc
import ctypes
import errno as _errno
import os

from . import _capi, _records, _xmltext
from ._capi import LOCK

# The library keeps file names and settings in fields of 260 bytes.
_MAX_TEXT = 259
# How deep a tree may nest unless load() is told otherwise.
_DEFAULT_MAX_DEPTH = 10000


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


class Database:
    """A database object of its own: its tree, settings and parser.

    Use it as a context manager, or call close() to release the tree. Nodes
    of a database are valid until it is closed or reset; using one later
    raises ValueError. The library is used one call at a time per process:
    the package serialises its calls, and a load changes the process's
    current directory while it runs."""

    def __init__(self):
        lib = _capi.library()
        with LOCK:
            handle = lib.objects.Create()
        if not handle:
            raise MemoryError("the library could not create a database object")
        self._lib = lib
        self._handle = handle
        self._tree = object()  # replaced whenever the tree is released
        self._forget_removed()

    # Lifetime.

    def close(self):
        """Releases the database and its tree; closing twice does nothing."""
        with LOCK:
            handle, self._handle = getattr(self, "_handle", None), None
            self._tree = None
            if handle:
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
        """The object handle; call with LOCK held."""
        if self._handle is None:
            raise ValueError("the database is closed")
        return self._handle

    def _node(self, handle):
        if handle is None or handle == self._lib.null_node:
            return None
        return self._make(self._tree, handle)

    # Removed nodes. Node objects of a removed node must refuse use, also
    # once the library makes a new node at the same address: every handle
    # that was removed gets a new generation, and a Node is valid only with
    # the generation its handle had when the Node was made.

    def _forget_removed(self):
        self._removed = set()  # handles removed and not handed out since
        self._generation = {}  # handle -> generation, for handles ever removed

    def _make(self, tree, handle):
        """A Node for a handle the library just handed out; call with LOCK held."""
        self._removed.discard(handle)
        return Node(self, tree, handle, self._generation.get(handle, 0))

    def _alive(self, node):
        return node._handle not in self._removed and node._generation == self._generation.get(
            node._handle, 0
        )

    def _own(self, node, what):
        """The handle of one of this database's nodes; call with LOCK held."""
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
        how deep the tree may nest (default 10000). Returns the status; raises LoadError when it is not 0, unless
        `check` is false."""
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
        with LOCK:
            db = self._db()
            o.SetExpandIncludes(db, 1 if expand_includes else 0)
            o.SetAllowExternalEntities(db, 1 if allow_external_entities else 0)
            o.SetMaxDepth(db, depth)
            o.SetRootFilter(db, filter_text)
            o.SetSchemaLocation(db, schema_text)
            o.SetVerbose(db, 1 if verbose else 0)
            _capi.flush_output()
            status = o.ParseFile(db, name, 1)
            _capi.flush_output()
            diagnostics = self._diagnostics() if status != 0 and check else ()
        if status != 0 and check:
            raise LoadError(status, path, diagnostics)
        return status

    def _diagnostics(self):
        """The records of the last load; call with LOCK held."""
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
        with LOCK:
            return self._diagnostics()

    @property
    def dropped_text(self):
        """(count, site): how many elements of the last load had character
        data other than whitespace, which the tree does not keep, and the Site
        of the first one's start tag (None when there was none)."""
        o = self._lib.objects
        with LOCK:
            db = self._db()
            count = o.GetDroppedTextCount(db)
            first = _records.new_site()
            if o.GetFirstDroppedText(db, ctypes.byref(first)) != 0:
                return count, None
            return count, _records.site(first)

    def reset(self):
        """Empties the tree and restores the default settings; earlier nodes become invalid."""
        with LOCK:
            self._lib.objects.Reset(self._db())
            self._tree = object()
            self._forget_removed()

    @property
    def file_name(self):
        """The full name of the file of the last load whose name resolved, or ""."""
        with LOCK:
            return os.fsdecode(self._lib.objects.GetFileName(self._db()))

    # The tree.

    @property
    def root(self):
        """The root node, tagged "DB_ROOT"."""
        with LOCK:
            return self._node(self._lib.objects.GetRoot(self._db()))

    @property
    def document(self):
        """The document element (the root's first child), or None."""
        return self.root.first_child

    def find(self, tag=None, id=None, start=None):
        """Yields the nodes after `start` (default: the root) in document
        order whose tag and "id" match; None matches any. The search ends
        with a ValueError if the tree is released while it runs."""
        tag_text = b"" if tag is None else _text(tag, "tag")
        id_text = b"" if id is None else _text(id, "id")
        with LOCK:
            if start is None:
                start_handle = self._lib.objects.GetRoot(self._db())
            else:
                start_handle = self._own(start, "start")
            tree = self._tree
        return self._search(tree, start_handle, tag_text, id_text)

    def _search(self, tree, current, tag_text, id_text):
        find = self._lib.objects.FindNode
        null = self._lib.null_node
        while True:
            with LOCK:
                if self._tree is not tree:
                    raise ValueError("the tree was released during the search")
                current = find(self._handle, current, tag_text, id_text)
            if current is None or current == null:
                return
            yield self._make(tree, current)

    def find_path(self, path):
        """The first node whose last step is the last "tag:id" step of `path`
        and whose path contains `path`, or None."""
        path_text = _text(path, "path")
        with LOCK:
            return self._node(self._lib.objects.FindNodeByPath(self._db(), path_text))

    # Output.

    def save(self, path, *, indent=2, compact=True, keep_includes=False):
        """Writes the document element and its subtree to `path`.

        `compact` keeps attributes on their element's line; `keep_includes`
        keeps include elements and writes only edited included content.
        Raises OSError naming the path when the file cannot be written; any
        earlier file of that name is then unchanged."""
        if not isinstance(indent, int) or not 0 <= indent <= 0xFFFFFFFF:
            raise ValueError("indent must be an int from 0 to 4294967295")
        name = _path(path, "path")
        with LOCK:
            db = self._db()
            ctypes.set_errno(0)
            status = self._lib.objects.SaveFile(
                db, name, indent, 1 if compact else 0, 1 if keep_includes else 0
            )
            code = ctypes.get_errno() or _errno.EIO
        if status != 0:
            raise OSError(code, f"cannot write the database file ({os.strerror(code)})", path)

    def dump(self):
        """The tree as the library's indented dump, one line per node and attribute."""
        lib = self._lib
        libc = lib.libc
        with LOCK:
            root = lib.objects.GetRoot(self._db())
            stream = libc.tmpfile()
            if not stream:
                code = ctypes.get_errno() or _errno.EIO
                raise OSError(code, "cannot create a temporary file for the dump")
            try:
                lib.table.NodePrint(root, stream, 0)
                if libc.fflush(stream) != 0:
                    code = ctypes.get_errno() or _errno.EIO
                    raise OSError(code, "cannot write the dump")
                fd = libc.fileno(stream)
                os.lseek(fd, 0, os.SEEK_SET)
                chunks = []
                while True:
                    chunk = os.read(fd, 1 << 20)
                    if not chunk:
                        break
                    chunks.append(chunk)
            finally:
                libc.fclose(stream)
        return _str(b"".join(chunks))

    def __repr__(self):
        if self._handle is None:
            return "<targetdb.Database closed>"
        return f"<targetdb.Database {self.file_name or '(nothing loaded)'}>"


class Node:
    """One element of a database's tree. Nodes are handed out by the
    database and compare equal when they are the same node."""

    __slots__ = ("_db", "_tree", "_handle", "_generation")

    def __init__(self, db, tree, handle, generation=0):
        self._db = db
        self._tree = tree
        self._handle = handle
        self._generation = generation

    def _h(self):
        """The node's handle; call with LOCK held."""
        if self._tree is not self._db._tree:
            raise ValueError("the node's tree was released (database closed or reset)")
        if not self._db._alive(self):
            raise ValueError("the node was removed")
        return self._handle

    def _node(self, handle):
        if handle is None or handle == self._db._lib.null_node:
            return None
        return self._db._make(self._tree, handle)

    def _query(self, entry, *args):
        """Calls an entry of the function table on this node."""
        with LOCK:
            return entry(self._h(), *args)

    @property
    def tag(self):
        return _str(self._query(self._db._lib.table.NodeGetTag))

    @property
    def id(self):
        """The value of the "id" attribute, or None when there is none."""
        return self.get("id")

    @property
    def path(self):
        """The slash path from the root, e.g. "/DB_ROOT/board:b1/cpu:c0"."""
        return _str(self._query(self._db._lib.table.NodeGetPath))

    @property
    def parent(self):
        return self._node(self._query(self._db._lib.table.NodeGetParent))

    @property
    def first_child(self):
        return self._node(self._query(self._db._lib.table.NodeGetFirstChild))

    @property
    def next_sibling(self):
        return self._node(self._query(self._db._lib.table.NodeGetNextSibling))

    @property
    def children(self):
        """The child nodes, in document order, as a list."""
        t = self._db._lib.table
        null = self._db._lib.null_node
        found = []
        with LOCK:
            child = t.NodeGetFirstChild(self._h())
            while child is not None and child != null:
                found.append(self._db._make(self._tree, child))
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
        with LOCK:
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
        with LOCK:
            self._db._lib.objects.SetAttribute(self._db._db(), self._h(), name_text, value_text)

    def add(self, tag, id=None):
        """The child with this tag and "id" ("" for None), created and marked
        modified when there is none."""
        _xmltext.check_element(self, tag, id)
        tag_text = _text(tag, "tag")
        id_text = b"" if id is None else _text(id, "id")
        with LOCK:
            handle = self._db._lib.objects.AddNode(self._db._db(), self._h(), tag_text, id_text)
            return self._node(handle)

    def remove(self):
        """Removes the node with its whole subtree from the tree. This Node,
        and every Node of the subtree, refuse use afterwards. The root cannot
        be removed (ValueError)."""
        db = self._db
        t = db._lib.table
        null = db._lib.null_node
        with LOCK:
            handle = self._h()
            if t.NodeGetParent(handle) in (None, null):
                raise ValueError("the root cannot be removed")
            # The subtree's handles, walked with an explicit stack.
            subtree = [handle]
            stack = [t.NodeGetFirstChild(handle)]
            while stack:
                child = stack.pop()
                if child is None or child == null:
                    continue
                subtree.append(child)
                stack.append(t.NodeGetNextSibling(child))
                stack.append(t.NodeGetFirstChild(child))
            if db._lib.objects.RemoveNode(db._db(), handle) != 0:
                raise ValueError("the library refused to remove the node")
            for h in subtree:
                db._removed.add(h)
                db._generation[h] = db._generation.get(h, 0) + 1

    def remove_attribute(self, name):
        """Removes the first attribute called `name`; KeyError when there is none."""
        name_text = _text(name, "name")
        with LOCK:
            if self._db._lib.objects.RemoveAttribute(self._db._db(), self._h(), name_text) != 0:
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
        with LOCK:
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
        with LOCK:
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
        if self._tree is not self._db._tree:
            return "<targetdb.Node (released)>"
        if not self._db._alive(self):
            return "<targetdb.Node (removed)>"
        return f"<targetdb.Node {self.path}>"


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
        with LOCK:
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
