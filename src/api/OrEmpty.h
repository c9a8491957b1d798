// A text the library hands to callers, who may always read it: a null text
// becomes "".
#ifndef TARGETDB_API_OREMPTY_H
#define TARGETDB_API_OREMPTY_H

namespace targetdb {

inline const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

} // namespace targetdb

#endif
