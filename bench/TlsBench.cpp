// The TLS client's two costs, beside OpenSSL in the same process:
//   - bulk decryption: 1 MB of application data in 16 KB records of TLS 1.0 AES256-SHA
//     (AES-256-CBC decryption chained across records, HMAC-SHA1 check, padding removed): our
//     record protection against OpenSSL's EVP AES-256-CBC and HMAC-SHA1 on the same records,
//     whose plain bytes are compared first;
//   - the handshake: a full TLS 1.0 AES256-SHA handshake (RSA-2048 key exchange) and close
//     with the server at 127.0.0.1:$QV_BENCH_TLS_PORT (bench/tls-download-bench starts nginx
//     and sets it), ours against OpenSSL's libssl client. Without the variable these skip.
// The rate counters give MB/s and handshakes/s; the time ratio is ours / OpenSSL's.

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

int ServerPort() {
    const char* port = std::getenv("QV_BENCH_TLS_PORT");
    return port ? std::atoi(port) : 0;
}

void BM_Handshake_Ours(benchmark::State& state) {
    const int port = ServerPort();
    if (port == 0) {
        state.SkipWithError("QV_BENCH_TLS_PORT is not set");
        return;
    }
    for (auto _ : state) {
        SChannelQuorvel channel;
        channel.SetHost("127.0.0.1");
        channel.SetPort(port);
        LogNull log;
        SocketReadParams params;
        bool dnsFailed = false;
        if (!channel.EstablishChannel(dnsFailed, params, log)) {
            state.SkipWithError("our handshake failed");
            return;
        }
        channel.CloseChannel(true, 5000, params, log);
    }
    state.counters["handshakes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Handshake_OpenSsl(benchmark::State& state) {
    const int port = ServerPort();
    if (port == 0) {
        state.SkipWithError("QV_BENCH_TLS_PORT is not set");
        return;
    }
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(context, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(context, TLS1_VERSION);
    SSL_CTX_set_cipher_list(context, "AES256-SHA:@SECLEVEL=0");
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    for (auto _ : state) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        SSL* ssl = SSL_new(context);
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
    state.counters["handshakes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_DecryptRecords_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptRecords_OpenSsl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Handshake_Ours)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Handshake_OpenSsl)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_MAIN();
