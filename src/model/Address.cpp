/*
 * Turns nodes into address texts and address texts back into nodes. Writing climbs from the node
 * to the top of its tree, then joins the escaped steps from the top down. Reading splits the text
 * at bare slashes, parses each step and picks an anchor; the steps are then matched downwards
 * level by level, or, for an address without a leading slash, from each candidate node upwards.
 * Both directions take sibling numbers from one cache in the Namer, which is never refreshed, so
 * the tree must stay as it is while a Namer is in use.
 */
#include "model/Address.h"

#include <cstring>

#include "model/CDBNode.h"
#include "model/Walk.h"

namespace targetdb {

namespace address {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Takes an unsigned char so that UTF-8 bytes from 0x80 up are not seen as negative and so below
// 0x20.
bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

void AppendHex(std::string& out, unsigned char u) {
    out += "\\x";
    out += kHex[u >> 4];
    out += kHex[u & 0xF];
}

// Whether `text` has a C1 control character (U+0080 to U+009F) in UTF-8 at `at`.
bool IsC1Control(std::string_view text, std::size_t at) {
    // The mask keeps the top three bits, so second bytes 0x80 to 0x9F pass, while 0xA0 (U+00A0, a
    // printable character's range) does not. The length is tested before the second byte is read.
    return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
           (static_cast<unsigned char>(text[at + 1]) & 0xE0) == 0x80;
}

std::string Escape(std::string_view text, const char* special) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (IsControl(u)) {
            AppendHex(out, u);
        } else if (IsC1Control(text, i)) {
            // Both bytes are written here and the second is consumed by ++i, so U+0085 becomes
            // "\xc2\x85".
            AppendHex(out, u);
            AppendHex(out, static_cast<unsigned char>(text[++i]));
        } else {
            // strchr also finds the terminating zero of `special`, but a zero byte cannot get
            // here: it was written as "\x00" above.
            if (c == '\\' || std::strchr(special, c) != nullptr)
                out += '\\';
            out += c;
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Returns false always, so a parser can set the message and give up in one statement.
bool Fail(std::string* error, std::string text) {
    if (error != nullptr)
        *error = std::move(text);
    return false;
}

// Reads one step; `text` has no unescaped "/".
bool ParseStep(std::string_view text, Step& step, std::string* error) {
    // The part being read only moves forward. In "cpu:c0[2]" the ':' ends the tag "cpu", '[' ends
    // the id "c0", and ']' ends the index "2", after which any further character is an error.
    enum { kTag, kId, kIndex, kDone } part = kTag;
    const std::string quoted = "'" + std::string(text) + "'";
    std::string index;
    bool hasIndex = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Escaped characters go straight into the tag or id and skip the delimiter tests below,
        // which is how "\:" stays part of a tag.
        if (c == '\\') {
            if (++i == text.size())
                return Fail(error, quoted + " ends in a lone backslash");
            c = text[i];
            if (c == 'n') {
                c = '\n';
            } else if (c == 'x') {
                // A digit beyond the end of the text counts as -1, like a wrong one. For "\x2f"
                // the result is 2 * 16 + 15 = 47, a '/'; i then rests on the last digit and the
                // loop steps past it.
                int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
                int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
                if (high < 0 || low < 0)
                    return Fail(error, quoted + " has a \\x without two hexadecimal digits");
                c = static_cast<char>(high * 16 + low);
                i += 2;
            }
            if (part == kTag)
                step.tag += c;
            else if (part == kId)
                step.id += c;
            else
                return Fail(error, quoted + " has text after its index");
            continue;
        }
        if (part == kDone)
            return Fail(error, quoted + " has text after its index");
        if (part == kIndex) {
            if (c == ']')
                part = kDone;
            else if (c >= '0' && c <= '9')
                index += c;
            else
                return Fail(error, "the index of " + quoted + " is not a number");
            continue;
        }
        if (c == '[') {
            part = kIndex;
            hasIndex = true;
        } else if (c == ']') {
            return Fail(error, quoted + " has a ']' without '[' (write \\] for one in a name)");
        } else if (c == ':' && part == kTag) {
            // Only the first bare colon separates: "a:b:c" has the tag "a" and the id "b:c".
            part = kId;
        } else if (part == kTag) {
            step.tag += c;
        } else {
            step.id += c;
        }
    }
    if (part == kIndex)
        return Fail(error, "the index of " + quoted + " has no closing ']'");
    if (step.tag.empty())
        return Fail(error, "the step " + quoted + " has no tag");
    if (hasIndex) {
        // Eighteen digits always fit in an unsigned long long, and only digits were collected, so
        // stoull cannot throw.
        if (index.empty() || index.size() > 18)
            return Fail(error, "the index of " + quoted + " is not a number");
        step.index = std::stoull(index);
        if (step.index == 0)
            return Fail(error, "the index of " + quoted + " counts from 1");
    }
    return true;
}

// A plain cast that may be given the null node; callers test the result with IsRealNode or know
// that it is real.
CDBNode* Node(DBNode* n) {
    return static_cast<CDBNode*>(n);
}

} // namespace

std::string EscapeTag(std::string_view tag) {
    return Escape(tag, "/:[]");
}

std::string EscapeId(std::string_view id) {
    return Escape(id, "/[]");
}

// Clears `parsed` first, so an object can be used again. After a failure it may hold the steps
// read before the bad one.
bool Parse(std::string_view text, Parsed& parsed, std::string* error) {
    parsed = Parsed();
    if (text.empty())
        return Fail(error, "the path is empty");
    // Split at every "/" that no backslash escapes.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Passes over the escaped character but leaves the backslash in the part for ParseStep to
        // decode: "a\/b/c" gives "a\/b" and "c". A lone backslash at the end also stays, and
        // ParseStep reports it.
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
        } else if (text[i] == '/') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    // A leading "/" shows as an empty first part, which is dropped. "/" alone yields two empty
    // parts, and the one left is refused as an empty step.
    bool absolute = parts.front().empty() && parts.size() > 1;
    if (absolute)
        parts.erase(parts.begin());
    for (std::string_view part : parts) {
        if (part.empty())
            return Fail(error, "the path has an empty step (a '/' at its end or two in a row)");
        Step step;
        if (!ParseStep(part, step, error))
            return false;
        parsed.steps.push_back(std::move(step));
    }
    parsed.anchor = absolute ? Parsed::kDocument : Parsed::kAnywhere;
    const Step& first = parsed.steps.front();
    // "/DB_ROOT" and "/DB_ROOT[1]" both mean the root. Dropping the step can leave no steps at
    // all, for which Resolve returns the root itself. `first` refers into the vector and must not
    // be used after the erase.
    if (absolute && first.tag == kRootTag && first.id.empty() && first.index <= 1) {
        parsed.anchor = Parsed::kRoot;
        parsed.steps.erase(parsed.steps.begin());
    }
    if (error != nullptr)
        error->clear();
    return true;
}

