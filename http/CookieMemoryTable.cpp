/*
 * A string-to-string table with separate chaining: each key hashes to one of kBucketCount singly
 * linked lists of heap entries, and count_ tracks how many entries exist. A null key is treated as
 * the empty string everywhere, so Put, Get and Remove agree on it. Copy construction and
 * assignment rebuild every entry through Put.
 */
#include "http/CookieMemoryTable.h"

#include <new>

// buckets_{} sets each head to null, so every chain starts empty.
CookieMemoryTable::CookieMemoryTable() : buckets_{} {}

CookieMemoryTable::~CookieMemoryTable() {
    Clear();
}

CookieMemoryTable::CookieMemoryTable(const CookieMemoryTable& other) : buckets_{} {
    CopyFrom(other);
}

CookieMemoryTable& CookieMemoryTable::operator=(const CookieMemoryTable& other) {
    // Needed because on self-assignment Clear would free the very entries CopyFrom is about to
    // read.
    if (this != &other) {
        Clear();
        CopyFrom(other);
    }
    return *this;
}

// FNV-1a over the key's bytes.
uint32_t CookieMemoryTable::BucketOf(const char* key) {
    uint32_t hash = 2166136261u;
    for (const char* at = key ? key : ""; *at; ++at) {
        hash = (hash ^ static_cast<unsigned char>(*at)) * 16777619u;
    }
    // Reducing modulo kBucketCount keeps the index in range for any hash.
    return hash % kBucketCount;
}

CookieMemoryTable::Entry* CookieMemoryTable::Find(const char* key) const {
    for (Entry* entry = buckets_[BucketOf(key)]; entry; entry = entry->next) {
        if (entry->key.Equals(key ? key : "")) {
            return entry;
        }
    }
    return nullptr;
}

bool CookieMemoryTable::Get(const char* key, StringBuffer& value) const {
    value.Clear();
    const Entry* entry = Find(key);
    return entry && value.SetString(entry->value);
}

bool CookieMemoryTable::Put(const char* key, const StringBuffer& value) {
    if (Entry* entry = Find(key)) {
        // A key that is already present has its value replaced in place, and count_ is left
        // unchanged.
        return entry->value.SetString(value);
    }
    auto* entry = new (std::nothrow) Entry();
    if (!entry || !entry->key.SetString(key ? key : "") || !entry->value.SetString(value)) {
        delete entry;
        return false;
    }
    Entry*& head = buckets_[BucketOf(key)];
    // A new entry goes at the head of its chain.
    entry->next = head;
    head = entry;
    ++count_;
    return true;
}

bool CookieMemoryTable::Remove(const char* key) {
    // Walking a pointer to each link lets the same code unlink the head and inner entries.
    for (Entry** link = &buckets_[BucketOf(key)]; *link; link = &(*link)->next) {
        if ((*link)->key.Equals(key ? key : "")) {
            Entry* gone = *link;
            *link = gone->next;
            delete gone;
            --count_;
            return true;
        }
    }
    return false;
}

void CookieMemoryTable::Clear() {
    for (Entry*& head : buckets_) {
        while (head) {
            Entry* next = head->next;
            delete head;
            head = next;
        }
    }
    count_ = 0;
}

void CookieMemoryTable::ForEach(
    const std::function<void(const StringBuffer& key, const StringBuffer& value)>& visit) const {
    for (const Entry* head : buckets_) {
        for (const Entry* entry = head; entry; entry = entry->next) {
            visit(entry->key, entry->value);
        }
    }
}

bool CookieMemoryTable::CopyFrom(const CookieMemoryTable& other) {
    bool complete = true;
    other.ForEach([&](const StringBuffer& key, const StringBuffer& value) {
        // Put runs for every entry even after one fails; complete only reports whether all of them
        // succeeded.
        complete = Put(key.GetString(), value) && complete;
    });
    return complete;
}
