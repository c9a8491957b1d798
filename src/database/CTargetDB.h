// The database object: owns the tree, the Xerces-C++ SAX parser and the
// tree-building handler, and holds the settings for the next parse.
#ifndef TARGETDB_DATABASE_CTARGETDB_H
#define TARGETDB_DATABASE_CTARGETDB_H

#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "database/Compare.h"
#include "database/EditJournal.h"
#include "model/Address.h"
#include "model/Provenance.h"
#include "model/TreeStorage.h"
#include "platform/FileTexts.h"
#include "platform/LoadedFiles.h"
#include "platform/Platform.h"
#include "sax/ParseSettings.h"
#include "sax/VersionedParser.h"
#include "targetdb/TargetDBCompare.h"
#include "util/Console.h"
#include "util/Diagnostics.h"
#include "util/TextField.h"

namespace targetdb {
class IncludeLoader;
class LocalOnlyResolver;
} // namespace targetdb

class SAXHandler;


class CTargetDB : public TargetDBCompare {
public:
    // An independent object: a parse with the directory change resolves the
    // names in the file from the file's directory without entering it, so
    // that the process's current directory never changes.
    CTargetDB();
    // The shared object of an export family, whose parse with the directory
    // change makes the file's directory the process's current directory for
    // the length of the parse.
    struct Shared {};
    explicit CTargetDB(Shared);
    // A database object for the included files of an outer parse. Its
    // nodes are made in `storage`, the outer tree's, which they are grafted
    // into.
    struct Nested {
        targetdb::TreeStorage* storage;
    };
    explicit CTargetDB(Nested);
    ~CTargetDB() override;

    std::int32_t ParseFile(const char* fileName, bool changeDirectory) override;
    void Reset() override;
    DBNode* GetNullNode() override;
    DBAttribute* GetNullAttribute() override;
    const char* GetFileName() override { return settings.fileName; }
    void SetSchemaLocation(const char* location) override;
    const char* GetSchemaLocation() override { return settings.schemaLocation; }
    void SetVerbose(bool flag) override { settings.verbose = flag; }
    bool GetVerbose() override { return settings.verbose; }
    const char* ResolveFileName(const char* name) override;
    DBNode* GetRoot() override { return root; }
    DBNode* FindNode(DBNode* start, const char* tag, const char* id) override;
    DBNode* FindNodeByPath(const char* path) override;
    DBNode* AddNode(DBNode* parent, const char* tag, const char* id) override;
    DBAttribute* SetAttribute(DBNode* node, const char* name, const char* value) override;
    std::int32_t SaveFile(const char* fileName, std::uint32_t indent, bool compact,
                          bool keepIncludes) override;
    void SetExpandIncludes(bool flag) override { settings.expandIncludes = flag; }
    bool GetExpandIncludes() override { return settings.expandIncludes; }
    void SetRootFilter(const char* filter) override;
    const char* GetRootFilter() override { return settings.rootFilter; }

    // Releases the tree, the parser and the handler.
    void Close() override;
    // Tells the handler that it loads an included file.
    void SetIncluded(bool flag) override;
    std::int32_t GetStatus() override { return status; }
    void SetIncludeLimits(std::uint32_t maxDepth, std::uint32_t maxFiles) override;
    std::uint32_t GetMaxIncludeDepth() override { return maxIncludeDepth; }
    std::uint32_t GetMaxIncludedFiles() override { return maxIncludedFiles; }
    TargetDBExtension* CreateDatabase() override;
    std::int32_t RemoveNode(DBNode* node) override;
    std::int32_t RemoveAttribute(DBNode* node, const char* name) override;

    std::uint32_t GetSiteCount(DBNode* node) override;
    std::int32_t GetSite(DBNode* node, std::uint32_t index, TargetDBSite* site) override;
    std::int32_t GetAttributeSite(DBNode* node, DBAttribute* attribute) override;
    std::uint32_t GetDiagnosticCount() override;
    std::int32_t GetDiagnostic(std::uint32_t index, TargetDBDiagnostic* diagnostic) override;
    std::uint32_t GetDroppedTextCount() override { return diagnostics.droppedText; }
    std::int32_t GetFirstDroppedText(TargetDBSite* site) override;

    void SetAllowExternalEntities(bool allow) override { settings.allowExternalEntities = allow; }
    bool GetAllowExternalEntities() override { return settings.allowExternalEntities; }
    void SetMaxDepth(std::uint32_t maxDepth) override {
        if (maxDepth != 0)
            settings.maxDepth = maxDepth;
    }
    std::uint32_t GetMaxDepth() override { return settings.maxDepth; }
    const char* GetFallbackDirectory() override;

