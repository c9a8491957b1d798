// A caller of the installed library: loads the file named on the command
// line and prints one node found by its path.
#include <cstdio>

#include <targetdb/TargetDB.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    TargetDB* db = CreateParserCPP();
    int status = db->ParseFile(argv[1], true);
    DBNode* cpu = db->FindNodeByPath("board:b1/cpu:c0");
    std::printf("status=%d path=%s freq=%s\n", status, cpu->GetPath(),
                cpu->GetAttributeValue("freq"));
    DestroyParserCPP();
    return 0;
}
