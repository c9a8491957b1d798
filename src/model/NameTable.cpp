#include "model/NameTable.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace names {
namespace {

class Table {
public:
    const char* Intern(std::string_view name) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = set_.find(name);
        if (it != set_.end())
            return it->data();
        char* copy = Store(name);
        set_.insert(std::string_view(copy, name.size()));
        return copy;
    }

    const char* Find(std::string_view name) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = set_.find(name);
        return it == set_.end() ? nullptr : it->data();
    }

private:
    // Names are copied into large blocks, or a block of their own when long.
    char* Store(std::string_view name) {
        std::size_t need = name.size() + 1;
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
    std::unordered_set<std::string_view> set_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

Table& TheTable() {
    static Table table;
    return table;
}

} // namespace

const char* Intern(std::string_view name) {
    return TheTable().Intern(name);
}

const char* Find(std::string_view name) {
    return TheTable().Find(name);
}

const char* Id() {
    static const char* id = Intern("id");
    return id;
}

} // namespace names
