#pragma once
// Reading the ECDSA-Sig-Value of X.509 and TLS (RFC 5480, RFC 8446 4.2.3):
//   ECDSA-Sig-Value ::= SEQUENCE { r INTEGER, s INTEGER }
// in strict DER, since a signature has one encoding only: definite lengths in their shortest
// form, both INTEGERs positive and minimally encoded, nothing after the SEQUENCE or inside it
// after s. r and s come out as unsigned big-endian numbers of exactly `scalarSize` bytes (zeros
// in front); a value longer than that is refused. The headers are read with ParseAsnHeader.
// Never reads past `length`; never logs.

#include <cstddef>

struct EcdsaSignature {
    static constexpr size_t kMaxScalarSize = 66;
    unsigned char r[kMaxScalarSize];
    unsigned char s[kMaxScalarSize];
    size_t size = 0;  // bytes of r and of s
};

bool ParseEcdsaSignatureDer(const unsigned char* der, size_t length, size_t scalarSize,
                            EcdsaSignature& out);
