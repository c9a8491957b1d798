/* A plain C caller of the table of independent objects: two objects at once,
 * each with its own tree and settings, the marks of loaded and edited nodes,
 * removal from an object's own tree,
 * the failure values of released and wrong handles, and objects that outlive
 * the function table they were reached through. Exits 0 when every check
 * held. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "CChecks.h"
#include "targetdb/TargetDBCApi.h"

static const char board[] = TARGETDB_TEST_DATA "/edit/example.xml";
static const char system_file[] = TARGETDB_TEST_DATA "/load/include/top.xml";

static int has(const TargetDBCObjectApi* o, TargetDBObject* db, const char* path) {
    return o->FindNodeByPath(db, path) != o->GetRoot(NULL);
}

static int count(const TargetDBCObjectApi* o, TargetDBObject* db, const char* tag) {
    int n = 0;
    TargetDBNode* node = o->GetRoot(db);
    while ((node = o->FindNode(db, node, tag, "")) != o->GetRoot(NULL))
        ++n;
    return n;
}

int main(void) {
    TargetDBCApi* api = CreateParserC();
    const TargetDBCObjectApi* o;
    TargetDBObject *a, *b;
    TargetDBNode *null_node, *cpu, *dma;
    TargetDBAttribute* attr;

    if (api == NULL)
        return 1;
    o = TargetDBGetObjectApi(api);
    CHECK(o != NULL);
    if (o == NULL)
        return 1;
    CHECK(o->size >= offsetof(TargetDBCObjectApi, RemoveAttribute) + sizeof(void*));
    null_node = api->GetNullNode();
    CHECK(CreateParserC() == api);
    CHECK(TargetDBGetObjectApi(api) == o);
    DestroyParserC();

    a = o->Create();
    b = o->Create();
    CHECK(a != NULL && b != NULL && a != b);
    CHECK(o->GetRoot(a) != o->GetRoot(b));
    CHECK(o->GetRoot(a) != api->GetRoot());
    CHECK_STR(api->NodeGetTag(o->GetRoot(a)), "DB_ROOT");

    /* Settings stay with their object. */
    o->SetVerbose(a, 2);
    o->SetExpandIncludes(a, 0);
    o->SetRootFilter(a, "system/");
    o->SetSchemaLocation(a, "board.xsd");
    o->SetIncludeLimits(a, 3, 7);
    CHECK(o->GetVerbose(a) == 1);
    CHECK(o->GetExpandIncludes(a) == 0);
    CHECK_STR(o->GetRootFilter(a), "system/");
    CHECK_STR(o->GetSchemaLocation(a), "board.xsd");
    CHECK(o->GetMaxIncludeDepth(a) == 3 && o->GetMaxIncludedFiles(a) == 7);
    CHECK(o->GetVerbose(b) == 0);
    CHECK(o->GetExpandIncludes(b) == 1);
    CHECK_STR(o->GetRootFilter(b), "");
    CHECK_STR(o->GetSchemaLocation(b), "");
    CHECK(o->GetMaxIncludeDepth(b) == 64 && o->GetMaxIncludedFiles(b) == 100000);
    CHECK(api->GetVerbose() == 0);
    CHECK_STR(api->GetSchemaLocation(), "");
    o->SetVerbose(a, 0);
    o->SetSchemaLocation(a, "");

    /* Two trees at once; a follows no includes. */
    CHECK(o->ParseFile(a, system_file, 1) == 0);
    CHECK(o->ParseFile(b, system_file, 1) == 0);
    CHECK(has(o, a, "system:S/instance:c0"));
    CHECK(!has(o, a, "system:S/cpu:c0/reg:r0"));
    CHECK(has(o, b, "system:S/cpu:c0/reg:r0"));
    CHECK(api->NodeGetFirstChild(api->GetRoot()) == null_node);
    CHECK_STR(o->GetFileName(b), system_file);
    CHECK(o->GetStatus(b) == 0);
    CHECK(o->ParseFile(b, TARGETDB_TEST_DATA "/no/such.xml", 1) == -2);
    CHECK(o->GetStatus(b) == -2 && o->GetStatus(a) == 0);
    CHECK(strstr(o->ResolveFileName(b, board), "example.xml") != NULL);

    /* Marks: included content, and edits. */
    cpu = o->FindNodeByPath(b, "system:S/cpu:c0/reg:r0");
    CHECK(o->NodeGetIncluded(cpu) == 1);
    CHECK(o->NodeGetIncluded(o->FindNodeByPath(b, "system:S")) == 0);
    CHECK(o->NodeGetModified(cpu) == 0);
    dma = o->AddNode(a, o->FindNodeByPath(a, "system:S"), "dma", "d0");
    CHECK(dma != null_node);
    CHECK(o->NodeGetModified(dma) == 1);
    CHECK(o->AttributeGetModified(api->NodeGetFirstAttribute(dma)) == 1);
    attr = o->SetAttribute(b, cpu, "width", "32");
    CHECK_STR(api->AttributeGetValue(attr), "32");
    CHECK(o->AttributeGetModified(attr) == 1 && o->NodeGetModified(cpu) == 1);
    CHECK(o->FindNode(b, o->GetRoot(b), "dma", "") == null_node);
    CHECK(o->FindNode(a, o->GetRoot(a), "dma", "d0") == dma);

    /* Wrong handles give the failure values. */
    CHECK(o->FindNode(a, NULL, "dma", "") == null_node);
    CHECK(o->AddNode(a, (TargetDBNode*)attr, "x", "") == null_node);
    CHECK(o->SetAttribute(a, NULL, "x", "y") == api->GetNullAttribute());
    CHECK(o->NodeGetModified((TargetDBNode*)attr) == 0);
    CHECK(o->AttributeGetModified((TargetDBAttribute*)dma) == 0);
    CHECK(o->ParseFile(NULL, board, 1) == -1);
    CHECK_STR(o->GetFileName(NULL), "");

    /* Removal works on the object's own tree only. */
    CHECK(o->RemoveAttribute(a, cpu, "width") == -1);
    CHECK(o->RemoveAttribute(b, cpu, "width") == 0);
    CHECK(o->RemoveAttribute(b, cpu, "width") == -1);
    CHECK_STR(api->NodeGetAttributeValue(cpu, "width"), "");
    CHECK(o->RemoveNode(a, cpu) == -1);
    CHECK(o->RemoveNode(b, o->GetRoot(b)) == -1);
    CHECK(o->RemoveNode(NULL, cpu) == -1);
    CHECK(o->RemoveNode(b, (TargetDBNode*)api->GetNullAttribute()) == -1);
    CHECK(count(o, b, "reg") == 4);
    CHECK(o->RemoveNode(b, cpu) == 0);
    CHECK(count(o, b, "reg") == 3);
    CHECK(count(o, b, "cpu") == 4);

    /* Release: the handle is dead, the other object lives on. */
    o->Release(a);
    CHECK(o->GetRoot(a) == null_node);
    CHECK(o->ParseFile(a, board, 1) == -1);
    CHECK(o->GetStatus(a) == -1);
    CHECK(o->GetVerbose(a) == 0);
    CHECK_STR(o->GetRootFilter(a), "");
    CHECK(o->GetMaxIncludeDepth(a) == 0);
    o->Release(a);
    o->Release(NULL);
    CHECK(has(o, b, "system:S/cpu:c1/reg:r1"));

    /* Include and instance elements: the run of an include node, a new one
     * loaded, and removal of a grafted node with its include node. */
    o->Reset(b);
    CHECK(o->ParseFile(b, system_file, 1) == 0);
    {
        TargetDBNode* system = o->FindNodeByPath(b, "system:S");
        TargetDBNode* first = api->NodeGetFirstChild(system);
        TargetDBNode* grafted = api->NodeGetNextSibling(first);
        TargetDBNode* added;
        CHECK_STR(api->NodeGetTag(first), "instance");
        CHECK(o->GetIncludeNode(b, grafted) == first);
        CHECK(o->GetLastGrafted(b, first) == grafted);
        CHECK(o->GetLastGrafted(b, grafted) == null_node);
        CHECK(o->GetIncludeNode(NULL, grafted) == null_node);
        CHECK(o->AddInclude(b, system, "chip", "leaf.xml", "x") == null_node);
        added = o->AddInclude(b, system, "instance", "leaf.xml", "L9");
        CHECK(added != null_node && o->GetStatus(b) == 0);
        CHECK(o->GetIncludeNode(b, api->NodeGetNextSibling(added)) == added);
        CHECK(o->RemoveNode(b, grafted) == 0);
        CHECK(api->NodeGetFirstChild(system) != first);
        CHECK(o->AddInclude(NULL, system, "include", "leaf.xml", NULL) == null_node);
    }

    /* Objects do not depend on the function table's count. */
    DestroyParserC();
    o->Reset(b);
    CHECK(o->FindNodeByPath(b, "system:S") == null_node);
    CHECK(o->ParseFile(b, board, 1) == 0);
    CHECK(has(o, b, "board:b1/cpu:c0"));
    o->Release(b);

    return checks_status();
}
