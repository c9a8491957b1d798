// The handler's construction and the tree built from element events: each
// opening element is found (same tag and "id" under the current node) or
// created, its attributes are merged into it, and it becomes the current
// node until its closing tag.

#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/DBNodeMgr.h"
#include "model/Utf16Scan.h"
#include "sax/SAXHandler.h"
#include "util/Console.h"
#include "util/Messages.h"
#include "util/Utf8.h"

using targetdb::AttrAppender;
using targetdb::AttrCursor;
using targetdb::AttrRecord;
using targetdb::DepthLimitReached;
using targetdb::NameId;
using targetdb::PackedText;
using targetdb::PositionOf;
using targetdb::Site;
using targetdb::TreeStorage;
namespace diag = targetdb::diag;
namespace messages = targetdb::messages;
namespace names = targetdb::names;
namespace utf8 = targetdb::utf8;

namespace {

// Compared here rather than by a call: every closing tag asks.
bool IsIncludeName(const XMLCh* name) {
    if (name == nullptr || name[0] != u'i' || name[1] != u'n')
        return false;
    const char16_t* rest = name[2] == u'c' ? u"clude" : u"stance";
    std::size_t i = 2;
    for (; *rest != 0; ++rest, ++i)
        if (name[i] != *rest)
            return false;
    return name[i] == 0;
}

// An include or instance element names its file with "href"; without one
// it is an ordinary element.
bool HasHref(xercesc::AttributeList& attributes) {
    static const XMLCh kHref[] = {u'h', u'r', u'e', u'f', 0};
    return attributes.getValue(kHref) != nullptr;
}

bool IsIdName(const XMLCh* name) {
    return name && name[0] == u'i' && name[1] == u'd' && name[2] == 0;
}

} // namespace

SAXHandler::SAXHandler(TreeStorage& storage) : storage_(&storage), names_(storage.names) {}

SAXHandler::~SAXHandler() = default;

void SAXHandler::startDocument() {
    // Left over when the last parse broke off.
    openIncludeNames_.clear();
    open_.clear();
}

inline CDBNode* SAXHandler::newNode(NameId name) {
    CDBNode* node = DBNodeMgr::CreateNode(*storage_);
    node->SetInternedTag(name);
    node->included = isIncluded;
    return node;
}

inline const char* SAXHandler::findId(xercesc::AttributeList& attributes, XMLSize_t count) {
    idIndex_ = count;
    for (XMLSize_t i = 0; i < count; ++i) {
        if (IsIdName(attributes.getName(i))) {
            const XMLCh* raw = attributes.getValue(i);
            idInPlace_ = idText_.AssignShortAscii(raw);
            if (!idInPlace_)
                convertId(raw);
            idIndex_ = i;
            return idText_.c_str();
        }
    }
    return nullptr;
}

void SAXHandler::convertId(const XMLCh* raw) {
    id_.Assign(raw);
    idText_.Assign(id_.c_str(), id_.size());
}

// Every element under a current node, but an include or instance element
// that is followed, is placed by enterChild; the rarer cases are tested for
// in one go and handled out of line first.
void SAXHandler::startElement(const XMLCh* xname, xercesc::AttributeList& attributes) {
    // The one test of depth on this path: an element deeper than all before
    // it either sets the new deepest level or, past the limit, ends the parse
    // before anything of it is made.
    if (__builtin_expect(++depth_ > deepest_, 0))
        reachDeeper();
    NameId name = internName(xname);
    CDBNode* current = static_cast<CDBNode*>(currentNode);
    if (__builtin_expect(settings.verbose || checkRoot || current == NULL_NODE ||
                             (settings.expandIncludes && isIncludeName(name)),
                         0)) {
        if (!startElementElsewhere(name, attributes))
            return;
    }
    Site site = Here();
    open_.push_back(OpenElement{site.line, site.column, false});
    currentNode = enterChild(current, name, attributes, site);
}

