// Edits of the real device files of ../shared/data, each copied into a
// temporary directory: a changed value, an added attribute, an added node
// and a removed node each change only the lines of the edit (every comment
// and all character data stay), and the file loads back as the edited tree.
#include <cctype>
#include <filesystem>
#include <functional>
#include <vector>

#include "SourceEditsSupport.h"
#include "targetdb/TargetDBExtension.h"

namespace sourceedits {
namespace {

const char* const kRealFiles[] = {
    "svd/svd-spec/ARM_Example.svd",
    "svd/pico-sdk/RP2040.svd",
    "svd/stm32h7xx-dfp/STM32H753.svd",
    "atdf/avr-device-vendor/atmega328p.atdf",
    "atdf/avr-device-vendor/avr128db48.atdf",
    "pdsc/infineon-cmsis-packs/Cypress.PMG1_DFP.pdsc",
    "pdsc/infineon-cmsis-packs/Infineon.CAT1A_DFP.pdsc",
    "pdsc/stm32f4xx-dfp/Keil.STM32F4xx_DFP.pdsc",
    "pdsc/threadx-cmsis-packs/Microsoft.AzureRTOS-ThreadX.pdsc",
    "pdsc/pack-spec-schema/PACK.xsd",
    "svd/svd-spec/CMSIS-SVD.xsd",
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The lines that differ between two texts, once their common first and last
// lines are set aside.
struct Change {
    std::vector<std::string> before, after;
};
Change Changed(const std::string& a, const std::string& b) {
    std::vector<std::string> x = Lines(a), y = Lines(b);
    std::size_t head = 0;
    while (head < x.size() && head < y.size() && x[head] == y[head])
        ++head;
    std::size_t tail = 0;
    while (tail + head < x.size() && tail + head < y.size() &&
           x[x.size() - 1 - tail] == y[y.size() - 1 - tail])
        ++tail;
    return {std::vector<std::string>(x.begin() + head, x.end() - tail),
            std::vector<std::string>(y.begin() + head, y.end() - tail)};
}

// The nodes below the top element in document order, without recursion.
std::vector<DBNode*> NodesBelowTop(TargetDB* db) {
    std::vector<DBNode*> nodes;
    DBNode* top = db->GetRoot()->GetFirstChild();
    std::vector<DBNode*> stack;
    for (DBNode* c = top->GetFirstChild(); c != db->GetNullNode(); c = c->GetNextSibling())
        stack.insert(stack.begin(), c);
    while (!stack.empty()) {
        DBNode* n = stack.back();
        stack.pop_back();
        nodes.push_back(n);
        std::vector<DBNode*> children;
        for (DBNode* c = n->GetFirstChild(); c != db->GetNullNode(); c = c->GetNextSibling())
            children.push_back(c);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return nodes;
}

struct Operation {
    const char* name;
    // Makes the edit; false when the file offers nothing to make it on.
    std::function<bool(TargetDB* db)> edit;
    // Checks the lines that changed.
    std::function<void(const Change& change)> check;
};

DBNode* FirstWithAttribute(TargetDB* db) {
    for (DBNode* n : NodesBelowTop(db))
        if (n->GetFirstAttribute() != db->GetNullAttribute())
            return n;
    return db->GetRoot()->GetFirstChild();
}

const Operation kOperations[] = {
    {"Value",
     [](TargetDB* db) {
         DBNode* n = FirstWithAttribute(db);
         DBAttribute* a = n->GetFirstAttribute();
         if (a == db->GetNullAttribute())
             return false;
         std::string value = std::string(a->GetValue()) + "-edited";
         db->SetAttribute(n, a->GetName(), value.c_str());
         return true;
     },
     [](const Change& c) {
         ASSERT_EQ(1u, c.before.size());
         ASSERT_EQ(1u, c.after.size());
         EXPECT_NE(std::string::npos, c.after[0].find("-edited"));
     }},
    {"NewAttribute",
     [](TargetDB* db) {
         db->SetAttribute(FirstWithAttribute(db), "targetdbNote", "added");
         return true;
     },
     [](const Change& c) {
         // On the tag's line, or on a line of its own after the last one.
         ASSERT_LE(c.before.size(), 1u);
         ASSERT_GE(c.after.size(), 1u);
         ASSERT_LE(c.after.size(), c.before.size() + 1);
         EXPECT_NE(std::string::npos, c.after.back().find("targetdbNote=\"added\""));
     }},
    {"NewNode",
     [](TargetDB* db) {
         DBNode* node = db->AddNode(db->GetRoot()->GetFirstChild(), "targetdbNew", "n1");
         db->SetAttribute(node, "kind", "test");
         return true;
     },
     [](const Change& c) {
         ASSERT_EQ(0u, c.before.size());
         ASSERT_EQ(1u, c.after.size());
         EXPECT_NE(std::string::npos, c.after[0].find("<targetdbNew id=\"n1\" kind=\"test\"/>"));
     }},
    {"Removal",
     [](TargetDB* db) {
         // The last node without children, which stands on a line of its own
         // in these files.
         std::vector<DBNode*> nodes = NodesBelowTop(db);
         for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
             if ((*it)->GetFirstChild() == db->GetNullNode()) {
                 return static_cast<TargetDBExtension*>(db)->RemoveNode(*it) == 0;
             }
         return false;
     },
     [](const Change& c) {
         ASSERT_GE(c.before.size(), 1u);
         EXPECT_EQ(0u, c.after.size());
     }},
};

struct RealCase {
    const char* file;
    const Operation* operation;
};

std::vector<RealCase> AllCases() {
    std::vector<RealCase> cases;
    for (const char* file : kRealFiles)
        for (const Operation& op : kOperations)
            cases.push_back({file, &op});
    return cases;
}

class RealFiles : public SourceEditsTest, public ::testing::WithParamInterface<RealCase> {};

TEST_P(RealFiles, EditChangesOnlyItsLines) {
    const RealCase& c = GetParam();
    // A checkout without the data beside it (a build of a copy) has none.
    if (!std::filesystem::is_directory(TARGETDB_REAL_DATA))
        GTEST_SKIP() << "the real device files are not there: " << TARGETDB_REAL_DATA;
    const std::string original =
        testsupport::ReadFile(std::string(TARGETDB_REAL_DATA) + "/" + c.file);
    ASSERT_FALSE(original.empty()) << c.file;
    const std::string name = "copy.xml";
    Write({{name, original}});
    Load(name);
    ASSERT_TRUE(c.operation->edit(db));
    const std::string edited = Outline();
    ASSERT_EQ(0, db->WriteEdits(0)) << db->GetEditRefusal();
    const std::string now = testsupport::ReadFile(Path(name));
    c.operation->check(Changed(original, now));
    EXPECT_EQ(edited, Reloaded(name));
}

INSTANTIATE_TEST_SUITE_P(Files, RealFiles, ::testing::ValuesIn(AllCases()), [](const auto& info) {
    std::string file = info.param.file;
    file = file.substr(file.rfind('/') + 1);
    std::string name;
    for (char ch : file)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name + "_" + info.param.operation->name;
});

} // namespace
} // namespace sourceedits
