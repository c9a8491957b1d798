#include "Library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

Library& Library::Get() {
    static Library lib = [] {
        Library l;
        l.handle = dlopen(TARGETDB_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!l.handle) {
            std::fprintf(stderr, "dlopen(%s): %s\n", TARGETDB_LIBRARY_PATH, dlerror());
            std::abort();
        }
        auto sym = [&](const char* name) {
            void* p = dlsym(l.handle, name);
            if (!p) {
                std::fprintf(stderr, "dlsym(%s): %s\n", name, dlerror());
                std::abort();
            }
            return p;
        };
        l.CreateParserCPP = reinterpret_cast<TargetDB* (*)()>(sym("CreateParserCPP"));
        l.DestroyParserCPP = reinterpret_cast<void (*)()>(sym("DestroyParserCPP"));
        l.CreateParserC = reinterpret_cast<TargetDBCApi* (*)()>(sym("CreateParserC"));
        l.DestroyParserC = reinterpret_cast<void (*)()>(sym("DestroyParserC"));
        return l;
    }();
    return lib;
}

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    std::cout.flush();
    char name[] = "/tmp/targetdb-stdout-XXXXXX";
    file_ = mkstemp(name);
    if (file_ < 0)
        throw std::runtime_error("mkstemp failed");
    unlink(name);
    saved_ = dup(1);
    dup2(file_, 1);
}

StdoutCapture::~StdoutCapture() {
    if (!done_)
        Finish();
}

std::string StdoutCapture::Finish() {
    if (done_)
        return {};
    done_ = true;
    std::fflush(stdout);
    std::cout.flush();
    dup2(saved_, 1);
    close(saved_);
    std::string out;
    lseek(file_, 0, SEEK_SET);
    char buf[65536];
    ssize_t n;
    while ((n = read(file_, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(file_);
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::path p(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string MakeTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "targetdb-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

std::string CurrentDir() {
    return std::filesystem::current_path().string();
}

} // namespace testsupport
