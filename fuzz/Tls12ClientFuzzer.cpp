// Plays the server against the TLS 1.2 client. The first byte chooses what is fuzzed; the rest
// is what the server sends, fed through a memory transport:
//   even   the handshake: the modern ClientHello out; the ServerHello with its extensions, the
//          certificates, the ServerKeyExchange and its signature check, CertificateRequest,
//          ServerHelloDone, the change-cipher-spec and Finished in; alerts and warnings
//          anywhere; should it ever complete, application data and renegotiation requests
//   odd    the AEAD records under keys already in force (AES-128-GCM, AES-256-GCM or
//          ChaCha20-Poly1305, chosen by the higher bits): every record of the input is read
//          through the record layer; and the input, protected under the same keys, must come
//          back unchanged
// The random source is fixed, so a run is repeatable. Any crash, hang, read out of bounds or
// unbounded allocation is a failure.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "fuzz/FuzzSupport.h"
#include "net/SocketReadParams.h"
#include "net/tls/Tls12AeadProtection.h"
#include "net/tls/Tls12Connection.h"
#include "net/tls/TlsRandomSource.h"
#include "net/tls/TlsRawRecord.h"
#include "net/tls/TlsRecordLayer.h"
#include "tests/net/tls/MemoryTransport.h"

namespace {

class FixedRandom : public TlsRandomSource {
public:
    bool RandomBytes(uint32_t count, DataBuffer& out) override {
        return out.AppendByteN(0x5A, count);
    }
    uint32_t UnixTime() override { return 0x5F000000; }
};

void FuzzHandshake(const std::string& input) {
    static FixedRandom random;
    MemoryTransport transport(input);
    Tls12Connection tls;
    tls.SetRandomSource(random);
    LogNull log;
    SocketReadParams params;
    if (!tls.Handshake(transport, "server.example", params, log)) {
        return;
    }
    DataBuffer data;
    while (tls.ReadApplicationData(data, params, log)) {
        data.Clear();
    }
}

std::unique_ptr<Tls12AeadProtection> Protection(uint8_t choice) {
    unsigned char key[32];
    unsigned char iv[12];
    for (size_t i = 0; i < sizeof key; ++i) {
        key[i] = static_cast<unsigned char>(i * 7 + 3);
    }
    for (size_t i = 0; i < sizeof iv; ++i) {
        iv[i] = static_cast<unsigned char>(i * 11 + 5);
    }
    switch ((choice >> 1) % 3) {
        case 0:
            return Tls12AeadProtection::ForAesGcm(key, 16, iv);
        case 1:
            return Tls12AeadProtection::ForAesGcm(key, 32, iv);
        default:
            return Tls12AeadProtection::ForChaCha20Poly1305(key, iv);
    }
}

void FuzzProtectedRecords(const std::string& input, uint8_t choice) {
    LogNull log;
    TlsRecordLayer records;
    records.SetVersion(3, 3);
    records.SetPending(Protection(choice), Protection(choice));
    records.InstallReadParams();
    MemoryTransport transport(input);
    SocketReadParams params;
    TlsRawRecord record;
    while (records.ReadRecord(transport, record, params, log)) {
    }

    // What one side protects, the other must read back as it was.
    const auto bytes = reinterpret_cast<const unsigned char*>(input.data());
    const uint32_t count = static_cast<uint32_t>(
        std::min<size_t>(input.size(), Tls12AeadProtection::kMaxPlainFragment));
    auto write = Protection(choice);
    auto read = Protection(choice);
    Require(write && read);
    const uint64_t sequence = choice;
    DataBuffer sealed;
    Require(write->Protect(sequence, 23, 3, 3, bytes, count, sealed, log));
    TlsRawRecord opened;
    opened.contentType = 23;
    opened.major = 3;
    opened.minor = 3;
    Require(opened.fragment.Append(sealed));
    Require(read->Unprotect(sequence, opened, log, false));
    Require(opened.fragment.GetSize() == count &&
            (count == 0 || std::memcmp(opened.fragment.GetData(), bytes, count) == 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
        FuzzHandshake(input);
    } else {
        FuzzProtectedRecords(input, data[0]);
    }
    return 0;
}
