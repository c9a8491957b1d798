// XML rendering of nodes and attributes. A node writes its attributes in
// list order and then its children in sibling order. The one walk feeds
// either the writer or the check of what it would write.

#include "model/WriteXml.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "model/CDBNode.h"
#include "model/DBNodeMgr.h"
#include "model/NameTable.h"
#include "model/Walk.h"
#include "support/XmlText.h"

namespace targetdb {

namespace {

using xmlout::Format;

void WriteBlanks(std::ostream& out, std::int64_t count) {
    static const char kBlanks[] =
        "                                                                ";
    constexpr std::int64_t kChunk = sizeof kBlanks - 1;
    while (count > 0) {
        std::int64_t n = count < kChunk ? count : kChunk;
        out.write(kBlanks, static_cast<std::streamsize>(n));
        count -= n;
    }
}

void WriteReference(std::ostream& out, std::uint32_t c) {
    static const char kHex[] = "0123456789ABCDEF";
    char text[12];
    int n = 0;
    for (int shift = 20; shift >= 0; shift -= 4)
        if ((c >> shift) != 0 || shift == 0)
            text[n++] = kHex[(c >> shift) & 0xF];
    out << "&#x";
    out.write(text, n);
    out << ';';
}

// The five markup characters become entities; "&" first in effect, so an
// entity already in the value is escaped again. Tab, line feed and carriage
// return become character references, because a parser reading them raw in
// an attribute value turns each into a space. In XML 1.1 the controls it
// allows, U+007F to U+009F and U+2028 become references too: they may not
// stand raw, or would be read as a line end. The value is valid UTF-8 when
// written as 1.1 (the check came first), so the bytes tell the characters.
void WriteEscaped(std::ostream& out, const char* text, bool xml11) {
    const char* run = text;
    for (const char* p = text; *p != '\0'; ++p) {
        const char* entity;
        switch (*p) {
        case '&':
            entity = "&amp;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\'':
            entity = "&apos;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '\t':
            entity = "&#9;";
            break;
        case '\n':
            entity = "&#10;";
            break;
        case '\r':
            entity = "&#13;";
            break;
        default: {
            if (!xml11)
                continue;
            auto b = static_cast<unsigned char>(*p);
            std::uint32_t c;
            int length;
            if (b < 0x20 || b == 0x7F) {
                c = b;
                length = 1;
            } else if (b == 0xC2 && static_cast<unsigned char>(p[1]) >= 0x80 &&
                       static_cast<unsigned char>(p[1]) <= 0x9F) {
                c = static_cast<unsigned char>(p[1]);
                length = 2;
            } else if (b == 0xE2 && static_cast<unsigned char>(p[1]) == 0x80 &&
                       static_cast<unsigned char>(p[2]) == 0xA8) {
                c = 0x2028;
                length = 3;
            } else {
                continue;
            }
            out.write(run, p - run);
            WriteReference(out, c);
            p += length - 1;
            run = p + 1;
            continue;
        }
        }
        out.write(run, p - run);
        out << entity;
        run = p + 1;
    }
    out << run;
}

// `depth` and `indent` blanks for each of `levels`, at most INT32_MAX.
std::int32_t AddIndent(std::int32_t depth, std::uint32_t indent, std::size_t levels) {
    if (indent == 0 || levels == 0)
        return depth;
    std::uint64_t room = static_cast<std::uint64_t>(std::int64_t(INT32_MAX) - depth);
    if (levels > room / indent)
        return INT32_MAX;
    return static_cast<std::int32_t>(depth + static_cast<std::int64_t>(levels * indent));
}

bool IsDeclaration(std::string_view name) {
    return name.compare(0, 5, "xmlns") == 0 && (name.size() == 5 || name[5] == ':');
}

// Whether an attribute is written. When keeping includes, a node of included
// content writes only its "id", its edited and merged-in attributes, and its
// namespace declarations, which the prefixes of what it writes may need.
bool AttributeWritten(bool nodeIncluded, bool keepIncludes, const NameTable& names,
                      NameId name, bool modified, bool contributed) {
    return !keepIncludes || !nodeIncluded || modified || contributed || name == names::kId ||
           IsDeclaration(names.Text(name));
}

// CDBAttribute::WriteXml for a record, which the node writer reads without
// making attribute objects.
void WriteAttribute(std::ostream& out, std::int32_t depth, bool compact, bool xml11,
                    const NameTable& names, NameId name, const AttrRecord& record) {
    if (compact) {
        out << ' ';
    } else {
        out << '\n';
        WriteBlanks(out, depth);
    }
    out << names.Text(name) << (compact ? "=\"" : " = \"");
    WriteEscaped(out, record.value.c_str(), xml11);
    out << '"';
}

// Visits the elements and attributes written for `top`, in the order they
// are written. The sink is told of each start tag (StartTag, Attribute for
// each written attribute, then EndStart or, without children, EndEmpty) and
// of each end tag; the walk ends early when Stopped() turns true. Expanded,
// an include node below `top` is written with nothing of its subtree.
template <class Sink>
void Walk(CDBNode* top, std::int32_t depth, const Format& format, Sink& sink) {
    const bool keep = format.keepIncludes;
    auto left = [keep](CDBNode* n, std::size_t level) {
        return !keep && level != 0 && n->includeRef;
    };
    auto written = [keep](CDBNode* n) { return !keep || !n->included || n->saveRoot; };
    auto enter = [&](CDBNode* n, std::size_t level) {
        if (sink.Stopped())
            return walk::Next::kStop;
        if (left(n, level))
            return walk::Next::kSkipChildren;
        if (written(n)) {
            sink.StartTag(n, AddIndent(depth, format.indent, level));
            std::int32_t attributeDepth = AddIndent(depth, format.indent, level + 1);
            for (AttrCursor a(n); !a.Done(); a.Next())
                if (AttributeWritten(n->included, keep, n->Names(), a.Name(), a.Modified(),
                                     a.Contributed()))
                    sink.Attribute(a.Name(), a.Record(), attributeDepth);
            if (IsRealNode(n->FirstChild()))
                sink.EndStart(n);
            else
                sink.EndEmpty(n);
        }
        return walk::Next::kChildren;
    };
    auto leave = [&](CDBNode* n, std::size_t level) {
        if (!sink.Stopped() && !left(n, level) && written(n) && IsRealNode(n->FirstChild()))
            sink.EndTag(n, AddIndent(depth, format.indent, level));
    };
    walk::Subtree(top, enter, leave);
}

class TextSink {
public:
    TextSink(std::ostream& out, const Format& format) : out_(out), format_(format) {}
    bool Stopped() const { return false; }
    void StartTag(CDBNode* n, std::int32_t depth) {
        WriteBlanks(out_, depth);
        names_ = &n->Names();
        out_ << '<' << names_->Text(n->Tag());
    }
    void Attribute(NameId name, const AttrRecord& record, std::int32_t depth) {
        WriteAttribute(out_, depth, format_.compact, format_.xml11, *names_, name, record);
    }
    void EndEmpty(CDBNode*) { out_ << "/>\n"; }
    void EndStart(CDBNode*) { out_ << ">\n"; }
    void EndTag(CDBNode* n, std::int32_t depth) {
        WriteBlanks(out_, depth);
        out_ << "</" << n->TagText() << ">\n";
    }

private:
    std::ostream& out_;
    const Format& format_;
    const NameTable* names_ = nullptr; // the table of the node whose start tag is written
};

// Checks the text as a namespace-aware parser reads it. Each written start
// tag's namespace declarations are in scope for its own names and for the
// elements inside it; "xml" is always bound.
class CheckSink {
public:
    explicit CheckSink(const Format& format)
        : xml11_(format.xml11), followIncludes_(format.followIncludes) {}
    bool Stopped() const { return failed_; }
    bool Passed() const { return !failed_ && documentElements_ == 1 && marks_.empty(); }

