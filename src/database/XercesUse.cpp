#include "database/XercesUse.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <cstddef>
#include <mutex>
#include <string>

#include "platform/ForkLocks.h"
#include "util/Console.h"
#include "util/Utf8.h"

namespace xercesuse {
namespace {

// Constant-initialised, so usable from any static constructor of a host, and
// trivially destroyed, so still usable by an object deleted at exit.
std::mutex lock;
std::size_t users = 0;

// Held across fork() from the first use on: a child forked while another
// thread starts or ends Xerces-C++ waits for that to finish.
void HoldLockAcrossFork() {
    static std::once_flag registered;
    std::call_once(registered, [] { platform::HoldAcrossFork(lock, platform::LockRank::Xerces); });
}

} // namespace

bool Acquire() {
    HoldLockAcrossFork();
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
