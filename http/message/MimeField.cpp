/*
 * Stores one header field's name and value; every SetName call recomputes the User-Agent flag from
 * the stored name.
 */
#include "http/message/MimeField.h"

MimeField::~MimeField() = default;

bool MimeField::SetName(const char* bytes, uint32_t count) {
    bool stored = name_.SetBytes(bytes, count);
    isUserAgent_ = name_.EqualsNoCase("User-Agent");
    return stored;
}

bool MimeField::SetValue(const char* bytes, uint32_t count) {
    return value_.SetBytes(bytes, count);
}

bool MimeField::Set(const StringBuffer& name, const StringBuffer& value) {
    // Stops at the name: when storing it fails, the value is not touched.
    return SetName(name.GetString(), name.GetSize()) &&
           SetValue(value.GetString(), value.GetSize());
}
