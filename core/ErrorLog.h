#pragma once
// ErrorLog: the tree behind a Logger. A stack of open contexts points into the tree; its bottom
// is the root context "QuorvelLog", which owns everything, and its top receives new entries.
//
// Renderings, from the root:
//   XML   context "<tag>\r\n" children "</tag>\r\n"; error "<error>text</error>\r\n";
//         information "<info>text</info>\r\n"; data "<tag>value</tag>\r\n"; raw "text\r\n".
//         A text holding a line feed, tab, "&", "<" or ">" is wrapped in CDATA unless it already
//         holds both "<![CDATA[" and "]]>"; nothing else is escaped.
//   text  one entry a line, indented two blanks a level below the root: "tag:" for a context,
//         "tag: value" for data, the text for the other kinds.
//   HTML  "tag:<blockquote>\r\n" children "</blockquote>\r\n", "tag: value", the text; each
//         followed by "<br>\r\n"; values and texts HTML-escaped.
//
// How it is kept. Every public call of a component clears its log and writes a handful of
// entries, and almost nobody reads them; so writing must cost next to nothing and reading may
// cost more. The entries are written as a journal: one record per entry, in the order written
// (which is the tree's pre-order), with its texts in one shared block of characters; clearing
// the log only forgets the records and keeps the storage for the next call. The tree of
// LogEntry2 nodes is built from the journal when somebody asks for it (Root() or a rendering)
// and kept until the next change.

#include <cstdint>
#include <memory>
#include <vector>

class LogEntry2;
class StringBuffer;

class ErrorLog {
public:
    ErrorLog();
    ~ErrorLog();
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;

    void ResetLog();
    void OpenContext(const char* name);
    void CloseContext();
    void AddMessage(char kind, const char* text);  // 'E', 'I' or 'X'; null text writes nothing
    bool AddData(const char* tag, const char* value);
    // A data entry whose texts are kept by reference instead of copied: both must outlive the
    // log (literals, or texts kept for the life of the process), and the tag must already be
    // clean (not empty, no whitespace around it, no blank in it). It reads as AddData would.
    void AddFixedData(const char* tag, const char* value);

    void GetAsXml(StringBuffer& out) const;
    void GetAsText(StringBuffer& out) const;
    void GetAsHtml(StringBuffer& out) const;

    // The tree, built from the journal on demand; valid until the log next changes.
    const LogEntry2* Root() const;
    uint32_t OpenContextCount() const { return static_cast<uint32_t>(open_.size()) + 1; }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    static constexpr uint32_t kRoot = UINT32_MAX;  // as a parent: the root context

    // One entry. Its texts are NUL-terminated runs of `chars_` (kNone for an absent text), or
    // for fixed data the texts themselves. The root context "QuorvelLog" has no record: it is
    // always there, and entries directly inside it have kRoot as their parent.
    struct Record {
        char kind;                       // 'C' context, 'E', 'I', 'X', 'T' data
        uint32_t parent;                 // index of the enclosing context's record, or kRoot
        uint32_t tag;                    // offset of the tag in chars_, or kNone
        uint32_t text;                   // offset of the text in chars_, or kNone
        uint32_t childCount;             // contexts: entries directly inside
        const char* fixedTag = nullptr;  // fixed data: the texts, not copied
        const char* fixedText = nullptr;
    };

    // Appends a record under the innermost open context; false (nothing kept) when memory
    // is exhausted.
    bool Append(char kind, const char* tag, uint32_t tagLength, const char* text,
                uint32_t textLength);
    uint32_t& ChildCountOf(uint32_t context) {
        return context == kRoot ? rootChildCount_ : records_[context].childCount;
    }
    uint32_t AppendChars(const char* bytes, uint32_t length);
    void ReserveFirstRoom();
    const char* TagOf(const Record& record) const;
    const char* TextOf(const Record& record) const;
    void Changed();  // the tree built for readers is out of date
    void Materialize() const;

    std::vector<Record> records_;
    std::vector<char> chars_;
    std::vector<uint32_t> open_;  // indices of the open contexts below the root, outermost first
    uint32_t rootChildCount_ = 0;
    mutable std::unique_ptr<LogEntry2> tree_;  // built from the journal when asked for
};
