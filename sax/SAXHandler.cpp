#include "sax/SAXHandler.h"

#include <cstring>
#include <memory>

#include "model/NameTable.h"
#include "sax/Utf8.h"

SAXHandler::SAXHandler() : HandlerBase() {
    schemaLocation[0] = '\0';
    rootFilter[0] = '\0';
    fileName[0] = '\0';
}

SAXHandler::~SAXHandler() {}

// Names repeat for every element of a kind, so each distinct UTF-16 name is
// converted and interned once per handler.
const char* SAXHandler::internName(const XMLCh* name) {
    if (name == nullptr)
        name = u"";
    std::u16string_view key(reinterpret_cast<const char16_t*>(name));
    auto it = names_.find(key);
    if (it != names_.end())
        return it->second;
    utf8::FromUtf16(name, value_);
    const char* interned = names::Intern(value_);
    std::unique_ptr<char16_t[]> copy(new char16_t[key.size() + 1]);
    std::memcpy(copy.get(), key.data(), key.size() * sizeof(char16_t));
    copy[key.size()] = u'\0';
    names_.emplace(std::u16string_view(copy.get(), key.size()), interned);
    nameStore_.push_back(std::move(copy));
    return interned;
}