Namer::Position Namer::PositionOf(CDBNode* node) {
    auto found = positions_.find(node);
    if (found != positions_.end())
        return found->second;
    // Without a parent there are no siblings to number, and a count of 1 keeps Exact from writing
    // an index.
    if (!IsRealNode(node->Parent()))
        return positions_[node] = Position{1, 1};
    // Number every child of the parent at once: two passes over the list.
    std::unordered_map<std::string, Position> keys;
    // The tag's number takes a fixed count of bytes at the front, so no other pairing of tag and
    // id can give the same key.
    auto key = [](CDBNode* n) {
        NameId tag = n->Tag();
        std::string k(reinterpret_cast<const char*>(&tag), sizeof tag);
        k += n->IdValue();
        return k;
    };
    CDBNode* first = Node(Node(node->Parent())->FirstChild());
    // The first pass only counts, so that the second can store final counts: children cpu:c0,
    // cpu:c1, cpu:c0 get index 1 of 2, 1 of 1 and 2 of 2.
    for (CDBNode* c = first; IsRealNode(c); c = Node(c->NextSibling()))
        ++keys.try_emplace(key(c), Position{0, 0}).first->second.count;
    for (CDBNode* c = first; IsRealNode(c); c = Node(c->NextSibling())) {
        Position& p = keys[key(c)];
        positions_[c] = Position{++p.index, p.count};
    }
    return positions_[node];
}

