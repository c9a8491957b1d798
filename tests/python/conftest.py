"""Shared fixtures: the checkout's folders and a fresh database.

The package is imported from python/ of this checkout; the library is the one
TARGETDB_LIBRARY names (ctest sets it to the build's), else whatever the
package finds."""

import sys

import pytest

from helpers import SOURCE

sys.path.insert(0, str(SOURCE / "python"))

import targetdb  # noqa: E402


@pytest.fixture
def data():
    return SOURCE / "tests" / "data"


@pytest.fixture
def examples():
    return SOURCE / "examples"


@pytest.fixture
def db():
    with targetdb.Database() as database:
        yield database
