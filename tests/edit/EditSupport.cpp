#include "EditSupport.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace edittest {

const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";

std::string DataPath(const std::string& relative) {
    return std::string(TARGETDB_TEST_DATA) + "/" + relative;
}

std::string Dump(DBNode* node, std::int32_t indent) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);
    if (!stream)
        return "<open_memstream failed>";
    node->Print(stream, indent);
    std::fclose(stream);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

namespace {

bool IsIncludeTag(const char* tag) {
    return std::strcmp(tag, "include") == 0 || std::strcmp(tag, "instance") == 0;
}

} // namespace

std::string Describe(TargetDB* db, DBNode* top, bool skipIncludes) {
    DBNode* const nullNode = db->GetNullNode();
    DBAttribute* const nullAttribute = db->GetNullAttribute();
    std::string out;
    DBNode* node = top->GetFirstChild();
    int depth = 0;
    while (node != nullNode) {
        bool shown = !(skipIncludes && IsIncludeTag(node->GetTag()));
        if (shown) {
            out.append(static_cast<size_t>(2 * depth), ' ');
            out += node->GetTag();
            for (DBAttribute* a = node->GetFirstAttribute(); a != nullAttribute; a = a->GetNext())
                out += std::string(" ") + a->GetName() + "=\"" + a->GetValue() + "\"";
            out += "\n";
        }
        if (shown && node->GetFirstChild() != nullNode) {
            node = node->GetFirstChild();
            ++depth;
            continue;
        }
        // Climb until a node with a next sibling, but never above `top`; a
        // broken parent link ends the walk at the null node.
        while (node != top && node != nullNode && node->GetNextSibling() == nullNode) {
            node = node->GetParent();
            --depth;
        }
        node = node == top || node == nullNode ? nullNode : node->GetNextSibling();
    }
    return out;
}

std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

int RunInChild(int (*body)(void*), void* arg) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
        _exit(body(arg));
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void DatabaseTest::SetUpTestSuite() {
    db = testsupport::Library::Get().CreateParserCPP();
}

void DatabaseTest::TearDownTestSuite() {
    testsupport::Library::Get().DestroyParserCPP();
    db = nullptr;
}

void DatabaseTest::SetUp() {
    ASSERT_NE(db, nullptr);
    db->Reset();
    dir = testsupport::MakeTempDir();
}

void DatabaseTest::TearDown() {
    db->Reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

std::int32_t DatabaseTest::Parse(const std::string& relative) {
    return db->ParseFile(DataPath(relative).c_str(), true);
}

std::string DatabaseTest::SaveText(std::uint32_t indent, bool compact, bool keepIncludes) {
    EXPECT_EQ(0, db->SaveFile(OutPath().c_str(), indent, compact, keepIncludes));
    return testsupport::ReadFile(OutPath());
}

} // namespace edittest
