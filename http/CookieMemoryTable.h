#pragma once
// CookieMemoryTable: the cookie jars of an HTTP object whose CookieDir is "memory": jar name
// ("example_com.xml") to the jar document's XML text, in 400 buckets. It lives in the request
// settings, so the jars last as long as the HTTP object and are never written to disk.
//
//   CookieMemoryTable table;
//   table.Put("example_com.xml", xmlText);   // replaces an earlier entry of that name
//   StringBuffer text;
//   table.Get("example_com.xml", text);      // false when there is no such jar
//
// Copies are deep. Appends never throw: when memory is exhausted Put returns false and leaves
// the table as it was.

#include <cstdint>
#include <functional>

#include "core/StringBuffer.h"

class CookieMemoryTable {
public:
    static constexpr uint32_t kBucketCount = 400;

    CookieMemoryTable();
    ~CookieMemoryTable();
    CookieMemoryTable(const CookieMemoryTable& other);
    CookieMemoryTable& operator=(const CookieMemoryTable& other);

    bool Get(const char* key, StringBuffer& value) const;  // value cleared first
    bool Put(const char* key, const StringBuffer& value);
    bool Remove(const char* key);
    void Clear();
    uint32_t Count() const { return count_; }
    // Every entry, bucket by bucket.
    void ForEach(
        const std::function<void(const StringBuffer& key, const StringBuffer& value)>& visit) const;

private:
    struct Entry {
        StringBuffer key;
        StringBuffer value;
        Entry* next = nullptr;
    };

    static uint32_t BucketOf(const char* key);
    Entry* Find(const char* key) const;
    bool CopyFrom(const CookieMemoryTable& other);

    Entry* buckets_[kBucketCount];
    uint32_t count_ = 0;
};