// The merge rule. Nearly every element makes a new node with a few
// attributes: it is made and filled first, and its "id" record, converted
// once, is the key its parent is asked for. Only when a sibling with the
// same tag and "id" is there, or a name is given twice, is the new node
// dropped again, unseen, and the element taken the general way.
inline CDBNode* SAXHandler::enterChild(CDBNode* current, NameId name,
                                       xercesc::AttributeList& attributes, const Site& site) {
    XMLSize_t count = attributes.getLength();
    CDBNode* found = nullptr; // not looked for yet
    if (__builtin_expect(count <= kFewAttributes, 1)) {
        CDBNode* node = newNode(name);
        bool repeated = false;
        AttrRecord* id = count != 0 ? fillNewNode(node, attributes, count, repeated) : nullptr;
        if (__builtin_expect(!repeated, 1)) {
            provenance->AddFirstSite(node, site);
            found = current->AppendUnlessFound(node, id);
            if (__builtin_expect(found == NULL_NODE, 1)) {
                node->SetParent(current);
                return node;
            }
        }
        delete node;
    }
    return enterChildElsewhere(current, found, name, attributes, site);
}

CDBNode* SAXHandler::enterChildElsewhere(CDBNode* current, CDBNode* found, NameId name,
                                         xercesc::AttributeList& attributes, const Site& site) {
    // With a name given twice, the node is found by the first "id" given and
    // made from the list as it is.
    const char* id = findId(attributes, attributes.getLength());
    if (found == nullptr)
        found = id ? current->FindChildInterned(name, id, idText_) : NULL_NODE;
    if (found != NULL_NODE) {
        mergeAttributes(found, nullptr, attributes, provenance->AddSite(found, site));
        return found;
    }
    CDBNode* node = newNode(name);
    mergeAttributes(node, nullptr, attributes, provenance->AddSite(node, site));
    current->AppendChild(node);
    node->SetParent(current);
    return node;
}

// The cases the short path leaves out, in the order of the general case: the
// trace lines and the root filter first.
bool SAXHandler::startElementElsewhere(NameId name, xercesc::AttributeList& attributes) {
    // The "id" is read here for the trace, and for the include element's
    // attributes, which are merged with it known.
    const char* id = findId(attributes, attributes.getLength());
    if (settings.verbose || checkRoot)
        traceAndFilter(name, id);
    checkRoot = false;

    bool followed = false;
    if (settings.expandIncludes && isIncludeName(name)) {
        followed = HasHref(attributes);
        openIncludeNames_.push_back(followed);
    }
    if (!followed && currentNode != NULL_NODE)
        return true; // an element under the current node after all
    Site site = Here();
    open_.push_back(OpenElement{site.line, site.column, false});
    if (followed)
        followInclude(name, attributes, site);
    return false;
}

void SAXHandler::traceAndFilter(NameId name, const char* id) {
    if (settings.verbose) {
        Quorvel::ConsoleTrace(stdout, messages::kFoundElement, storage_->names.Text(name));
        if (id)
            Quorvel::ConsoleTrace(stdout, messages::kWithId, id);
        else
            Quorvel::ConsoleTrace(stdout, messages::kWithoutId);
    }

    if (checkRoot && settings.rootFilter[0] != '\0') {
        std::string probe(storage_->names.Text(name));
        probe.push_back('/');
        if (std::strstr(settings.rootFilter, probe.c_str()) == nullptr)
            throw xercesc::SAXException(messages::kSkipFirstNode,
                                        xercesc::XMLPlatformUtils::fgMemoryManager);
    }
}

void SAXHandler::followInclude(NameId name, xercesc::AttributeList& attributes,
                               const Site& site) {
    // What stands for the include element in the tree, its file's top
    // element, takes the include element's level, not one below it; the
    // closing tag of a followed include element takes no level back.
    --depth_;
    CDBNode* includeNode = nullptr;
    CDBNode* grafted = processInclude(name, includeNode, attributes, site);
    // The include element is merged into the grafted node: it becomes one of
    // its sites, the writer of the attributes it lays over the node.
    std::uint32_t siteIndex = grafted ? provenance->AddSite(grafted, site) : 0;
    mergeAttributes(grafted, includeNode, attributes, siteIndex);
    if (includeStopped_) {
        includeStopped_ = false;
        throw DepthLimitReached{};
    }
}

