// The TLS client's two costs, beside OpenSSL in the same process:
//   - bulk decryption: 1 MB of application data in 16 KB records of TLS 1.0 AES256-SHA
//     (AES-256-CBC decryption chained across records, HMAC-SHA1 check, padding removed): our
//     record protection against OpenSSL's EVP AES-256-CBC and HMAC-SHA1 on the same records,
//     whose plain bytes are compared first; and the same of TLS 1.3 AES-128-GCM records (the
//     nonce from the record number, the header as additional data, the tag checked, the inner
//     type taken off), ours against OpenSSL's EVP AES-128-GCM;
//   - the handshake: a full TLS 1.0 AES256-SHA handshake (RSA-2048 key exchange) and close
//     with the server at 127.0.0.1:$QV_BENCH_TLS_PORT (bench/tls-download-bench starts nginx
//     and sets it), and a full TLS 1.3 handshake (X25519, the server's certificate and its
//     CertificateVerify checked, Finished both ways) and close with the server at
//     127.0.0.1:$QV_BENCH_TLS13_PORT (bench/modern-tls-bench), ours against OpenSSL's libssl
//     client held to the same version, group and suite. Without the variables these skip.
// The rate counters give MB/s and handshakes/s; the time ratio is ours / OpenSSL's. The
// handshakes are timed in CPU time of this process (the server's is not counted).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

// The record check uses the HMAC_CTX calls that OpenSSL 3 marks as old but still offers.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "net/SocketReadParams.h"
#include "net/tls/SChannelQuorvel.h"
#include "net/tls/Tls13CipherSuite.h"
#include "net/tls/Tls13RecordProtection.h"
#include "net/tls/TlsCipherSuite.h"
#include "net/tls/TlsRawRecord.h"
#include "net/tls/TlsSecurityParams.h"

namespace {

constexpr size_t kRecordBytes = 16384;
constexpr int kRecords = 64;  // 1 MB per iteration

struct Keys {
    unsigned char mac[20];
    unsigned char key[32];
    unsigned char iv[16];
    Keys() {
        for (int i = 0; i < 20; ++i)
            mac[i] = static_cast<unsigned char>(i * 7 + 1);
        for (int i = 0; i < 32; ++i)
            key[i] = static_cast<unsigned char>(i * 11 + 3);
        for (int i = 0; i < 16; ++i)
            iv[i] = static_cast<unsigned char>(i * 5 + 9);
    }
};

const TlsCipherSuite& Aes256Sha() {
    return *TlsCipherSuite::Find(0x00, 0x35);
}

// kRecords protected records of application data (fragments only) and their plain bytes.
struct Stream {
    std::vector<std::string> records;
    std::string plain;
    Stream() {
        Keys keys;
        TlsSecurityParams writer;
        writer.SetKeys(Aes256Sha(), keys.mac, keys.key, keys.iv);
        LogNull log;
        for (int r = 0; r < kRecords; ++r) {
            std::string data(kRecordBytes, '\0');
            for (size_t i = 0; i < data.size(); ++i) {
                data[i] = static_cast<char>((i * 31 + r * 17) & 0xFF);
            }
            DataBuffer out;
            writer.Protect(r, 23, 3, 1, reinterpret_cast<const unsigned char*>(data.data()),
                           kRecordBytes, out, log);
            records.emplace_back(out.View());
            plain += data;
        }
    }
};

const Stream& TheStream() {
    static const Stream stream;
    return stream;
}

std::string OursDecrypt() {
    Keys keys;
    TlsSecurityParams reader;
    reader.SetKeys(Aes256Sha(), keys.mac, keys.key, keys.iv);
    LogNull log;
    TlsRawRecord record;
    record.contentType = 23;
    record.major = 3;
    record.minor = 1;
    std::string plain;
    uint64_t sequence = 0;
    for (const std::string& protectedRecord : TheStream().records) {
        record.fragment.Clear();
        record.fragment.Append(protectedRecord.data(),
                               static_cast<uint32_t>(protectedRecord.size()));
        if (!reader.Unprotect(sequence++, record, log, false)) {
            std::abort();
        }
        plain.append(record.fragment.View());
    }
    return plain;
}

std::string OpenSslDecrypt() {
    Keys keys;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, keys.key, keys.iv);
    EVP_CIPHER_CTX_set_padding(context, 0);
    std::string plain;
    std::vector<unsigned char> buffer(kRecordBytes + 64);
    uint64_t sequence = 0;
    for (const std::string& protectedRecord : TheStream().records) {
        int length = 0;
        EVP_DecryptUpdate(context, buffer.data(), &length,
                          reinterpret_cast<const unsigned char*>(protectedRecord.data()),
                          static_cast<int>(protectedRecord.size()));
        const int padding = buffer[length - 1];
        const int dataLength = length - padding - 1 - 20;
        unsigned char header[13];
        for (int i = 0; i < 8; ++i)
            header[i] = static_cast<unsigned char>(sequence >> (56 - 8 * i));
        header[8] = 23;
        header[9] = 3;
        header[10] = 1;
        header[11] = static_cast<unsigned char>(dataLength >> 8);
        header[12] = static_cast<unsigned char>(dataLength);
        HMAC_CTX* mac = HMAC_CTX_new();
        HMAC_Init_ex(mac, keys.mac, 20, EVP_sha1(), nullptr);
        HMAC_Update(mac, header, sizeof header);
        HMAC_Update(mac, buffer.data(), static_cast<size_t>(dataLength));
        unsigned char digest[20];
        unsigned int digestLength = 0;
        HMAC_Final(mac, digest, &digestLength);
        HMAC_CTX_free(mac);
        if (CRYPTO_memcmp(digest, buffer.data() + dataLength, 20) != 0) {
            std::abort();
        }
        plain.append(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(dataLength));
        ++sequence;
    }
    EVP_CIPHER_CTX_free(context);
    return plain;
}

