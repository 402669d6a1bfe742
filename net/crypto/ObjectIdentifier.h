#pragma once
// The content octets of an OBJECT IDENTIFIER as dotted decimal text.
//
// Sub-identifiers are base-128, high bit set on every byte but the last. The first one, v,
// stands for two arcs: 0.v below 40, 1.(v - 40) below 80, else 2.(v - 80). Arcs of up to 128
// bits are read (enough for the UUID arcs under 2.25).

#include <cstdint>

class StringBuffer;

// Appends the dotted text to `out`. False, with `out` as it was, for content that is not an
// OBJECT IDENTIFIER: empty, a last byte that says more follows, a sub-identifier that starts
// with the padding byte 80 (not the shortest form), or an arc wider than 128 bits.
bool OidToText(const unsigned char* bytes, uint32_t length, StringBuffer& out);
