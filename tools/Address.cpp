/*
 * Turns nodes into address text and paths back into nodes through the library's extension
 * interface. ResolveOne looks a path up with Resolve, and when it doesn't settle on one node it
 * writes the candidates' addresses, obtained from Of, into the error message. The exit status goes
 * back through `status`, beside the returned pointer.
 */
#include "Address.h"

#include "Commands.h"
#include "Output.h"

namespace tool {

namespace {

// The most matches an error lists by address.
constexpr std::size_t kListedMatches = 20;
// The most nodes with ids a path without them is said to have meant.
constexpr std::size_t kSuggested = 3;

} // namespace

std::string Addresses::Of(DBNode* node) {
    return database_.extension().GetAddress(node);
}

long Addresses::Resolve(const std::string& path, std::size_t most, std::vector<DBNode*>& nodes,
                        std::string& error, bool anyId) {
    TargetDBAddresses& db = database_.extension();
    nodes.assign(most, nullptr);
    std::int32_t count =
        db.ResolveAddress(path.c_str(), nodes.data(), static_cast<std::uint32_t>(most), anyId);
    if (count < 0) {
        error = db.GetAddressError();
        // Drops the null slots made above, so a caller can loop over `nodes` without checking for
        // -1 first.
        nodes.clear();
        return -1;
    }
    // The count may exceed `most`: with 57 matches and room for 20, `nodes` keeps 20 but 57 is
    // returned.
    nodes.resize(static_cast<std::size_t>(count) < most ? static_cast<std::size_t>(count) : most);
    return count;
}

DBNode* ResolveOne(Addresses& addresses, const std::string& file, const std::string& path,
                   bool first, int& status) {
    std::vector<DBNode*> matches;
    std::string error;
    long count = addresses.Resolve(path, kListedMatches, matches, error);
    if (count < 0) {
        Error(path, "not a node path: " + error);
        status = kUsage;
        return nullptr;
    }
    status = kFailed;
    if (count == 0) {
        std::string message = "no node matches the path '" + path + "'";
        // A tag alone names nodes without an id; say which nodes have one.
        std::vector<DBNode*> near;
        // If this second lookup fails, `near` is empty and the message simply ends without
        // suggestions.
        long nearCount = addresses.Resolve(path, kSuggested, near, error, true);
        for (std::size_t i = 0; i < near.size(); ++i)
            message += (i == 0 ? "; with ids: " : ", ") + addresses.Of(near[i]);
        if (nearCount > static_cast<long>(kSuggested))
            message += ", ...";
        Error(file, message);
        return nullptr;
    }
    if (count > 1 && !first) {
        std::string message = "the path '" + path + "' matches " + std::to_string(count) +
                              " nodes (give one of these, or --first for the first):";
        for (DBNode* match : matches)
            message += "\n  " + addresses.Of(match);
        // With 23 matches, 20 are listed and "3 more" follows.
        if (count > static_cast<long>(kListedMatches))
            message += "\n  ... and " + std::to_string(count - static_cast<long>(kListedMatches)) +
                       " more";
        Error(file, message);
        return nullptr;
    }
    status = kOk;
    // At least one match is certain here, so front() is valid.
    return matches.front();
}

} // namespace tool
