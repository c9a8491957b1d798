// The rows of the hostile corpus: documents built at test time to attack the
// loader's time, memory and stack, and broken inputs. A row writes its files,
// states the status the parse must return and what the tree and the report
// must show, and gives the bounds of the child it runs in (HostileTest.cpp
// runs the rows). The rows come in families, one file each.
#ifndef TARGETDB_TESTS_HOSTILE_HOSTILEROW_H
#define TARGETDB_TESTS_HOSTILE_HOSTILEROW_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Child.h"
#include "Files.h"
#include "IncludeFixtures.h"
#include "targetdb/TargetDB.h"

namespace hostile {

using testsupport::WriteFile;

// Failed expectations collected inside the child and sent back.
struct Checks {
    std::vector<std::string> failures;
    void That(bool ok, const std::string& what) {
        if (!ok)
            failures.push_back(what);
    }
};

enum class Expect { Zero, Positive, MinusOne, MinusTwo, NonZero, ZeroOrMinusOne };

using Build = std::function<std::string(const std::string& dir)>;
using TreeCheck = std::function<void(TargetDB* db, const std::string& dir, Checks& c)>;
using Run = std::function<int(TargetDB* db, const std::string& dir, Checks& c)>;

struct Row {
    Row(std::string name, Build build, Expect expect, std::vector<std::string> output,
        TreeCheck check, testsupport::Bounds bounds, bool slow = false)
        : name(std::move(name)), build(std::move(build)), expect(expect), output(std::move(output)),
          check(std::move(check)), bounds(bounds), slow(slow) {}

    std::string name;
    Build build;                     // writes the files; returns the file to parse
    Expect expect;                   // status of the parse
    std::vector<std::string> output; // texts the captured output must hold ("{dir}" expanded)
    TreeCheck check;                 // checks of the tree after the parse
    testsupport::Bounds bounds;      // before scaling for the build
    bool slow = false;               // left out of the valgrind run (label "slow")
    bool asNobody = false;           // the child runs without root rights
    Run run;                         // replaces the single ParseFile when set
    std::function<void(const std::string& output, Checks& c)> outputCheck; // further checks
};

// Looking at the tree.
bool IsNull(TargetDB* db, DBNode* n);
// The top element of the loaded document: the root's first child.
DBNode* DocElement(TargetDB* db);
std::vector<std::string> ChildTags(TargetDB* db, DBNode* parent);
// The texts joined with commas.
std::string Join(const std::vector<std::string>& v);
// Checks that the children of `parent` have the tags `tags` (comma-separated).
void ExpectChildTags(TargetDB* db, DBNode* parent, const std::string& tags, Checks& c);

// The families, in the order of the rows' numbers.
std::vector<Row> SizeRows();           // huge sibling lists, nesting, values, names
std::vector<Row> EntityRows();         // entity expansion bombs
std::vector<Row> IncludeCycleRows();   // include cycles, and a file included twice
std::vector<Row> IncludeLimitRows();   // include depth and file count limits, include bombs
std::vector<Row> IncludeFailureRows(); // included files that cannot be loaded
std::vector<Row> TopFileRows();        // top files that cannot be loaded
std::vector<Row> EncodingRows();       // declared, undeclared and wrong encodings
std::vector<Row> RecoveryRows();       // a good document after a broken one
std::vector<Row> DepthRows();          // the nesting limit, includes on a small stack
std::vector<Row> ExternalEntityRows(); // external DTDs and entities that would read a file

} // namespace hostile

#endif
