#include "IncludeOutput.h"

#include <filesystem>
#include <iostream>

#include "Output.h"

namespace tool {

namespace fs = std::filesystem;

namespace {

// A dot string of `text`, escaped for a terminal as Shown does.
std::string DotQuote(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return Shown(std::cout, quoted + "\"");
}

// How a file is named in the include graph: relative to the top file's directory.
std::string GraphName(const std::string& file, const fs::path& topDirectory) {
    std::error_code ec;
    fs::path relative = fs::relative(file, topDirectory, ec);
    return ec || relative.empty() ? file : relative.generic_string();
}

// Whether `link` loaded the file its href names beside the including file,
// rather than one found elsewhere (under $FTS_DIR).
bool FoundBeside(const IncludeLink& link) {
    std::error_code ec1, ec2;
    fs::path beside = fs::weakly_canonical(fs::path(link.from).parent_path() / link.href, ec1);
    fs::path target = fs::weakly_canonical(link.target, ec2);
    return !ec1 && !ec2 && beside == target;
}

} // namespace

void PrintIncludeTree(const std::string& file, const std::string& topFile,
                      const std::vector<IncludeLink>& links, bool expanded) {
    fs::path topDirectory = fs::path(topFile).parent_path();
    std::ostream& out = std::cout;
    out << Shown(out, file) << "\n";
    for (const IncludeLink& link : links) {
        out << std::string(static_cast<std::size_t>(link.depth + 1) * 2, ' ')
            << Shown(out, link.tag) << " href=\"" << Shown(out, link.href) << "\"";
        if (link.hasId)
            out << " id=\"" << Shown(out, link.id) << "\"";
        if (link.target.empty())
            out << (expanded ? " (not loaded)" : " (not followed)");
        else if (!FoundBeside(link))
            out << " -> " << Shown(out, GraphName(link.target, topDirectory));
        std::cout << "\n";
    }
}

void PrintIncludeGraph(const std::string& topFile, const std::vector<IncludeLink>& links) {
    fs::path topDirectory = fs::path(topFile).parent_path();
    std::cout << "digraph includes {\n";
    std::cout << "  " << DotQuote(GraphName(topFile, topDirectory)) << ";\n";
    for (const IncludeLink& link : links) {
        std::cout << "  " << DotQuote(GraphName(link.from, topDirectory)) << " -> "
                  << DotQuote(link.target.empty() ? link.href
                                                  : GraphName(link.target, topDirectory));
        std::vector<std::string> attributes;
        if (link.hasId)
            attributes.push_back("label=" + DotQuote(link.id));
        if (link.target.empty())
            attributes.push_back("style=dashed");
        for (std::size_t i = 0; i < attributes.size(); ++i)
            std::cout << (i == 0 ? " [" : ", ") << attributes[i];
        std::cout << (attributes.empty() ? ";\n" : "];\n");
    }
    std::cout << "}\n";
}

} // namespace tool
