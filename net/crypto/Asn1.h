#pragma once
// Asn1: the library's BER/DER reader. It turns encoded bytes into a tree of AsnItem objects
// (certificates, RSA keys), which DerToXml can render as XML text.
//
// API summary
//   ExtPtrArray items;                       // receives the top-level items (owned by it)
//   items.SetOwnsItems(true);
//   bool whole = Asn1::DecodeDer(der, length, log, false, items);
//   AsnItem* certificate = items.ItemAs<AsnItem>(0);
//
// Decoding reads element after element until the input ends (several top-level elements are
// allowed). An end-of-contents marker ends the level it is found on. Constructed elements are
// decoded recursively: their content is the declared length, or, for the indefinite length, all
// the rest up to their end-of-contents marker. A constructed OCTET STRING becomes one primitive
// OCTET STRING holding its parts' bytes in order.
//
// Bad input never makes it read past `length`, and nesting is limited to kMaxDepth levels.
// When something is wrong (a header that cannot be read, a length beyond the input, a value
// that cannot be decoded, nesting too deep, memory exhausted) the reason is logged, decoding
// stops, the items decoded so far stay in `items` (a constructed item cut short keeps the
// children it has), and the result is false. Otherwise the result is true (an end-of-contents
// marker at the top level ends decoding there).
//
// With `verbose`, every element is logged by kind ("SEQUENCE", "Integer", ...), and every
// header is read inside a context "ParseAsnHeader".

#include <cstdint>

class ExtPtrArray;
class LogBase;

class Asn1 {
public:
    // How many constructed elements may be nested inside one another.
    static constexpr uint32_t kMaxDepth = 64;

    Asn1() = delete;

    static bool DecodeDer(const unsigned char* der, uint32_t length, LogBase& log, bool verbose,
                          ExtPtrArray& items);
};
