"""Where nodes came from and what a load reported, as Python values.

The library fills C structs (targetdb/TargetDBRecords.h) whose texts it
owns; they are copied into these tuples at once, so the tuples stay valid
whatever happens to the database afterwards."""

import ctypes
import os
import typing


class _CSite(ctypes.Structure):
    _fields_ = [
        ("file", ctypes.c_char_p),
        ("line", ctypes.c_uint32),
        ("column", ctypes.c_uint32),
    ]


class _CDiagnostic(ctypes.Structure):
    _fields_ = [
        ("severity", ctypes.c_int32),
        ("kind", ctypes.c_int32),
        ("file", ctypes.c_char_p),
        ("line", ctypes.c_uint32),
        ("column", ctypes.c_uint32),
        ("message", ctypes.c_char_p),
        ("includingFile", ctypes.c_char_p),
        ("includeLine", ctypes.c_uint32),
        ("includeColumn", ctypes.c_uint32),
    ]


SITE_POINTER = ctypes.POINTER(_CSite)
DIAGNOSTIC_POINTER = ctypes.POINTER(_CDiagnostic)

_SEVERITIES = ("warning", "error", "fatal")
_KINDS = (
    "parser",
    "include-not-found",
    "recursive-include",
    "include-depth-limit",
    "included-files-limit",
    "exception",
    "external-entity",
    "depth-limit",
    "include-stack-limit",
)


class Site(typing.NamedTuple):
    """A place in a database file: the file as the library resolved it (a
    full path), and the line and column of an element's start tag, from 1."""

    file: str
    line: int
    column: int

    def __str__(self):
        return f"{self.file}:{self.line}:{self.column}"


class Diagnostic(typing.NamedTuple):
    """One thing a load reported, in the order it was reported.

    `severity` is "warning", "error" or "fatal"; `kind` is "parser" (the XML
    parser's own report), "include-not-found", "recursive-include",
    "include-depth-limit", "included-files-limit", "exception",
    "external-entity" (an external DTD or entity that was not read),
    "depth-limit" or "include-stack-limit". `file`,
    `line` and `column` say where (0 when there is no place in the file).
    For an include problem, and for what the parse of an included file
    reported, `including_file`, `include_line` and `include_column` name the
    include or instance element that led there ("" and 0 otherwise)."""

    severity: str
    kind: str
    file: str
    line: int
    column: int
    message: str
    including_file: str
    include_line: int
    include_column: int

    def __str__(self):
        where = self.file
        if self.line:
            where += f":{self.line}:{self.column}"
        return f"{where}: {self.severity}: {self.message}"


def _text(data):
    return "" if data is None else data.decode("utf-8", "surrogateescape")


def _name(data):
    return "" if data is None else os.fsdecode(data)


def _label(labels, value):
    return labels[value] if 0 <= value < len(labels) else str(value)


def new_site():
    return _CSite()


def new_diagnostic():
    return _CDiagnostic()


def site(c):
    return Site(_name(c.file), c.line, c.column)


def diagnostic(c):
    return Diagnostic(
        _label(_SEVERITIES, c.severity),
        _label(_KINDS, c.kind),
        _name(c.file),
        c.line,
        c.column,
        _text(c.message),
        _name(c.includingFile),
        c.includeLine,
        c.includeColumn,
    )


class _CChange(ctypes.Structure):
    """TargetDBChange (targetdb/TargetDBChanges.h)."""

    _fields_ = [
        ("kind", ctypes.c_int32),
        ("oldAddress", ctypes.c_char_p),
        ("newAddress", ctypes.c_char_p),
        ("subtree", ctypes.c_char_p),
        ("name", ctypes.c_char_p),
        ("oldValue", ctypes.c_char_p),
        ("newValue", ctypes.c_char_p),
        ("nodeCount", ctypes.c_uint32),
        ("oldSite", _CSite),
        ("newSite", _CSite),
    ]


CHANGE_POINTER = ctypes.POINTER(_CChange)
