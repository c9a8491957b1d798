// One measured load: the driver (tdb_bench) starts this program once per run,
// so that every contender gets a fresh process and its own memory figures.
//
//   tdb_bench_run [--lib PATH] [--result-fd N] [--repeat K] [--threads N]
//                 [--cpus LIST] CONTENDER FILE
//
// --repeat K loads the file K times in the one process, each time into a
// new tree (ours: the same object, Reset between loads), and reports the
// time of one load (the sum of the K loads' times / K; what comes between
// two loads is not timed): what a small file costs when a program loads
// many. --threads N loads the file on N threads at once, each with its own
// contender (ours: its own independent object), each thread pinned to a CPU
// of its own (the first N of --cpus, a comma-separated list; without it,
// the last N CPUs the process may use); the time is the wall time from the
// common start until the last thread is done.
//
// Everything a contender needs before it can load a file (libraries opened,
// Xerces-C++ initialised, the parser made and configured) is done first and
// not measured. Then the peak-RSS mark is reset, the load is timed, and the
// result line is written:
//   seconds=S base_kb=K peak_kb=K after_kb=K elements=N status=N user_s=S sys_s=S
// base_kb is the resident size just before the load, peak_kb the high-water
// mark during it, after_kb the resident size once the load returned (what the
// loaded tree holds). elements is counted afterwards, outside the timing, as a
// check that every contender read the same content. user_s and sys_s are the
// CPU time of the load in user space and in the kernel.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xinclude.h>
#include <pugixml.hpp>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include "targetdb/TargetDB.h"
#include "targetdb/TargetDBExtension.h"

#ifndef TARGETDB_BENCH_LIBRARY
#define TARGETDB_BENCH_LIBRARY "libtargetdb.so"
#endif

