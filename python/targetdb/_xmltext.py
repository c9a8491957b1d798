"""What an edit may put into the tree: names, values and namespace prefixes
that an XML file holds and the library reads back, with the rules the
library's writer checks before every save. An edit that breaks one raises
ValueError naming the character (as U+XXXX) or the rule, before the tree is
changed."""

import re

XML_NAMESPACE = "http://www.w3.org/XML/1998/namespace"
XMLNS_NAMESPACE = "http://www.w3.org/2000/xmlns/"

_NAME_START = (
    (0x41, 0x5A), (0x5F, 0x5F), (0x61, 0x7A), (0xC0, 0xD6), (0xD8, 0xF6), (0xF8, 0x2FF),
    (0x370, 0x37D), (0x37F, 0x1FFF), (0x200C, 0x200D), (0x2070, 0x218F), (0x2C00, 0x2FEF),
    (0x3001, 0xD7FF), (0xF900, 0xFDCF), (0xFDF0, 0xFFFD), (0x10000, 0xEFFFF),
)
_NAME_MORE = ((0x2D, 0x2E), (0x30, 0x39), (0xB7, 0xB7), (0x300, 0x36F), (0x203F, 0x2040))

_XML11_DECLARATION = re.compile(
    rb"^(\xef\xbb\xbf)?<\?xml[ \t\r\n]+version[ \t\r\n]*=[ \t\r\n]*([\"'])1\.1\2"
)


def _within(c, ranges):
    return any(low <= c <= high for low, high in ranges)


def _is_name_start(c):
    return _within(c, _NAME_START)


def _is_name_char(c):
    return _within(c, _NAME_START) or _within(c, _NAME_MORE)


def _code(c):
    return f"U+{c:04X}"


def _bad_character(ch):
    """Why `ch` cannot stand in UTF-8 text at all, or None."""
    c = ord(ch)
    if 0xDC80 <= c <= 0xDCFF:  # a byte that was not UTF-8, kept by surrogateescape
        return f"is not valid UTF-8 (byte 0x{c - 0xDC00:02X})"
    if 0xD800 <= c <= 0xDFFF:
        return f"holds {_code(c)}, a surrogate, which is not a character of XML"
    return None


def name_problem(name):
    """None when `name` is an XML name with at most one colon between two
    names, else why not."""
    if name == "":
        return "is empty"
    start = True
    colons = 0
    for i, ch in enumerate(name):
        bad = _bad_character(ch)
        if bad:
            return bad
        c = ord(ch)
        if ch == ":":
            colons += 1
            if colons > 1:
                return "has more than one ':'"
            if start or i == len(name) - 1:
                return "has a ':' that does not stand between two names"
            start = True
            continue
        if start and not _is_name_start(c):
            if _is_name_char(c):
                return f"starts with {_code(c)}, which cannot start an XML name"
            return f"holds {_code(c)}, which no XML name may hold"
        if not start and not _is_name_char(c):
            return f"holds {_code(c)}, which no XML name may hold"
        start = False
    return None


def value_problem(value, xml11):
    """None when `value` is text an XML document of that version holds."""
    for ch in value:
        bad = _bad_character(ch)
        if bad:
            return bad
        c = ord(ch)
        if c < 0x20 and ch not in "\t\n\r":
            if xml11 and c != 0:
                continue
            if c == 0:
                return "contains a NUL character"
            return f"holds {_code(c)}, a control character that XML 1.0 cannot hold"
        if c in (0xFFFE, 0xFFFF):
            return f"holds {_code(c)}, which is not a character of XML"
    return None


def _declares_xml11(db):
    """Whether the database's top file says version="1.1", as saves then do."""
    try:
        with open(db.file_name, "rb") as f:
            head = f.read(256)
    except (OSError, ValueError):
        return False
    return _XML11_DECLARATION.match(head) is not None


def _prefix(name):
    return name.split(":", 1)[0] if ":" in name else ""


def _declared(node, prefix):
    """Whether an xmlns:PREFIX on `node` or above it declares `prefix`."""
    attribute = "xmlns:" + prefix
    while node is not None:
        value = node.get(attribute)
        if value is not None:
            return value != ""
        node = node.parent
    return False


def _declaration_problem(name, value, xml11):
    if name == "xmlns":
        if value in (XML_NAMESPACE, XMLNS_NAMESPACE):
            return f"{name!r} cannot make {value} the default namespace"
        return None
    prefix = name.split(":", 1)[1]
    if prefix == "xmlns":
        return "the prefix 'xmlns' is bound by XML itself and cannot be declared"
    if prefix == "xml":
        if value != XML_NAMESPACE:
            return f"the prefix 'xml' can only be bound to {XML_NAMESPACE}"
        return None
    if value in (XML_NAMESPACE, XMLNS_NAMESPACE):
        return f"{name!r} cannot bind a prefix to {value}, which belongs to XML itself"
    if value == "" and not xml11:
        return f"{name!r} is empty: only XML 1.1 lets a declaration undo a prefix"
    return None


def _check_prefix(scope, name, declared_here=()):
    prefix = _prefix(name)
    if prefix in ("", "xml") or prefix in declared_here:
        return
    if prefix == "xmlns":
        raise ValueError(
            f"{name!r} uses the prefix 'xmlns', which only namespace declarations may use"
        )
    if not _declared(scope, prefix):
        raise ValueError(
            f"the prefix {prefix!r} of {name!r} is not declared: set xmlns:{prefix} on this "
            "node or an element above it first"
        )


def check_attribute(node, name, value):
    """Raises ValueError when `name`="`value`" set on `node` could not be saved."""
    if not isinstance(name, str) or not isinstance(value, str):
        return  # the caller raises TypeError
    problem = name_problem(name)
    if problem:
        raise ValueError(f"{name!r} is not an XML name: {problem}")
    xml11 = _declares_xml11(node._db)
    problem = value_problem(value, xml11)
    if problem:
        raise ValueError(f"the value of {name!r} {problem}")
    if name == "xmlns" or _prefix(name) == "xmlns":
        problem = _declaration_problem(name, value, xml11)
        if problem:
            raise ValueError(problem)
    else:
        _check_prefix(node, name)


def check_element(parent, tag, id):
    """Raises ValueError when a child `tag` with this "id" added to `parent`
    could not be saved."""
    if not isinstance(tag, str) or not (id is None or isinstance(id, str)):
        return  # the caller raises TypeError
    problem = name_problem(tag)
    if problem:
        raise ValueError(f"{tag!r} is not an XML name: {problem}")
    if id:
        problem = value_problem(id, _declares_xml11(parent._db))
        if problem:
            raise ValueError(f"the id {problem}")
    _check_prefix(parent, tag)
