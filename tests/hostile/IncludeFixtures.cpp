/*
 * Writes the input files that several include tests share. The two generators produce numbered
 * files that include the next number and return the path of file 0, where loading starts. The list
 * of unloadable targets writes nothing when it is built: each entry carries a function that
 * creates the target later, in the directory it is given, together with the report texts to
 * expect.
 */
#include "IncludeFixtures.h"

#include <sys/stat.h>

#include <filesystem>

#include "Files.h"

namespace hostile {

namespace fs = std::filesystem;
using testsupport::WriteFile;

std::string Path(const std::string& dir, const std::string& name) {
    return dir + "/" + name;
}

std::string Chain(const std::string& dir, const std::string& name, int count) {
    for (int i = 0; i < count; ++i) {
        std::string body = "<" + name + std::to_string(i) + ">";
        // The last file gets no include, so the chain ends without an error. With count 3, name0
        // includes name1, name1 includes name2, and name2 is an empty element.
        if (i + 1 < count)
            body += "<include href=\"" + name + std::to_string(i + 1) + ".xml\"/>";
        body += "</" + name + std::to_string(i) + ">\n";
        WriteFile(Path(dir, name + std::to_string(i) + ".xml"), body);
    }
    return Path(dir, name + "0.xml");
}

std::string FanOutBomb(const std::string& dir) {
    // Eleven small files are enough, since the growth comes from loading them again and again: f1
    // is included 10 times, f2 100 times, and so on. The ids 0 to 9 tell the includes within one
    // file apart.
    for (int i = 0; i <= 10; ++i) {
        std::string body = "<f" + std::to_string(i) + ">";
        if (i < 10)
            for (int k = 0; k < 10; ++k)
                body += "<include href=\"f" + std::to_string(i + 1) + ".xml\" id=\"" +
                        std::to_string(k) + "\"/>";
        body += "</f" + std::to_string(i) + ">\n";
        WriteFile(Path(dir, "f" + std::to_string(i) + ".xml"), body);
    }
    return Path(dir, "f0.xml");
}

std::vector<UnloadableTarget> UnloadableTargets() {
    const std::string unableToLoad =
        "Error: Unable to load included file: target from {dir}/main.xml\n";
    return {
        {"IncludeOfDirectory",
         [](const std::string& dir) { fs::create_directory(dir + "/target"); },
         {"in file {dir}/target"}},
        {"IncludeOfMissingFile", [](const std::string&) {}, {unableToLoad}},
        {"IncludeOfUnreadableFile",
         [](const std::string& dir) {
             // Mode 0 is set after writing, as it would keep a user without root rights from
             // opening the file to write it.
             WriteFile(Path(dir, "target"), "<t/>\n");
             chmod(Path(dir, "target").c_str(), 0);
         },
         {"in file {dir}/target"},
         true},
        {"IncludeOfNonXmlFile",
         [](const std::string& dir) {
             // The length 12 is given because the bytes contain zeros, at which a plain C string
             // would end. The literal is split after \x7f because E is a hex digit and would be
             // read as part of that escape.
             WriteFile(Path(dir, "target"), std::string("\x7f"
                                                        "ELF\x02\x01\x01\0\0\0\xff\xfe",
                                                        12));
         },
         {"Fatal Error: in file {dir}/target"}},
        {"IncludeOfEmptyFile",
         [](const std::string& dir) { WriteFile(Path(dir, "target"), ""); },
         {"in file {dir}/target"}},
        // Files that are not regular files: reading them never ends (a FIFO
        // with no writer blocks in open, /dev/zero gives bytes for ever).
        {"IncludeOfFifo",
         [](const std::string& dir) { mkfifo(Path(dir, "target").c_str(), 0644); },
         {unableToLoad}},
        {"IncludeOfDevZero",
         [](const std::string& dir) { fs::create_symlink("/dev/zero", Path(dir, "target")); },
         {"target"}},
    };
}

} // namespace hostile