namespace {

namespace xc = XERCES_CPP_NAMESPACE;

[[noreturn]] void Fail(const char* what, const char* detail) {
    std::fprintf(stderr, "tdb_bench_run: %s%s\n", what, detail);
    std::exit(2);
}

// The directory part of a file name, with its final slash ("" for a bare name).
std::string DirectoryOf(const std::string& file) {
    size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string Resolve(const std::string& dir, const char* href) {
    if (href[0] == '/') {
        return href;
    }
    return dir + href;
}

// A contender: Prepare is not timed, Load is, Count runs after the figures are taken.
class Contender {
public:
    virtual ~Contender() = default;
    virtual void Prepare() {}
    virtual int Load(const char* file) = 0;
    virtual long Count() = 0;
    // Between two loads of a repeated run, not timed: what a program loading
    // one file after another does with the last one.
    virtual void Between() {}
};

// ---- ours: the library through its public interface, opened as a caller does.
class Ours : public Contender {
public:
    // `objects` independent objects are made ahead, one per load (0: the
    // shared object of CreateParserCPP, loaded once).
    Ours(std::string library, int objects) : library_(std::move(library)), objects_(objects) {}
    void Prepare() override {
        void* handle = dlopen(library_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            Fail("cannot open the library: ", dlerror());
        }
        auto create = reinterpret_cast<TargetDB* (*)()>(dlsym(handle, "CreateParserCPP"));
        if (create == nullptr) {
            Fail("no CreateParserCPP in ", library_.c_str());
        }
        db_ = create();
        if (objects_ > 0) {
            auto* shared = static_cast<TargetDBExtension*>(db_);
            for (int i = 0; i < objects_; ++i) {
                own_.push_back(shared->CreateDatabase());
            }
            db_ = own_.front();
        }
    }
    // With the directory change, as a caller loading a multi-file database does:
    // names inside the file resolve from its own directory.
    int Load(const char* file) override {
        if (!own_.empty()) {
            db_ = own_[next_ % own_.size()];
            ++next_;
        }
        return db_->ParseFile(file, true);
    }
    // The tree is released and the object keeps its parser for the next file.
    void Between() override { db_->Reset(); }
    long Count() override {
        DBNode* null = db_->GetNullNode();
        DBNode* root = db_->GetRoot();
        long count = 0;
        DBNode* node = root->GetFirstChild();
        while (node != null && node != root) {
            ++count;
            DBNode* child = node->GetFirstChild();
            if (child != null) {
                node = child;
                continue;
            }
            while (node != root && node->GetNextSibling() == null) {
                node = node->GetParent();
            }
            if (node == root) {
                break;
            }
            node = node->GetNextSibling();
        }
        return count;
    }

private:
    std::string library_;
    int objects_;
    TargetDB* db_ = nullptr;
    std::vector<TargetDB*> own_; // left to the process exit
    size_t next_ = 0;
};

// ---- Xerces-C++ SAX with the library's parser settings.
void Configure(xc::SAXParser& parser) {
    parser.setValidationScheme(xc::SAXParser::Val_Auto);
    parser.setDoNamespaces(true);
    parser.setDoSchema(true);
    parser.setValidationSchemaFullChecking(true);
}

const XMLCh kInstance[] = u"instance";
const XMLCh kInclude[] = u"include";
const XMLCh kHref[] = u"href";

struct SaxOptions {
    bool transcode = false; // transcode every element name, attribute name and value
    bool follow = false;    // parse the file named by instance/include elements
    bool reuse = false;     // nested parses reuse one parser per depth
};

class SaxRun;

// Counts elements; does what the options ask and nothing else. The error
// callbacks are HandlerBase's (errors are counted by the parser, fatal errors throw).
class BenchHandler : public xc::HandlerBase {
public:
    BenchHandler(SaxRun& run, std::string dir, size_t depth)
        : run_(run), dir_(std::move(dir)), depth_(depth) {}
    void startElement(const XMLCh* const name, xc::AttributeList& attributes) override;

private:
    SaxRun& run_;
    std::string dir_;
    size_t depth_;
};

class SaxRun {
public:
    explicit SaxRun(SaxOptions options) : options_(options) {}
    const SaxOptions& Options() const { return options_; }
    long elements = 0;
    int nestedErrors = 0;

    xc::SAXParser* ParserAt(size_t depth) {
        while (pool_.size() <= depth) {
            auto parser = std::make_unique<xc::SAXParser>();
            Configure(*parser);
            pool_.push_back(std::move(parser));
        }
        return pool_[depth].get();
    }

    // Parses `file` with the parser of `depth`; returns the parser's error count.
    int Parse(xc::SAXParser& parser, const std::string& file, size_t depth) {
        BenchHandler handler(*this, DirectoryOf(file), depth);
        parser.setDocumentHandler(&handler);
        parser.setErrorHandler(&handler);
        parser.parse(file.c_str());
        parser.setDocumentHandler(nullptr);
        parser.setErrorHandler(nullptr);
        return static_cast<int>(parser.getErrorCount());
    }

    void Nested(const std::string& file, size_t depth) {
        try {
            if (options_.reuse) {
                nestedErrors += Parse(*ParserAt(depth), file, depth);
            } else {
                xc::SAXParser parser;
                Configure(parser);
                nestedErrors += Parse(parser, file, depth);
            }
        } catch (...) {
            ++nestedErrors;
        }
    }

private:
    SaxOptions options_;
    std::vector<std::unique_ptr<xc::SAXParser>> pool_;
};

void BenchHandler::startElement(const XMLCh* const name, xc::AttributeList& attributes) {
    ++run_.elements;
    const SaxOptions& options = run_.Options();
    if (options.transcode) {
        char* text = xc::XMLString::transcode(name);
        xc::XMLString::release(&text);
        for (XMLSize_t i = 0, n = attributes.getLength(); i < n; ++i) {
            char* attrName = xc::XMLString::transcode(attributes.getName(i));
            char* attrValue = xc::XMLString::transcode(attributes.getValue(i));
            xc::XMLString::release(&attrName);
            xc::XMLString::release(&attrValue);
        }
    }
    if (options.follow &&
        (xc::XMLString::equals(name, kInstance) || xc::XMLString::equals(name, kInclude))) {
        const XMLCh* href = attributes.getValue(kHref);
        if (href != nullptr) {
            char* path = xc::XMLString::transcode(href);
            std::string file = Resolve(dir_, path);
            xc::XMLString::release(&path);
            run_.Nested(file, depth_ + 1);
        }
    }
}

class Sax : public Contender {
public:
    explicit Sax(SaxOptions options) : run_(options) {}
    void Prepare() override {
        xc::XMLPlatformUtils::Initialize();
        run_.ParserAt(0);
    }
    int Load(const char* file) override {
        run_.elements = 0; // the count of the last load, when loads are repeated
        run_.nestedErrors = 0;
        try {
            int errors = run_.Parse(*run_.ParserAt(0), file, 0);
            return errors + run_.nestedErrors;
        } catch (...) {
            return -1;
        }
    }
    long Count() override { return run_.elements; }

private:
    SaxRun run_;
};

// ---- Xerces-C++ DOM, same settings, XInclude processing on.
class XercesDom : public Contender {
public:
    void Prepare() override {
        xc::XMLPlatformUtils::Initialize();
        parser_ = new xc::XercesDOMParser();
        parser_->setValidationScheme(xc::XercesDOMParser::Val_Auto);
        parser_->setDoNamespaces(true);
        parser_->setDoSchema(true);
        parser_->setValidationSchemaFullChecking(true);
        parser_->setDoXInclude(true);
    }
    int Load(const char* file) override {
        try {
            parser_->parse(file);
            return static_cast<int>(parser_->getErrorCount());
        } catch (...) {
            return -1;
        }
    }
    long Count() override {
        xc::DOMDocument* doc = parser_->getDocument();
        if (doc == nullptr) {
            return 0;
        }
        long count = 0;
        xc::DOMNode* node = doc->getDocumentElement();
        while (node != nullptr) {
            if (node->getNodeType() == xc::DOMNode::ELEMENT_NODE) {
                ++count;
            }
            if (node->getFirstChild() != nullptr) {
                node = node->getFirstChild();
                continue;
            }
            while (node != nullptr && node->getNextSibling() == nullptr) {
                node = node->getParentNode();
            }
            node = node != nullptr ? node->getNextSibling() : nullptr;
        }
        return count;
    }

private:
    xc::XercesDOMParser* parser_ = nullptr; // left to the process exit
};

// ---- libxml2: read, then process XInclude.
class LibXml2 : public Contender {
public:
    void Prepare() override { xmlInitParser(); }
    int Load(const char* file) override {
        doc_ = xmlReadFile(file, nullptr, 0);
        if (doc_ == nullptr) {
            return -1;
        }
        return xmlXIncludeProcess(doc_) < 0 ? 1 : 0;
    }
    long Count() override {
        long count = 0;
        xmlNodePtr node = doc_ != nullptr ? xmlDocGetRootElement(doc_) : nullptr;
        xmlNodePtr top = node;
        while (node != nullptr) {
            ++count;
            xmlNodePtr child = xmlFirstElementChild(node);
            if (child != nullptr) {
                node = child;
                continue;
            }
            while (node != top && xmlNextElementSibling(node) == nullptr) {
                node = node->parent;
            }
            node = node == top ? nullptr : xmlNextElementSibling(node);
        }
        return count;
    }

private:
    xmlDocPtr doc_ = nullptr;
};

// ---- pugixml: load, then expand instance/include elements with a small loop:
// the named file is parsed into the element, and the element's attributes are
// laid over the included top element.
class Pugi : public Contender {
public:
    int Load(const char* file) override {
        pugi::xml_parse_result result = doc_.load_file(file);
        if (!result) {
            return 1;
        }
        int failures = 0;
        std::vector<std::pair<pugi::xml_node, std::string>> stack;
        stack.emplace_back(doc_.document_element(), DirectoryOf(file));
        std::string buffer;
        while (!stack.empty()) {
            pugi::xml_node node = stack.back().first;
            std::string dir = std::move(stack.back().second);
            stack.pop_back();
            std::string childDir = dir;
            pugi::xml_attribute href = node.attribute("href");
            if (href && (std::strcmp(node.name(), "instance") == 0 ||
                         std::strcmp(node.name(), "include") == 0)) {
                std::string path = Resolve(dir, href.value());
                if (ReadAll(path, buffer) && node.append_buffer(buffer.data(), buffer.size())) {
                    pugi::xml_node top = node.first_child();
                    for (pugi::xml_attribute a : node.attributes()) {
                        pugi::xml_attribute old = top.attribute(a.name());
                        (old ? old : top.append_attribute(a.name())).set_value(a.value());
                    }
                    childDir = DirectoryOf(path);
                } else {
                    ++failures;
                }
            }
            for (pugi::xml_node child = node.last_child(); child;
                 child = child.previous_sibling()) {
                if (child.type() == pugi::node_element) {
                    stack.emplace_back(child, childDir);
                }
            }
        }
        return failures;
    }
    long Count() override {
        long count = 0;
        pugi::xml_node top = doc_.document_element();
        pugi::xml_node node = top;
        while (node) {
            if (node.type() == pugi::node_element) {
                ++count;
            }
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
            while (node != top && !node.next_sibling()) {
                node = node.parent();
            }
            node = node == top ? pugi::xml_node() : node.next_sibling();
        }
        return count;
    }

private:
    static bool ReadAll(const std::string& path, std::string& out) {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            return false;
        }
        struct stat st;
        bool ok = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
        if (ok) {
            out.resize(static_cast<size_t>(st.st_size));
            ok = std::fread(&out[0], 1, out.size(), file) == out.size();
        }
        std::fclose(file);
        return ok;
    }
    pugi::xml_document doc_;
};

// `objects`: for ours, how many independent objects to make ahead (0: the
// shared object).
std::unique_ptr<Contender> MakeContender(const std::string& name, const std::string& library,
                                         int objects) {
    if (name == "ours") {
        return std::make_unique<Ours>(library, objects);
    }
    SaxOptions options;
    if (name == "sax") {
        return std::make_unique<Sax>(options);
    }
    if (name == "sax-transcode") {
        options.transcode = true;
        return std::make_unique<Sax>(options);
    }
    if (name == "sax-follow") {
        options.follow = true;
        return std::make_unique<Sax>(options);
    }
    if (name == "sax-follow-reuse") {
        options.follow = true;
        options.reuse = true;
        return std::make_unique<Sax>(options);
    }
    if (name == "sax-transcode-follow") {
        options.transcode = true;
        options.follow = true;
        return std::make_unique<Sax>(options);
    }
    if (name == "xerces-dom") {
        return std::make_unique<XercesDom>();
    }
    if (name == "libxml2") {
        return std::make_unique<LibXml2>();
    }
    if (name == "pugixml") {
        return std::make_unique<Pugi>();
    }
    return nullptr;
}

// VmRSS and VmHWM of this process, in kB.
void ReadMemory(long& rssKb, long& hwmKb) {
    rssKb = hwmKb = -1;
    FILE* file = std::fopen("/proc/self/status", "r");
    if (file == nullptr) {
        return;
    }
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            rssKb = std::strtol(line + 6, nullptr, 10);
        } else if (std::strncmp(line, "VmHWM:", 6) == 0) {
            hwmKb = std::strtol(line + 6, nullptr, 10);
        }
    }
    std::fclose(file);
}

