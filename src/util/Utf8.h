// Conversion of the parser's UTF-16 text to the library's narrow strings.
// The library's narrow strings are UTF-8, which is what Xerces-C++'s own
// transcoding to the local code page yields on this platform; converting
// directly into a reused buffer gives the same bytes without an allocation
// and a converter call per text.
#ifndef TARGETDB_UTIL_UTF8_H
#define TARGETDB_UTIL_UTF8_H

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <memory>
#include <string>

namespace targetdb {

namespace utf8 {

// A growable, NUL-terminated conversion buffer that is reused text after text.
class Buffer {
public:
    const char* c_str() const { return data_ ? data_.get() : ""; }
    std::size_t size() const { return size_; }
    // Replaces the content with the UTF-8 form of `text` (a null text gives "").
    void Assign(const XMLCh* text);

private:
    void Reserve(std::size_t bytes);
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

// Replaces `out` with the UTF-8 form of the NUL-terminated `text` (a null
// text gives ""). An unpaired surrogate becomes U+FFFD.
void FromUtf16(const XMLCh* text, std::string& out);

// The UTF-8 form of the NUL-terminated `text` as a new string, as FromUtf16
// gives it (a null text gives "").
std::string FromXerces(const XMLCh* text);

} // namespace utf8

} // namespace targetdb

#endif
