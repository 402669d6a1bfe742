#pragma once
// TlsRandomSource: where the handshake takes its random bytes (the hello's random, the
// pre-master secret) and the time in its hello. The system source reads the library's
// generator (QuorvelRand) and the clock; tests and the fuzzing harness put a fixed source in
// its place so that a run can be repeated byte for byte.

#include <cstdint>

class DataBuffer;

class TlsRandomSource {
public:
    virtual ~TlsRandomSource() = default;

    // Appends `count` random bytes to `out`; false when none could be had.
    virtual bool RandomBytes(uint32_t count, DataBuffer& out) = 0;
    // Seconds since 1970 (the low 32 bits).
    virtual uint32_t UnixTime() = 0;

    // The generator and clock of the library.
    static TlsRandomSource& System();
};
