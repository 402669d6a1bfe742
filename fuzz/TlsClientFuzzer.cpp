// Plays the server against the TLS client. The first byte chooses what is fuzzed; the rest is
// everything the server sends, fed through a memory transport:
//   even   the client handshake (ClientHello out, the server's flight, change-cipher-spec and
//          Finished in) and, should it ever complete, application data; bit 1 turns verbose
//          logging on
//   odd    the record layer under keys already in force (one of the five suites, chosen by
//          the higher bits): decryption, padding, MAC, then what each record means
// The random source is fixed, so a run is repeatable. Any crash, hang, read out of bounds or
// unbounded allocation is a failure.

#include <cstdint>
#include <string>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/Logger.h"
#include "fuzz/FuzzSupport.h"
#include "net/SocketReadParams.h"
#include "net/tls/TlsCipherSuite.h"
#include "net/tls/TlsProtocol.h"
#include "net/tls/TlsRandomSource.h"
#include "net/tls/TlsRawRecord.h"
#include "net/tls/TlsRecordLayer.h"
#include "net/tls/TlsSecurityParams.h"
#include "tests/net/tls/MemoryTransport.h"

namespace {

class FixedRandom : public TlsRandomSource {
public:
    bool RandomBytes(uint32_t count, DataBuffer& out) override {
        return out.AppendByteN(0x5A, count);
    }
    uint32_t UnixTime() override { return 0x5F000000; }
};

void FuzzHandshake(const std::string& input, bool verbose) {
    static FixedRandom random;
    MemoryTransport transport(input);
    TlsProtocol protocol;
    protocol.SetRandomSource(random);
    Logger verboseLog;
    LogNull quietLog;
    LogBase& log = verbose ? static_cast<LogBase&>(verboseLog) : quietLog;
    SocketReadParams params;
    if (!protocol.ClientHandshake(transport, params, nullptr, log, verbose)) {
        return;
    }
    DataBuffer data;
    while (protocol.ReadApplicationData(data, params, log)) {
        data.Clear();
    }
}

void FuzzProtectedRecords(const std::string& input, uint8_t choice) {
    size_t count = 0;
    const TlsCipherSuite* suites = TlsCipherSuite::Offered(count);
    const TlsCipherSuite& suite = suites[(choice >> 1) % count];
    unsigned char material[2 * 20 + 2 * 32 + 2 * 16];
    for (size_t i = 0; i < sizeof material; ++i) {
        material[i] = static_cast<unsigned char>(i * 13 + 1);
    }
    auto read = std::make_unique<TlsSecurityParams>();
    auto write = std::make_unique<TlsSecurityParams>();
    Require(read->SetKeys(suite, material, material + 40, material + 104) &&
            write->SetKeys(suite, material + 20, material + 72, material + 120));
    TlsRecordLayer records;
    records.SetVersion(3, (choice & 0x40) != 0 ? 0 : 1);
    records.SetPending(std::move(read), std::move(write));
    records.InstallReadParams();
    MemoryTransport transport(input);
    LogNull log;
    SocketReadParams params;
    TlsRawRecord record;
    while (records.ReadRecord(transport, record, params, log)) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
        FuzzHandshake(input, (data[0] & 2) != 0);
    } else {
        FuzzProtectedRecords(input, data[0]);
    }
    return 0;
}
