// The type code carried by every node (0) and attribute (1), which lets the
// function table tell node handles from attribute handles.
#ifndef TARGETDB_MODEL_CDBTYPE_H
#define TARGETDB_MODEL_CDBTYPE_H

#include <cstdint>

enum : std::uint32_t { DBTYPE_NODE = 0, DBTYPE_ATTRIBUTE = 1 };

class CDBType {
public:
    explicit CDBType(std::uint32_t code) : typeCode(code) {}
    virtual ~CDBType() {}
    virtual void SetType(std::uint32_t code) { typeCode = code; }
    virtual std::uint32_t GetType() { return typeCode; }

protected:
    std::uint32_t typeCode;
};

#endif
