// Writes the benchmark databases into one folder, deterministically: the same
// bytes on every run and every machine.
//
//   a/device.xml       one device, 50 peripherals x 400 registers x 10 fields
//   b/wide.xml         100,000 registers under one parent
//   b/narrow.xml       the same registers in 1,000 groups of 100
//   b/deep.xml         100,000 elements in 10 chains nested 10,000 deep
//                      with the device, the depth limit of a load
//   c/top.xml          500 instance elements over the 50 files c/periph/pNN.xml
//   c/top_xinclude.xml the same with xi:include elements (for XInclude readers)
//   c/top_flat.xml     the same with every instance replaced by its content
//   c/few/top.xml      500 instance elements over 5 of those files (and
//                      top_xinclude.xml): few distinct files, each many times
//   c/one/top.xml      500 instance elements of one peripheral file of c (and
//                      top_xinclude.xml): a kept file replayed 499 times
//   c/distinct/top.xml 500 instance elements, each of a file of its own,
//                      c/distinct/periph/dNNN.xml, with the content of a
//                      peripheral file (and top_xinclude.xml)
//   c/small/top.xml    500 instance elements, each of a file of its own with
//                      one register (and top_xinclude.xml): the cost of a
//                      file itself
//   a-long/device.xml  the device of a with values as vendor files have
//                      them: every register and field with a name of 12-24
//                      bytes and a description of 20-80, and a line of
//                      character data in every register
//   c-long/top.xml     500 instance elements over 50 peripheral files
//                      c-long/periph/pNN.xml with those long values (and
//                      top_xinclude.xml)
//
// Usage: tdb_bench_gen OUTDIR
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int kPeripherals = 50;
constexpr int kRegisters = 400;
constexpr int kFields = 10;
constexpr int kWideSiblings = 100000;
constexpr int kNarrowParents = 1000;
constexpr int kNarrowChildren = 100;
constexpr int kDeepChains = 10;
constexpr int kDeepLength = 9999; // below the device: 10,000 levels, the default depth limit
constexpr int kInstances = 500;
constexpr int kFewFiles = 5;

const char* const kAccess[] = {"read-write", "read-only", "write-only", "read-write"};
const char* const kGroups[] = {"GPIO", "UART", "SPI", "I2C", "TIMER", "ADC", "DMA", "CAN"};

// A small fixed-seed generator so that reset values look varied but never change.
struct Lcg {
    std::uint64_t state;
    std::uint32_t Next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    }
};

// Appends printf-style text to a string.
void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) {
        std::fprintf(stderr, "tdb_bench_gen: line too long\n");
        std::exit(1);
    }
    out.append(buffer, static_cast<size_t>(n));
}

void MakeDir(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "tdb_bench_gen: cannot create %s: %s\n", path.c_str(),
                     std::strerror(errno));
        std::exit(1);
    }
}

void WriteFile(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "tdb_bench_gen: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::printf("%10zu bytes  %s\n", text.size(), path.c_str());
}

const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The attributes of one peripheral's start tag, after its id.
void PeripheralAttributes(std::string& out, int p, std::uint32_t base) {
    Append(out, " name=\"%s%d\" baseAddress=\"0x%08X\" size=\"0x1000\" group=\"%s\"",
           kGroups[p % 8], p / 8, base, kGroups[p % 8]);
}

// The registers and fields of peripheral `p`, indented by `indent` blanks.
void PeripheralBody(std::string& out, int p, int indent) {
    Lcg lcg{static_cast<std::uint64_t>(p) * 7919 + 17};
    std::string pad(static_cast<size_t>(indent), ' ');
    for (int r = 0; r < kRegisters; ++r) {
        std::uint32_t reset = lcg.Next() & 0x00FF00FFu;
        Append(out,
               "%s<register id=\"R%03d\" offset=\"0x%03X\" size=\"32\" access=\"%s\" "
               "resetValue=\"0x%08X\" resetMask=\"0xFFFFFFFF\">\n",
               pad.c_str(), r, r * 4, kAccess[r % 4], reset);
        int bit = 0;
        for (int f = 0; f < kFields; ++f) {
            int width = 1 + static_cast<int>(lcg.Next() % 3);
            Append(out,
                   "%s  <field id=\"F%d\" bitOffset=\"%d\" bitWidth=\"%d\" access=\"%s\" "
                   "resetValue=\"0x%X\"/>\n",
                   pad.c_str(), f, bit, width, kAccess[(r + f) % 4],
                   (reset >> bit) & ((1u << width) - 1));
            bit += width;
        }
        Append(out, "%s</register>\n", pad.c_str());
    }
}

