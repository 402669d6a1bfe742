#include "xml/ElementTextBuilder.h"

#include <cstring>
#include <new>

#include "core/Memory.h"
#include "core/StringBuffer.h"
#include "xml/TreeNode.h"
#include "xml/XmlEntities.h"

// The state of the innermost open element, made when it first gets content. A node that has
// content but no state (content set by someone else) has its "&" bytes noted now.
ElementTextBuilder::OpenText* ElementTextBuilder::StateFor(TreeNode& node) {
    if (!open_.empty() && open_.back().node == &node) {
        return &open_.back();
    }
    try {
        open_.push_back(OpenText{&node, 0, false, 0, pending_.size()});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    OpenText* state = &open_.back();
    if (node.Content() && !NoteAmpersands(*state, *node.Content(), 0)) {
        return nullptr;
    }
    return state;
}

bool ElementTextBuilder::NoteAmpersands(OpenText& state, const StringBuffer& content,
                                        uint32_t from) {
    const char* bytes = content.GetString();
    const uint32_t length = content.GetSize();
    try {
        for (uint32_t at = from; at < length;) {
            const void* amp = std::memchr(bytes + at, '&', length - at);
            if (!amp) {
                break;
            }
            at = static_cast<uint32_t>(static_cast<const char*>(amp) - bytes);
            pending_.push_back(PendingAmp{at, at + 1});
            ++state.ampCount;
            ++at;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    state.noted = length;
    return true;
}

bool ElementTextBuilder::AddText(TreeNode& node, const StringBuffer* leading, const char* piece,
                                 uint32_t length) {
    if (length == 0) {
        return true;
    }
    OpenText* state = StateFor(node);
    if (!state) {
        return false;
    }
    StringBuffer* content = node.Content();
    if (!content) {
        if (!leading || leading->IsEmpty()) {
            return FirstText(*state, node, piece, length);
        }
        StringBuffer* created = node.EnsureContent(leading->GetSize() + length + 1);
        if (!created || !created->Append(*leading) || !created->AppendN(piece, length)) {
            return false;
        }
        return FirstReplacement(*state, *node.Content());
    }
    const uint32_t from = content->GetSize();
    const bool appended = (!leading || content->Append(*leading)) &&
                          (content->IsEmpty() || content->AppendChar(' ')) &&
                          content->AppendN(piece, length);
    if (!appended) {
        content->Shorten(content->GetSize() - from);
        return false;
    }
    // The "&" bytes of the new text, and of any CDATA sections added since the last text.
    if (!NoteAmpersands(*state, *content, state->noted)) {
        return false;
    }
    if (state->ampCount > 0) {
        ReplacementPass(*state, *content);
    }
    return true;
}

// The first text of an element without whitespace kept before it: the replacement is made
// while the text is copied in.
bool ElementTextBuilder::FirstText(OpenText& state, TreeNode& node, const char* piece,
                                   uint32_t length) {
    const void* firstAmp = std::memchr(piece, '&', length);
    if (!firstAmp) {
        if (!node.CreateContent(piece, length)) {
            return false;
        }
        state.noted = length;
        return true;
    }
    auto* block = static_cast<char*>(qvmem::Allocate(length + 1));
    if (!block) {
        return false;
    }
    const auto before = static_cast<uint32_t>(static_cast<const char*>(firstAmp) - piece);
    std::memcpy(block, piece, before);
    const uint32_t decoded =
        before + CopyDecodingPredefinedEntities(piece + before, length - before, block + before);
    block[decoded] = '\0';
    if (!node.AdoptContent(block, decoded, length + 1)) {
        return false;
    }
    return NotePendingFrom(state, *node.Content(), before);
}

// The first text of an element, alone in its content: its replacement pass is done at once and
// in place, the content shrinking behind the reading position (no bytes are blanked). What
// stays to be looked at in later passes are the "&" bytes that the next pass could still
// change: those followed by an entity name, or by the start of one at the very end.
bool ElementTextBuilder::FirstReplacement(OpenText& state, StringBuffer& content) {
    const char* firstAmp =
        static_cast<const char*>(std::memchr(content.GetString(), '&', content.GetSize()));
    if (!firstAmp) {
        state.noted = content.GetSize();
        return true;
    }
    const auto before = static_cast<uint32_t>(firstAmp - content.GetString());
    DecodePredefinedEntities(content);
    return NotePendingFrom(state, content, before);
}

// After a first replacement: notes the "&" bytes from `from` on that the next pass could still
// change (those followed by an entity name, or by the start of one at the very end).
bool ElementTextBuilder::NotePendingFrom(OpenText& state, const StringBuffer& content,
                                         uint32_t from) {
    const char* bytes = content.GetString();
    const char* end = bytes + content.GetSize();
    try {
        for (const char* at = bytes + from;
             (at = static_cast<const char*>(std::memchr(at, '&', static_cast<size_t>(end - at))));
             ++at) {
            ++state.ampCount;
            if (MatchPredefinedEntity(at + 1, end).kind != EntityMatch::None) {
                const auto position = static_cast<uint32_t>(at - bytes);
                pending_.push_back(PendingAmp{position, position + 1});
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    state.noted = content.GetSize();
    return true;
}

bool ElementTextBuilder::AddCdata(TreeNode& node, const char* bytes, uint32_t length) {
    OpenText* state = StateFor(node);
    if (!state) {
        return false;
    }
    // Its "&" bytes are noted once a text piece follows (NoteAmpersands from `noted`). The first
    // content of an element (a section is often all of it) is made to its size.
    if (!node.Content()) {
        return node.CreateContent(bytes, length);
    }
    return node.Content()->AppendN(bytes, length);
}

// One replacement over the whole content, visiting only the unsettled "&" bytes. Each moves at
// most one step: "&amp;" leaves its "&" (which is looked at again next time, not now), the other
// four names become their byte, and an "&" followed by anything else is settled.
void ElementTextBuilder::ReplacementPass(OpenText& state, StringBuffer& content) {
    char* bytes = content.MutableText();
    const char* end = bytes + content.GetSize();
    size_t kept = state.pendingFrom;
    for (size_t i = state.pendingFrom; i < pending_.size(); ++i) {
        PendingAmp amp = pending_[i];
        const EntityMatch match = MatchPredefinedEntity(bytes + amp.next, end);
        switch (match.kind) {
            case EntityMatch::Amp:
                std::memset(bytes + amp.next, 0, match.length);
                amp.next += match.length;
                state.blanked = true;
                pending_[kept++] = amp;
                break;
            case EntityMatch::Other:
                bytes[amp.amp] = match.replacement;
                std::memset(bytes + amp.next, 0, match.length);
                state.blanked = true;
                --state.ampCount;
                break;
            case EntityMatch::Partial:
                pending_[kept++] = amp;  // the content may yet go on without a blank
                break;
            case EntityMatch::None:
                break;
        }
    }
    pending_.resize(kept);
}

void ElementTextBuilder::Finish(TreeNode& node) {
    if (open_.empty() || open_.back().node != &node) {
        return;
    }
    if (open_.back().blanked && node.Content()) {
        node.Content()->RemoveChar('\0');
    }
    pending_.resize(open_.back().pendingFrom);
    open_.pop_back();
}
