// Plays the server against the modern client's TLS 1.3 side. The first byte chooses the form:
//   bit 0 set    the rest is everything the server sends, as is (the server's first answer:
//                ServerHello and HelloRetryRequest checks, the dispatch to TLS 1.2)
//   bit 0 clear  the harness answers the client's hello itself with a valid ServerHello (the
//                suite chosen by the higher bits, X25519) and derives the handshake keys from
//                the client's share, so the fuzzed bytes reach the parsers behind encryption;
//                the rest is a list of chunks: kind (1), length (2), bytes, where kind % 3 is
//                0  the bytes as is (records in the clear: change_cipher_spec, alerts, junk)
//                1  one handshake record protected under the server's handshake keys
//                2  one alert record protected under them
// (A CertificateVerify cannot be signed here, so the handshake never completes: the parsers of
// EncryptedExtensions, Certificate, CertificateVerify and the signature check are the target.)
// Any crash, hang, read out of bounds or unbounded allocation is a failure.

#include <cstdint>
#include <memory>
#include <string>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "fuzz/FuzzSupport.h"
#include "net/SocketReadParams.h"
#include "net/crypto/X25519KeyPair.h"
#include "net/tls/Tls13CipherSuite.h"
#include "net/tls/Tls13KeySchedule.h"
#include "net/tls/Tls13RecordProtection.h"
#include "net/tls/TlsModernClient.h"
#include "net/tls/TlsRandomSource.h"
#include "net/tls/TlsTransport.h"

namespace {

// The hello's random and session id are 0x5A bytes.
class FixedRandom : public TlsRandomSource {
public:
    bool RandomBytes(uint32_t count, DataBuffer& out) override {
        return out.AppendByteN(0x5A, count);
    }
    uint32_t UnixTime() override { return 0; }
};

std::string U16(size_t value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string Message(int type, const std::string& body) {
    return std::string(1, static_cast<char>(type)) + static_cast<char>(body.size() >> 16) +
           U16(body.size()) + body;
}

// The server: either the fuzzed bytes as is, or an answer built around the client's share.
class FuzzServer : public TlsTransport {
public:
    FuzzServer(const std::string& input, uint8_t choice) : script_(input), choice_(choice) {
        if ((choice & 1) != 0) {
            output_ = input;
        }
    }

    bool Send(const unsigned char* data, uint32_t count, SocketReadParams& /*params*/,
              LogBase& /*log*/) override {
        if ((choice_ & 1) == 0 && !answered_) {
            answered_ = true;
            Answer(std::string(reinterpret_cast<const char*>(data), count));
        }
        return true;
    }
    bool WaitReadable(SocketReadParams& params, LogBase& /*log*/) override {
        params.connectionClosed = offset_ >= output_.size();
        return !params.connectionClosed;
    }
    bool ReadN(uint32_t count, DataBuffer& out, SocketReadParams& params,
               LogBase& /*log*/) override {
        if (output_.size() - offset_ < count) {
            offset_ = output_.size();
            params.connectionClosed = true;
            return false;
        }
        out.Append(output_.data() + offset_, count);
        offset_ += count;
        return true;
    }
    bool IsConnected() override { return offset_ < output_.size(); }
    void Close(LogBase& /*log*/) override {}
    uint32_t IdleTimeoutMs() override { return 1000; }

private:
    // The hello is one record: header (5), message header (4), version (2), random (32),
    // session id (33), ...; its X25519 share is the last 32 bytes of its key_share.
    void Answer(const std::string& record) {
        const size_t at = record.find(std::string("\x00\x1d\x00\x20", 4), 5 + 4 + 2 + 32 + 33);
        if (at == std::string::npos || at + 4 + 32 > record.size()) {
            return;
        }
        const Tls13CipherSuite* suites[] = {Tls13CipherSuite::Find(0x1301),
                                            Tls13CipherSuite::Find(0x1302),
                                            Tls13CipherSuite::Find(0x1303)};
        const Tls13CipherSuite& suite = *suites[(choice_ >> 1) % 3];
        X25519KeyPair mine;
        unsigned char shared[32];
        Require(mine.Generate());
        if (!mine.SharedSecret(reinterpret_cast<const unsigned char*>(record.data() + at + 4), 32,
                               shared)) {
            return;
        }
        const std::string extensions =
            U16(43) + U16(2) + "\x03\x04" + U16(51) + U16(36) + U16(29) + U16(32) +
            std::string(reinterpret_cast<const char*>(mine.PublicKey()), 32);
        const std::string hello = Message(
            2, "\x03\x03" + std::string(32, '\x42') + '\x20' + std::string(32, '\x5a') +
                   U16(suite.code) + std::string(1, '\0') + U16(extensions.size()) + extensions);
        const std::string transcript = record.substr(5) + hello;
        Tls13KeySchedule keys(suite.hash);
        unsigned char hash[Tls13KeySchedule::kMaxHashSize];
        keys.TranscriptHash(transcript.data(), transcript.size(), hash);
        keys.SetSharedSecret(shared, sizeof shared, hash);
        unsigned char key[32];
        unsigned char iv[12];
        Require(keys.TrafficKey(keys.ServerHandshakeSecret(), suite.keySize, key, iv));
        auto protection = Tls13RecordProtection::Create(suite, key, iv);
        Require(protection != nullptr);
        output_ = "\x16\x03\x03" + U16(hello.size()) + hello;

        size_t offset = 0;
        while (offset + 3 <= script_.size()) {
            const uint8_t kind = static_cast<uint8_t>(script_[offset]) % 3;
            const size_t length = (static_cast<unsigned char>(script_[offset + 1]) << 8) |
                                  static_cast<unsigned char>(script_[offset + 2]);
            const std::string bytes = script_.substr(offset + 3, length);
            offset += 3 + length;
            if (kind == 0) {
                output_ += bytes;
                continue;
            }
            DataBuffer sealed;
            const uint8_t type = kind == 1 ? 22 : 21;
            const unsigned char header[5] = {type, 3, 3, 0, 0};
            LogNull quiet;
            sealed.Append(header, sizeof header);
            if (!protection->Protect(0, type, 3, 3,
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<uint32_t>(bytes.size()), sealed, quiet)) {
                continue;
            }
            unsigned char* out = sealed.GetMutableData();
            out[3] = static_cast<unsigned char>((sealed.GetSize() - 5) >> 8);
            out[4] = static_cast<unsigned char>(sealed.GetSize() - 5);
            output_.append(sealed.View());
        }
    }

    std::string script_;
    uint8_t choice_;
    bool answered_ = false;
    std::string output_;
    size_t offset_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    static FixedRandom random;
    FuzzServer server(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), data[0]);
    TlsModernClient client;
    client.SetRandomSource(random);
    LogNull log;
    SocketReadParams params;
    if (client.Handshake(server, "feeds.example.org", params, log)) {
        DataBuffer received;
        while (client.ReadApplicationData(received, params, log)) {
            received.Clear();
        }
    }
    return 0;
}