// Words the long names and descriptions are made of.
const char* const kWords[] = {"control", "status", "interrupt", "enable", "clock", "data",
                              "transfer", "channel", "mode", "select", "register", "counter",
                              "prescaler", "output", "input", "filter", "threshold", "flag",
                              "request", "buffer", "receive", "transmit", "compare", "capture"};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

// A name of `min` to `max` bytes: an upper-case prefix, then words joined by
// underscores, cut to length.
std::string LongName(Lcg& lcg, const char* prefix, int index, size_t min, size_t max) {
    size_t want = min + lcg.Next() % (max - min + 1);
    char start[32];
    std::snprintf(start, sizeof start, "%s%d", prefix, index);
    std::string out = start;
    while (out.size() < want) {
        out += '_';
        for (const char* c = kWords[lcg.Next() % kWordCount]; *c != 0; ++c)
            out += static_cast<char>(*c - 'a' + 'A');
    }
    out.resize(want);
    return out;
}

// A description of `min` to `max` bytes: a sentence of words.
std::string LongText(Lcg& lcg, size_t min, size_t max) {
    size_t want = min + lcg.Next() % (max - min + 1);
    std::string out = "The";
    while (out.size() < want) {
        out += ' ';
        out += kWords[lcg.Next() % kWordCount];
    }
    out.resize(want);
    if (out.back() == ' ')
        out.back() = '.';
    return out;
}

// The registers and fields of peripheral `p` with long values: every
// register and field also has a name of 12-24 bytes and a description of
// 20-80 bytes, and every register a line of character data before its
// fields, as the descriptions of vendor files are.
void PeripheralBodyLong(std::string& out, int p, int indent) {
    Lcg lcg{static_cast<std::uint64_t>(p) * 7919 + 17};
    std::string pad(static_cast<size_t>(indent), ' ');
    for (int r = 0; r < kRegisters; ++r) {
        std::uint32_t reset = lcg.Next() & 0x00FF00FFu;
        std::string name = LongName(lcg, "REG", r, 12, 24);
        std::string text = LongText(lcg, 20, 80);
        Append(out,
               "%s<register id=\"R%03d\" name=\"%s\" description=\"%s\" offset=\"0x%03X\" "
               "size=\"32\" access=\"%s\" resetValue=\"0x%08X\" resetMask=\"0xFFFFFFFF\">\n",
               pad.c_str(), r, name.c_str(), text.c_str(), r * 4, kAccess[r % 4], reset);
        Append(out, "%s  %s\n", pad.c_str(), LongText(lcg, 20, 80).c_str());
        int bit = 0;
        for (int f = 0; f < kFields; ++f) {
            int width = 1 + static_cast<int>(lcg.Next() % 3);
            std::string fieldName = LongName(lcg, "FLD", f, 12, 24);
            std::string fieldText = LongText(lcg, 20, 80);
            Append(out,
                   "%s  <field id=\"F%d\" name=\"%s\" description=\"%s\" bitOffset=\"%d\" "
                   "bitWidth=\"%d\" access=\"%s\" resetValue=\"0x%X\"/>\n",
                   pad.c_str(), f, fieldName.c_str(), fieldText.c_str(), bit, width,
                   kAccess[(r + f) % 4], (reset >> bit) & ((1u << width) - 1));
            bit += width;
        }
        Append(out, "%s</register>\n", pad.c_str());
    }
}

std::uint32_t PeripheralBase(int p) {
    return 0x40000000u + static_cast<std::uint32_t>(p) * 0x1000u;
}

void WriteDevice(const std::string& dir, bool longValues) {
    std::string out;
    out.reserve(longValues ? 64u << 20 : 21u << 20);
    out += kDeclaration;
    out += "<device id=\"BENCH_MCU\" vendor=\"Bench\" series=\"BX\" width=\"32\" "
           "endian=\"little\">\n";
    for (int p = 0; p < kPeripherals; ++p) {
        Append(out, "  <peripheral id=\"P%02d\"", p);
        PeripheralAttributes(out, p, PeripheralBase(p));
        out += ">\n";
        if (longValues)
            PeripheralBodyLong(out, p, 4);
        else
            PeripheralBody(out, p, 4);
        out += "  </peripheral>\n";
    }
    out += "</device>\n";
    WriteFile(dir + "/device.xml", out);
}

