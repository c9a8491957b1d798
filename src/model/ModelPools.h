// The pools that every node, attribute, record and record block comes from,
// and the names every new node and attribute starts with. They are made
// with the library's node factory, before the sentinels, and live as long.
#ifndef TARGETDB_MODEL_MODELPOOLS_H
#define TARGETDB_MODEL_MODELPOOLS_H

#include <cstdint>
#include <memory>

#include "model/NameTable.h"
#include "model/ObjectPool.h"

struct ModelPools {
    ModelPools();
    // Blocks for up to this many records come from pools of their own size.
    static constexpr std::uint32_t kPooledCapacity = 32;

    ObjectPool nodes;
    ObjectPool attributes;
    ObjectPool records;
    ObjectPool extras;
    std::unique_ptr<ObjectPool> blocks[kPooledCapacity + 1];
    NameId unknownNode;
    NameId unknownAttribute;
};

extern ModelPools g_pools;

#endif
