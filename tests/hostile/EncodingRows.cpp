// Encodings: declared ones are transcoded to UTF-8; bytes that do not fit
// the encoding in use are a reported error.
#include <string>

#include "HostileRow.h"

namespace hostile {
namespace {

// UTF-16 bytes of a UTF-16 text, with a byte-order mark.
std::string Utf16(const std::u16string& text, bool bigEndian) {
    // The result can hold zero bytes, since each ASCII character takes two bytes and one of them
    // is 0. That is why the text travels as a std::string with its own length rather than as a C
    // string.
    std::string bytes;
    auto put = [&](char16_t c) {
        unsigned v = c;
        if (bigEndian) {
            bytes += static_cast<char>(v >> 8);
            bytes += static_cast<char>(v & 0xff);
        } else {
            bytes += static_cast<char>(v & 0xff);
            bytes += static_cast<char>(v >> 8);
        }
    };
    // The mark goes through the same put as the text, so it states the byte order that follows: FE
    // FF for big endian, FF FE for little endian.
    put(0xfeff);
    for (char16_t c : text)
        put(c);
    return bytes;
}

} // namespace

std::vector<Row> EncodingRows() {
    std::vector<Row> rows;

    // An empty `value` means that the attribute is not looked at; the rows that expect a parse
    // error pass it, as they have no value to compare.
    auto encoded = [](const std::string& name, std::string bytes, Expect expect, std::string value,
                      std::vector<std::string> output) {
        // The lambdas copy `bytes` and `value` because they are stored in the row and run long
        // after this call has returned.
        return Row{name,
                   [bytes](const std::string& dir) {
                       WriteFile(Path(dir, "main.xml"), bytes);
                       return Path(dir, "main.xml");
                   },
                   expect,
                   output,
                   [value](TargetDB* db, const std::string&, Checks& c) {
                       if (value.empty())
                           return;
                       std::string got = DocElement(db)->GetAttributeValue("name");
                       c.That(got == value, "value read as \"" + got + "\"");
                   },
                   {10, 256}};
    };
    // In ISO-8859-1 the bytes E9 and B5 are code points of the same number, which UTF-8 writes as
    // C3 A9 and C2 B5.
    rows.push_back(encoded("Latin1Declared",
                           "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                           "<db name=\"caf\xe9 \xb5s\"/>\n",
                           Expect::Zero, "caf\xc3\xa9 \xc2\xb5s", {}));
    // Without a declaration or a mark XML is read as UTF-8, where E9 must be followed by
    // continuation bytes; the quote after it is none.
    rows.push_back(encoded("Latin1Undeclared", "<db name=\"caf\xe9\"/>\n", Expect::Positive, "",
                           {"in file {dir}/main.xml"}));
    rows.push_back(encoded(
        "Utf16LittleEndianDeclared",
        Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<db name=\"\u20ac\u00e9\"/>\n", false),
        Expect::Zero, "\xe2\x82\xac\xc3\xa9", {}));
    rows.push_back(encoded(
        "Utf16BigEndianDeclared",
        Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<db name=\"\u20ac\u00e9\"/>\n", true),
        Expect::Zero, "\xe2\x82\xac\xc3\xa9", {}));
    // Only the byte-order mark tells the parser the encoding here.
    rows.push_back(encoded("Utf16Undeclared", Utf16(u"<db name=\"\u20ac\"/>\n", false),
                           Expect::Zero, "\xe2\x82\xac", {}));
    rows.push_back(encoded("UnknownEncodingDeclared",
                           "<?xml version=\"1.0\" encoding=\"X-NO-SUCH-CODEPAGE\"?>\n<db/>\n",
                           Expect::Positive, "", {}));
    rows.push_back({"Utf16FileIncludedFromUtf8",
                    [](const std::string& dir) {
                        WriteFile(Path(dir, "main.xml"),
                                  "<db><include href=\"w.xml\" id=\"\xc3\xa9\"/></db>\n");
                        WriteFile(Path(dir, "w.xml"),
                                  Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
                                        u"<w name=\"\u20ac\"/>",
                                        true));
                        return Path(dir, "main.xml");
                    },
                    Expect::Zero,
                    {},
                    [](TargetDB* db, const std::string&, Checks& c) {
                        // The lookup id is UTF-8 from main.xml while the value comes from the
                        // UTF-16 file, so both must end up in one encoding in the tree.
                        DBNode* w = DocElement(db)->FindChild("w", "\xc3\xa9");
                        c.That(!IsNull(db, w), "grafted w with id \xc3\xa9 missing");
                        c.That(std::string(w->GetAttributeValue("name")) == "\xe2\x82\xac",
                               "value of the UTF-16 file");
                    },
                    {10, 256}});
    return rows;
}

} // namespace hostile
