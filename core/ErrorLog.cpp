#include "core/ErrorLog.h"

#include <cstring>
#include <new>

#include "core/LogEntry2.h"
#include "core/StringBuffer.h"

namespace {

constexpr char kRootTag[] = "QuorvelLog";

// A log that once held a great deal gives its storage back when it is cleared; a log of the
// usual size keeps it for the next call.
constexpr size_t kKeptRecords = 256;
constexpr size_t kKeptChars = 16384;
constexpr size_t kFirstRecords = 16;
constexpr size_t kFirstChars = 512;
constexpr size_t kFirstOpen = 8;

bool IsTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

uint32_t TextLength(const char* text) {
    return static_cast<uint32_t>(strnlen(text, UINT32_MAX - 1));
}

template <class T>
void ClearKeepingUsualStorage(std::vector<T>& items, size_t kept) {
    if (items.capacity() > kept) {
        std::vector<T>().swap(items);
    } else {
        items.clear();
    }
}

}  // namespace

ErrorLog::ErrorLog() {
    ResetLog();
}

ErrorLog::~ErrorLog() = default;

void ErrorLog::Changed() {
    tree_.reset();
}

void ErrorLog::ResetLog() {
    Changed();
    ClearKeepingUsualStorage(records_, kKeptRecords);
    ClearKeepingUsualStorage(chars_, kKeptChars);
    open_.clear();
    rootChildCount_ = 0;
}

uint32_t ErrorLog::AppendChars(const char* bytes, uint32_t length) {
    const auto offset = static_cast<uint32_t>(chars_.size());
    chars_.insert(chars_.end(), bytes, bytes + length);
    chars_.push_back('\0');
    return offset;
}

// The first entry makes room for a whole call's worth at once, instead of growing a step at a
// time through the first dozen entries of every new log.
void ErrorLog::ReserveFirstRoom() {
    if (records_.capacity() == 0) {
        records_.reserve(kFirstRecords);
        chars_.reserve(kFirstChars);
        open_.reserve(kFirstOpen);
    }
}

bool ErrorLog::Append(char kind, const char* tag, uint32_t tagLength, const char* text,
                      uint32_t textLength) {
    const uint32_t parent = open_.empty() ? kRoot : open_.back();
    const size_t charsBefore = chars_.size();
    try {
        ReserveFirstRoom();
        const uint32_t tagAt = tag ? AppendChars(tag, tagLength) : kNone;
        const uint32_t textAt = text ? AppendChars(text, textLength) : kNone;
        records_.push_back(Record{kind, parent, tagAt, textAt, 0, nullptr, nullptr});
    } catch (const std::bad_alloc&) {
        chars_.resize(charsBefore);  // the entry is dropped
        return false;
    }
    ++ChildCountOf(parent);
    Changed();
    return true;
}

void ErrorLog::OpenContext(const char* name) {
    if (!Append('C', name, name ? TextLength(name) : 0, nullptr, 0)) {
        return;
    }
    try {
        open_.push_back(static_cast<uint32_t>(records_.size() - 1));
    } catch (const std::bad_alloc&) {
        // Could not enter it: take it back out, so that later entries do not go to a context
        // that looks closed.
        --ChildCountOf(records_.back().parent);
        chars_.resize(records_.back().tag == kNone ? chars_.size() : records_.back().tag);
        records_.pop_back();
    }
}

// Leaving a context drops the context just left when nothing was written inside it, unless it
// is a method's own context directly under the root. Everything written since the innermost
// open context was entered lies inside it, so that context's last child, when it has no
// children of its own, is the journal's last record.
void ErrorLog::CloseContext() {
    if (open_.empty()) {
        return;  // the root is never left
    }
    open_.pop_back();
    if (open_.empty()) {
        return;  // a method's own context directly under the root stays, even when empty
    }
    const uint32_t top = open_.back();
    const Record& last = records_.back();
    if (last.kind == 'C' && last.parent == top && last.childCount == 0) {
        --records_[top].childCount;
        if (last.tag != kNone) {
            chars_.resize(last.tag);
        }
        records_.pop_back();
        Changed();
    }
}