std::string Namer::Exact(const CDBNode* constNode) {
    // Reading a node's tag and id changes nothing.
    CDBNode* node = const_cast<CDBNode*>(constNode);
    std::vector<CDBNode*> chain;
    for (CDBNode* n = node; IsRealNode(n); n = Node(n->Parent()))
        chain.push_back(n);
    std::string text;
    // The chain was gathered from the node upwards, so it is read backwards to start at the top.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        CDBNode* n = *it;
        text += '/';
        text += EscapeTag(n->TagText());
        const char* id = n->IdValue();
        if (*id != '\0') {
            text += ':';
            text += EscapeId(id);
        }
        Position p = PositionOf(n);
        if (p.count > 1)
            text += "[" + std::to_string(p.index) + "]";
    }
    return text;
}

bool Namer::Matches(CDBNode* node, const Step& step, bool anyId) {
    if (step.tag != node->TagText())
        return false;
    // Without `anyId`, a step with no id matches only nodes whose id is empty.
    if (!(anyId && step.id.empty()) && step.id != node->IdValue())
        return false;
    // Tested last, since PositionOf may have to number a whole sibling list. The index counts
    // siblings with the node's own tag and id, with `anyId` too.
    return step.index == 0 || PositionOf(node).index == step.index;
}

std::vector<CDBNode*> Namer::Resolve(CDBNode* root, const Parsed& parsed, bool anyId) {
    std::vector<CDBNode*> current;
    if (!IsRealNode(root))
        return current;
    const std::vector<Step>& steps = parsed.steps;
    if (parsed.anchor != Parsed::kAnywhere) {
        current.push_back(root);
        // Each step replaces the matches with their matching children. Parents are taken in order
        // and their children in sibling order, so the result stays in document order.
        for (std::size_t s = 0; s < steps.size() && !current.empty(); ++s) {
            std::vector<CDBNode*> next;
            for (CDBNode* parent : current)
                for (CDBNode* c = Node(parent->FirstChild()); IsRealNode(c);
                     c = Node(c->NextSibling()))
                    if (Matches(c, steps[s], anyId))
                        next.push_back(c);
            current.swap(next);
        }
        return current;
    }
    // Anywhere: every node in document order whose own step and the steps of
    // its nearest ancestors match.
    walk::Subtree(root, [&](CDBNode* n, std::size_t depth) {
        // Matches the last step first, then climbs while earlier steps match; `above` stops the
        // climb at the starting node. For "soc:soc0/peripheral:uart1", s starts at 1 and a
        // matching parent brings it to 0, so the node is kept. There must be at least one step, as
        // there is in every unanchored address that Parse accepts.
        if (Matches(n, steps.back(), anyId)) {
            CDBNode* up = Node(n->Parent());
            std::size_t s = steps.size() - 1;
            std::size_t above = depth;
            while (s > 0 && above > 0 && Matches(up, steps[s - 1], anyId)) {
                --s;
                --above;
                up = Node(up->Parent());
            }
            if (s == 0)
                current.push_back(n);
        }
        // Goes on below a match too, since matching nodes can be nested.
        return walk::Next::kChildren;
    });
    return current;
}

// Uses a new Namer for each call, so the tree may change between calls, at the price of numbering
// siblings afresh.
std::string Exact(const CDBNode* node) {
    return Namer().Exact(node);
}

std::vector<CDBNode*> Resolve(CDBNode* root, std::string_view address, std::string* error,
                              bool anyId) {
    Parsed parsed;
    if (!Parse(address, parsed, error))
        return {};
    return Namer().Resolve(root, parsed, anyId);
}

} // namespace address

} // namespace targetdb
