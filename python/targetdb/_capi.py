"""Finding libtargetdb and calling its plain-function tables through ctypes.

The library is found, in this order, through the TARGETDB_LIBRARY variable
(alone, when it is set), beside the package (where an install puts a link to
it), in the build that cmake last configured for the source checkout the
package sits in (a normal build writes its library's path into the marker
.build beside the package; sanitizer builds do not), and through the system
loader. Once loaded, the
function table of CreateParserC is held for the life of the process: its node
and attribute entries serve the trees of every database object, and its
first reserved slot leads to the table of independent objects.

Calls on a database object, and calls through the table's node and
attribute entries on a node of its tree, are made holding that object's own
lock (see _tree.Database): ctypes lets other threads run during a call, and
independent objects may be used at the same time only one thread per object.
The one lock here guards loading the library; it is made afresh in the child
of a fork, so that a fork while another thread was loading the library
cannot leave the child waiting for a thread it does not have.
"""

import ctypes
import glob
import os
import sys
import threading

from ._records import CHANGE_POINTER, DIAGNOSTIC_POINTER, SITE_POINTER

_LOADING = threading.Lock()


def _fresh_lock_in_child():
    global _LOADING
    _LOADING = threading.Lock()


os.register_at_fork(after_in_child=_fresh_lock_in_child)

_node = ctypes.c_void_p
# A node handle, for the arrays ResolveAddress fills.
NODE = _node
_attr = ctypes.c_void_p
_obj = ctypes.c_void_p
_text = ctypes.c_char_p
_i32 = ctypes.c_int32
_u32 = ctypes.c_uint32


def _fn(restype, *argtypes, errno=False):
    return ctypes.CFUNCTYPE(restype, *argtypes, use_errno=errno)


# Where a database object's printed lines go (targetdb/TargetDBLines.h).
OUTPUT_NONE = 1
OUTPUT_FUNCTION = 2

# TargetDBLineFunction: context, severity, text, length.
_LINE_FUNCTION = _fn(None, ctypes.c_void_p, _i32, ctypes.c_void_p, ctypes.c_size_t)


# The texts of the load running on each thread, written to sys.stderr a
# stretch at a time: a verbose load prints a line or two for every element.
_pending = threading.local()
_STRETCH = 4096


def _line_to_stderr(context, severity, text, length):
    """Keeps one of the library's printed texts for sys.stderr."""
    try:
        pending = getattr(_pending, "texts", None)
        if pending is None:
            pending = _pending.texts = []
        pending.append(ctypes.string_at(text, length))
        if len(pending) >= _STRETCH:
            write_lines()
    except Exception:  # noqa: BLE001 - nothing may leave a callback of the library
        pass


def write_lines():
    """Writes the library's texts kept on this thread to sys.stderr as they are."""
    pending = getattr(_pending, "texts", None)
    if not pending:
        return
    _pending.texts = []
    stream = sys.stderr
    if stream is not None:
        stream.write(b"".join(pending).decode("utf-8", "surrogateescape"))


# The library keeps the function's address while a database prints through
# it: it lives as long as the module.
LINES_TO_STDERR = _LINE_FUNCTION(_line_to_stderr)
# The null function, for the destinations that take none.
NO_LINE_FUNCTION = _LINE_FUNCTION()


class _Table(ctypes.Structure):
    """TargetDBCApi, in its entry order."""

    _fields_ = [
        ("ParseFile", _fn(_i32, _text, _i32)),
        ("Reset", _fn(None)),
        ("GetFileName", _fn(_text)),
        ("SetSchemaLocation", _fn(None, _text)),
        ("GetSchemaLocation", _fn(_text)),
        ("SetVerbose", _fn(None, _i32)),
        ("GetVerbose", _fn(_i32)),
        ("ResolveFileName", _fn(_text, _text)),
        ("SaveFile", _fn(_i32, _text, _u32, _i32, _i32)),
        ("GetNullNode", _fn(_node)),
        ("GetNullAttribute", _fn(_attr)),
        ("GetRoot", _fn(_node)),
        ("FindNode", _fn(_node, _node, _text, _text)),
        ("FindNodeByPath", _fn(_node, _text)),
        ("AddNode", _fn(_node, _node, _text, _text)),
        ("SetAttribute", _fn(_attr, _node, _text, _text)),
        ("NodeGetTag", _fn(_text, _node)),
        ("NodeGetPath", _fn(_text, _node)),
        ("NodeGetParent", _fn(_node, _node)),
        ("NodeGetFirstChild", _fn(_node, _node)),
        ("NodeGetNextSibling", _fn(_node, _node)),
        ("NodeGetFirstAttribute", _fn(_attr, _node)),
        ("NodeGetAttributeValue", _fn(_text, _node, _text)),
        ("NodeFindChild", _fn(_node, _node, _text, _text)),
        ("NodeFindAttribute", _fn(_attr, _node, _text)),
        ("NodePrint", _fn(None, _node, ctypes.c_void_p, _i32)),
        ("AttributeGetName", _fn(_text, _attr)),
        ("AttributeGetValue", _fn(_text, _attr)),
        ("AttributeGetNext", _fn(_attr, _attr)),
        ("reserved", ctypes.c_void_p * 4),
    ]


