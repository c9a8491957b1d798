// External DTDs and entities used to read a local file into the tree: an
// attribute default built from the file, the file's text put into an error
// message through a system id, a general entity holding markup, and a
// schema whose own DOCTYPE names an external DTD that declares an entity
// holding the file, used as an attribute's default. Each route from the top
// file and from an included file, with the names absolute and relative. The
// row first loads the database with external entities allowed, which must
// show the secret (so the route is real), then with the default, which must
// show it nowhere: not in the tree, the printed output, the records or a
// save of either kind; the skipped reference is kept as a warning record
// naming it.
#include <cstring>
#include <string>

#include "Capture.h"
#include "EntityAttack.h"
#include "HostileRow.h"
#include "Outline.h"
#include "targetdb/TargetDBSettings.h"

namespace hostile {
namespace {

// What the secret file holds, found nowhere else in the fixtures.
const char kSecret[] = "SECRET-d41c7e90-not-to-be-read";

using Route = testsupport::EntityRoute;

// Whether the skipped reference is in the database file rather than in the
// schema it names.
bool InDocument(Route route) {
    return route != Route::SchemaHint && route != Route::SchemaSetting;
}

// The file the default must not read, which the warning names.
const char* Skipped(Route route) {
    return route == Route::GeneralEntity ? "secret.xml" : InDocument(route) ? "evil.dtd" : "es.dtd";
}

struct Variant {
    Route route;
    const char* routeName;
    bool included; // the attack is in an included file
    bool absolute; // the attack's files are named by absolute names
};

TargetDBSettings* Settings(TargetDB* db) {
    return static_cast<TargetDBSettings*>(db);
}

// The attack's folder: the top file's, or the included file's.
std::string Folder(const std::string& dir, const Variant& v) {
    return v.included ? dir + "/sub" : dir;
}

// How the attack's files name one another.
std::string Name(const std::string& folder, const Variant& v, const std::string& file) {
    return v.absolute ? folder + "/" + file : file;
}

// Writes the attack's files into its folder and returns the name of the
// external DTD or entity file that the default must skip, as written.
std::string WriteAttack(const std::string& folder, const Variant& v, const std::string& element,
                        const std::string& file) {
    return testsupport::WriteEntityAttack(folder, v.route, v.absolute, element, file, kSecret);
}

// Loads the top file with the row's settings; returns the status.
int Load(TargetDB* db, const std::string& dir, const Variant& v, bool allow) {
    db->Reset();
    Settings(db)->SetAllowExternalEntities(allow);
    if (v.route == Route::SchemaSetting)
        db->SetSchemaLocation((Folder(dir, v) + "/s.xsd").c_str());
    return db->ParseFile((dir + "/top.xml").c_str(), true);
}

// The records of the last parse, one line each.
std::string Records(TargetDB* db) {
    std::string text;
    for (std::uint32_t i = 0; i < Settings(db)->GetDiagnosticCount(); ++i) {
        TargetDBDiagnostic d;
        if (Settings(db)->GetDiagnostic(i, &d) != 0)
            continue;
        text += std::to_string(d.kind) + " " + std::to_string(d.severity) + " " + d.file + ":" +
                std::to_string(d.line) + ":" + std::to_string(d.column) + " " + d.message + " [" +
                d.includingFile + "]\n";
    }
    return text;
}

// A text for a failure message, which the row's report carries on one line.
std::string OneLine(std::string text) {
    for (char& ch : text)
        if (ch == '\n')
            ch = '|';
    return text;
}

bool HasSecret(const std::string& text) {
    return text.find(kSecret) != std::string::npos;
}

Row MakeRow(const Variant& v) {
    std::string name = std::string("ExternalEntity") + v.routeName +
                       (v.included ? "FromIncluded" : "FromTop") +
                       (v.absolute ? "Absolute" : "Relative");
    // The name the warning quotes, with the test directory as "{dir}".
    std::string folder = v.included ? "{dir}/sub" : "{dir}";
    std::string quoted = "external entity '" + Name(folder, v, Skipped(v.route)) + "' not read";
    Row row(
        name,
        [v](const std::string& dir) {
            if (v.included) {
                WriteFile(dir + "/top.xml", "<?xml version=\"1.0\"?>\n<board id=\"b\">\n"
                                            "  <include href=\"sub/part.xml\"/>\n</board>\n");
                WriteAttack(dir + "/sub", v, "part", "part.xml");
            } else {
                WriteAttack(dir, v, "board", "top.xml");
            }
            return dir + "/top.xml";
        },
        Expect::Zero, {quoted, "allow-external-entities"},
        [v](TargetDB* db, const std::string& dir, Checks& c) {
            std::string tree = testsupport::Outline(db);
            c.That(tree.find("id=\"x\"") != std::string::npos,
                   "the attacking file's element was not loaded: " + OneLine(tree));
            c.That(!HasSecret(tree), "the tree holds the secret: " + OneLine(tree));
            std::string printed =
                testsupport::Printed([db](FILE* f) { db->GetRoot()->Print(f, 0); });
            c.That(!HasSecret(printed), "the printed tree holds the secret");
            std::string records = Records(db);
            c.That(!HasSecret(records), "the records hold the secret: " + OneLine(records));
            // One warning record of its own kind names the skipped file, at
            // a place in the file that refers to it, and under an include
            // the include element.
            bool kept = false;
            bool fromTop = false;
            bool fromIncluded = false;
            for (std::uint32_t i = 0; i < Settings(db)->GetDiagnosticCount(); ++i) {
                TargetDBDiagnostic d;
                if (Settings(db)->GetDiagnostic(i, &d) != 0 ||
                    d.kind != TARGETDB_DIAGNOSTIC_EXTERNAL_ENTITY)
                    continue;
                kept = true;
                c.That(d.severity == TARGETDB_SEVERITY_WARNING,
                       "not a warning: " + OneLine(records));
                std::string file = d.file;
                std::string where =
                    InDocument(v.route) ? (v.included ? "/sub/part.xml" : "/top.xml") : "/s.xsd";
                c.That(file.size() >= where.size() &&
                           file.compare(file.size() - where.size(), where.size(), where) == 0 &&
                           d.line > 0 && d.column > 0,
                       "the record is not placed in the referring file (" + where +
                           "): " + OneLine(records));
                (std::strlen(d.includingFile) > 0 ? fromIncluded : fromTop) = true;
            }
            c.That(kept, "no external-entity record: " + OneLine(records));
            // The schema of the setting is read by the top file's parse and
            // by the included file's.
            c.That(fromIncluded == v.included &&
                       fromTop == (!v.included || v.route == Route::SchemaSetting),
                   "the records' include elements are wrong: " + OneLine(records));
            // An edit of the attacking element, so that a save keeping the
            // include elements writes it too.
            DBNode* attacked = db->GetRoot()->FindDescendant(v.included ? "part" : "board", "x");
            c.That(!IsNull(db, attacked), "no element with id x");
            if (!IsNull(db, attacked))
                db->SetAttribute(attacked, "edited", "yes");
            for (bool keepIncludes : {false, true}) {
                std::string out = dir + (keepIncludes ? "/saved-kept.xml" : "/saved-expanded.xml");
                int saved = -1;
                testsupport::Captured(
                    [&] { saved = db->SaveFile(out.c_str(), 2, false, keepIncludes); });
                std::string text = saved == 0 ? testsupport::ReadFile(out) : std::string();
                c.That(saved == 0 && text.find("\"x\"") != std::string::npos,
                       "the save failed (" + std::to_string(saved) + "): " + out + ": " +
                           OneLine(text));
                c.That(!HasSecret(text),
                       "the save holds the secret: " + out + ": " + OneLine(text));
            }
        },
        {10, 256});
    row.run = [v](TargetDB* db, const std::string& dir, Checks& c) {
        // Allowed, the route reads the secret: into the tree, or for the
        // error message into what the parse reports. Its output is kept
        // apart from the default load's.
        std::string allowedOutput;
        std::string allowedTree;
        {
            testsupport::StdoutCapture capture;
            Load(db, dir, v, true);
            allowedOutput = capture.Finish();
        }
        allowedTree = testsupport::Outline(db);
        if (v.route == Route::ErrorMessage)
            c.That(HasSecret(allowedOutput) && HasSecret(Records(db)),
                   "allowed, the error route did not reach the secret: " + OneLine(allowedOutput));
        else
            c.That(allowedTree.find(std::string("leak=\"") + kSecret + "\"") != std::string::npos,
                   "allowed, the external entity was not read: " +
                       OneLine(allowedTree + allowedOutput));
        c.That(allowedOutput.find("not read") == std::string::npos,
               "allowed, a reference was skipped: " + OneLine(allowedOutput));
        return Load(db, dir, v, false);
    };
    row.outputCheck = [](const std::string& output, Checks& c) {
        c.That(!HasSecret(output), "the output holds the secret");
    };
    return row;
}

} // namespace

std::vector<Row> ExternalEntityRows() {
    const std::pair<Route, const char*> routes[] = {
        {Route::AttributeDefault, "AttributeDefault"}, {Route::ErrorMessage, "ErrorMessage"},
        {Route::GeneralEntity, "GeneralEntity"},       {Route::SchemaHint, "SchemaHint"},
        {Route::SchemaSetting, "SchemaSetting"},
    };
    std::vector<Row> rows;
    for (const auto& [route, routeName] : routes)
        for (bool included : {false, true})
            for (bool absolute : {true, false})
                rows.push_back(MakeRow(Variant{route, routeName, included, absolute}));
    // A file included twice is parsed once and its result reused: the reuse
    // reports the skipped DTD again, under its own include element.
    rows.push_back(Row(
        "ExternalEntityIncludedTwice",
        [](const std::string& dir) {
            WriteFile(dir + "/top.xml", "<?xml version=\"1.0\"?>\n<board id=\"b\">\n"
                                        "  <include href=\"sub/part.xml\" id=\"one\"/>\n"
                                        "  <include href=\"sub/part.xml\" id=\"two\"/>\n"
                                        "</board>\n");
            WriteAttack(dir + "/sub", Variant{Route::AttributeDefault, "", true, false}, "part",
                        "part.xml");
            return dir + "/top.xml";
        },
        Expect::Zero, {"external entity 'evil.dtd' not read"},
        [](TargetDB* db, const std::string& dir, Checks& c) {
            std::string tree = testsupport::Outline(db);
            c.That(!HasSecret(tree), "the tree holds the secret: " + OneLine(tree));
            std::string records = Records(db);
            c.That(!HasSecret(records), "the records hold the secret: " + OneLine(records));
            std::string once = std::to_string(TARGETDB_DIAGNOSTIC_EXTERNAL_ENTITY) + " " +
                               std::to_string(TARGETDB_SEVERITY_WARNING) + " " + dir +
                               "/sub/part.xml:2:";
            std::size_t first = records.find(once);
            c.That(first != std::string::npos &&
                       records.find(once, first + once.size()) != std::string::npos &&
                       records.find(dir + "/top.xml]") != std::string::npos,
                   "not one record for each include: " + OneLine(records));
        },
        {10, 256}));
    return rows;
}

} // namespace hostile
