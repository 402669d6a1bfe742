/*
 * Attributes are kept as one length array, which holds a name length and a value length per pair,
 * and one text array with all the bytes back to back. Add reserves both arrays before it appends
 * anything. Every lookup walks the pairs through ForEach, which moves a cursor through the text by
 * the summed lengths. RemoveFirst turns a found view's pointer back into a text offset, and from
 * there into a slot in the length array.
 */
#include "xml/AttributeSet.h"

#include <cstring>
#include <new>

namespace {
constexpr uint32_t kRemoveAllLimit = 101;
constexpr uint32_t kMaxPieceLength = INT32_MAX;
}  // namespace

bool AttributeSet::Add(const char* name, uint32_t nameLength, const char* value,
                       uint32_t valueLength) {
    // A null or empty name is refused, and so is any name or value longer than INT32_MAX.
    if (!name || nameLength == 0 || nameLength > kMaxPieceLength || valueLength > kMaxPieceLength) {
        return false;
    }
    if (!value) {
        valueLength = 0;
    }
    // Room first, so that the appends below cannot fail halfway.
    const uint64_t textAfter = uint64_t{text_.Count()} + nameLength + valueLength;
    // The sum is taken in 64 bits so that overflow shows: 4,294,967,290 stored bytes plus a
    // 10-byte name exceed UINT32_MAX and are refused.
    if (textAfter > UINT32_MAX || lengths_.Count() > UINT32_MAX - 2 ||
        !lengths_.Reserve(lengths_.Count() + 2) ||
        !text_.Reserve(static_cast<uint32_t>(textAfter))) {
        return false;
    }
    const uint32_t pair[2] = {nameLength, valueLength};
    return text_.AppendN(name, nameLength) && text_.AppendN(value, valueLength) &&
           lengths_.AppendN(pair, 2);
}

uint32_t AttributeSet::Count() const {
    return lengths_.Count() / 2;
}

// Each call walks from the first pair, and an index at or past Count() leaves `out` alone and
// returns false.
bool AttributeSet::At(uint32_t index, AttributeView& out) const {
    uint32_t seen = 0;
    bool found = false;
    ForEach([&](const AttributeView& pair) {
        if (!found && seen++ == index) {
            out = pair;
            found = true;
        }
    });
    return found;
}

// Matching stops at the first pair in insertion order, so later duplicates are never returned.
bool AttributeSet::Find(const char* name, uint32_t nameLength, AttributeView& pair) const {
    bool found = false;
    ForEach([&](const AttributeView& candidate) {
        if (!found && candidate.nameLength == nameLength &&
            std::memcmp(candidate.name, name, nameLength) == 0) {
            pair = candidate;
            found = true;
        }
    });
    return found;
}

bool AttributeSet::Has(const char* name, uint32_t nameLength) const {
    AttributeView pair{};
    return Find(name, nameLength, pair);
}

bool AttributeSet::GetValue(const char* name, StringBuffer& value) const {
    value.Clear();
    AttributeView pair{};
    // The name's length comes from strlen, so a null name is refused before anything else.
    if (!name || !Find(name, static_cast<uint32_t>(std::strlen(name)), pair)) {
        return false;
    }
    value.AppendN(pair.value, pair.valueLength);
    return true;
}

bool AttributeSet::RemoveFirst(const char* name, uint32_t nameLength) {
    AttributeView pair{};
    if (!Find(name, nameLength, pair)) {
        return false;
    }
    // The pair's place in both arrays follows from its position in the text.
    const auto offset = static_cast<uint32_t>(pair.name - &text_[0]);
    // The loop sums whole pairs until it reaches the offset. With pairs (2,3) and (4,1), offset 5
    // is reached after the first pair, giving slot 2.
    uint32_t slot = 0;
    for (uint32_t passed = 0; passed < offset; slot += 2) {
        passed += lengths_[slot] + lengths_[slot + 1];
    }
    text_.Erase(offset, pair.nameLength + pair.valueLength);
    lengths_.Erase(slot, 2);
    return true;
}

void AttributeSet::RemoveAll(const char* name, uint32_t nameLength) {
    // Each round searches again from the first pair, and the loop stops at the first miss or after
    // 101 removals.
    for (uint32_t i = 0; i < kRemoveAllLimit && RemoveFirst(name, nameLength); ++i) {
    }
}
