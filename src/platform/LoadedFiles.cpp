/*
 * Records the stamp of each file a load read and later compares it with the disk. Note adds a
 * record, Find reaches it by any name of the file, and StampChanged takes a fresh stamp under the
 * recorded path and reports the first difference. byPath_ holds indexes into files_, so both grow
 * and are cleared together.
 */
#include "platform/LoadedFiles.h"

#include <utility>

namespace targetdb {

void LoadedFiles::Note(const std::string& path, const FileStamp* stamp, bool fromText) {
    if (byPath_.count(path) != 0)
        return;
    File file;
    file.path = path;
    file.fromText = fromText;
    if (stamp != nullptr && !fromText) {
        file.stamp = *stamp;
        file.onDisk = true;
    } else {
        // On failure the stamp stays zero and onDisk false, which StampChanged later reads as "no
        // file was there".
        file.onDisk = platform::GetFileStamp(path.c_str(), file.stamp);
    }
    byPath_.emplace(path, files_.size());
    files_.push_back(std::move(file));
}

const LoadedFiles::File* LoadedFiles::Find(const std::string& file) const {
    auto it = byPath_.find(file);
    if (it == byPath_.end())
        it = byPath_.find(LoadedName(file.c_str()));
    if (it != byPath_.end())
        return &files_[it->second];
    // Last resort for a hard link or a linked file name, which resolving the directory alone does
    // not unify.
    platform::FileId id;
    if (platform::GetFileId(file.c_str(), id))
        for (const File& f : files_)
            if (f.onDisk && f.stamp.id == id)
                return &f;
    return nullptr;
}

bool LoadedFiles::StampChanged(const std::string& file, std::string* why) const {
    auto say = [why](std::string text) {
        if (why != nullptr)
            *why = std::move(text);
        return true;
    };
    const File* f = Find(file);
    if (f == nullptr)
        return say(file + " was not read by the load");
    FileStamp now;
    bool exists = platform::GetFileStamp(f->path.c_str(), now);
    // A file absent both then and now counts as unchanged.
    if (!exists)
        return f->onDisk ? say(f->path + " was removed since it was loaded") : false;
    if (!f->onDisk)
        return say(f->path + " was made since it was loaded");
    const FileStamp& then = f->stamp;
    if (!(now.id == then.id))
        return say(f->path + " was replaced by another file since it was loaded");
    if (now.size != then.size)
        return say(f->path + " changed since it was loaded (its size is " +
                   std::to_string(now.size) + " bytes, was " + std::to_string(then.size) + ")");
    if (now.modifiedSeconds != then.modifiedSeconds ||
        now.modifiedNanoseconds != then.modifiedNanoseconds)
        return say(f->path + " changed since it was loaded (its modification time differs)");
    // Reached when size and modification time agree, as after a same-size rewrite with its time
    // set back; a mere chmod also moves the change time and is reported too.
    if (now.changedSeconds != then.changedSeconds ||
        now.changedNanoseconds != then.changedNanoseconds)
        return say(f->path + " changed since it was loaded (its change time differs)");
    return false;
}

void LoadedFiles::Clear() {
    files_.clear();
    byPath_.clear();
}

} // namespace targetdb