// One register element of the sibling-list databases.
void SiblingRegister(std::string& out, int indent, int index, int offset) {
    Append(out,
           "%*s<register id=\"R%d\" offset=\"0x%X\" size=\"32\" access=\"%s\" "
           "resetValue=\"0x0\"/>\n",
           indent, "", index, offset * 4, kAccess[index % 4]);
}

void WriteSiblings(const std::string& dir) {
    std::string wide = kDeclaration;
    wide += "<device id=\"WIDE\">\n";
    for (int i = 0; i < kWideSiblings; ++i) {
        SiblingRegister(wide, 2, i, i);
    }
    wide += "</device>\n";
    WriteFile(dir + "/wide.xml", wide);

    std::string narrow = kDeclaration;
    narrow += "<device id=\"NARROW\">\n";
    for (int g = 0; g < kNarrowParents; ++g) {
        Append(narrow, "  <group id=\"G%d\">\n", g);
        for (int i = 0; i < kNarrowChildren; ++i) {
            SiblingRegister(narrow, 4, i, g * kNarrowChildren + i);
        }
        narrow += "  </group>\n";
    }
    narrow += "</device>\n";
    WriteFile(dir + "/narrow.xml", narrow);

    // As deep as a load may go: the device and chains of 9,999 groups below it.
    std::string deep = kDeclaration;
    deep += "<device id=\"DEEP\">\n";
    for (int c = 0; c < kDeepChains; ++c) {
        for (int d = 0; d < kDeepLength; ++d)
            Append(deep, "<group id=\"C%dG%d\" offset=\"0x%X\" access=\"%s\">\n", c, d, d * 4,
                   kAccess[d % 4]);
        for (int d = 0; d < kDeepLength; ++d)
            deep += "</group>\n";
    }
    deep += "</device>\n";
    WriteFile(dir + "/deep.xml", deep);
}

// The peripheral file of `p`: the peripheral with id P`p` and its registers.
std::string PeripheralFile(int p, bool longValues = false) {
    std::string out = kDeclaration;
    Append(out, "<peripheral id=\"P%02d\"", p);
    PeripheralAttributes(out, p, PeripheralBase(p));
    out += ">\n";
    if (longValues)
        PeripheralBodyLong(out, p, 2);
    else
        PeripheralBody(out, p, 2);
    out += "</peripheral>\n";
    return out;
}

// A top file of 500 instance elements, the i-th naming href(i), and its
// XInclude twin.
template <class Href> void WriteInstanceTop(const std::string& dir, Href href) {
    const char* device = "<device id=\"BENCH_SOC\" vendor=\"Bench\" series=\"BX\" width=\"32\" "
                         "endian=\"little\"";
    std::string top = kDeclaration;
    std::string xinclude = kDeclaration;
    top += device;
    top += ">\n";
    xinclude += device;
    xinclude += " xmlns:xi=\"http://www.w3.org/2001/XInclude\">\n";
    for (int i = 0; i < kInstances; ++i) {
        std::uint32_t base = 0x40000000u + static_cast<std::uint32_t>(i) * 0x1000u;
        std::string name = href(i);
        Append(top, "  <instance href=\"%s\" id=\"U%03d\" baseAddress=\"0x%08X\"/>\n", name.c_str(),
               i, base);
        Append(xinclude, "  <xi:include href=\"%s\"/>\n", name.c_str());
    }
    top += "</device>\n";
    xinclude += "</device>\n";
    WriteFile(dir + "/top.xml", top);
    WriteFile(dir + "/top_xinclude.xml", xinclude);
}

std::string Name(const char* format, int n) {
    char name[64];
    std::snprintf(name, sizeof name, format, n);
    return name;
}

// Few distinct files, each instanced many times: the first five peripheral
// files of c, a hundred times each.
void WriteFewIncludes(const std::string& dir) {
    MakeDir(dir);
    WriteInstanceTop(dir, [](int i) { return Name("../periph/p%02d.xml", i % kFewFiles); });
}

// One file instanced 500 times: one parse, 499 copies of its kept result.
void WriteOneInclude(const std::string& dir) {
    MakeDir(dir);
    WriteInstanceTop(dir, [](int) { return std::string("../periph/p00.xml"); });
}

// Every instance a file of its own, each with a peripheral's content, so
// that no file is loaded twice.
void WriteDistinctIncludes(const std::string& dir) {
    MakeDir(dir);
    MakeDir(dir + "/periph");
    for (int p = 0; p < kInstances; ++p)
        WriteFile(dir + Name("/periph/d%03d.xml", p), PeripheralFile(p));
    WriteInstanceTop(dir, [](int i) { return Name("periph/d%03d.xml", i); });
}