void SAXHandler::reachDeeper() {
    if (depth_ <= settings.maxDepth) {
        deepest_ = depth_;
        return;
    }
    // Reported as the parser reports a fatal error, at the element's start
    // tag (the place its node would have had as a site).
    --depth_;
    Site site = Here();
    std::string message = messages::Format(messages::kDepthLimit, settings.maxDepth);
    Quorvel::ConsoleParseReport(diagnostics, diag::Severity::Fatal, messages::kFatalErrorLabel,
                                settings.fileName, site.line, site.column, message.c_str(),
                                includer, diag::Kind::DepthLimit);
    throw DepthLimitReached{};
}

Site SAXHandler::Here() const {
    Site site;
    site.file = fileIndex;
    if (locator_ != nullptr) {
        site.line = diag::Clamp(locator_->getLineNumber());
        site.column = diag::Clamp(locator_->getColumnNumber());
    }
    return site;
}

// Character data is not kept; an element with any beyond whitespace is
// counted once, and the first one's start tag remembered.
void SAXHandler::characters(const XMLCh* chars, XMLSize_t length) {
    if (open_.empty() || open_.back().counted || diagnostics == nullptr)
        return;
    if (!targetdb::AllXmlSpace(chars, length))
        countDroppedText();
}

void SAXHandler::countDroppedText() {
    OpenElement& element = open_.back();
    element.counted = true;
    if (diagnostics->droppedText++ == 0)
        diagnostics->firstDroppedText =
            diag::Place{settings.fileName, element.line, element.column};
}

// One short loop over the records of a new node: nothing to merge with and
// no site to record. A name given twice (which the parser reports as an
// error) is found through a small bit set of the names seen and ends the
// loop with `repeated` set: the node is then made the general way. Returns
// the record of "id", or null.
inline AttrRecord* SAXHandler::fillNewNode(CDBNode* target, xercesc::AttributeList& attributes,
                                           XMLSize_t count, bool& repeated) {
    AttrRecord* records = target->NewRecords(static_cast<std::uint32_t>(count));
    AttrRecord* id = nullptr;
    NameId* listNames = listNames_;
    std::uint64_t seen = 0;
    for (XMLSize_t i = 0; i < count; ++i) {
        NameId attrName = internName(attributes.getName(i));
        std::uint64_t bit = std::uint64_t(1) << (attrName & 63);
        if (__builtin_expect((seen & bit) != 0, 0) && isRepeated(listNames, i, attrName)) {
            repeated = true;
            return nullptr;
        }
        seen |= bit;
        AttrRecord& record = records[i];
        listNames[i] = attrName;
        if (attrName == names::kId)
            id = &record;
        const XMLCh* raw = attributes.getValue(i);
        if (__builtin_expect(!record.value.FillShortAscii(raw), 0))
            assignConverted(record.value, raw);
    }
    target->NameRecords(nameList(target->Tag(), count));
    return id;
}

// Elements with one tag nearly always carry the names of the one before
// them, so the list last given to the tag is tried before the table.
std::uint32_t SAXHandler::nameList(NameId tag, XMLSize_t count) {
    ListCache& cached = listCache_[tag % kListCacheSize];
    const targetdb::NameLists& lists = storage_->nameLists;
    if (cached.tag == tag && lists.Length(cached.list) == count &&
        std::memcmp(lists.Names(cached.list), listNames_, count * sizeof(NameId)) == 0)
        return cached.list;
    cached.tag = tag;
    cached.list = storage_->nameLists.Intern(listNames_, count);
    return cached.list;
}

bool SAXHandler::isRepeated(const NameId* names, XMLSize_t count, NameId name) {
    for (XMLSize_t i = 0; i < count; ++i)
        if (names[i] == name)
            return true;
    return false;
}

// A long ASCII value goes straight from the parser's text into a text of
// the tree's pools; anything else is converted to UTF-8 first.
void SAXHandler::assignConverted(PackedText& value, const XMLCh* raw) {
    if (value.AssignAsciiPooled(*storage_, raw))
        return;
    value_.Assign(raw);
    value.AssignPooled(*storage_, value_.c_str(), value_.size());
}