void ErrorLog::AddMessage(char kind, const char* text) {
    if (text) {
        Append(kind, nullptr, 0, text, TextLength(text));
    }
}

// The tag is trimmed and its inner blanks become "_"; an empty tag writes nothing.
bool ErrorLog::AddData(const char* tag, const char* value) {
    if (!tag) {
        return false;
    }
    const char* begin = tag;
    const char* end = tag + TextLength(tag);
    while (begin < end && IsTrimmed(*begin)) {
        ++begin;
    }
    while (end > begin && IsTrimmed(end[-1])) {
        --end;
    }
    if (begin == end) {
        return false;
    }
    if (!value) {
        value = "(NULL)";
    }
    const size_t tagAt = chars_.size();
    if (Append('T', begin, static_cast<uint32_t>(end - begin), value, TextLength(value))) {
        for (size_t i = tagAt; chars_[i]; ++i) {
            if (chars_[i] == ' ') {
                chars_[i] = '_';
            }
        }
    }
    return true;
}

void ErrorLog::AddFixedData(const char* tag, const char* value) {
    const uint32_t parent = open_.empty() ? kRoot : open_.back();
    try {
        ReserveFirstRoom();
        records_.push_back(Record{'T', parent, kNone, kNone, 0, tag, value ? value : "(NULL)"});
    } catch (const std::bad_alloc&) {
        return;  // the entry is dropped
    }
    ++ChildCountOf(parent);
    Changed();
}

const char* ErrorLog::TagOf(const Record& record) const {
    return record.fixedTag ? record.fixedTag : record.tag == kNone ? nullptr : &chars_[record.tag];
}

const char* ErrorLog::TextOf(const Record& record) const {
    return record.fixedText       ? record.fixedText
           : record.text == kNone ? nullptr
                                  : &chars_[record.text];
}

// Builds the LogEntry2 tree from the journal. An entry that cannot be made (memory exhausted)
// is left out, with everything inside it.
void ErrorLog::Materialize() const {
    if (tree_) {
        return;
    }
    std::unique_ptr<LogEntry2> root(LogEntry2::MakeContext(kRootTag));
    std::vector<LogEntry2*> made;
    try {
        made.assign(records_.size(), nullptr);
    } catch (const std::bad_alloc&) {
        return;  // memory exhausted: the log reads as empty
    }
    if (!root) {
        return;
    }
    for (size_t i = 0; i < records_.size(); ++i) {
        const Record& record = records_[i];
        LogEntry2* parent = record.parent == kRoot ? root.get() : made[record.parent];
        if (!parent || !parent->Children()) {
            continue;
        }
        LogEntry2* entry = nullptr;
        switch (record.kind) {
            case 'C':
                entry = LogEntry2::MakeContext(TagOf(record));
                break;
            case 'T':
                entry = LogEntry2::MakeData(TagOf(record), TextOf(record));
                break;
            default:
                entry = LogEntry2::MakeMessage(static_cast<LogEntry2::Kind>(record.kind),
                                               TextOf(record));
                break;
        }
        if (entry && !parent->Children()->Append(entry)) {
            delete entry;
            entry = nullptr;
        }
        made[i] = entry;
    }
    tree_ = std::move(root);
}

const LogEntry2* ErrorLog::Root() const {
    Materialize();
    return tree_.get();
}

void ErrorLog::GetAsXml(StringBuffer& out) const {
    out.Clear();
    if (const LogEntry2* root = Root()) {
        root->RenderXml(out);
    }
}

void ErrorLog::GetAsText(StringBuffer& out) const {
    out.Clear();
    if (const LogEntry2* root = Root()) {
        root->RenderText(out);
    }
}

void ErrorLog::GetAsHtml(StringBuffer& out) const {
    out.Clear();
    if (const LogEntry2* root = Root()) {
        root->RenderHtml(out);
    }
}
