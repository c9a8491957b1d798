/* The same caller in C, through the function table. */
#include <stdio.h>

#include <targetdb/TargetDBCApi.h>

/* Exits 2 unless given exactly one argument. A failed parse still exits 0 and shows only in the
   printed status. */
int main(int argc, char** argv) {
    TargetDBCApi* api;
    TargetDBNode* cpu;
    int status;
    if (argc != 2)
        return 2;
    api = CreateParserC();
    status = (int)api->ParseFile(argv[1], 1);
    cpu = api->FindNodeByPath("board:b1/cpu:c0");
    printf("status=%d path=%s freq=%s\n", status, api->NodeGetPath(cpu),
           api->NodeGetAttributeValue(cpu, "freq"));
    DestroyParserC();
    return 0;
}
