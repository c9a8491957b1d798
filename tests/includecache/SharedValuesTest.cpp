// The copies of a kept include share the long values of the file's first
// load rather than each holding its own. Sharing must stay invisible: every
// copy reads the file's values byte for byte (plain ASCII, beyond ASCII, and
// longer than the tree's text pools take), and editing, removing or
// releasing one copy, or the first load itself, leaves every other copy's
// values as they were, also when new values are made in the room a released
// one would have left.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Files.h"
#include "database/CTargetDB.h"
#include "model/CDBNode.h"
#include "model/DBNodeMgr.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// One attribute of the included file's register with a value longer than
// fits in place.
struct LongValue {
    const char* name;
    std::string value;
};

const std::vector<LongValue>& Values() {
    static const std::vector<LongValue> values = {
        {"description", "Control register of the peripheral: enables the clock and the DMA"},
        {"name", "CTRL_ENABLE_CLOCK_DMA"},
        // Beyond ASCII: converted to UTF-8 on its way in.
        {"note", "Temp\xC3\xA9rature du registre de contr\xC3\xB4le, en \xC2\xB0" "C"},
        // Longer than the largest text of the pools.
        {"long", std::string(300, 'x') + "end"},
    };
    return values;
}

constexpr int kCopies = 4;

// A top file with kCopies instance elements of one peripheral file, whose
// register carries Values(); the first instance is parsed, the others are
// built from its kept copy.
std::string WriteDatabase(const TempDir& dir) {
    std::string reg = "  <register id=\"R0\" offset=\"0x0\"";
    for (const LongValue& v : Values())
        reg += std::string(" ") + v.name + "=\"" + v.value + "\"";
    reg += "/>\n";
    WriteFile(dir / "periph.xml", "<peripheral id=\"P\" size=\"0x1000\">\n" + reg +
                                      "  <register id=\"R1\" offset=\"0x4\"/>\n</peripheral>\n");
    std::string top = "<device id=\"D\">\n";
    for (int i = 0; i < kCopies; ++i)
        top += "  <instance href=\"periph.xml\" id=\"U" + std::to_string(i) + "\"/>\n";
    top += "</device>\n";
    WriteFile(dir / "top.xml", top);
    return dir / "top.xml";
}

class SharedValues : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, db.ParseFile(WriteDatabase(dir).c_str(), true)); }

    // The register R0 of copy `i`.
    DBNode* Register(int i) {
        DBNode* device = db.GetRoot()->FindChild("device", "D");
        DBNode* copy = device->FindChild("peripheral", ("U" + std::to_string(i)).c_str());
        return copy == NULL_NODE ? NULL_NODE : copy->FindChild("register", "R0");
    }

    // Every copy but those in `skip` still reads the file's values.
    void ExpectUntouched(const std::vector<int>& skip) {
        for (int i = 0; i < kCopies; ++i) {
            if (std::find(skip.begin(), skip.end(), i) != skip.end())
                continue;
            SCOPED_TRACE("copy " + std::to_string(i));
            DBNode* r = Register(i);
            ASSERT_NE(NULL_NODE, r);
            for (const LongValue& v : Values())
                EXPECT_EQ(v.value, r->GetAttributeValue(v.name)) << v.name;
        }
    }

    // New long values of every length the shared ones have, made in this
    // tree, so that the room of any text released by mistake is taken again.
    void MakeNewValues() {
        DBNode* device = db.GetRoot()->FindChild("device", "D");
        for (const LongValue& v : Values())
            for (int k = 0; k < 4; ++k)
                db.SetAttribute(device, (std::string(v.name) + std::to_string(k)).c_str(),
                                std::string(v.value.size(), static_cast<char>('a' + k)).c_str());
    }

    TempDir dir;
    CTargetDB db;
};

TEST_F(SharedValues, EveryCopyReadsTheFilesValues) {
    ExpectUntouched({});
}

TEST_F(SharedValues, EditingOneCopyLeavesTheOthers) {
    for (int edited : {0, 2}) {
        SCOPED_TRACE("edited copy " + std::to_string(edited));
        for (const LongValue& v : Values())
            db.SetAttribute(Register(edited), v.name, ("changed " + v.value).c_str());
        MakeNewValues();
        for (const LongValue& v : Values())
            EXPECT_EQ("changed " + v.value, Register(edited)->GetAttributeValue(v.name));
    }
    ExpectUntouched({0, 2});
}

TEST_F(SharedValues, RemovingTheFirstLoadOrACopyLeavesTheOthers) {
    DBNode* device = db.GetRoot()->FindChild("device", "D");
    // The first load's peripheral, then a copy, then a copy's register alone.
    ASSERT_EQ(0, db.RemoveNode(device->FindChild("peripheral", "U0")));
    ASSERT_EQ(0, db.RemoveNode(device->FindChild("peripheral", "U1")));
    ASSERT_EQ(0, db.RemoveNode(Register(2)));
    MakeNewValues();
    DBNode* r = Register(3);
    ASSERT_NE(NULL_NODE, r);
    for (const LongValue& v : Values())
        EXPECT_EQ(v.value, r->GetAttributeValue(v.name)) << v.name;
}

TEST_F(SharedValues, RemovingAnAttributeOfOneCopyLeavesTheOthers) {
    for (const LongValue& v : Values())
        ASSERT_EQ(0, db.RemoveAttribute(Register(1), v.name)) << v.name;
    MakeNewValues();
    for (const LongValue& v : Values())
        EXPECT_EQ(NULL_ATTRIBUTE, Register(1)->FindAttribute(v.name)) << v.name;
    ExpectUntouched({1});
}

// A second parse into the same tree merges the file into the copies again:
// their shared values are overwritten with equal ones and stay readable.
TEST_F(SharedValues, ASecondParseMergesIntoTheCopies) {
    ASSERT_EQ(0, db.ParseFile((dir / "top.xml").c_str(), true));
    MakeNewValues();
    ExpectUntouched({});
}

} // namespace
