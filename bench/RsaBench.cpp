// The RSA-2048 public-key operation (the TLS client's only RSA work in a handshake), ours beside
// OpenSSL's libcrypto in the same process, with the same key and the same input:
//
//   raw:       RsaRaw with the public key          vs  EVP_PKEY_encrypt, RSA_NO_PADDING
//   encrypt:   RsaEncrypt (PKCS #1 v1.5, random)    vs  EVP_PKEY_encrypt, RSA_PKCS1_PADDING
//   handshake: the key read from its DER, then one encryption, as a TLS client does once per
//              handshake (both sides then also pay for preparing the modulus' constants)
//
// Before timing, the raw results must be byte-equal and both ciphertexts must decrypt (with
// OpenSSL and the private key) to the message. After the run the ratio of our CPU time per
// operation to OpenSSL's is printed for each pair.
//
// Run: build with -DQV_BUILD_BENCH=ON, then build/bench/bench_rsa.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "net/crypto/RsaKey.h"
#include "net/crypto/RsaKeyDer.h"
#include "net/crypto/RsaPkcs1.h"
#include "net/crypto/RsaRaw.h"

namespace {

// QV_CRYPTO_FIXTURES is a string supplied by the build; the DER key files are read from below it.
const std::string kFixtures = QV_CRYPTO_FIXTURES;

// A missing or unreadable file gives an empty string, which the key parsers below then reject.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// These deleters let unique_ptr release OpenSSL keys and contexts on every return path.
struct EvpKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct EvpContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using EvpKey = std::unique_ptr<EVP_PKEY, EvpKeyFree>;
using EvpContext = std::unique_ptr<EVP_PKEY_CTX, EvpContextFree>;

// A type of 0 reads a public key and any other value reads a private key. A parse failure yields
// an empty EvpKey, which Setup checks.
EvpKey OpensslKey(const std::string& der, int type) {
    const unsigned char* at = reinterpret_cast<const unsigned char*>(der.data());
    const long length = static_cast<long>(der.size());
    return EvpKey(type == 0 ? d2i_PublicKey(EVP_PKEY_RSA, nullptr, &at, length)
                            : d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &at, length));
}

// Returns null if the context cannot be made or set to encrypt with the given padding. The same
// context is reused for every timed call, so setup is not timed.
EvpContext EncryptContext(EVP_PKEY* key, int padding) {
    EvpContext context(EVP_PKEY_CTX_new(key, nullptr));
    if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), padding) <= 0) {
        return nullptr;
    }
    return context;
}

// The 512-byte buffer is large enough for a 2048-bit result of 256 bytes, and length is cut to
// what OpenSSL wrote. A failure gives an empty string, which no real ciphertext equals.
std::string OpensslEncrypt(EVP_PKEY_CTX* context, const std::string& input) {
    std::string out(512, '\0');
    size_t length = out.size();
    if (EVP_PKEY_encrypt(context, reinterpret_cast<unsigned char*>(out.data()), &length,
                         reinterpret_cast<const unsigned char*>(input.data()), input.size()) <= 0) {
        return {};
    }
    out.resize(length);
    return out;
}

// Decrypting is only used for checking. On failure it returns a marker string that cannot equal
// the 48-byte secret.
std::string OpensslDecrypt(EVP_PKEY* privateKey, const std::string& input) {
    EvpContext context(EVP_PKEY_CTX_new(privateKey, nullptr));
    std::string out(512, '\0');
    size_t length = out.size();
    if (!context || EVP_PKEY_decrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                         reinterpret_cast<const unsigned char*>(input.data()), input.size()) <= 0) {
        return "FAILED";
    }
    out.resize(length);
    return out;
}

// Holds everything the benchmarks share, built once, so that key parsing and context setup stay
// out of the timed loops except in the handshake pair.
struct Setup {
    RsaKey ours;
    EvpKey publicKey;
    EvpKey privateKey;
    EvpContext raw;
    EvpContext pkcs1;
    std::string block;   // 256 bytes below n
    std::string secret;  // 48 bytes, a pre-master secret
    bool ready = false;

