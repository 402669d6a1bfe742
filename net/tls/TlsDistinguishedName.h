#pragma once
// The text form of a DER distinguished name, for the log and the list of certificate
// authorities a server accepts: its attributes in the order encoded, "NAME=value" joined by
// ", ", with the short names CN, C, ST, L, O, OU and E, and the dotted OID for any other type
// ("CN=Test CA, O=Example, 2.5.4.5=42"). False when the bytes are not a name (a SEQUENCE of
// SETs of SEQUENCEs each holding an OID and a string).

#include <cstdint>

class StringBuffer;

bool DistinguishedNameText(const unsigned char* der, uint32_t length, StringBuffer& out);
