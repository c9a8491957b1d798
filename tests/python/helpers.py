"""Helpers for the tests: a walk that describes a tree, and small files."""

import os
import pathlib

# The checkout this file is in.
SOURCE = pathlib.Path(__file__).resolve().parents[2]


def describe(node):
    """The subtree below `node` as (depth, tag, attributes) rows in document
    order, walked with an explicit stack."""
    rows = []
    stack = [(child, 1) for child in reversed(node.children)]
    while stack:
        n, depth = stack.pop()
        rows.append((depth, n.tag, tuple(n.attributes.items())))
        stack.extend((child, depth + 1) for child in reversed(n.children))
    return rows


def write(path, text):
    path = pathlib.Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")
    return path


def environment_without_library():
    """The process's environment without TARGETDB_LIBRARY, for child interpreters."""
    env = dict(os.environ)
    env.pop("TARGETDB_LIBRARY", None)
    return env
