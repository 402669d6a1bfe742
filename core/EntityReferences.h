#pragma once
// The references that entity decoding (StringBuffer::DecodeEntities) replaces in its second
// stage, each by one Windows-1252 byte, in the order in which their passes are defined to run.
// Exposed so that a plain pass-by-pass decoder can be held against the fast one.

#include <span>

struct EntityReference {
    const char* text;  // with its "&" and ";"
    unsigned char byte;
};

std::span<const EntityReference> NamedEntityReferences();
