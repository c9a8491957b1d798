/* A plain C caller of the function table: it loads a database split over
 * several files, walks, searches, edits, saves and dumps it, and checks the
 * failure values that wrong or missing handles give. Exits 0 when every check
 * held. */
#define _POSIX_C_SOURCE 200809L

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "CChecks.h"
#include "targetdb/TargetDBCApi.h"

/* The table's layout is what callers index: 29 entries and four spare slots. */
typedef char entry_28_is_AttributeGetNext
    [offsetof(TargetDBCApi, AttributeGetNext) == 28 * sizeof(void*) ? 1 : -1];
/* An array type of size -1 does not compile, so a table that grows or shrinks stops the build here
   instead of moving the slots that callers count on. */
typedef char table_has_33_slots[sizeof(TargetDBCApi) == 33 * sizeof(void*) ? 1 : -1];

/* Joined in front of kept_after_edits by test_database. The second newline gives the empty line
   between the declaration and the root element. */
static const char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";

/* A growing text buffer. */
typedef struct {
    /* NULL until the first text_add, and ends with a zero byte from then on. Whoever receives the
       pointer from read_file or describe frees it. */
    char* text;
    /* Counts the characters without the closing zero byte, so it is also the place where the next
       text goes. */
    size_t length;
    /* Bytes allocated, closing zero byte included; 0 while nothing is allocated. */
    size_t capacity;
} Text;

/* Appends a copy of s. An empty s still allocates and writes the closing zero byte, which callers
   use to turn "nothing added" into "" instead of NULL. */
static void text_add(Text* t, const char* s) {
    size_t n = strlen(s);
    if (t->length + n + 1 > t->capacity) {
        size_t capacity = t->capacity ? t->capacity : 256;
        /* Doubles until the old text, the new one and the zero byte fit: with length 250, capacity
           256 and 300 new characters, 551 bytes are needed, so 256 goes to 512 and then 1024. */
        while (t->length + n + 1 > capacity)
            capacity *= 2;
        /* On the first call text is NULL and realloc acts as malloc. */
        t->text = realloc(t->text, capacity);
        if (t->text == NULL)
            abort();
        t->capacity = capacity;
    }
    /* Copying n + 1 bytes overwrites the old zero byte and brings the new one along; length then
       grows by n only. */
    memcpy(t->text + t->length, s, n + 1);
    t->length += n;
}

/* Returns the whole file as one string that the caller frees, or NULL when it cannot be opened.
   Meant for text, as text_add measures each block with strlen. */
static char* read_file(const char* path) {
    FILE* f = fopen(path, "rb");
    Text t = {NULL, 0, 0};
    char buffer[4096];
    size_t n;
    if (f == NULL)
        return NULL;
    /* Makes an empty file come back as "", so that NULL keeps the single meaning "could not be
       opened". */
    text_add(&t, "");
    /* Reads at most 4095 bytes at a time, which leaves room for the zero byte put at buffer[n]. */
    while ((n = fread(buffer, 1, sizeof buffer - 1, f)) > 0) {
        buffer[n] = '\0';
        text_add(&t, buffer);
    }
    fclose(f);
    return t.text;
}

/* The tree below the root, one line per node: two blanks per level, the tag,
 * and " name=value" per attribute. Walks with parent links, not recursion. */
