// The files of the include rows that other tests load as well: chains of
// includes, the include fan-out bomb and the include targets that cannot be
// loaded. The include cache's tests load them with the reuse of included
// files on and off.
#ifndef TARGETDB_TESTS_HOSTILE_INCLUDEFIXTURES_H
#define TARGETDB_TESTS_HOSTILE_INCLUDEFIXTURES_H

#include <functional>
#include <string>
#include <vector>

namespace hostile {

// dir + "/" + name
std::string Path(const std::string& dir, const std::string& name);

// A chain of files name0.xml -> name1.xml -> ... of `count` files, each
// holding one element that includes the next file. Returns name0.xml.
std::string Chain(const std::string& dir, const std::string& name, int count);

// The files of an include fan-out bomb: f0 includes f1 ten times, f1 includes
// f2 ten times, ... f9 includes f10 ten times; f10 is a leaf. Loading f0 in
// full would take 10^10 nested parses. Returns f0.xml.
std::string FanOutBomb(const std::string& dir);

// A file `dir`/target that an include cannot load, and the texts that the
// report of a failed include of it holds ("{dir}" for the directory).
struct UnloadableTarget {
    std::string name; // the row's, e.g. "IncludeOfDirectory"
    std::function<void(const std::string& dir)> make;
    std::vector<std::string> output;
    bool asNobody = false; // only a user without root rights is kept out
};
std::vector<UnloadableTarget> UnloadableTargets();

} // namespace hostile

#endif