    void StartTag(CDBNode* n, std::int32_t) {
        if (marks_.empty() && ++documentElements_ > 1)
            failed_ = true;
        marks_.push_back(bindings_.size());
        prefixed_.clear();
        if (&n->Names() != names_) { // name numbers are the table's own
            names_ = &n->Names();
            kinds_.clear();
        }
        tagPrefixed_ = false;
        ordinaryInclude_ = followIncludes_ && !n->includeRef &&
                           (n->Tag() == names::kInclude || n->Tag() == names::kInstance);
        switch (Kind(n->Tag())) {
        case kPlain:
        case kDefaultDeclaration: // a tag "xmlns" declares nothing
            break;
        case kPrefixed:
            tagPrefixed_ = true;
            tag_ = names_->Text(n->Tag());
            break;
        default: // not a name, or the prefix "xmlns"
            failed_ = true;
        }
    }

    void Attribute(NameId name, const AttrRecord& record, std::int32_t) {
        std::string_view value(record.value.c_str(), record.value.size());
        if (ordinaryInclude_ && names_->Text(name) == std::string_view("href")) {
            failed_ = true; // a reload would follow it
            return;
        }
        if (!xmltext::IsValidValue(value, xml11_)) {
            failed_ = true;
            return;
        }
        switch (Kind(name)) {
        case kPlain:
            break;
        case kPrefixed:
            prefixed_.push_back(names_->Text(name));
            break;
        case kDefaultDeclaration:
            Declare("", value, false);
            break;
        case kDeclaration:
            Declare(xmltext::LocalPartOf(names_->Text(name)), value, true);
            break;
        default:
            failed_ = true;
        }
    }

    void EndStart(CDBNode*) { CheckNames(); }
    void EndEmpty(CDBNode*) {
        CheckNames();
        Close();
    }
    void EndTag(CDBNode*, std::int32_t) { Close(); }

private:
    struct Binding {
        std::string_view prefix;
        std::string_view uri; // empty: undeclared (XML 1.1)
    };