static char* describe(TargetDBCApi* api) {
    Text t = {NULL, 0, 0};
    TargetDBNode* null_node = api->GetNullNode();
    TargetDBNode* root = api->GetRoot();
    /* Starting below the root keeps DB_ROOT out of the text. In an empty tree this is already the
       null node, and the result is "". */
    TargetDBNode* node = api->NodeGetFirstChild(root);
    int depth = 0;
    text_add(&t, "");
    while (node != null_node) {
        TargetDBAttribute* a;
        int i;
        for (i = 0; i < depth; ++i)
            text_add(&t, "  ");
        text_add(&t, api->NodeGetTag(node));
        for (a = api->NodeGetFirstAttribute(node); a != api->GetNullAttribute();
             a = api->AttributeGetNext(a)) {
            text_add(&t, " ");
            text_add(&t, api->AttributeGetName(a));
            text_add(&t, "=");
            text_add(&t, api->AttributeGetValue(a));
        }
        text_add(&t, "\n");
        /* Children come before siblings, so a node's line is followed at once by the lines of its
           subtree, one level deeper. */
        if (api->NodeGetFirstChild(node) != null_node) {
            node = api->NodeGetFirstChild(node);
            ++depth;
            continue;
        }
        /* A leaf without a next sibling climbs until an ancestor has one. After reg r1 at depth 3
           one step reaches regs at depth 2, whose next sibling is clock, so clock is printed at
           depth 2. */
        while (node != root && node != null_node && api->NodeGetNextSibling(node) == null_node) {
            node = api->NodeGetParent(node);
            --depth;
        }
        /* Reaching the root means that every subtree is done, so the walk ends there. Depth is -1
           by then, but no further line uses it. */
        node = (node == root || node == null_node) ? null_node : api->NodeGetNextSibling(node);
    }
    return t.text;
}

/* What NodePrint writes for a node. */
static char* dump(TargetDBCApi* api, TargetDBNode* node, int32_t indent) {
    char* buffer = NULL;
    size_t size = 0;
    /* The stream allocates the buffer itself, and the caller of dump has to free it. */
    FILE* stream = open_memstream(&buffer, &size);
    if (stream == NULL)
        abort();
    api->NodePrint(node, stream, indent);
    /* The buffer pointer is valid only after a flush or close, so it must not be returned earlier.
       With nothing printed it is an empty string, which test_bad_handles compares against. */
    fclose(stream);
    return buffer;
}

/* The include and instance elements stay in the tree, each followed by the element it brought in,
   which carries an href to its file. Both uarts come from one file, yet each has the id and base
   of its own instance. Entities are already decoded, as in "Eval & Test". */
static const char split_tree[] = "board id=eval1 title=Eval & Test vendor=Acme\n"
                                 "  include href=parts/cpu.xml id=c0\n"
                                 "  cpu id=c0 core=cortex-m4 fpu=yes href=parts/cpu.xml\n"
                                 "    include href=regs.xml\n"
                                 "    regs id=core href=regs.xml\n"
                                 "      reg id=r0 offset=0x00 desc=control <ctl>\n"
                                 "      reg id=r1 offset=0x04\n"
                                 "    clock id=sys mhz=168\n"
                                 "  instance href=uart.xml id=uart0 base=0x40001000\n"
                                 "  uart id=uart0 kind=16550 href=uart.xml base=0x40001000\n"
                                 "    reg id=data offset=0x0\n"
                                 "    reg id=status offset=0x4 reset=0x60\n"
                                 "  instance href=uart.xml id=uart1 base=0x40002000\n"
                                 "  uart id=uart1 kind=16550 href=uart.xml base=0x40002000\n"
                                 "    reg id=data offset=0x0\n"
                                 "    reg id=status offset=0x4 reset=0x60\n"
                                 "  memory id=sram size=0x10000 access=rw\n";

/* Content from included files appears only where it was edited: the path cpu, regs, reg is written
   with ids alone, plus the offset that changed. The clock, reg r0 and both uart subtrees are left
   out because nothing in them was touched. */
static const char kept_after_edits[] =
    "<board id=\"eval1\" title=\"Eval &amp; Test\" vendor=\"Acme\">\n"
    "  <include href=\"parts/cpu.xml\" id=\"c0\"/>\n"
    "  <cpu id=\"c0\">\n"
    "    <regs id=\"core\">\n"
    "      <reg id=\"r1\" offset=\"0x08\"/>\n"
    "      <reg id=\"r2\"/>\n"
    "    </regs>\n"
    "  </cpu>\n"
    "  <instance href=\"uart.xml\" id=\"uart0\" base=\"0x40001000\"/>\n"
    "  <instance href=\"uart.xml\" id=\"uart1\" base=\"0x40002000\"/>\n"
    "  <memory id=\"sram\" size=\"0x10000\" access=\"rw\"/>\n"
    "</board>\n";

