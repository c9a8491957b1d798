#include "Merges.h"

#include <map>
#include <string>

namespace tool {

std::vector<std::pair<DBNode*, DBNode*>> MergingSiblings(Database& database) {
    std::vector<std::pair<DBNode*, DBNode*>> pairs;
    TargetDBStructure& structure = database.structure();
    std::vector<DBNode*> work{database.db().GetRoot()};
    while (!work.empty()) {
        DBNode* node = work.back();
        work.pop_back();
        // The first written child with each tag and id; a child without an
        // "id" counts as having an empty one, but only a child with one is
        // merged into an earlier sibling.
        std::map<std::pair<std::string, std::string>, DBNode*> first;
        std::vector<DBNode*> written;
        for (DBNode* c = node->GetFirstChild(); !database.IsNull(c); c = c->GetNextSibling()) {
            if (!database.IsNull(structure.GetLastGrafted(c)))
                continue; // an include node: not written expanded
            written.push_back(c);
            DBAttribute* id = c->FindAttribute("id");
            std::pair<std::string, std::string> key{c->GetTag(),
                                                    database.IsNull(id) ? "" : id->GetValue()};
            auto [at, added] = first.emplace(key, c);
            if (!added && !database.IsNull(id))
                pairs.emplace_back(at->second, c);
        }
        for (auto it = written.rbegin(); it != written.rend(); ++it)
            work.push_back(*it);
    }
    return pairs;
}

} // namespace tool
