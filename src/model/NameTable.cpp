/*
 * Gives each distinct name a number and a lasting copy of its text. Under the lock, Intern returns
 * a known name's number or stores the new text, puts it in a chunk for names::Text and then enters
 * it in the map. Find takes the same lock but adds nothing.
 */
#include "model/NameTable.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace names {
namespace detail {
const char** g_chunks[kChunks];
} // namespace detail

namespace {

class Table {
public:
    // Must be the first name: count_ is still 0, which makes the number of "id" equal kId.
    Table() { Intern("id"); }

    NameId Intern(std::string_view name) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = map_.find(name);
        if (it != map_.end())
            return it->second;
        if (count_ == kNone)
            throw std::bad_alloc(); // every number is taken
        char* copy = Store(name);
        NameId id = static_cast<NameId>(count_);
        // The high 16 bits pick the chunk and the low 16 the entry: number 65537 is entry 1 of
        // chunk 1.
        const char**& chunk = detail::g_chunks[id >> detail::kChunkBits];
        if (chunk == nullptr)
            chunk = new const char*[detail::kChunkSize];
        chunk[id & (detail::kChunkSize - 1)] = copy;
        // The key views the stored copy, since the caller's text may not outlive the call.
        map_.emplace(std::string_view(copy, name.size()), id);
        // Counted last, so an allocation that throws uses up no number.
        ++count_;
        return id;
    }

    NameId Find(std::string_view name) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = map_.find(name);
        return it == map_.end() ? kNone : it->second;
    }

    ~Table() {
        for (const char**& chunk : detail::g_chunks) {
            delete[] chunk;
            chunk = nullptr;
        }
    }

private:
    // Names are copied into large blocks, or a block of their own when long.
    char* Store(std::string_view name) {
        std::size_t need = name.size() + 1;
        // Above 4096 bytes, terminator included; the shared block stays open for later names.
        if (need > kBlockSize / 4) {
            blocks_.emplace_back(new char[need]);
            char* p = blocks_.back().get();
            std::memcpy(p, name.data(), name.size());
            p[name.size()] = '\0';
            return p;
        }
        if (need > left_) {
            blocks_.emplace_back(new char[kBlockSize]);
            next_ = blocks_.back().get();
            left_ = kBlockSize;
        }
        char* p = next_;
        std::memcpy(p, name.data(), name.size());
        p[name.size()] = '\0';
        next_ += need;
        left_ -= need;
        return p;
    }

    static constexpr std::size_t kBlockSize = 16384;
    std::mutex mutex_;
    std::unordered_map<std::string_view, NameId> map_;
    std::uint64_t count_ = 0;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

Table& TheTable() {
    // Made on first use, because constructors of other globals, such as g_pools, already intern
    // names.
    static Table table;
    return table;
}

} // namespace

NameId Intern(std::string_view name) {
    return TheTable().Intern(name);
}

NameId Find(std::string_view name) {
    return TheTable().Find(name);
}

} // namespace names