void SAXHandler::mergeAttributes(CDBNode* target, CDBNode* includeNode,
                                 xercesc::AttributeList& attributes, std::uint32_t siteIndex) {
    XMLSize_t count = attributes.getLength();
    if (count == 0 || (target == nullptr && includeNode == nullptr))
        return;
    // Attributes written by a node's only site need no record.
    bool recordSites = target != nullptr && !(siteIndex == 0 && provenance->OnlyFirstSite(target));
    // The position the next appended attribute takes, while recording.
    std::uint32_t appendAt = 0;
    if (recordSites)
        for (AttrCursor a(target); !a.Done(); a.Next())
            ++appendAt;
    // What an element of the loaded file merges into included content is
    // that file's own and must be saved with it. The attributes an include
    // element lays over its content are not: the include element carries
    // them (the include branch always passes its include node).
    const bool contribution =
        target != nullptr && includeNode == nullptr && !isIncluded && target->included;
    // A node without attributes needs a lookup only for a name that may have
    // come before in this element: a small bit set of the names seen says so.
    bool fresh = target != nullptr && AttrCursor(target).Done();
    auto records = static_cast<std::uint32_t>(count);
    if (fresh)
        target->ReserveAttributes(records);
    if (includeNode)
        includeNode->ReserveAttributes(records);
    AttrAppender append(target);
    AttrAppender appendCopy(includeNode);
    std::unordered_map<NameId, AttrRecord*> byName;
    std::vector<AttrRecord*> contributed; // records never move while their node lives
    bool useMap = target != nullptr && count > kFewAttributes;
    std::uint64_t seen = 0;
    if (useMap) {
        for (AttrCursor a(target); !a.Done(); a.Next())
            byName.emplace(a.Name(), &a.Record());
    }
    for (XMLSize_t i = 0; i < count; ++i) {
        NameId attrName = internName(attributes.getName(i));
        std::uint64_t bit = std::uint64_t(1) << (attrName & 63);
        bool isId = i == idIndex_;
        // The "id" value was converted already to find the node.
        const utf8::Buffer* text = &value_;
        if (isId && !idInPlace_)
            text = &id_;
        else
            value_.Assign(attributes.getValue(i));
        if (target) {
            AttrRecord* existing;
            if (fresh && !useMap && (seen & bit) == 0) {
                existing = nullptr;
            } else if (useMap) {
                auto it = byName.find(attrName);
                existing = it == byName.end() ? nullptr : it->second;
            } else {
                existing = target->FindRecord(attrName);
            }
            if (existing) {
                target->SetRecordValue(existing, text->c_str(), text->size());
                if (contribution)
                    contributed.push_back(existing);
                if (recordSites)
                    provenance->SetAttributeSite(target, PositionOf(target, existing), siteIndex);
            } else {
                AttrRecord* added = append.Append(attrName, text->c_str(), text->size());
                if (contribution)
                    contributed.push_back(added);
                if (recordSites)
                    provenance->SetAttributeSite(target, appendAt++, siteIndex);
                seen |= bit;
                if (useMap)
                    byName.emplace(attrName, added);
            }
        }
        if (includeNode)
            appendCopy.Append(attrName, text->c_str(), text->size());
    }
    for (AttrRecord* record : contributed)
        target->MarkContributed(record);
}

// The name is converted only for the trace: a closing tag needs no more
// than to know whether it closes an include element that was followed.
void SAXHandler::endElement(const XMLCh* xname) {
    if (!open_.empty())
        open_.pop_back();
    bool followed = false;
    if (settings.expandIncludes && IsIncludeName(xname) && !openIncludeNames_.empty()) {
        followed = openIncludeNames_.back();
        openIncludeNames_.pop_back();
    }
    if (!followed) {
        --depth_;
        currentNode = static_cast<CDBNode*>(currentNode)->Parent();
    }
    if (__builtin_expect(settings.verbose, 0))
        traceEnd(xname, followed);
}

void SAXHandler::traceEnd(const XMLCh* xname, bool followed) {
    if (followed) {
        Quorvel::ConsoleTrace(stdout, messages::kEndingInclude, storage_->names.Text(internName(xname)));
        return;
    }
    Quorvel::ConsoleTrace(stdout, messages::kFinishing, storage_->names.Text(internName(xname)));
    Quorvel::ConsoleTrace(stdout, messages::kSetParent, currentNode->GetTag());
}
