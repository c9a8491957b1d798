/* Exact addresses through the table of independent objects, as a plain C
 * caller uses it, over the shared address table: every node of each fixture
 * has its row's address and resolves back to itself alone, the other rows
 * name their nodes, malformed addresses give -1 and their reasons, and a
 * wrong handle gives the failure values. Exits 0 when every check held. */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "CChecks.h"
#include "targetdb/TargetDBCApi.h"

#define MAX_NODES 64
#define MAX_FIELDS 4

static TargetDBCApi* api;
static const TargetDBCObjectApi* o;

/* Splits `line` in place at its tabs; returns the number of fields. */
static int split(char* line, char** fields) {
    int n = 0;
    char* p = line;
    fields[n++] = p;
    for (; *p != '\0'; ++p) {
        if (*p == '\t') {
            *p = '\0';
            if (n == MAX_FIELDS)
                return MAX_FIELDS + 1;
            fields[n++] = p + 1;
        }
    }
    return n;
}

/* The nodes of the object's tree in document order; returns their number. */
static int document_order(TargetDBObject* db, TargetDBNode** nodes) {
    TargetDBNode* null_node = api->GetNullNode();
    TargetDBNode* n = o->GetRoot(db);
    int count = 0;
    while (n != null_node && count < MAX_NODES) {
        nodes[count++] = n;
        if (api->NodeGetFirstChild(n) != null_node) {
            n = api->NodeGetFirstChild(n);
            continue;
        }
        while (n != null_node && api->NodeGetNextSibling(n) == null_node)
            n = api->NodeGetParent(n);
        if (n != null_node)
            n = api->NodeGetNextSibling(n);
    }
    return count;
}

/* The row's list of node numbers against what the address names. */
static void check_names(TargetDBObject* db, TargetDBNode** nodes, int count, const char* address,
                        char* numbers, int any_id, int line) {
    TargetDBNode* found[MAX_NODES];
    int expected = 0, got;
    char* p = numbers;
    got = o->ResolveAddress(db, address, found, MAX_NODES, any_id);
    while (*p != '\0') {
        long n = strtol(p, &p, 10);
        if (n < 0 || n >= count || expected >= got || found[expected] != nodes[n]) {
            fprintf(stderr, "table line %d: %s: node %ld is not match %d of %d\n", line, address, n,
                    expected + 1, got);
            ++failures;
        }
        ++expected;
        while (*p == ' ')
            ++p;
    }
    if (got != expected) {
        fprintf(stderr, "table line %d: %s names %d nodes, not %d\n", line, address, got, expected);
        ++failures;
    }
    CHECK_STR(o->GetAddressError(db), "");
}

/* Runs every row of the table for `fixture`, and every error row when
 * `fixture` is the first; returns the number of rows run. */
static int run_fixture(const char* table, const char* fixture, int errors_too) {
    char line[1024], path[1024];
    char* f[MAX_FIELDS + 1];
    TargetDBNode* nodes[MAX_NODES];
    char seen[MAX_NODES];
    TargetDBObject* db = o->Create();
    FILE* in = fopen(table, "r");
    int count, number = 0, rows = 0, i;

    CHECK(db != NULL && in != NULL);
    if (db == NULL || in == NULL)
        return 0;
    snprintf(path, sizeof path, "%s/%s", TARGETDB_TEST_DATA, fixture);
    CHECK(o->ParseFile(db, path, 1) == 0);
    count = document_order(db, nodes);
    memset(seen, 0, sizeof seen);
    while (fgets(line, sizeof line, in) != NULL) {
        int n;
        ++number;
        line[strcspn(line, "\n")] = '\0';
        if (line[0] == '#' || line[0] == '\0')
            continue;
        n = split(line, f);
        if (strcmp(f[0], "error") == 0 && n == 3) {
            TargetDBNode* slot = api->GetNullNode();
            if (!errors_too)
                continue;
            ++rows;
            if (o->ResolveAddress(db, f[1], &slot, 1, 0) != -1 || slot != api->GetNullNode() ||
                strcmp(o->GetAddressError(db), f[2]) != 0) {
                fprintf(stderr, "table line %d: '%s' gave \"%s\", not \"%s\"\n", number, f[1],
                        o->GetAddressError(db), f[2]);
                ++failures;
            }
        } else if (n == 4 && strcmp(f[1], fixture) != 0) {
            continue;
        } else if (strcmp(f[0], "node") == 0 && n == 4) {
            long k = strtol(f[2], NULL, 10);
            TargetDBNode* back = NULL;
            ++rows;
            CHECK(k >= 0 && k < count);
            if (k < 0 || k >= count)
                continue;
            seen[k] = 1;
            if (strcmp(o->GetAddress(db, nodes[k]), f[3]) != 0) {
                fprintf(stderr, "table line %d: node %ld has the address \"%s\", not \"%s\"\n",
                        number, k, o->GetAddress(db, nodes[k]), f[3]);
                ++failures;
            }
            CHECK(o->ResolveAddress(db, f[3], &back, 1, 0) == 1 && back == nodes[k]);
        } else if ((strcmp(f[0], "names") == 0 || strcmp(f[0], "near") == 0) && n == 4) {
            ++rows;
            check_names(db, nodes, count, f[2], f[3], strcmp(f[0], "near") == 0, number);
        } else {
            fprintf(stderr, "table line %d: malformed row\n", number);
            ++failures;
        }
    }
    for (i = 0; i < count; ++i)
        if (!seen[i]) {
            fprintf(stderr, "%s: node %d (%s) has no row\n", fixture, i,
                    o->GetAddress(db, nodes[i]));
            ++failures;
        }
    fclose(in);
    o->Release(db);
    return rows;
}

int main(void) {
    const char table[] = TARGETDB_TEST_DATA "/addresses/table.tsv";
    TargetDBObject* released;
    TargetDBNode* slot;

    api = CreateParserC();
    if (api == NULL)
        return 1;
    o = TargetDBGetObjectApi(api);
    CHECK(o != NULL && o->size >= offsetof(TargetDBCObjectApi, GetAddressError) + sizeof(void*));
    if (o == NULL)
        return 1;

    CHECK(run_fixture(table, "cli/addresses.xml", 1) > 0);
    CHECK(run_fixture(table, "addresses/controls.xml", 0) > 0);

    /* A released handle gives the failure values and writes nothing. */
    released = o->Create();
    o->Release(released);
    slot = api->GetNullNode();
    CHECK_STR(o->GetAddress(released, api->GetRoot()), "");
    CHECK(o->ResolveAddress(released, "/DB_ROOT", &slot, 1, 0) == -1);
    CHECK(slot == api->GetNullNode());
    CHECK_STR(o->GetAddressError(released), "");
    CHECK_STR(o->GetAddress(NULL, api->GetRoot()), "");

    DestroyParserC();
    return checks_status();
}