/* Shows the marks after the edits of test_database: r1 and its offset are modified, the new r2 and
   its id too, while r0 has no mark. Values are printed raw, so "<ctl>" is not escaped here. */
static const char regs_dump[] = "Tag: regs <save-root>\n"
                                "    id = core\n"
                                "    href = regs.xml\n"
                                "  Tag: reg\n"
                                "      id = r0\n"
                                "      offset = 0x00\n"
                                "      desc = control <ctl>\n"
                                "  Tag: reg <modified> <save-root>\n"
                                "      id = r1\n"
                                "      offset = 0x08 <modified>\n"
                                "  Tag: reg <modified> <save-root>\n"
                                "      id = r2 <modified>\n";

/* Create and destroy: one table per process, counted; a destroy without a
 * create changes nothing. */
static void test_lifecycle(void) {
    TargetDBCApi* api;
    TargetDBCApi* again;

    DestroyParserC(); /* nothing to destroy */
    api = CreateParserC();
    CHECK(api != NULL);
    if (api == NULL)
        return;
    api->SetVerbose(1);
    /* The extra node and the verbose setting are traces that the next object must not show. */
    CHECK(api->AddNode(api->GetRoot(), "mark", "1") != api->GetNullNode());
    DestroyParserC(); /* the last reference: the object goes */

    api = CreateParserC();
    CHECK(api != NULL);
    if (api == NULL)
        return;
    /* Setting and tree are both back to their start values, so this is a fresh object and not the
       earlier one kept alive. */
    CHECK(api->GetVerbose() == 0);
    CHECK(api->NodeGetFirstChild(api->GetRoot()) == api->GetNullNode());
    again = CreateParserC();
    /* A second create hands out the same table and only raises the count to two, so two destroys
       are needed below. */
    CHECK(again == api);
    api->SetVerbose(1);
    DestroyParserC(); /* one reference is left */
    CHECK(api->GetVerbose() == 1);
    CHECK_STR(api->NodeGetTag(api->GetRoot()), "DB_ROOT");
    DestroyParserC();

    api = CreateParserC();
    CHECK(api != NULL);
    if (api == NULL)
        return;
    /* Verbose was 1 until the second destroy; reading 0 shows that the object really went when the
       count reached zero. */
    CHECK(api->GetVerbose() == 0);
    DestroyParserC();
}