void BM_DecryptRecords_Ours(benchmark::State& state) {
    if (OursDecrypt() != TheStream().plain || OpenSslDecrypt() != TheStream().plain) {
        state.SkipWithError("the decrypted bytes differ");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(OursDecrypt());
    }
    state.SetBytesProcessed(state.iterations() * kRecords * kRecordBytes);
}

void BM_DecryptRecords_OpenSsl(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(OpenSslDecrypt());
    }
    state.SetBytesProcessed(state.iterations() * kRecords * kRecordBytes);
}

// The same amount of TLS 1.3 AES-128-GCM records, made by our protection (whose output OpenSSL
// must read back to the same bytes).
constexpr unsigned char kGcmKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr unsigned char kGcmIv[12] = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

const Tls13CipherSuite& Aes128GcmSha256() {
    return *Tls13CipherSuite::Find(0x1301);
}

struct Tls13Stream {
    std::vector<std::string> records;  // whole records, header included
    Tls13Stream() {
        auto writer = Tls13RecordProtection::Create(Aes128GcmSha256(), kGcmKey, kGcmIv);
        LogNull log;
        const std::string& plain = TheStream().plain;
        for (int r = 0; r < kRecords; ++r) {
            DataBuffer out;
            const unsigned char header[5] = {23, 3, 3, 0, 0};
            out.Append(header, sizeof header);
            writer->Protect(r, 23, 3, 3,
                            reinterpret_cast<const unsigned char*>(plain.data()) + r * kRecordBytes,
                            kRecordBytes, out, log);
            unsigned char* bytes = out.GetMutableData();
            const uint32_t length = out.GetSize() - 5;
            bytes[3] = static_cast<unsigned char>(length >> 8);
            bytes[4] = static_cast<unsigned char>(length);
            records.emplace_back(out.View());
        }
    }
};

const Tls13Stream& TheTls13Stream() {
    static const Tls13Stream stream;
    return stream;
}

std::string OursDecryptTls13() {
    auto reader = Tls13RecordProtection::Create(Aes128GcmSha256(), kGcmKey, kGcmIv);
    LogNull log;
    TlsRawRecord record;
    std::string plain;
    plain.reserve(kRecords * kRecordBytes);
    uint64_t sequence = 0;
    for (const std::string& whole : TheTls13Stream().records) {
        record.contentType = 23;
        record.major = 3;
        record.minor = 3;
        record.fragment.Clear();
        record.fragment.Append(whole.data() + 5, static_cast<uint32_t>(whole.size() - 5));
        if (!reader->Unprotect(sequence++, record, log, false) || record.contentType != 23) {
            std::abort();
        }
        plain.append(record.fragment.View());
    }
    return plain;
}

std::string OpenSslDecryptTls13() {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, EVP_aes_128_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
    std::string plain;
    plain.reserve(kRecords * kRecordBytes);
    std::vector<unsigned char> buffer(kRecordBytes + 256);
    uint64_t sequence = 0;
    for (const std::string& whole : TheTls13Stream().records) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(whole.data());
        const int cipherLength = static_cast<int>(whole.size()) - 5 - 16;
        unsigned char nonce[12];
        std::memcpy(nonce, kGcmIv, sizeof nonce);
        for (int i = 0; i < 8; ++i) {
            nonce[4 + i] ^= static_cast<unsigned char>(sequence >> (56 - 8 * i));
        }
        int length = 0;
        int last = 0;
        EVP_DecryptInit_ex(context, nullptr, nullptr, kGcmKey, nonce);
        EVP_DecryptUpdate(context, nullptr, &length, bytes, 5);
        EVP_DecryptUpdate(context, buffer.data(), &length, bytes + 5, cipherLength);
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16,
                            const_cast<unsigned char*>(bytes + 5 + cipherLength));
        if (EVP_DecryptFinal_ex(context, buffer.data() + length, &last) != 1) {
            std::abort();
        }
        int end = length + last;
        while (end > 0 && buffer[end - 1] == 0) {
            --end;
        }
        if (end == 0 || buffer[end - 1] != 23) {
            std::abort();
        }
        plain.append(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(end - 1));
        ++sequence;
    }
    EVP_CIPHER_CTX_free(context);
    return plain;
}

