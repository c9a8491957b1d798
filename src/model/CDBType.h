// The type code carried by every node (0) and attribute (1), which lets the
// function table tell node handles from attribute handles. Callers never see
// this part of an object, so it has no virtual operations: the code is a
// plain field at the same offset in nodes and attributes.
#ifndef TARGETDB_MODEL_CDBTYPE_H
#define TARGETDB_MODEL_CDBTYPE_H

#include <cstdint>

namespace targetdb {

enum : std::uint32_t { DBTYPE_NODE = 0, DBTYPE_ATTRIBUTE = 1 };

} // namespace targetdb

class CDBType {
public:
    explicit CDBType(std::uint32_t code) : typeCode(static_cast<std::uint16_t>(code)) {}
    void SetType(std::uint32_t code) { typeCode = static_cast<std::uint16_t>(code); }
    std::uint32_t GetType() const { return typeCode; }

protected:
    // Two bytes, so that an attribute object has room for its name number
    // in its 32 bytes.
    std::uint16_t typeCode;
};

#endif
