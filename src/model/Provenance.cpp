/*
 * Stores one 64-bit word per node entry, reached through the node's siteRef number, and reads it
 * either as a single packed site or, with the top bit set, as an index into records_. A node
 * starts with the packed form and moves to a record through MakeRecord once a site does not pack,
 * a second site arrives or an attribute needs an entry of its own. Readers go through Word and
 * RecordIndex, which turn a number or index outside the table into "none". Keep and GiveElsewhere
 * pass sites between nodes by pushing copied words into the same chunks.
 */
#include "model/Provenance.h"

#include "model/CDBNode.h"
#include "model/DBNodeMgr.h"

#include <cstring>
#include <new>

namespace targetdb {

Site Provenance::Unpack(std::uint64_t word) {
    Site s;
    s.file = static_cast<std::uint32_t>(((word >> kFileShift) & kFileMask) - 1);
    s.line = static_cast<std::uint32_t>((word >> kLineShift) & kLineMask);
    s.column = static_cast<std::uint32_t>(word & kColumnMask);
    return s;
}

std::uint32_t Provenance::PushWord(std::uint64_t word) {
    if (count_ == UINT32_MAX)
        throw std::bad_alloc(); // every entry number is taken
    // Both pointers are null at first and after Clear, so this also makes the first chunk.
    if (next_ == end_) {
        chunks_.emplace_back(new std::uint64_t[kChunk]);
        next_ = chunks_.back().get();
        end_ = next_ + kChunk;
    }
    *next_++ = word;
    // The number is one above the entry's index, which leaves 0 free to mean no entry: the first
    // word pushed gets 1.
    return ++count_;
}

std::uint64_t Provenance::Word(const CDBNode* node) const {
    if (!IsRealNode(node) || node->siteRef == 0 || node->siteRef > count_)
        return 0;
    return WordAt(node->siteRef - 1);
}

void Provenance::SetWord(CDBNode* node, std::uint64_t word) {
    // A node that has an entry keeps its number and only the word changes, so going from a packed
    // site to a record uses no second entry.
    if (node->siteRef == 0 || node->siteRef > count_)
        node->siteRef = PushWord(word);
    else
        WordAt(node->siteRef - 1) = word;
}

std::uint32_t PositionOf(CDBNode* node, const DBAttribute* attribute) {
    std::uint32_t position = 0;
    for (DBAttribute* a = node->GetFirstAttribute(); a != NULL_ATTRIBUTE && a != nullptr;
         a = a->GetNext(), ++position)
        if (a == attribute)
            return position;
    return Provenance::kNone;
}

std::uint32_t PositionOf(CDBNode* node, const AttrRecord* record) {
    std::uint32_t position = 0;
    for (AttrCursor a(node); !a.Done(); a.Next(), ++position)
        if (&a.Record() == record)
            return position;
    return Provenance::kNone;
}

std::uint32_t Provenance::AddFile(std::string_view name) {
    auto it = fileIndex_.find(name);
    if (it != fileIndex_.end())
        return it->second;
    constexpr std::size_t kNameBlock = 16 * 1024;
    char* text;
    // A name of 4096 bytes or more gets a block of its own, and the shared block stays in use.
    // Shorter names therefore leave at most 4095 bytes unused when a new shared block is begun.
    if (name.size() >= kNameBlock / 4) {
        nameBlocks_.emplace_back(new char[name.size() + 1]);
        text = nameBlocks_.back().get();
    } else {
        if (name.size() + 1 > nameLeft_) {
            nameBlocks_.emplace_back(new char[kNameBlock]);
            nameFree_ = nameBlocks_.back().get();
            nameLeft_ = kNameBlock;
        }
        text = nameFree_;
        nameFree_ += name.size() + 1;
        nameLeft_ -= name.size() + 1;
    }
    if (!name.empty())
        std::memcpy(text, name.data(), name.size());
    text[name.size()] = '\0';
    files_.push_back(text);
    auto index = static_cast<std::uint32_t>(files_.size() - 1);
    // The key views the stored copy, not the caller's text, which may be gone by the next lookup.
    fileIndex_.emplace(std::string_view(text, name.size()), index);
    return index;
}

bool Provenance::FindFile(std::string_view name, std::uint32_t& index) const {
    auto it = fileIndex_.find(name);
    if (it == fileIndex_.end())
        return false;
    index = it->second;
    return true;
}

const char* Provenance::FileName(std::uint32_t index) const {
    return index < files_.size() ? files_[index] : "";
}

std::size_t Provenance::RecordIndex(const CDBNode* node) const {
    if (!IsRealNode(node) || (Word(node) & kRecordBit) == 0)
        return kNoRecord;
    std::uint64_t index = Word(node) & ~kRecordBit;
    // A node of another tree may name a record this table does not have.
    return index < records_.size() ? static_cast<std::size_t>(index) : kNoRecord;
}

const Provenance::Record* Provenance::RecordOf(const CDBNode* node) const {
    std::size_t index = RecordIndex(node);
    return index == kNoRecord ? nullptr : &records_[index];
}

// The returned reference lasts only until records_ grows again.
Provenance::Record& Provenance::MakeRecord(CDBNode* node) {
    std::size_t index = RecordIndex(node);
    if (index != kNoRecord)
        return records_[index];
    Record record;
    std::uint64_t word = Word(node);
    // The packed site becomes site 0 of the record, so site indexes handed out earlier still hold.
    if (word != 0 && (word & kRecordBit) == 0)
        record.sites.push_back(Unpack(word));
    records_.push_back(std::move(record));
    SetWord(node, kRecordBit | (records_.size() - 1));
    return records_.back();
}

std::uint32_t Provenance::AddSite(CDBNode* node, const Site& site) {
    if (!IsRealNode(node))
        return kNone;
    // A first site too large to pack, such as one with column 1048576, falls through and gets a
    // record at once.
    if (Word(node) == 0 && Packs(site)) {
        SetWord(node, Pack(site));
        return 0;
    }
    Record& record = MakeRecord(node);
    record.sites.push_back(site);
    return static_cast<std::uint32_t>(record.sites.size() - 1);
}

std::uint32_t Provenance::SiteCount(const CDBNode* node) const {
    std::uint64_t word = Word(node);
    if (word == 0)
        return 0;
    if ((word & kRecordBit) == 0)
        return 1;
    const Record* record = RecordOf(node);
    return record ? static_cast<std::uint32_t>(record->sites.size()) : 0;
}

bool Provenance::GetSite(const CDBNode* node, std::uint32_t index, Site& site) const {
    std::uint64_t word = Word(node);
    if (word == 0)
        return false;
    if ((word & kRecordBit) == 0) {
        if (index != 0)
            return false;
        site = Unpack(word);
        return true;
    }
    const Record* record = RecordOf(node);
    if (record == nullptr || index >= record->sites.size())
        return false;
    site = record->sites[index];
    return true;
}

bool Provenance::OnlyFirstSite(const CDBNode* node) const {
    std::size_t at = RecordIndex(node);
    return at == kNoRecord || records_[at].attributes.empty();
}

void Provenance::SetAttributeSite(CDBNode* node, std::uint32_t position, std::uint32_t index) {
    if (!IsRealNode(node))
        return;
    // Site 0 is what an attribute without an entry reads.
    std::size_t at = RecordIndex(node);
    // Returning early here keeps a node in its packed form when there is no entry to take back.
    if (index == 0 && (at == kNoRecord || records_[at].attributes.empty()))
        return;
    Record& record = MakeRecord(node);
    for (auto it = record.attributes.begin(); it != record.attributes.end(); ++it) {
        if (it->first == position) {
            if (index == 0)
                record.attributes.erase(it);
            else
                it->second = index;
            return;
        }
    }
    if (index != 0)
        record.attributes.emplace_back(position, index);
}

std::uint32_t Provenance::AttributeSite(const CDBNode* node, std::uint32_t position) const {
    std::uint32_t sites = SiteCount(node);
    if (const Record* record = RecordOf(node))
        for (const auto& entry : record->attributes)
            if (entry.first == position)
                return entry.second;
    // An attribute without an entry reads site 0, provided the node has a site at all.
    return sites > 0 ? 0 : kNone;
}

// Keeps the entries in step with the list: with entries at positions 1 and 3, removing position 1
// drops the first and moves the other to 2.
void Provenance::AttributeRemoved(CDBNode* node, std::uint32_t position) {
    std::size_t at = RecordIndex(node);
    if (at == kNoRecord)
        return;
    auto& entries = records_[at].attributes;
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->first == position) {
            it = entries.erase(it);
            continue;
        }
        if (it->first > position)
            --it->first;
        ++it;
    }
}