/* Settings, resolution and the sentinels. */
static void test_settings(TargetDBCApi* api, const char* board_file) {
    const char* resolved;
    TargetDBNode* null_node = api->GetNullNode();
    TargetDBAttribute* null_attribute = api->GetNullAttribute();

    api->SetVerbose(2);
    /* Any non-zero value is stored as 1, so 2 does not come back as 2. */
    CHECK(api->GetVerbose() == 1);
    api->SetVerbose(0);
    CHECK(api->GetVerbose() == 0);
    CHECK_STR(api->GetSchemaLocation(), "");
    api->SetSchemaLocation("boards.xsd");
    CHECK_STR(api->GetSchemaLocation(), "boards.xsd");
    /* Reset clears settings as well as the tree, so a schema location has to be set again after
       it. */
    api->Reset();
    CHECK_STR(api->GetSchemaLocation(), "");

    /* A name that cannot be resolved gives an empty string, not NULL. */
    CHECK_STR(api->ResolveFileName("no-such-database-file.xml"), "");
    CHECK_STR(api->ResolveFileName("/no/such/directory/board.xml"), "");
    resolved = api->ResolveFileName(board_file);
    /* The directory depends on where the test data lies, so only the leading slash and the last
       ten characters are compared. */
    CHECK(resolved != NULL && resolved[0] == '/' &&
          strcmp(resolved + strlen(resolved) - strlen("/board.xml"), "/board.xml") == 0);

    CHECK(null_node != NULL && null_attribute != NULL);
    /* The sentinels are real objects with texts of their own, unlike a bad handle, whose tag reads
       as "". */
    CHECK_STR(api->NodeGetTag(null_node), "NULL_NODE");
    CHECK_STR(api->NodeGetPath(null_node), "");
    /* Every link of the null node leads back to a sentinel, so a walk that goes one step too far
       stays on it. */
    CHECK(api->NodeGetParent(null_node) == null_node);
    CHECK(api->NodeGetFirstChild(null_node) == null_node);
    CHECK(api->NodeGetNextSibling(null_node) == null_node);
    CHECK(api->NodeGetFirstAttribute(null_node) == null_attribute);
    CHECK_STR(api->AttributeGetName(null_attribute), "NULL_ATTRIBUTE");
    CHECK_STR(api->AttributeGetValue(null_attribute), "");
    CHECK(api->AttributeGetNext(null_attribute) == null_attribute);
    CHECK(api->NodeGetParent(api->GetRoot()) == null_node);
    /* A file that is not found gives -2, while a refused save gives -1. */
    CHECK(api->ParseFile("no-such-database-file.xml", 0) == -2);
}

/* Missing handles and handles of the wrong kind give the failure values and
 * change nothing. */
static void test_bad_handles(TargetDBCApi* api) {
    TargetDBNode* null_node = api->GetNullNode();
    TargetDBAttribute* null_attribute = api->GetNullAttribute();
    TargetDBNode* board = api->NodeGetFirstChild(api->GetRoot());
    TargetDBAttribute* attribute = api->NodeGetFirstAttribute(board);
    /* Each handle given to the entries of the other kind. */
    TargetDBNode* attribute_as_node = (TargetDBNode*)(void*)attribute;
    /* The detour through void* lets the handle pass as the other type; the library has to notice
       the wrong kind at run time. */
    TargetDBAttribute* node_as_attribute = (TargetDBAttribute*)(void*)board;
    TargetDBNode* bad_nodes[2];
    TargetDBAttribute* bad_attributes[2];
    /* Taken before the bad calls and compared with the tree afterwards, to prove that refused adds
       and sets left no trace. */
    char* before = describe(api);
    char* after;
    char* printed;
    int i;

    bad_nodes[0] = NULL;
    bad_nodes[1] = attribute_as_node;
    bad_attributes[0] = NULL;
    bad_attributes[1] = node_as_attribute;
    /* Needs a loaded board with attributes. Otherwise the wrong-kind node handle would be the null
       attribute and not a real one. */
    CHECK(attribute != null_attribute);
    for (i = 0; i < 2; ++i) {
        TargetDBNode* n = bad_nodes[i];
        TargetDBAttribute* a = bad_attributes[i];
        CHECK(api->FindNode(n, "", "") == null_node);
        CHECK(api->AddNode(n, "extra", "x") == null_node);
        CHECK(api->SetAttribute(n, "extra", "x") == null_attribute);
        CHECK_STR(api->NodeGetTag(n), "");
        CHECK_STR(api->NodeGetPath(n), "");
        CHECK(api->NodeGetParent(n) == null_node);
        CHECK(api->NodeGetFirstChild(n) == null_node);
        CHECK(api->NodeGetNextSibling(n) == null_node);
        CHECK(api->NodeGetFirstAttribute(n) == null_attribute);
        CHECK_STR(api->NodeGetAttributeValue(n, "id"), "");
        CHECK(api->NodeFindChild(n, "cpu", "c0") == null_node);
        CHECK(api->NodeFindAttribute(n, "id") == null_attribute);
        /* A bad handle prints nothing at all, while the null node further down prints its one tag
           line. */
        printed = dump(api, n, 0);
        CHECK_STR(printed, "");
        free(printed);
        CHECK_STR(api->AttributeGetName(a), "");
        CHECK_STR(api->AttributeGetValue(a), "");
        CHECK(api->AttributeGetNext(a) == null_attribute);
    }
    /* Missing texts. */
    CHECK(api->AddNode(board, NULL, "x") == null_node);
    CHECK(api->AddNode(board, "extra", NULL) == null_node);
    CHECK(api->SetAttribute(board, NULL, "x") == null_attribute);
    CHECK(api->SetAttribute(board, "title", NULL) == null_attribute);
    CHECK(api->FindNodeByPath(NULL) == null_node);
    CHECK(api->SaveFile(NULL, 2, 1, 0) == -1);
    after = describe(api);
    CHECK_STR(after, before);
    free(before);
    free(after);
    printed = dump(api, null_node, 0);
    CHECK_STR(printed, "Tag: NULL_NODE\n");
    free(printed);
}

