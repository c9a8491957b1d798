#include "Address.h"

#include <cstring>

#include "Commands.h"
#include "Output.h"
#include "Tree.h"

namespace tool {

namespace {

constexpr const char* kRootTag = "DB_ROOT";

// The most matches an error lists by address.
constexpr std::size_t kListedMatches = 20;

std::string Escape(const std::string& text, const char* special) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || std::strchr(special, c) != nullptr)
            out += '\\';
        out += c;
    }
    return out;
}

// Reads one step; `text` has no unescaped "/".
bool ParseStep(const std::string& text, Step& step, std::string& error) {
    enum { kTag, kId, kIndex, kDone } part = kTag;
    std::string index;
    bool hasIndex = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            if (++i == text.size()) {
                error = "'" + text + "' ends in a lone backslash";
                return false;
            }
            c = text[i];
            if (part == kTag)
                step.tag += c;
            else if (part == kId)
                step.id += c;
            else {
                error = "'" + text + "' has text after its index";
                return false;
            }
            continue;
        }
        if (part == kDone) {
            error = "'" + text + "' has text after its index";
            return false;
        }
        if (part == kIndex) {
            if (c == ']') {
                part = kDone;
            } else if (c >= '0' && c <= '9') {
                index += c;
            } else {
                error = "the index of '" + text + "' is not a number";
                return false;
            }
            continue;
        }
        if (c == '[') {
            part = kIndex;
            hasIndex = true;
        } else if (c == ']') {
            error = "'" + text + "' has a ']' without '[' (write \\] for one in a name)";
            return false;
        } else if (c == ':' && part == kTag) {
            part = kId;
        } else if (part == kTag) {
            step.tag += c;
        } else {
            step.id += c;
        }
    }
    if (part == kIndex) {
        error = "the index of '" + text + "' has no closing ']'";
        return false;
    }
    if (step.tag.empty()) {
        error = "the step '" + text + "' has no tag";
        return false;
    }
    if (hasIndex) {
        if (index.empty() || index.size() > 18) {
            error = "the index of '" + text + "' is not a number";
            return false;
        }
        step.index = std::stoull(index);
        if (step.index == 0) {
            error = "the index of '" + text + "' counts from 1";
            return false;
        }
    }
    return true;
}

} // namespace

std::string EscapeTag(const std::string& tag) {
    return Escape(tag, "/:[]");
}

std::string EscapeId(const std::string& id) {
    return Escape(id, "/[]");
}

bool ParseAddress(const std::string& text, Address& address, std::string& error) {
    address = Address();
    if (text.empty()) {
        error = "the path is empty";
        return false;
    }
    // Split at every "/" that no backslash escapes.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            parts.back() += text[i];
            parts.back() += text[++i];
        } else if (text[i] == '/') {
            parts.emplace_back();
        } else {
            parts.back() += text[i];
        }
    }
    bool absolute = parts.front().empty() && parts.size() > 1;
    if (absolute)
        parts.erase(parts.begin());
    for (const std::string& part : parts) {
        if (part.empty()) {
            error = "the path has an empty step (a '/' at its end or two in a row)";
            return false;
        }
        Step step;
        if (!ParseStep(part, step, error))
            return false;
        address.steps.push_back(step);
    }
    address.anchor = absolute ? Address::kDocument : Address::kAnywhere;
    const Step& first = address.steps.front();
    if (absolute && first.tag == kRootTag && first.id.empty() && first.index <= 1) {
        address.anchor = Address::kRoot;
        address.steps.erase(address.steps.begin());
    }
    return true;
}

Addresses::Position Addresses::PositionOf(DBNode* node) {
    auto found = positions_.find(node);
    if (found != positions_.end())
        return found->second;
    DBNode* parent = node->GetParent();
    if (database_.IsNull(parent))
        return positions_[node] = Position{1, 1};
    // Number every child of the parent at once: two passes over the list.
    std::unordered_map<std::string, Position> keys;
    auto key = [](DBNode* n) {
        std::string k = n->GetTag();
        k += '\0';
        k += n->GetAttributeValue("id");
        return k;
    };
    for (DBNode* c = parent->GetFirstChild(); !database_.IsNull(c); c = c->GetNextSibling())
        ++keys.try_emplace(key(c), Position{0, 0}).first->second.count;
    for (DBNode* c = parent->GetFirstChild(); !database_.IsNull(c); c = c->GetNextSibling()) {
        Position& p = keys[key(c)];
        positions_[c] = Position{++p.index, p.count};
    }
    return positions_[node];
}

