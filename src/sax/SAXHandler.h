// Turns the SAX events of one document into nodes and attributes under its
// current node, has include and instance elements loaded and grafts their
// files' trees, and prints the parser's warnings and errors.
#ifndef TARGETDB_SAX_SAXHANDLER_H
#define TARGETDB_SAX_SAXHANDLER_H

#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/DocumentHandler.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "model/PackedText.h"
#include "model/Provenance.h"
#include "sax/NameCache.h"
#include "sax/ParseSettings.h"
#include "util/Diagnostics.h"
#include "util/Utf8.h"

class CDBNode;
class DBNode;

namespace targetdb {

class FileTexts;
class IncludedFileLoader;
class LoadedFiles;
class TreeStorage;

// Ends a parse at the start of an element nested deeper than the depth
// limit, once the handler has reported it: the parse returns -1, and so do
// the parses of the files that included its file, which end there too.
struct DepthLimitReached {};

} // namespace targetdb

// The document handler comes first among the bases, so that the parser's
// calls for every element reach the callbacks without an adjusting thunk.
class SAXHandler : public xercesc::DocumentHandler, public xercesc::ErrorHandler {
public:
    // A handler that builds nodes in `storage`, which outlives it.
    explicit SAXHandler(targetdb::TreeStorage& storage);
    ~SAXHandler() override;

    void startDocument() override;
    void endDocument() override {}
    void ignorableWhitespace(const XMLCh*, XMLSize_t) override {}
    void processingInstruction(const XMLCh*, const XMLCh*) override {}
    void resetDocument() override {}
    void resetErrors() override {}
    // The callbacks of every element are kept together (hot), apart from
    // the code of the rarer cases, so that they take few cache lines.
    __attribute__((hot)) void endElement(const XMLCh* name) override;
    __attribute__((hot)) void startElement(const XMLCh* name,
                                           xercesc::AttributeList& attributes) override;
    void warning(const xercesc::SAXParseException& exc) override;
    void error(const xercesc::SAXParseException& exc) override;
    void fatalError(const xercesc::SAXParseException& exc) override;
    void setDocumentLocator(const xercesc::Locator* locator) override { locator_ = locator; }
    __attribute__((hot)) void characters(const XMLCh* chars, XMLSize_t length) override;

    DBNode* currentNode = nullptr;
    // The database object's settings, copied in before every parse.
    targetdb::ParseSettings settings;
    bool checkRoot = false;
    std::int32_t status = 0;
    bool isIncluded = false;

    // Loads the files of include elements; set for the length of a parse.
    targetdb::IncludedFileLoader* includeLoader = nullptr;

    // Where the nodes and reports of this parse are recorded (the outer
    // parse's records), the index of this parse's file among the sites, and
    // the include element that led to this file (empty for the top file).
    targetdb::Provenance* provenance = nullptr;
    targetdb::diag::Diagnostics* diagnostics = nullptr;
    std::uint32_t fileIndex = 0;
    targetdb::diag::Place includer;
    // The texts read in place of files (null: none) and the list of the
    // files the outer parse read, for the files the parser opens itself
    // (schemas, DTDs, entities).
    const targetdb::FileTexts* fileTexts = nullptr;
    targetdb::LoadedFiles* loadedFiles = nullptr;

