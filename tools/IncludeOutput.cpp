#include "IncludeOutput.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>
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
    // The error_code overload reports failure without throwing; the name is then used unchanged.
    // With /db as top directory, /db/sub/uart.xml becomes sub/uart.xml.
    std::error_code ec;
    fs::path relative = fs::relative(file, topDirectory, ec);
    return ec || relative.empty() ? file : relative.generic_string();
}

// Whether `link` loaded the file its href names beside the including file,
// rather than one found elsewhere (under $FTS_DIR).
bool FoundBeside(const IncludeLink& link) {
    std::error_code ec1, ec2;
    // Both names are made canonical, so that symbolic links and ".." steps do not make one file
    // look like two.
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
        if (!link.filtered.empty())
            out << " (left out by the root filter: "
                << Shown(out, GraphName(link.filtered, topDirectory)) << ")";
        else if (link.target.empty())
            out << (expanded ? " (not loaded)" : " (not followed)");
        else if (!FoundBeside(link))
            out << " -> " << Shown(out, GraphName(link.target, topDirectory));
        std::cout << "\n";
    }
}

void PrintIncludeGraph(const std::string& topFile, const std::vector<IncludeLink>& links) {
    fs::path topDirectory = fs::path(topFile).parent_path();
    // One edge for each pair of files, however many elements (an instanced
    // file, a file included by a file that is itself included twice) join
    // them; the ids of the elements label it, each once, in document order.
    struct Edge {
        std::string from, to;
        bool dashed;
        std::vector<std::string> ids;
    };
    std::vector<Edge> edges;
    std::map<std::tuple<std::string, std::string, bool>, std::size_t> byEnds;
    for (const IncludeLink& link : links) {
        bool dashed = link.target.empty();
        std::string from = GraphName(link.from, topDirectory);
        std::string to = dashed ? link.href : GraphName(link.target, topDirectory);
        auto [at, added] = byEnds.emplace(std::make_tuple(from, to, dashed), edges.size());
        if (added)
            edges.push_back(Edge{from, to, dashed, {}});
        std::vector<std::string>& ids = edges[at->second].ids;
        if (link.hasId && std::find(ids.begin(), ids.end(), link.id) == ids.end())
            ids.push_back(link.id);
    }
    std::cout << "digraph includes {\n";
    std::cout << "  " << DotQuote(GraphName(topFile, topDirectory)) << ";\n";
    for (const Edge& edge : edges) {
        std::cout << "  " << DotQuote(edge.from) << " -> " << DotQuote(edge.to);
        std::vector<std::string> attributes;
        if (!edge.ids.empty()) {
            std::string label;
            for (const std::string& id : edge.ids)
                label += (label.empty() ? "" : ", ") + id;
            attributes.push_back("label=" + DotQuote(label));
        }
        if (edge.dashed)
            attributes.push_back("style=dashed");
        for (std::size_t i = 0; i < attributes.size(); ++i)
            std::cout << (i == 0 ? " [" : ", ") << attributes[i];
        std::cout << (attributes.empty() ? ";\n" : "];\n");
    }
    std::cout << "}\n";
}

} // namespace tool