    // If the DER does not parse for either side, the constructor returns early with ready still
    // false, and OutputsAgree refuses to run.
    Setup() {
        const std::string publicDer = ReadFile(kFixtures + "/rsa2048-pub.der");
        const std::string privateDer = ReadFile(kFixtures + "/rsa2048.der");
        LogNull log;
        publicKey = OpensslKey(publicDer, 0);
        privateKey = OpensslKey(privateDer, 1);
        if (!ParsePublicKeyDer(
                DataBuffer::Borrowing(publicDer.data(), static_cast<uint32_t>(publicDer.size())),
                ours, log) ||
            !publicKey || !privateKey) {
            return;
        }
        raw = EncryptContext(publicKey.get(), RSA_NO_PADDING);
        pkcs1 = EncryptContext(publicKey.get(), RSA_PKCS1_PADDING);
        // The fixed seed makes the block and the secret the same bytes on every run. Each
        // generator() output is cut to its low 8 bits.
        std::mt19937 generator(2048);
        for (int i = 0; i < 256; ++i) {
            block.push_back(static_cast<char>(generator()));
        }
        // A 2048-bit modulus has its top bit set, so its first byte is at least 0x80. A block
        // starting with 0x01 is therefore below n, as unpadded RSA needs.
        block[0] = 0x01;
        for (int i = 0; i < 48; ++i) {
            secret.push_back(static_cast<char>(generator()));
        }
        // Both contexts must exist too, since the benchmarks dereference them without checking.
        ready = raw && pkcs1;
    }
};

// The function-local static is built on first use. That first use is OutputsAgree in main, before
// any benchmark runs.
Setup& TheSetup() {
    static Setup setup;
    return setup;
}

std::string Bytes(const DataBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// Performs the public-key operation on the block with no padding. An empty result signals failure;
// the caller checks for the 256-byte length.
std::string OurRaw(const std::string& block) {
    LogNull log;
    DataBuffer out;
    RsaRaw(reinterpret_cast<const unsigned char*>(block.data()),
           static_cast<uint32_t>(block.size()), RsaKeyUse::Public, TheSetup().ours, true, out, log);
    return Bytes(out);
}

// Applies PKCS #1 v1.5 encryption with random padding, so two calls give different ciphertexts.
// Correctness is checked by decrypting, not by comparing bytes.
std::string OurEncrypt(const std::string& secret) {
    LogNull log;
    DataBuffer out;
    RsaEncrypt(reinterpret_cast<const unsigned char*>(secret.data()),
               static_cast<uint32_t>(secret.size()), TheSetup().ours, true, out, log);
    return Bytes(out);
}

bool OutputsAgree() {
    Setup& setup = TheSetup();
    if (!setup.ready) {
        std::fprintf(stderr, "could not load the 2048-bit fixture keys\n");
        return false;
    }
    const std::string ours = OurRaw(setup.block);
    // Without padding, both libraries must produce exactly the same 256 bytes for the same key and
    // block.
    if (ours.size() != 256 || ours != OpensslEncrypt(setup.raw.get(), setup.block)) {
        std::fprintf(stderr, "raw RSA results differ\n");
        return false;
    }
    // Each ciphertext, ours and OpenSSL's, must decrypt with the private key back to the 48-byte
    // secret.
    if (OpensslDecrypt(setup.privateKey.get(), OurEncrypt(setup.secret)) != setup.secret ||
        OpensslDecrypt(setup.privateKey.get(), OpensslEncrypt(setup.pkcs1.get(), setup.secret)) !=
            setup.secret) {
        std::fprintf(stderr, "a ciphertext does not decrypt to the message\n");
        return false;
    }
    return true;
}

// Each iteration builds a fresh output buffer, so the allocation is timed on our side. The OpenSSL
// side likewise allocates its 512-byte string each time.
void BM_RawOurs(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(OurRaw(TheSetup().block));
    }
}
BENCHMARK(BM_RawOurs)->Unit(benchmark::kMicrosecond);

void BM_RawOpenssl(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(OpensslEncrypt(TheSetup().raw.get(), TheSetup().block));
    }
}
BENCHMARK(BM_RawOpenssl)->Unit(benchmark::kMicrosecond);