    // What a name is, worked out once per name number: names repeat
    // throughout a tree.
    enum NameKind : unsigned char {
        kUnknown,
        kInvalid,            // not a name with at most one colon between names
        kPlain,              // no prefix
        kPrefixed,           // a prefix other than "xmlns"
        kDefaultDeclaration, // "xmlns"
        kDeclaration,        // "xmlns:P"
    };
    static constexpr NameId kMostKinds = 1u << 20; // names past this are not remembered

    NameKind Kind(NameId id) {
        if (id < kinds_.size() && kinds_[id] != kUnknown)
            return static_cast<NameKind>(kinds_[id]);
        std::string_view name = names_->Text(id);
        NameKind kind;
        if (!xmltext::IsQName(name))
            kind = kInvalid;
        else if (name == "xmlns")
            kind = kDefaultDeclaration;
        else if (xmltext::PrefixOf(name).empty())
            kind = kPlain;
        else
            kind = xmltext::PrefixOf(name) == "xmlns" ? kDeclaration : kPrefixed;
        if (id < kMostKinds) {
            if (id >= kinds_.size())
                kinds_.resize(static_cast<std::size_t>(id) + 1, kUnknown);
            kinds_[id] = kind;
        }
        return kind;
    }

    void Declare(std::string_view prefix, std::string_view uri, bool named) {
        if (named) {
            // "xmlns" is never declared; "xml" only to its own namespace,
            // which no other prefix may take; a prefix is undeclared only in
            // XML 1.1.
            bool isXml = prefix == "xml";
            if (prefix == "xmlns" || isXml != (uri == xmltext::kXmlNamespace) ||
                uri == xmltext::kXmlnsNamespace || (uri.empty() && !xml11_)) {
                failed_ = true;
                return;
            }
        } else if (uri == xmltext::kXmlNamespace || uri == xmltext::kXmlnsNamespace) {
            failed_ = true;
            return;
        }
        bindings_.push_back(Binding{prefix, uri});
    }

    // The namespace `prefix` stands for; empty when it is not declared.
    std::string_view Resolve(std::string_view prefix) const {
        if (prefix == "xml")
            return xmltext::kXmlNamespace;
        for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b)
            if (b->prefix == prefix)
                return b->uri;
        return {};
    }

    // The element's prefix and those of its attributes are declared, and no
    // two attributes have the same namespace and local name.
    void CheckNames() {
        if (tagPrefixed_ && Resolve(xmltext::PrefixOf(tag_)).empty()) {
            failed_ = true;
            return;
        }
        resolved_.clear();
        for (std::string_view name : prefixed_) {
            std::string_view uri = Resolve(xmltext::PrefixOf(name));
            if (uri.empty()) {
                failed_ = true;
                return;
            }
            std::string_view local = xmltext::LocalPartOf(name);
            for (const Binding& seen : resolved_)
                if (seen.prefix == local && seen.uri == uri) {
                    failed_ = true;
                    return;
                }
            resolved_.push_back(Binding{local, uri});
        }
    }

    void Close() {
        bindings_.resize(marks_.back());
        marks_.pop_back();
    }

    bool xml11_;
    bool followIncludes_;
    bool ordinaryInclude_ = false; // the start tag being read
    bool failed_ = false;
    std::size_t documentElements_ = 0;
    // The declarations in scope, innermost last, and for each open element
    // how many there were before its start tag.
    std::vector<Binding> bindings_;
    std::vector<std::size_t> marks_;
    // The start tag being read: its tag, its prefixed attribute names, and
    // (while checked) their local names with their namespaces.
    std::string_view tag_; // set when tagPrefixed_
    bool tagPrefixed_ = false;
    std::vector<std::string_view> prefixed_;
    const NameTable* names_ = nullptr; // the table the numbers of kinds_ are in
    std::vector<unsigned char> kinds_; // a NameKind for each name number seen
    std::vector<Binding> resolved_;
};

} // namespace

namespace xmlout {

bool Loadable(CDBNode* top, const Format& format) {
    CheckSink sink(format);
    Walk(top, 0, format, sink);
    return sink.Passed();
}

void Write(std::ostream& out, CDBNode* top, std::int32_t depth, const Format& format) {
    TextSink sink(out, format);
    Walk(top, depth, format, sink);
}

} // namespace xmlout

} // namespace targetdb

void CDBAttribute::WriteXml(std::ostream& out, std::int32_t depth, std::uint32_t /*indent*/,
                            bool compact, bool nodeIncluded, bool keepIncludes) {
    const targetdb::NameTable& names = targetdb::TreeStorage::Of(this).names;
    if (targetdb::AttributeWritten(nodeIncluded, keepIncludes, names, name_, modified,
                                   contributed))
        targetdb::WriteAttribute(out, depth, compact, false, names, name_, *record);
}

void CDBNode::WriteXml(std::ostream& out, std::int32_t depth, std::uint32_t indent, bool compact,
                       bool keepIncludes) {
    targetdb::xmlout::Format format;
    format.indent = indent;
    format.compact = compact;
    format.keepIncludes = keepIncludes;
    targetdb::xmlout::Write(out, this, depth, format);
}
