#pragma once
// QuorvelRand: the process-wide random generator of the library. It supplies the client random
// of every TLS hello, the pre-master secret and the non-zero padding of PKCS #1 encryption.
//
// The bytes come from the operating system's cryptographic source (getrandom), shaped like every
// generator of the library (see RandomWords): whole 32-bit words, least significant byte first,
// trimmed to the count asked for; the non-zero form rejects every word that holds a zero byte.
//
// Why not the R250 stream (R250Generator)? It is linear: each output word is a fixed XOR of its
// seed bits, and a TLS client shows 28 output bytes in every hello, so a listener who collects
// enough hellos could rebuild the state and predict later secrets. Key material must not be
// predictable from anything sent before it.
//
// Thread safety: callers on any thread may use it at once; a lock serialises them.

#include <cstdint>

class DataBuffer;

class QuorvelRand {
public:
    QuorvelRand() = delete;

    // Appends `count` random bytes to `out`. False when the operating system gives no random
    // bytes (`out` as before) or the buffer cannot grow (DataBuffer's rule for exhausted memory).
    static bool RandomBytes(uint32_t count, DataBuffer& out);
    // The same with no zero byte among the appended bytes.
    static bool RandomNonZeroBytes(uint32_t count, DataBuffer& out);
};