std::string Addresses::Of(DBNode* node) {
    std::vector<DBNode*> chain;
    for (DBNode* n = node; !database_.IsNull(n); n = n->GetParent())
        chain.push_back(n);
    std::string address;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        DBNode* n = *it;
        address += '/';
        address += EscapeTag(n->GetTag());
        const char* id = n->GetAttributeValue("id");
        if (*id != '\0') {
            address += ':';
            address += EscapeId(id);
        }
        Position p = PositionOf(n);
        if (p.count > 1)
            address += "[" + std::to_string(p.index) + "]";
    }
    return address;
}

bool Addresses::Matches(DBNode* node, const Step& step, bool relaxed) {
    if (step.tag != node->GetTag())
        return false;
    if (!(relaxed && step.id.empty()) && step.id != node->GetAttributeValue("id"))
        return false;
    return step.index == 0 || PositionOf(node).index == step.index;
}

std::vector<DBNode*> Addresses::Resolve(const Address& address, bool relaxed) {
    DBNode* root = database_.db().GetRoot();
    std::vector<DBNode*> current;
    if (address.anchor != Address::kAnywhere) {
        current.push_back(root);
        for (std::size_t s = 0; s < address.steps.size() && !current.empty(); ++s) {
            std::vector<DBNode*> next;
            for (DBNode* parent : current)
                for (DBNode* c = parent->GetFirstChild(); !database_.IsNull(c);
                     c = c->GetNextSibling())
                    if (Matches(c, address.steps[s], relaxed))
                        next.push_back(c);
            current.swap(next);
        }
        return current;
    }
    // Anywhere: every node in document order whose own step and the steps of
    // its nearest ancestors match.
    const std::vector<Step>& steps = address.steps;
    std::vector<DBNode*> matches;
    WalkTree(database_, root, [&](DBNode* n, int) {
        if (Matches(n, steps.back(), relaxed)) {
            DBNode* up = n->GetParent();
            std::size_t s = steps.size() - 1;
            while (s > 0 && !database_.IsNull(up) && Matches(up, steps[s - 1], relaxed)) {
                --s;
                up = up->GetParent();
            }
            if (s == 0)
                matches.push_back(n);
        }
        return WalkNext::kChildren;
    });
    return matches;
}

DBNode* ResolveOne(Addresses& addresses, const std::string& file, const std::string& path,
                   bool first, int& status) {
    Address address;
    std::string error;
    if (!ParseAddress(path, address, error)) {
        Error(path, "not a node path: " + error);
        status = kUsage;
        return nullptr;
    }
    status = kFailed;
    std::vector<DBNode*> matches = addresses.Resolve(address);
    if (matches.empty()) {
        std::string message = "no node matches the path '" + path + "'";
        // A tag alone names nodes without an id; say which nodes have one.
        std::vector<DBNode*> near = addresses.Resolve(address, true);
        for (std::size_t i = 0; i < near.size() && i < 3; ++i)
            message += (i == 0 ? "; with ids: " : ", ") + addresses.Of(near[i]);
        if (near.size() > 3)
            message += ", ...";
        Error(file, message);
        return nullptr;
    }
    if (matches.size() > 1 && !first) {
        std::string message = "the path '" + path + "' matches " + std::to_string(matches.size()) +
                              " nodes (give one of these, or --first for the first):";
        for (std::size_t i = 0; i < matches.size() && i < kListedMatches; ++i)
            message += "\n  " + addresses.Of(matches[i]);
        if (matches.size() > kListedMatches)
            message += "\n  ... and " + std::to_string(matches.size() - kListedMatches) + " more";
        Error(file, message);
        return nullptr;
    }
    status = kOk;
    return matches.front();
}

} // namespace tool