void BM_DecryptTls13Records_Ours(benchmark::State& state) {
    if (OursDecryptTls13() != TheStream().plain || OpenSslDecryptTls13() != TheStream().plain) {
        state.SkipWithError("the decrypted bytes differ");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(OursDecryptTls13());
    }
    state.SetBytesProcessed(state.iterations() * kRecords * kRecordBytes);
}

void BM_DecryptTls13Records_OpenSsl(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(OpenSslDecryptTls13());
    }
    state.SetBytesProcessed(state.iterations() * kRecords * kRecordBytes);
}

int PortFrom(const char* variable) {
    const char* port = std::getenv(variable);
    return port ? std::atoi(port) : 0;
}

void CountHandshakes(benchmark::State& state) {
    state.counters["handshakes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Our handshakes through the secure channel with this hello policy; `check` says whether the
// session is the one expected.
template <class Check>
void OurHandshakes(benchmark::State& state, const char* portVariable, TlsHelloPolicy policy,
                   const char* host, Check check) {
    const int port = PortFrom(portVariable);
    if (port == 0) {
        state.SkipWithError((std::string(portVariable) + " is not set").c_str());
        return;
    }
    for (auto _ : state) {
        SChannelQuorvel channel;
        channel.SetHelloPolicy(policy);
        channel.SetHost(host);
        channel.SetPort(port);
        LogNull log;
        SocketReadParams params;
        bool dnsFailed = false;
        if (!channel.EstablishChannel(dnsFailed, params, log) || !check(channel)) {
            state.SkipWithError("our handshake failed");
            return;
        }
        channel.CloseChannel(true, 5000, params, log);
    }
    CountHandshakes(state);
}

// OpenSSL's handshakes with a client context set up by `configure`, naming `host` (or none).
template <class Configure>
void OpenSslHandshakes(benchmark::State& state, const char* portVariable, const char* host,
                       Configure configure) {
    const int port = PortFrom(portVariable);
    if (port == 0) {
        state.SkipWithError((std::string(portVariable) + " is not set").c_str());
        return;
    }
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    configure(context);
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    for (auto _ : state) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        SSL* ssl = SSL_new(context);
        if (host) {
            SSL_set_tlsext_host_name(ssl, host);
        }
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            !SSL_set_fd(ssl, fd) || SSL_connect(ssl) != 1) {
            state.SkipWithError("OpenSSL's handshake failed");
            SSL_free(ssl);
            close(fd);
            break;
        }
        SSL_shutdown(ssl);
        SSL_free(ssl);
        close(fd);
    }
    SSL_CTX_free(context);
    CountHandshakes(state);
}

void BM_Handshake_Ours(benchmark::State& state) {
    OurHandshakes(state, "QV_BENCH_TLS_PORT", TlsHelloPolicy::ClassicOnly, "127.0.0.1",
                  [](SChannelQuorvel&) { return true; });
}

void BM_Handshake_OpenSsl(benchmark::State& state) {
    OpenSslHandshakes(state, "QV_BENCH_TLS_PORT", nullptr, [](SSL_CTX* context) {
        SSL_CTX_set_min_proto_version(context, TLS1_VERSION);
        SSL_CTX_set_max_proto_version(context, TLS1_VERSION);
        SSL_CTX_set_cipher_list(context, "AES256-SHA:@SECLEVEL=0");
    });
}

// Our modern client (the modern hello only) against OpenSSL's held to TLS 1.3, X25519 and
// AES-128-GCM; neither checks the certificate's chain, both check its CertificateVerify.
void BM_Handshake13_Ours(benchmark::State& state) {
    OurHandshakes(state, "QV_BENCH_TLS13_PORT", TlsHelloPolicy::ModernOnly, "localhost",
                  [](SChannelQuorvel& channel) {
                      return channel.ModernProtocol().Version() == 0x0304 &&
                             channel.ModernProtocol().SuiteName() == "TLS_AES_128_GCM_SHA256";
                  });
}

void BM_Handshake13_OpenSsl(benchmark::State& state) {
    OpenSslHandshakes(state, "QV_BENCH_TLS13_PORT", "localhost", [](SSL_CTX* context) {
        SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
        SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION);
        SSL_CTX_set_ciphersuites(context, "TLS_AES_128_GCM_SHA256");
        SSL_CTX_set1_groups_list(context, "X25519");
    });
}

}  // namespace

BENCHMARK(BM_DecryptRecords_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptRecords_OpenSsl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptTls13Records_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptTls13Records_OpenSsl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Handshake_Ours)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Handshake_OpenSsl)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Handshake13_Ours)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Handshake13_OpenSsl)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_MAIN();