void WriteIncludes(const std::string& dir) {
    MakeDir(dir + "/periph");
    for (int p = 0; p < kPeripherals; ++p)
        WriteFile(dir + Name("/periph/p%02d.xml", p), PeripheralFile(p));

    const char* device = "<device id=\"BENCH_SOC\" vendor=\"Bench\" series=\"BX\" width=\"32\" "
                         "endian=\"little\"";
    std::string top = kDeclaration;
    std::string xinclude = kDeclaration;
    std::string flat = kDeclaration;
    top += device;
    top += ">\n";
    xinclude += device;
    xinclude += " xmlns:xi=\"http://www.w3.org/2001/XInclude\">\n";
    flat += device;
    flat += ">\n";
    for (int i = 0; i < kInstances; ++i) {
        int p = i % kPeripherals;
        std::uint32_t base = 0x40000000u + static_cast<std::uint32_t>(i) * 0x1000u;
        Append(top, "  <instance href=\"periph/p%02d.xml\" id=\"U%03d\" baseAddress=\"0x%08X\"/>\n",
               p, i, base);
        Append(xinclude, "  <xi:include href=\"periph/p%02d.xml\"/>\n", p);
        // The flat twin holds what the instance form loads into: the
        // peripheral with the instance's id and base address laid over it.
        Append(flat, "  <peripheral id=\"U%03d\"", i);
        PeripheralAttributes(flat, p, base);
        Append(flat, " href=\"periph/p%02d.xml\">\n", p);
        PeripheralBody(flat, p, 4);
        flat += "  </peripheral>\n";
    }
    top += "</device>\n";
    xinclude += "</device>\n";
    flat += "</device>\n";
    WriteFile(dir + "/top.xml", top);
    WriteFile(dir + "/top_xinclude.xml", xinclude);
    WriteFile(dir + "/top_flat.xml", flat);
}

// The instance top of c over peripheral files with long values.
void WriteLongIncludes(const std::string& dir) {
    MakeDir(dir);
    MakeDir(dir + "/periph");
    for (int p = 0; p < kPeripherals; ++p)
        WriteFile(dir + Name("/periph/p%02d.xml", p), PeripheralFile(p, true));
    WriteInstanceTop(dir, [](int i) { return Name("periph/p%02d.xml", i % kPeripherals); });
}

// The same include structure with almost no content and every file
// distinct, so that what one included file costs by itself (opening it, a
// parser, the include bookkeeping) shows.
void WriteSmallIncludes(const std::string& dir) {
    MakeDir(dir);
    MakeDir(dir + "/periph");
    for (int p = 0; p < kInstances; ++p) {
        std::string out = kDeclaration;
        Append(out, "<peripheral id=\"P%03d\" size=\"0x1000\">\n", p);
        SiblingRegister(out, 2, 0, 0);
        out += "</peripheral>\n";
        WriteFile(dir + Name("/periph/s%03d.xml", p), out);
    }
    std::string top = kDeclaration;
    std::string xinclude = kDeclaration;
    top += "<device id=\"SMALL\">\n";
    xinclude += "<device id=\"SMALL\" xmlns:xi=\"http://www.w3.org/2001/XInclude\">\n";
    for (int i = 0; i < kInstances; ++i) {
        Append(top, "  <instance href=\"periph/s%03d.xml\" id=\"U%03d\"/>\n", i, i);
        Append(xinclude, "  <xi:include href=\"periph/s%03d.xml\"/>\n", i);
    }
    top += "</device>\n";
    xinclude += "</device>\n";
    WriteFile(dir + "/top.xml", top);
    WriteFile(dir + "/top_xinclude.xml", xinclude);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    std::string root = argv[1];
    MakeDir(root);
    MakeDir(root + "/a");
    MakeDir(root + "/b");
    MakeDir(root + "/c");
    WriteDevice(root + "/a", false);
    MakeDir(root + "/a-long");
    WriteDevice(root + "/a-long", true);
    WriteSiblings(root + "/b");
    WriteIncludes(root + "/c");
    WriteFewIncludes(root + "/c/few");
    WriteOneInclude(root + "/c/one");
    WriteDistinctIncludes(root + "/c/distinct");
    WriteSmallIncludes(root + "/c/small");
    WriteLongIncludes(root + "/c-long");
    return 0;
}
