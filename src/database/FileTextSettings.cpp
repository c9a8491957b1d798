// The texts a database object's parses read in place of files, and the
// stamps of the files its loads read.

#include <memory>
#include <string>
#include <utility>

#include "database/CTargetDB.h"

using targetdb::FileTexts;

std::int32_t CTargetDB::SetFileText(const char* name, const char* text, std::size_t length) {
    if (name == nullptr || *name == '\0' || (text == nullptr && length != 0))
        return -1;
    // The set a parse may be reading is never changed: a new one replaces it.
    auto next = fileTexts ? std::make_shared<FileTexts>(*fileTexts) : std::make_shared<FileTexts>();
    next->Put(name, std::string(text != nullptr ? text : "", length));
    fileTexts = std::move(next);
    return 0;
}

void CTargetDB::ClearFileTexts() {
    fileTexts.reset();
}

void CTargetDB::SetFileTexts(std::shared_ptr<const FileTexts> texts) {
    if (texts != nullptr && texts->Empty())
        texts.reset();
    fileTexts = std::move(texts);
}

bool CTargetDB::AnyStampChanged(std::string* why) const {
    for (const targetdb::LoadedFiles::File& f : loadedFiles.Files())
        if (loadedFiles.StampChanged(f.path, why))
            return true;
    return false;
}