    // Exact addresses (Addresses.cpp).
    const char* GetAddress(DBNode* node) override;
    std::int32_t ResolveAddress(const char* address, DBNode** nodes, std::uint32_t capacity,
                                bool anyId) override;
    const char* GetAddressError() override { return addressError.c_str(); }
    std::int32_t SetOutput(std::int32_t destination, TargetDBLineFunction function,
                           void* context) override;
    std::int32_t GetOutput() override { return output.where; }
    std::size_t DumpNode(DBNode* node, std::int32_t indent, char* buffer,
                         std::size_t size) override;
    std::int32_t DumpNodeTo(DBNode* node, std::int32_t indent, TargetDBTextFunction function,
                            void* context) override;
    std::int32_t SetFileText(const char* name, const char* text, std::size_t length) override;
    void ClearFileTexts() override;
    // The texts the next parses read in place of files (null or empty:
    // none); kept as SetFileText's are.
    void SetFileTexts(std::shared_ptr<const targetdb::FileTexts> texts);
    const std::shared_ptr<const targetdb::FileTexts>& GetFileTexts() const { return fileTexts; }
    // Every file the loads since the last Reset or Close read, with its
    // stamp as read.
    const targetdb::LoadedFiles& GetLoadedFiles() const { return loadedFiles; }
    // Whether `file` differs now from when a load of this object read it
    // (or no load read it); `why`, when not null, names the file and says
    // how.
    bool StampChanged(const std::string& file, std::string* why) const {
        return loadedFiles.StampChanged(file, why);
    }
    // StampChanged for every file read: the first that changed.
    bool AnyStampChanged(std::string* why) const;
    // Writing the journal's edits at their source (SourceEdits.cpp).
    std::int32_t WriteEdits(std::uint32_t flags) override;
    std::uint32_t GetEditFileCount() override;
    const char* GetEditFileName(std::uint32_t index) override;
    const char* GetEditFileText(std::uint32_t index, std::size_t* length) override;
    const char* GetEditDiff(std::uint32_t index, std::size_t* length) override;
    std::uint32_t GetEditOtherNodeCount() override;
    const char* GetEditOtherNode(std::uint32_t index) override;
    const char* GetEditRefusal() override;
    // The edits since the load, and where the tree's nodes came from.
    const targetdb::EditJournal& Journal() const { return journal; }
    const targetdb::Provenance& Sites() const { return provenance; }

    std::int32_t Compare(TargetDB* other, std::uint32_t flags, const char* const* ignored,
                         std::uint32_t ignoredCount) override;
    std::uint32_t GetChangeCount() override;
    std::int32_t GetChange(std::uint32_t index, TargetDBChange* change) override;
    std::uint32_t GetCompareDroppedText(bool newSide) override;
    DBNode* AddInclude(DBNode* parent, const char* tag, const char* href,
                       const char* id) override;
    DBNode* GetIncludeNode(DBNode* node) override;
    DBNode* GetLastGrafted(DBNode* includeNode) override;