class _Objects(ctypes.Structure):
    """TargetDBCObjectApi, in its entry order."""

    _fields_ = [
        ("size", ctypes.c_size_t),
        ("Create", _fn(_obj)),
        ("Release", _fn(None, _obj)),
        ("ParseFile", _fn(_i32, _obj, _text, _i32)),
        ("Reset", _fn(None, _obj)),
        ("GetFileName", _fn(_text, _obj)),
        ("SetSchemaLocation", _fn(None, _obj, _text)),
        ("GetSchemaLocation", _fn(_text, _obj)),
        ("SetVerbose", _fn(None, _obj, _i32)),
        ("GetVerbose", _fn(_i32, _obj)),
        ("SetExpandIncludes", _fn(None, _obj, _i32)),
        ("GetExpandIncludes", _fn(_i32, _obj)),
        ("SetRootFilter", _fn(None, _obj, _text)),
        ("GetRootFilter", _fn(_text, _obj)),
        ("ResolveFileName", _fn(_text, _obj, _text)),
        ("SaveFile", _fn(_i32, _obj, _text, _u32, _i32, _i32, errno=True)),
        ("GetRoot", _fn(_node, _obj)),
        ("FindNode", _fn(_node, _obj, _node, _text, _text)),
        ("FindNodeByPath", _fn(_node, _obj, _text)),
        ("AddNode", _fn(_node, _obj, _node, _text, _text)),
        ("SetAttribute", _fn(_attr, _obj, _node, _text, _text)),
        ("GetStatus", _fn(_i32, _obj)),
        ("SetIncludeLimits", _fn(None, _obj, _u32, _u32)),
        ("GetMaxIncludeDepth", _fn(_u32, _obj)),
        ("GetMaxIncludedFiles", _fn(_u32, _obj)),
        ("NodeGetIncluded", _fn(_i32, _node)),
        ("NodeGetModified", _fn(_i32, _node)),
        ("AttributeGetModified", _fn(_i32, _attr)),
        ("RemoveNode", _fn(_i32, _obj, _node)),
        ("RemoveAttribute", _fn(_i32, _obj, _node, _text)),
        ("GetSiteCount", _fn(_u32, _obj, _node)),
        ("GetSite", _fn(_i32, _obj, _node, _u32, SITE_POINTER)),
        ("GetAttributeSite", _fn(_i32, _obj, _node, _attr)),
        ("GetDiagnosticCount", _fn(_u32, _obj)),
        ("GetDiagnostic", _fn(_i32, _obj, _u32, DIAGNOSTIC_POINTER)),
        ("GetDroppedTextCount", _fn(_u32, _obj)),
        ("GetFirstDroppedText", _fn(_i32, _obj, SITE_POINTER)),
        ("SetAllowExternalEntities", _fn(None, _obj, _i32)),
        ("GetAllowExternalEntities", _fn(_i32, _obj)),
        ("SetMaxDepth", _fn(None, _obj, _u32)),
        ("GetMaxDepth", _fn(_u32, _obj)),
        ("GetFallbackDirectory", _fn(_text, _obj)),
        # Output
        ("SetOutput", _fn(_i32, _obj, _i32, _LINE_FUNCTION, ctypes.c_void_p)),
        ("GetOutput", _fn(_i32, _obj)),
        (
            "NodeDump",
            _fn(ctypes.c_size_t, _node, _i32, ctypes.POINTER(ctypes.c_char), ctypes.c_size_t),
        ),
        ("NodeDumpTo", _fn(_i32, _node, _i32, ctypes.c_void_p, ctypes.c_void_p)),
        # Exact addresses.
        ("GetAddress", _fn(_text, _obj, _node)),
        ("ResolveAddress", _fn(_i32, _obj, _text, ctypes.POINTER(_node), _u32, _i32)),
        ("GetAddressError", _fn(_text, _obj)),
        # Include and instance elements.
        ("AddInclude", _fn(_node, _obj, _node, _text, _text, _text)),
        ("GetIncludeNode", _fn(_node, _obj, _node)),
        ("GetLastGrafted", _fn(_node, _obj, _node)),
        # File texts.
        ("SetFileText", _fn(_i32, _obj, _text, ctypes.c_char_p, ctypes.c_size_t)),
        ("ClearFileTexts", _fn(None, _obj)),
        # Writing edits at their source.
        ("WriteEdits", _fn(_i32, _obj, _u32)),
        ("GetEditFileCount", _fn(_u32, _obj)),
        ("GetEditFileName", _fn(_text, _obj, _u32)),
        ("GetEditFileText", _fn(ctypes.c_void_p, _obj, _u32, ctypes.POINTER(ctypes.c_size_t))),
        ("GetEditOtherNodeCount", _fn(_u32, _obj)),
        ("GetEditOtherNode", _fn(_text, _obj, _u32)),
        ("GetEditRefusal", _fn(_text, _obj)),
        # Comparison.
        ("Compare", _fn(_i32, _obj, _obj, _u32, ctypes.POINTER(_text), _u32)),
        ("GetChangeCount", _fn(_u32, _obj)),
        ("GetChange", _fn(_i32, _obj, _u32, CHANGE_POINTER)),
        ("GetCompareDroppedText", _fn(_u32, _obj, _i32)),
        # Writing edits at their source: the dry run's diff.
        ("GetEditDiff", _fn(ctypes.c_void_p, _obj, _u32, ctypes.POINTER(ctypes.c_size_t))),
    ]


