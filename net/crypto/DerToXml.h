#pragma once
// DER as XML text: the decoded items (Asn1) rendered with a fixed tag vocabulary, so that a
// certificate can be loaded into an XML tree and questioned with path queries (QuorvelX509).
//
//   BOOLEAN            <bool>1</bool> or <bool>0</bool>
//   INTEGER            <int>upper-case hex of the content bytes</int>
//   BIT STRING         <bits n="bit count">upper-case hex of the bits</bits>, or <bits n="0" />
//   OCTET STRING       <octets>Base64</octets>
//   NULL               <null />
//   OBJECT IDENTIFIER  <oid>1.2.840.113549</oid>
//   UTF8String         <utf8>text</utf8>
//   PrintableString    <printable>text</printable>; T61String <t61>, IA5String <ia5>,
//                      UTCTime <utctime> likewise
//   SEQUENCE, SET      <sequence>children</sequence>, <set>children</set>
//   anything else      <universal|application|contextSpecific|private tag="n" constructed="1|0">
//                      holding the children, or the Base64 of the content; an empty element
//                      (<contextSpecific tag="3" constructed="1" />) when there is nothing.
// Several top-level items are wrapped in one <sequence>.
//
// Texts are written so that the XML parser gives them back unchanged: "&", "<" and ">" as
// "&amp;", "&lt;" and "&gt;". A NUL byte, which XML text cannot carry, is written as the
// reference "&#0;" (the library's parser keeps numeric references as they stand).

#include <cstdint>

class ExtPtrArray;
class LogBase;
class StringBuffer;

// Decodes the DER and appends its XML rendering to `out`. With `externalOctets`, the content of
// an OCTET STRING longer than 256 bytes is moved there (as a DataBuffer) and written as
// <octets src="ext">its index</octets>. Fails with "Failed to decode DER -- number of bytes in
// DER is zero." for no input and "DER contains no ASN.1 nodes." when nothing decodes; items
// that decoded before an error are rendered (the error is in the log).
bool DerToXml(const unsigned char* der, uint32_t length, StringBuffer& out, LogBase& log,
              ExtPtrArray* externalOctets = nullptr);

// Renders decoded items as above.
bool AsnItemsToXml(const ExtPtrArray& items, StringBuffer& out,
                   ExtPtrArray* externalOctets = nullptr);