std::uint64_t Provenance::CopyOf(std::uint64_t word) {
    if ((word & kRecordBit) == 0)
        return word;
    std::uint64_t index = word & ~kRecordBit;
    if (index >= records_.size())
        return 0;
    Record copy = records_[index]; // a copy first: the push may move the original
    records_.push_back(std::move(copy));
    return kRecordBit | (records_.size() - 1);
}

std::uint32_t Provenance::Keep(const CDBNode* node) {
    std::uint64_t word = Word(node);
    if (word == 0)
        return 0;
    // The pushed entry belongs to no node; its number is what Give later takes as `kept`.
    return PushWord(CopyOf(word));
}

void Provenance::GiveElsewhere(std::uint32_t kept, CDBNode* node) {
    if (kept == 0 || kept > count_ || !IsRealNode(node))
        return;
    // Copied once more, so that nodes given the same kept entry do not share a record and a later
    // change to one leaves the others alone.
    std::uint64_t word = CopyOf(WordAt(kept - 1));
    if (word != 0)
        SetWord(node, word);
}

void Provenance::Clear() {
    chunks_.clear();
    next_ = end_ = nullptr;
    // Numbers start again from 1, so a siteRef left from before would come to name another node's
    // entry.
    count_ = 0;
    files_.clear();
    fileIndex_.clear();
    nameBlocks_.clear();
    nameFree_ = nullptr;
    nameLeft_ = 0;
    records_.clear();
}

} // namespace targetdb