class LibraryNotFoundError(OSError):
    """No usable libtargetdb was found; the message lists every place tried."""


class _Calls:
    """The entries of one table as attributes."""

    def __init__(self, table, names):
        for name in names:
            setattr(self, name, getattr(table, name))


class Library:
    """The loaded library: its path, the two tables and the sentinels."""

    def __init__(self, cdll, path):
        self.path = path
        self._cdll = cdll
        create = cdll.CreateParserC
        create.restype = ctypes.POINTER(_Table)
        create.argtypes = []
        table = create()
        if not table:
            raise LibraryNotFoundError(f"{path}: CreateParserC returned no table")
        self._table = table.contents
        address = self._table.reserved[0]
        if not address:
            raise LibraryNotFoundError(f"{path}: the library has no table of independent objects")
        size = ctypes.c_size_t.from_address(address).value
        if size < ctypes.sizeof(_Objects):
            raise LibraryNotFoundError(
                f"{path}: the library's table of independent objects is older than this package"
            )
        self._objects = _Objects.from_address(address)
        self.table = _Calls(self._table, [f[0] for f in _Table._fields_ if f[0] != "reserved"])
        self.objects = _Calls(self._objects, [f[0] for f in _Objects._fields_ if f[0] != "size"])
        self.null_node = self.table.GetNullNode()
        self.null_attribute = self.table.GetNullAttribute()


_loaded = None


# Written by cmake beside the package of a source checkout: the path of the
# library of the normal build configured last.
BUILD_MARKER = ".build"


def _build_marker(package_dir):
    """The marker's path, and the library it names or a note on why none."""
    marker = os.path.join(package_dir, BUILD_MARKER)
    try:
        with open(marker, encoding="utf-8", errors="replace") as f:
            named = f.readline().strip()
    except FileNotFoundError:
        return marker, None, f"no {marker} (cmake writes it when it configures a normal build)"
    except OSError as e:
        return marker, None, f"{marker}: {e}"
    if not named:
        return marker, None, f"{marker} names no library"
    return marker, named, None


def _candidates(environ, package_dir, system_names):
    """The places to try, as (where, path) pairs, and notes on places that had none."""
    explicit = environ.get("TARGETDB_LIBRARY")
    if explicit:
        return [("TARGETDB_LIBRARY", explicit)], [], True
    tried = []
    places = []
    beside = sorted(glob.glob(os.path.join(package_dir, "libtargetdb.so*")))
    places += [("beside the package", p) for p in beside]
    if not beside:
        tried.append(f"beside the package: no libtargetdb.so* in {package_dir}")
    marker, built, note = _build_marker(package_dir)
    if built:
        places.append((f"build tree ({marker})", built))
    else:
        tried.append(f"build tree: {note}")
    places += [("system loader", name) for name in system_names]
    return places, tried, False


def locate(environ=None, package_dir=None, system_names=("libtargetdb.so.1", "libtargetdb.so")):
    """Loads the first library that works and returns it as a Library.

    Raises LibraryNotFoundError naming every place tried when none works.
    When TARGETDB_LIBRARY is set, only that file is tried."""
    environ = os.environ if environ is None else environ
    package_dir = package_dir or os.path.dirname(os.path.abspath(__file__))
    places, tried, explicit = _candidates(environ, package_dir, system_names)
    for where, path in places:
        try:
            return Library(ctypes.CDLL(path), path)
        except (OSError, AttributeError) as e:
            tried.append(f"{where}: {path}: {e}")
    advice = "" if explicit else "\nSet TARGETDB_LIBRARY to the path of libtargetdb.so."
    raise LibraryNotFoundError(
        "cannot load libtargetdb; tried:\n  " + "\n  ".join(tried) + advice
    )


def library():
    """The process's library, loaded on first use."""
    global _loaded
    if _loaded is not None:
        return _loaded
    with _LOADING:
        if _loaded is None:
            _loaded = locate()
        return _loaded
