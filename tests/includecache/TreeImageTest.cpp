// The kept copy of an included file's tree: what is built from it equals
// what was captured, node for node, flags and attribute marks included, for
// trees too deep or too wide for a recursive walk; and every build is a tree
// of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/CDBNode.h"
#include "model/DBNodeMgr.h"
#include "model/TreeImage.h"

using namespace targetdb;

namespace {

// The storage of the trees made here, as a database object owns its tree's.
TreeStorage& Storage() {
    static StorageRef storage = StorageRef::Adopt(TreeStorage::Make());
    return *storage;
}

CDBNode* NewNode(const char* tag, CDBNode* parent) {
    CDBNode* n = DBNodeMgr::CreateNode(parent != nullptr ? parent->Storage() : Storage());
    n->SetTag(tag);
    if (parent != nullptr) {
        parent->AppendChild(n);
        n->SetParent(parent);
    }
    return n;
}

void AddAttribute(CDBNode* n, const char* name, const char* value, bool modified = false) {
    CDBAttribute* a = new (n->Storage()) CDBAttribute();
    a->SetName(name);
    a->SetValue(value);
    a->modified = modified;
    n->AppendAttribute(a);
}

// The first difference between the chains headed by `a` and `b`, walked
// side by side without recursion; "" when they are equal.
std::string Difference(DBNode* a, DBNode* b) {
    // The work list lives on the heap, so a tree of 100000 levels costs vector entries and not
    // call frames.
    std::vector<std::pair<DBNode*, DBNode*>> pending{{a, b}};
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        // Chains end in NULL_NODE, not nullptr. When just one side has ended, there is no pair
        // left to compare.
        if ((x == NULL_NODE) != (y == NULL_NODE))
            return "the chains differ in length";
        if (x == NULL_NODE)
            continue;
        // Must follow the test for the end of both chains: there both sides are the same sentinel,
        // which would otherwise count as a shared node.
        if (x == y)
            return "a node is shared";
        CDBNode* p = static_cast<CDBNode*>(x);
        CDBNode* q = static_cast<CDBNode*>(y);
        std::string tag = p->GetTag();
        if (tag != q->GetTag() || p->modified != q->modified || p->saveRoot != q->saveRoot ||
            p->included != q->included || p->includeRef != q->includeRef)
            return "node " + tag + " differs";
        DBAttribute* s = p->GetFirstAttribute();
        DBAttribute* t = q->GetFirstAttribute();
        for (; s != NULL_ATTRIBUTE && t != NULL_ATTRIBUTE; s = s->GetNext(), t = t->GetNext())
            if (std::string(s->GetName()) != t->GetName() ||
                std::string(s->GetValue()) != t->GetValue() ||
                static_cast<CDBAttribute*>(s)->modified !=
                    static_cast<CDBAttribute*>(t)->modified ||
                static_cast<CDBAttribute*>(s)->contributed !=
                    static_cast<CDBAttribute*>(t)->contributed)
                return "an attribute of " + tag + " differs";
        // At least one list has ended by now, so the two pointers are equal only if both stopped
        // at the sentinel.
        if (s != t)
            return "the attributes of " + tag + " differ in number";
        for (DBNode* c = q->GetFirstChild(); c != NULL_NODE; c = c->GetNextSibling())
            if (c->GetParent() != q)
                return "a child of the copy of " + tag + " has a wrong parent";
        // Siblings go in first, so that the children are popped first and the difference reported
        // is the first in document order.
        pending.push_back({p->GetNextSibling(), q->GetNextSibling()});
        pending.push_back({p->GetFirstChild(), q->GetFirstChild()});
    }
    return "";
}

TEST(TreeImage, BuildsWhatItCapturedMarksAndAll) {
    CDBNode* root = NewNode("DB_ROOT", nullptr);
    CDBNode* top = NewNode("board", root);
    AddAttribute(top, "id", "b1");
    AddAttribute(top, "long", "a value longer than what fits in place");
    top->included = true;
    CDBNode* inc = NewNode("include", top);
    inc->includeRef = true;
    AddAttribute(inc, "href", "x.xml");
    CDBNode* edited = NewNode("cpu", top);
    edited->modified = true;
    edited->saveRoot = true;
    AddAttribute(edited, "id", "c0");
    AddAttribute(edited, "clock", "100", true);
    AddAttribute(edited, "merged", "from the includer");
    static_cast<CDBAttribute*>(edited->FindAttribute("merged"))->contributed = true;
    NewNode("empty", top);
    CDBNode* second = NewNode("second", root); // a sibling of the top node

    TreeImage image;
    image.Capture(top);
    CDBNode* copy = image.Build(Storage());
    EXPECT_EQ(Difference(top, copy), "");
    EXPECT_EQ(copy->GetParent(), NULL_NODE);
    CDBNode* again = image.Build(Storage());
    EXPECT_EQ(Difference(copy, again), "");
    delete copy;
    delete again;

    image.Capture(second);
    CDBNode* one = image.Build(Storage());
    EXPECT_EQ(Difference(second, one), "");
    delete one;

    image.Capture(NULL_NODE);
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(image.Build(Storage()), nullptr);
    delete root;
}

// Built into the storage of another tree, whose name table numbers names
// otherwise, the copy still has the captured tags and attribute names.
TEST(TreeImage, BuildsIntoAnotherTreesStorage) {
    CDBNode* top = NewNode("board", nullptr);
    AddAttribute(top, "id", "b1");
    AddAttribute(top, "only-here", "1", true);
    AddAttribute(NewNode("cpu", top), "clock", "100");
    TreeImage image;
    image.Capture(top);
    StorageRef other = StorageRef::Adopt(TreeStorage::Make());
    other->names.Intern("cpu"); // a number the first storage gave another name
    CDBNode* copy = image.Build(*other);
    EXPECT_EQ(&copy->Storage(), other.get());
    EXPECT_EQ(Difference(top, copy), "");
    delete copy;
    delete top;
}

TEST(TreeImage, CopiesDeepAndWideTreesWithoutRecursion) {
    struct Shape {
        const char* name;
        int depth;
        int width;
    };
    for (Shape shape : {Shape{"100000 levels", 100000, 1}, Shape{"100000 siblings", 1, 100000}}) {
        SCOPED_TRACE(shape.name);
        CDBNode* top = NewNode("top", nullptr);
        CDBNode* n = top;
        for (int i = 1; i < shape.depth; ++i) {
            n = NewNode("d", n);
            AddAttribute(n, "id", std::to_string(i).c_str());
        }
        for (int i = 1; i < shape.width; ++i)
            AddAttribute(NewNode("w", top), "id", std::to_string(i).c_str());
        TreeImage image;
        image.Capture(top);
        CDBNode* copy = image.Build(Storage());
        EXPECT_EQ(Difference(top, copy), "");
        delete copy;
        delete top;
    }
}

} // namespace