static void test_database(TargetDBCApi* api, const char* data, const char* dir) {
    char board_file[1024];
    char flat_file[1024];
    char out_file[1024];
    char expected[4096];
    char* text;
    const char* file_name;
    TargetDBNode* null_node = api->GetNullNode();
    TargetDBNode* board;
    TargetDBNode* memory;
    TargetDBNode* status0;
    TargetDBNode* status1;
    TargetDBNode* r1;
    TargetDBNode* regs;
    TargetDBNode* r2;
    TargetDBAttribute* attribute;
    int count;

    snprintf(board_file, sizeof board_file, "%s/golden/split/board.xml", data);
    snprintf(flat_file, sizeof flat_file, "%s/golden/flat.xml", data);
    snprintf(out_file, sizeof out_file, "%s/out.xml", dir);

    /* Has to run before the load, because it calls Reset, which would empty the tree. */
    test_settings(api, board_file);

    /* Load and walk. */
    CHECK(api->ParseFile(board_file, 1) == 0);
    file_name = api->GetFileName();
    CHECK(file_name != NULL && file_name[0] == '/' &&
          strcmp(file_name + strlen(file_name) - strlen("/board.xml"), "/board.xml") == 0);
    text = describe(api);
    CHECK_STR(text, split_tree);
    free(text);

    /* Look up by tag and id, onward, and by path. */
    board = api->NodeGetFirstChild(api->GetRoot());
    memory = api->NodeFindChild(board, "memory", "sram");
    CHECK_STR(api->NodeGetTag(memory), "memory");
    CHECK_STR(api->NodeGetAttributeValue(memory, "size"), "0x10000");
    CHECK_STR(api->NodeGetAttributeValue(memory, "missing"), "");
    attribute = api->NodeFindAttribute(memory, "access");
    CHECK_STR(api->AttributeGetValue(attribute), "rw");
    /* The access attribute is the last one of memory, so the chain ends in the null attribute. */
    CHECK(api->AttributeGetNext(attribute) == api->GetNullAttribute());
    status0 = api->FindNode(api->GetRoot(), "reg", "status");
    CHECK_STR(api->NodeGetPath(status0), "/DB_ROOT/board:eval1/uart:uart0/reg:status");
    /* FindNode goes on after the node it is given, in document order, and leaves that node out.
       From the status of uart0 it therefore reaches the one of uart1, and from there nothing. */
    status1 = api->FindNode(status0, "reg", "status");
    CHECK_STR(api->NodeGetPath(status1), "/DB_ROOT/board:eval1/uart:uart1/reg:status");
    CHECK(api->FindNode(status1, "reg", "status") == null_node);
    /* The path starts below the board, without the "/DB_ROOT/board:eval1" that NodeGetPath puts in
       front. */
    CHECK(api->FindNodeByPath("uart:uart1/reg:status") == status1);
    /* An empty id matches any id. The limit of 50 ends the loop even if a search kept returning
       the same node; r1 is only a cursor here. */
    for (count = 0, r1 = api->GetRoot(); count < 50; ++count) {
        r1 = api->FindNode(r1, "reg", "");
        if (r1 == null_node)
            break;
    }
    /* Two registers in regs and two in each of the two uarts. */
    CHECK(count == 6);
    test_bad_handles(api);

    /* Expanded, the loaded database is its flat twin. */
    CHECK(api->SaveFile(out_file, 2, 1, 0) == 0);
    text = read_file(out_file);
    {
        char* flat = read_file(flat_file);
        CHECK(flat != NULL);
        if (flat != NULL)
            CHECK_STR(text, flat);
        /* Freeing NULL does nothing, so this may stand outside the check. */
        free(flat);
    }
    free(text);

    /* Edit two files deep and save keeping the includes; any non-zero flag is true. */
    r1 = api->FindNodeByPath("cpu:c0/regs:core/reg:r1");
    CHECK_STR(api->NodeGetAttributeValue(r1, "offset"), "0x04");
    attribute = api->SetAttribute(r1, "offset", "0x08");
    CHECK_STR(api->AttributeGetName(attribute), "offset");
    CHECK_STR(api->AttributeGetValue(attribute), "0x08");
    regs = api->NodeGetParent(r1);
    r2 = api->AddNode(regs, "reg", "r2");
    CHECK_STR(api->NodeGetPath(r2), "/DB_ROOT/board:eval1/cpu:c0/regs:core/reg:r2");
    /* Adding a tag and id that already exist under the parent returns the existing node, which is
       why r2 appears once in the saved file. */
    CHECK(api->AddNode(regs, "reg", "r2") == r2);
    /* With a non-zero last argument the include elements are kept; the 0 in the save above wrote
       the expanded tree. */
    CHECK(api->SaveFile(out_file, 2, 7, -1) == 0);
    /* The same text is compared again after the refused saves at the end, so it must not be
       overwritten in between. */
    snprintf(expected, sizeof expected, "%s%s", declaration, kept_after_edits);
    text = read_file(out_file);
    CHECK(text != NULL);
    if (text != NULL)
        CHECK_STR(text, expected);
    free(text);
    /* Dumped after the save on purpose: the modified marks are still there, so saving does not
       clear them. */
    text = dump(api, regs, 0);
    CHECK_STR(text, regs_dump);
    free(text);

    /* A tree without a document element would give a file that does not
     * load: the save is refused and the last file stays as it was. */
    api->Reset();
    /* The node handles taken above belong to the dropped tree and are not used from here on. */
    CHECK(api->NodeGetFirstChild(api->GetRoot()) == null_node);
    CHECK(api->SaveFile(out_file, 2, 1, 1) == -1);
    CHECK(api->SaveFile(out_file, 2, 1, 0) == -1);
    text = read_file(out_file);
    CHECK(text != NULL);
    if (text != NULL)
        CHECK_STR(text, expected);
    free(text);
    /* The directory must be empty again for the rmdir in main. */
    unlink(out_file);
}

int main(void) {
    /* An array and not a pointer to a literal, because mkdtemp writes the final name over the X
       characters. */
    char dir[] = "/tmp/targetdb-ctable-XXXXXX";
    TargetDBCApi* api;

    /* Runs while no table exists, since its checks count references from zero. */
    test_lifecycle();

    if (mkdtemp(dir) == NULL) {
        perror("mkdtemp");
        return 1;
    }
    api = CreateParserC();
    CHECK(api != NULL);
    if (api != NULL) {
        test_database(api, TARGETDB_TEST_DATA, dir);
        DestroyParserC();
    }
    /* Removes only an empty directory, so it relies on test_database having deleted its output
       file. */
    rmdir(dir);

    return checks_status();
}
