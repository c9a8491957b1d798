/* The same walk through the plain-function table. */
#include <stdio.h>
#include <string.h>

#include <targetdb/TargetDBCApi.h>

int main(int argc, char** argv) {
    TargetDBCApi* api = CreateParserC();
    TargetDBNode* n;
    /* The 1 makes the file's own directory current during the parse; any non-zero status,
       including a positive error count, ends the run. */
    if (api->ParseFile(argc > 1 ? argv[1] : "Default.xml", 1) != 0) {
        fprintf(stderr, "cannot load the board\n");
        DestroyParserC();
        return 1;
    }
    /* Each search resumes after the previous hit, and the end is the null node, not NULL. */
    for (n = api->FindNode(api->GetRoot(), "peripheral", ""); n != api->GetNullNode();
         n = api->FindNode(n, "peripheral", ""))
        if (strcmp(api->NodeGetAttributeValue(n, "name"), "UART") == 0)
            printf("%s at %s\n", api->NodeGetPath(n), api->NodeGetAttributeValue(n, "base"));
    DestroyParserC();
    return 0;
}
