#include "database/XercesUse.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <cstddef>
#include <mutex>
#include <string>

#include "util/Console.h"
#include "util/Utf8.h"

namespace xercesuse {
namespace {

// Constant-initialised, so usable from any static constructor of a host, and
// trivially destroyed, so still usable by an object deleted at exit.
std::mutex lock;
std::size_t users = 0;

} // namespace

bool Acquire() {
    std::lock_guard<std::mutex> hold(lock);
    if (users == 0) {
        try {
            xercesc::XMLPlatformUtils::Initialize(xercesc::XMLUni::fgXercescDefaultLocale, nullptr,
                                                  nullptr, nullptr);
        } catch (const xercesc::XMLException& e) {
            std::string message;
            utf8::FromUtf16(e.getMessage(), message);
            Quorvel::ConsoleInitializationError(message.c_str());
            return false;
        }
    }
    ++users;
    return true;
}

void Release() {
    std::lock_guard<std::mutex> hold(lock);
    if (users == 0)
        return;
    if (--users == 0)
        xercesc::XMLPlatformUtils::Terminate();
}

} // namespace xercesuse