// Sets the high-water mark back to the current resident size (Linux 4.0 and later).
bool ResetPeak() {
    int fd = open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0) {
        return false;
    }
    bool ok = write(fd, "5", 1) == 1;
    close(fd);
    return ok;
}

// The CPUs of `list` ("3,5,7"), or else the last `count` this process may use.
std::vector<int> PickCpus(const std::string& list, int count) {
    std::vector<int> cpus;
    if (!list.empty()) {
        for (size_t at = 0; at < list.size();) {
            size_t comma = list.find(',', at);
            cpus.push_back(std::atoi(list.substr(at, comma - at).c_str()));
            at = comma == std::string::npos ? list.size() : comma + 1;
        }
    } else {
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0) {
            for (int i = CPU_SETSIZE - 1; i >= 0 && static_cast<int>(cpus.size()) < count; --i) {
                if (CPU_ISSET(i, &set)) {
                    cpus.push_back(i);
                }
            }
        }
    }
    if (static_cast<int>(cpus.size()) < count) {
        Fail("fewer CPUs than threads", "");
    }
    cpus.resize(static_cast<size_t>(count));
    return cpus;
}

void PinTo(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// Loads `file` on one thread per contender at once, each pinned to its CPU;
// returns the worst status. The threads are started and waiting before the
// clock starts; the time ends when the last one is done.
int LoadOnThreads(std::vector<std::unique_ptr<Contender>>& contenders,
                  const std::vector<int>& cpus, const char* file,
                  std::chrono::steady_clock::time_point& start) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<int> statuses(contenders.size(), 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < contenders.size(); ++t) {
        threads.emplace_back([&, t] {
            PinTo(cpus[t]);
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire)) {
            }
            statuses[t] = contenders[t]->Load(file);
        });
    }
    while (ready.load() != static_cast<int>(contenders.size())) {
        std::this_thread::yield();
    }
    start = std::chrono::steady_clock::now();
    go.store(true, std::memory_order_release);
    for (std::thread& thread : threads) {
        thread.join();
    }
    int worst = 0;
    for (int status : statuses) {
        if (status != 0 && (worst == 0 || status < worst)) {
            worst = status;
        }
    }
    return worst;
}

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    std::string library = TARGETDB_BENCH_LIBRARY;
    int resultFd = 1;
    int repeat = 1;
    int threadCount = 0; // 0: one load on this thread, as it is pinned
    std::string cpuList;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
        if (std::strcmp(argv[i], "--lib") == 0) {
            library = argv[i + 1];
        } else if (std::strcmp(argv[i], "--result-fd") == 0) {
            resultFd = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--repeat") == 0) {
            repeat = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--threads") == 0) {
            threadCount = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--cpus") == 0) {
            cpuList = argv[i + 1];
        } else {
            Fail("unknown option ", argv[i]);
        }
    }
    if (argc - i != 2) {
        std::fprintf(stderr, "usage: %s [--lib PATH] [--result-fd N] CONTENDER FILE\n", argv[0]);
        return 2;
    }
    if (repeat > 1 && threadCount > 0) {
        Fail("--repeat and --threads do not go together", "");
    }
    // One contender per thread; ours with an independent object each when
    // loads run beside others.
    int objects = threadCount > 0 ? 1 : 0;
    std::vector<std::unique_ptr<Contender>> contenders;
    for (int t = 0; t < std::max(1, threadCount); ++t) {
        contenders.push_back(MakeContender(argv[i], library, objects));
        if (!contenders.back()) {
            Fail("unknown contender ", argv[i]);
        }
    }
    const char* file = argv[i + 1];
    std::vector<int> cpus;
    if (threadCount > 0) {
        cpus = PickCpus(cpuList, threadCount);
    }
    for (auto& c : contenders) {
        c->Prepare();
    }
    Contender* contender = contenders.front().get();

    bool peakReset = ResetPeak();
    long baseKb = 0, baseHwmKb = 0;
    ReadMemory(baseKb, baseHwmKb);
    struct rusage usageBefore, usageAfter;
    getrusage(RUSAGE_SELF, &usageBefore);
    auto start = std::chrono::steady_clock::now();
    int status = 0;
    std::chrono::steady_clock::duration between{};
    if (threadCount > 0) {
        status = LoadOnThreads(contenders, cpus, file, start);
    } else {
        for (int k = 0; k < repeat; ++k) {
            if (k > 0) {
                auto before = std::chrono::steady_clock::now();
                contender->Between();
                between += std::chrono::steady_clock::now() - before;
            }
            int one = contender->Load(file);
            if (one != 0 && status == 0) {
                status = one;
            }
        }
    }
    auto stop = std::chrono::steady_clock::now();
    getrusage(RUSAGE_SELF, &usageAfter);
    long afterKb = 0, peakKb = 0;
    ReadMemory(afterKb, peakKb);
    if (!peakReset) {
        // Without the reset the mark may predate the load; the larger of the
        // two is all that can be said.
        peakKb = std::max(peakKb, afterKb);
    }
    long elements = contender->Count();
    double seconds = std::chrono::duration<double>(stop - start - between).count() / repeat;

    std::fflush(stdout);
    char line[256];
    int n = std::snprintf(line, sizeof line,
                          "seconds=%.6f base_kb=%ld peak_kb=%ld after_kb=%ld elements=%ld "
                          "status=%d user_s=%.6f sys_s=%.6f peak_reset=%d\n",
                          seconds, baseKb, peakKb, afterKb, elements, status,
                          Seconds(usageAfter.ru_utime) - Seconds(usageBefore.ru_utime),
                          Seconds(usageAfter.ru_stime) - Seconds(usageBefore.ru_stime),
                          peakReset ? 1 : 0);
    if (write(resultFd, line, static_cast<size_t>(n)) != n) {
        return 3;
    }
    // The trees are left to the process exit: freeing them is not part of a load.
    std::_Exit(0);
}