    // Where this object's tree keeps its nodes and names.
    targetdb::TreeStorage* Storage() const { return storage.get(); }
    // The nested objects of one outer parse load their includes through its
    // loader.
    void SetIncludeLoader(targetdb::IncludeLoader* loader) { includeLoader = loader; }
    // How the include loader has an included file parsed: the name the
    // parser is given (the file's absolute name, as the parser is to name
    // it), the file's number in the outer parse's table of file names, the
    // file open to be read, which the parse takes (-1: the parser opens the
    // name), and whether a name of printable ASCII may be widened rather
    // than transcoded (PrintableAsciiIsItself), the text read in its place
    // when one stands for it (null: the file is read); the level of the tree the
    // file's top element goes under. The parse fills in the deepest level it
    // reached and whether it ended at the depth limit.
    struct IncludedName {
        const char* systemId;
        std::uint32_t fileIndex;
        int fd;
        bool widenAscii;
        const std::string* text = nullptr;
        std::uint32_t depth = 0;
        std::uint32_t deepest = 0;
        bool depthLimitReached = false;
    };
    // ParseFile of a name that ResolveFileName has resolved already. An
    // included file (`included` set) is parsed from the directory it was
    // resolved from, which need not be the current one: the current
    // directory is left as it is.
    std::int32_t ParseResolved(const char* resolved, bool changeDirectory,
                               IncludedName* included = nullptr);

private:
    void Start();
    void InitParser();
    // The steps of a parse (ParseFile.cpp). What one parse holds from its
    // start to its end.
    struct ParseRun;
    // Every parse starts afresh; false, with the status -1, when Xerces-C++
    // is not ready.
    bool StartParse();
    // The name the parser is given and the directory the parse runs in;
    // false when the file's directory cannot be entered or a name does not
    // fit.
    bool PrepareFileName(const char* resolved, bool changeDirectory, ParseRun& run);
    void PrepareHandler(const ParseRun& run);
    // Runs the parser over the file; every exception becomes a status.
    void RunParser(ParseRun& run);
    void ReadDocument(ParseRun& run);
    std::int32_t FinishParse(ParseRun& run);
    // Whether `node` is a real node of this object's tree.
    bool InTree(DBNode* node);
    // The journal's records of an edit about to be made (JournalEntries.cpp):
    // a node just added, a value about to be set on `node` (`attribute` the
    // one it replaces, or null for a new one), and a node or, with
    // `attribute`, an attribute about to be removed.
    targetdb::JournalEntry NodeAddedEntry(CDBNode* node);
    targetdb::JournalEntry ValueEntry(CDBNode* node, CDBAttribute* attribute, const char* name);
    targetdb::JournalEntry RemovalEntry(CDBNode* node, CDBAttribute* attribute, const char* name);
    void ReleaseAll();
    // Include nodes edited as a load would read them (Structure.cpp): a
    // value set on `include` laid over its content; the content loaded
    // anew for its "href"; the content removed.
    void LayOverContent(CDBNode* include, const char* name, const char* value, bool created);
    void LoadContent(CDBNode* include);
    void RemoveContent(CDBNode* include);
    // Before RemoveAttribute on an include node: without "href" the element
    // loads as an ordinary one, without content; a value it laid over the
    // content cannot be taken back by a save keeping the include elements.
    void IncludeAttributeRemoved(CDBNode* include, const char* name);
    // After SetAttribute on an include node (`created`: the attribute is new
    // there): a new "href" loads its file in place of the old content, any
    // other value is laid over the content.
    void IncludeNodeEdited(CDBNode* include, const char* name, const char* value, bool created,
                           bool sameValue);
    // A change that a save keeping the include elements cannot write (a
    // removal from included content, a value an include element laid over
    // its content that no longer can be): such saves are refused until the
    // tree is released.
    void NoteNotKeepable() { notKeepable = true; }

    // verbose, expandIncludes, schemaLocation, rootFilter and the fileName
    // of the last parse whose name resolved.
    targetdb::ParseSettings settings;
    char resolvedPath[targetdb::kTextFieldSize];
    std::string fallbackDirectory; // the text of GetFallbackDirectory
    std::string addressText;       // the text of GetAddress
    std::string addressError;      // the text of GetAddressError
    // What GetAddress and ResolveAddress have read of sibling order, kept
    // while the stamp of the storage it was read from (TreeStorage::serial
    // and changes) stays the same, so that the addresses of many nodes read
    // each sibling list once.
    targetdb::address::Namer addressNamer;
    std::uint64_t addressSerial = 0;
    std::uint64_t addressChanges = 0;
    targetdb::address::Namer& NamerFor(CDBNode* node);
    std::int32_t status = 0;
    // The document element came from a file read as XML 1.1, so saves are
    // written as XML 1.1; cleared by Reset.
    bool xml11 = false;
    bool loading = false;
    bool notKeepable = false;
    bool initialized = false;
    DBNode* root;
    std::unique_ptr<targetdb::VersionedParser> parser;
    std::unique_ptr<SAXHandler> handler;
    std::unique_ptr<targetdb::LocalOnlyResolver>
        resolver; // the parser's, reading the handler's settings

    // This object holds one use of Xerces-C++ (see XercesUse.h).
    bool xercesReady = false;
    // A parse with the directory change enters the file's directory.
    bool entersDirectory = false;
    // Kept from one parser to the next until the object is closed.
    std::unique_ptr<xercesc::SecurityManager> securityManager;
    targetdb::IncludeLoader* includeLoader = nullptr;
    std::uint32_t maxIncludeDepth;
    std::uint32_t maxIncludedFiles;
    // The storage of the tree, its nodes and names; for a nested object the
    // outer tree's (sharesStorage).
    targetdb::StorageRef storage;
    bool sharesStorage = false;
    // Where the tree's nodes came from, kept as long as the tree.
    targetdb::Provenance provenance;
    // The edits since the load, cleared with the tree.
    targetdb::EditJournal journal;
    // What the last WriteEdits reports.
    struct EditResult;
    std::shared_ptr<EditResult> editResult;
    // What the last outer parse reported.
    targetdb::diag::Diagnostics diagnostics;
    // Where the lines of this object's parses go; the console until set, and
    // again after Close.
    targetdb::console::Destination output;
    // Read in place of files by the next parses; null for none.
    std::shared_ptr<const targetdb::FileTexts> fileTexts;
    // What the loads read, until the tree is released.
    targetdb::LoadedFiles loadedFiles;
    // The changes the last Compare found; emptied by Close.
    targetdb::compare::Result comparison;
};

#endif