void BM_EncryptOurs(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(OurEncrypt(TheSetup().secret));
    }
}
BENCHMARK(BM_EncryptOurs)->Unit(benchmark::kMicrosecond);

void BM_EncryptOpenssl(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(OpensslEncrypt(TheSetup().pkcs1.get(), TheSetup().secret));
    }
}
BENCHMARK(BM_EncryptOpenssl)->Unit(benchmark::kMicrosecond);

// The file is read once, outside the loop. Each iteration then parses the DER into a fresh RsaKey
// before encrypting, as one handshake would.
void BM_HandshakeOurs(benchmark::State& state) {
    const std::string der = ReadFile(kFixtures + "/rsa2048-pub.der");
    for (auto _ : state) {
        LogNull log;
        RsaKey key;
        DataBuffer out;
        ParsePublicKeyDer(DataBuffer::Borrowing(der.data(), static_cast<uint32_t>(der.size())), key,
                          log);
        RsaEncrypt(reinterpret_cast<const unsigned char*>(TheSetup().secret.data()), 48, key, true,
                   out, log);
        // Keeps the encryption from being optimised away, since its result is otherwise unused.
        benchmark::DoNotOptimize(out.GetData());
    }
}
BENCHMARK(BM_HandshakeOurs)->Unit(benchmark::kMicrosecond);

// OpenSSL's side of the handshake pair makes a new key and context every iteration, mirroring our
// parse plus encrypt.
void BM_HandshakeOpenssl(benchmark::State& state) {
    const std::string der = ReadFile(kFixtures + "/rsa2048-pub.der");
    for (auto _ : state) {
        EvpKey key = OpensslKey(der, 0);
        EvpContext context = EncryptContext(key.get(), RSA_PKCS1_PADDING);
        benchmark::DoNotOptimize(OpensslEncrypt(context.get(), TheSetup().secret));
    }
}
BENCHMARK(BM_HandshakeOpenssl)->Unit(benchmark::kMicrosecond);

// Adds up the CPU time and iterations of every run of a benchmark (repetitions included), for
// the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Only RT_Iteration runs are summed, so aggregate rows such as mean or median do not count the
    // same work twice. The name key is the plain function name that main passes to PrintRatio.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                Total& total = totals_[run.run_name.function_name];
                total.cpuSeconds += run.cpu_accumulated_time;
                total.iterations += static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // If either side has no recorded runs (for example when filtered out), nothing is printed.
    void PrintRatio(const char* what, const std::string& ours, const std::string& theirs) const {
        const double a = PerOperation(ours);
        const double b = PerOperation(theirs);
        if (a <= 0 || b <= 0) {
            return;
        }
        // For example, 20 us against 16 us prints 62500 ops/s for OpenSSL and a ratio of 1.25.
        std::printf("%s: ours %.1f us, OpenSSL %.1f us (%.0f ops/s), CPU time ratio %.2f\n", what,
                    a * 1e6, b * 1e6, 1.0 / b, a / b);
    }

private:
    struct Total {
        double cpuSeconds = 0;
        double iterations = 0;
    };

    // Returns 0 for an unknown name or zero iterations, which PrintRatio treats as absent.
    double PerOperation(const std::string& name) const {
        const auto found = totals_.find(name);
        return found == totals_.end() || found->second.iterations == 0
                   ? 0
                   : found->second.cpuSeconds / found->second.iterations;
    }

    std::map<std::string, Total> totals_;
};

}  // namespace

int main(int argc, char** argv) {
    // Outputs are checked before flag parsing, so a wrong result stops the program before anything
    // is timed.
    if (!OutputsAgree()) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("RSA-2048 public operation", "BM_RawOurs", "BM_RawOpenssl");
    reporter.PrintRatio("RSA-2048 PKCS #1 v1.5 encryption", "BM_EncryptOurs", "BM_EncryptOpenssl");
    reporter.PrintRatio("RSA-2048 key from DER and one encryption", "BM_HandshakeOurs",
                        "BM_HandshakeOpenssl");
    benchmark::Shutdown();
    return 0;
}
