// Lists every UART of a board with its base address, then changes one and
// saves the board, keeping its include elements.
#include <cstdio>
#include <string_view>

#include <targetdb/TargetDB.h>

int main(int argc, char** argv) {
    TargetDB* db = CreateParserCPP();
    int status = db->ParseFile(argc > 1 ? argv[1] : "Default.xml", true);
    if (status != 0) {
        std::fprintf(stderr, "cannot load %s: status %d\n", argc > 1 ? argv[1] : "Default.xml",
                     status);
        DestroyParserCPP();
        return 1;
    }
    for (DBNode* n = db->FindNode(db->GetRoot(), "peripheral", ""); n != db->GetNullNode();
         n = db->FindNode(n, "peripheral", ""))
        if (std::string_view(n->GetAttributeValue("name")) == "UART")
            std::printf("%s at %s\n", n->GetPath(), n->GetAttributeValue("base"));
    DBNode* uart1 = db->FindNodeByPath("soc:soc0/peripheral:uart1");
    db->SetAttribute(uart1, "baudrate", "921600");
    int saved = argc > 2 ? db->SaveFile(argv[2], 2, true, true) : 0;
    DestroyParserCPP();
    return saved == 0 ? 0 : 1;
}