    // Where the depth of the tree is counted from for this parse: the level
    // of the node its document's top element goes under (0 for the top file,
    // that of the include element's parent for an included file).
    void StartDepth(std::uint32_t depth) { depth_ = deepest_ = depth; }
    // The deepest level an element of this parse, or of a file it included,
    // opened; the start depth when none did.
    std::uint32_t Deepest() const { return deepest_; }

private:
    // The start tag of an element that is open, for the report of dropped
    // character data.
    struct OpenElement {
        std::uint32_t line;
        std::uint32_t column;
        bool counted; // its character data has been counted
    };
    // The innermost open element has character data beyond whitespace.
    __attribute__((noinline, cold)) void countDroppedText();
    // The parser's position: the end of the start tag being handled.
    targetdb::Site Here() const;
    void reportParseError(const xercesc::SAXParseException& exc, const char* label,
                          targetdb::diag::Severity severity);
    // The element's "id", converted into idText_ (and id_), with its
    // position in idIndex_; null when it has none.
    const char* findId(xercesc::AttributeList& attributes, XMLSize_t count);
    // An "id" that is not short plain ASCII, converted through id_.
    __attribute__((noinline, cold)) void convertId(const XMLCh* raw);
    // The start of an element in the cases the short path leaves out: the
    // trace lines, the root filter, an element without a current node and
    // one named include or instance. A followed include element, and an
    // element without a current node, are handled here whole (false); true
    // when the element is to be placed under the current node as any other.
    __attribute__((noinline, cold)) bool startElementElsewhere(targetdb::NameId name,
                                                               xercesc::AttributeList& attributes);
    // The merge rule, the one place that decides where an element under
    // `current` goes: it re-enters the first child with its tag and "id"
    // (none when it has no "id"), or else becomes a new last child; either
    // way its attributes are merged into that node (mergeAttributes) and
    // `site` is recorded as one of the node's sites. Returns the node. The
    // common case, a new node with few attributes, is made in line here.
    __attribute__((always_inline)) CDBNode* enterChild(CDBNode* current, targetdb::NameId name,
                                                       xercesc::AttributeList& attributes,
                                                       const targetdb::Site& site);
    // enterChild in every other case: `found` is the child found already
    // (NULL_NODE: none), or null when it is still to be looked for.
    __attribute__((noinline, cold)) CDBNode* enterChildElsewhere(CDBNode* current, CDBNode* found,
                                                                 targetdb::NameId name,
                                                                 xercesc::AttributeList& attributes,
                                                                 const targetdb::Site& site);
    // The trace lines of a start tag and the root filter's test of the
    // first element (which throws when it refuses it).
    __attribute__((noinline, cold)) void traceAndFilter(targetdb::NameId name, const char* id);
    // An element named include or instance that has an href: its file is
    // loaded and grafted, and the element's attributes merged into what it
    // stands for.
    __attribute__((noinline, cold)) void followInclude(targetdb::NameId name,
                                                       xercesc::AttributeList& attributes,
                                                       const targetdb::Site& site);
    // A value that is not short plain ASCII, converted through value_.
    __attribute__((noinline, cold)) void assignConverted(targetdb::PackedText& value,
                                                         const XMLCh* raw);
    // An element opened deeper than any before it in this parse: the new
    // deepest level, or, past settings.maxDepth, the report and the end of
    // the parse (DepthLimitReached).
    __attribute__((noinline, cold)) void reachDeeper();
    // The trace lines of a closing tag.
    __attribute__((noinline, cold)) void traceEnd(const XMLCh* name, bool followed);
    static bool isIncludeName(targetdb::NameId name) {
        return name == targetdb::names::kInclude || name == targetdb::names::kInstance;
    }
    // A node for an element `name` of the file being parsed, not linked in.
    CDBNode* newNode(targetdb::NameId name);
    // Has the file of an include element loaded and grafts it under the
    // current node; returns the node that receives the element's
    // attributes, or null.
    CDBNode* processInclude(targetdb::NameId name, CDBNode*& includeNode,
                            xercesc::AttributeList& attributes, const targetdb::Site& site);
    // The merge rule for attributes: each attribute overwrites the value of
    // the target's attribute of that name, or is appended when it has none;
    // site `siteIndex` of the target is recorded as the writer. The include
    // node, when given, gets a copy of every attribute. The "id" is taken as
    // findId converted it.
    __attribute__((noinline)) void mergeAttributes(CDBNode* target, CDBNode* includeNode,
                                                   xercesc::AttributeList& attributes,
                                                   std::uint32_t siteIndex);
    // mergeAttributes for a new node that has no attributes and no parent
    // yet, at most kFewAttributes of them: nothing to merge with and no site
    // to record. Sets `repeated`, leaving the node to be dropped, when a name
    // is given twice. Returns the record of "id", or null.
    targetdb::AttrRecord* fillNewNode(CDBNode* target, xercesc::AttributeList& attributes,
                                      XMLSize_t count, bool& repeated);
    // Whether one of the first `count` records is named `name`.
    __attribute__((noinline, cold)) static bool isRepeated(const targetdb::NameId* names,
                                                           XMLSize_t count, targetdb::NameId name);
    // The number of the list of the `count` names in listNames_, for an
    // element with tag `tag`.
    std::uint32_t nameList(targetdb::NameId tag, XMLSize_t count);
    // The number of the interned UTF-8 form of a name from the parser.
    targetdb::NameId internName(const XMLCh* name) { return names_.Intern(name); }

    // Lists longer than this are merged through a map instead of list scans.
    static constexpr XMLSize_t kFewAttributes = 16;

    targetdb::TreeStorage* storage_;
    targetdb::utf8::Buffer value_;
    // The names of the attributes of the element being filled in.
    targetdb::NameId listNames_[kFewAttributes];
    struct ListCache {
        targetdb::NameId tag = targetdb::names::kNone;
        std::uint32_t list = 0;
    };
    static constexpr std::size_t kListCacheSize = 64;
    ListCache listCache_[kListCacheSize];
    // The element's "id": in place when short and plain (idInPlace_),
    // else converted into id_.
    targetdb::PackedText idText_;
    bool idInPlace_ = false;
    targetdb::utf8::Buffer id_;
    XMLSize_t idIndex_ = 0; // position of "id" in the element's attribute list
    targetdb::NameCache names_;
    // For each open element named include or instance, innermost last,
    // whether it was followed (it has an href) or is an ordinary element.
    std::vector<bool> openIncludeNames_;
    const xercesc::Locator* locator_ = nullptr;
    std::vector<OpenElement> open_;
    // The level of the tree of the innermost open element, counted from the
    // top file's document element (1) through included files. The content of
    // a followed include element (its file's top element, and any element
    // inside it) takes the include element's own level, as it does in the
    // tree; so depth_ counts the open elements that are not followed include
    // elements. deepest_ is the most it has been.
    std::uint32_t depth_ = 0;
    std::uint32_t deepest_ = 0;
    // The file of the include element being followed reached past the depth
    // limit: the include element's attributes are merged, then the parse ends.
    bool includeStopped_ = false;
    // The place of the include element being followed, kept from one to the
    // next so that its file name is not copied afresh each time.
    targetdb::diag::Place includeElement_;
};

#endif
