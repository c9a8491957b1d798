"""Target-description databases from Python, over libtargetdb.

    import targetdb

    with targetdb.Database() as db:
        db.load("board/Default.xml")
        for node in db.find("peripheral"):
            print(node.address, node.get("base"))

A Database is a database object of its own; its nodes are Node objects
(None where there is no node). Texts are UTF-8 both ways. The library is
found through TARGETDB_LIBRARY, then beside the package, then in the build
of a source checkout that cmake configured last (named by the marker .build
beside the package), then through the system loader.
"""

from ._capi import LibraryNotFoundError
from ._diff import Change, diff
from ._records import Diagnostic, Site
from ._tree import (
    AmbiguousAddress,
    Attributes,
    Database,
    EditRefused,
    LoadError,
    Node,
    SaveError,
)

__all__ = [
    "AmbiguousAddress",
    "Attributes",
    "Change",
    "Database",
    "Diagnostic",
    "EditRefused",
    "LibraryNotFoundError",
    "LoadError",
    "Node",
    "SaveError",
    "Site",
    "diff",
    "library_path",
]


def library_path():
    """The path (or loader name) of the library in use, loading it if needed."""
    from . import _capi

    return _capi.library().path
