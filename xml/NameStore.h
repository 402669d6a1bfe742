#pragma once
// NameStore: the tags of one document, each distinct name kept once and known by a 32-bit
// number. A node holds the number of its tag instead of the text, so a million elements with the
// same tag cost their number only, and two tags of a document are equal exactly when their
// numbers are (a lookup by tag asks the store for the number first and then compares numbers).
//
// Number 0 is the empty name. The texts never move once stored (they live in blocks that are
// only ever added to), so a tag's text stays readable while other names are added; every text
// ends with a NUL byte. Names are stored as given: filtering them is the caller's business.

#include <cstdint>

#include "xml/PodArray.h"

class NameStore {
public:
    static constexpr uint32_t kEmpty = 0;
    static constexpr uint32_t kAbsent = UINT32_MAX;  // Find: no such name

    NameStore() = default;
    ~NameStore();
    NameStore(const NameStore&) = delete;
    NameStore& operator=(const NameStore&) = delete;

    // The number of the name, stored first when it is new; false when memory is exhausted.
    bool Intern(const char* name, uint32_t length, uint32_t& number);
    // The number of a stored name, or kAbsent.
    uint32_t Find(const char* name, uint32_t length) const;

    uint32_t Count() const { return names_.Count(); }  // stored names: numbers 1 to Count()
    const char* Text(uint32_t number) const;
    uint32_t Length(uint32_t number) const;

private:
    struct Name {
        const char* text;
        uint32_t length;
        uint32_t hash;
    };
    struct Block {
        Block* next;
        uint32_t size;
        uint32_t used;
        // the texts follow
    };

    static uint32_t Hash(const char* name, uint32_t length);
    uint32_t Lookup(const char* name, uint32_t length, uint32_t hash) const;
    const char* Keep(const char* name, uint32_t length);
    bool GrowBuckets();

    PodArray<Name> names_;         // number - 1 -> name
    uint32_t* buckets_ = nullptr;  // open addressing; each holds number - 1, or kAbsent
    uint32_t bucketMask_ = 0;      // bucket count - 1 (0 while there are no buckets)
    Block* blocks_ = nullptr;      // the newest first
    uint32_t nextBlockSize_ = 64;
};
