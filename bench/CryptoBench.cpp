// The primitives of the secure channel beside OpenSSL's EVP interface, in one process, on the
// same 16 KB records (the largest TLS record): AES-128/256-CBC encryption and decryption,
// triple DES CBC, RC4, AES-128/256-GCM and ChaCha20-Poly1305 seal and open (13 bytes of
// additional data, as TLS 1.2 has), MD5, SHA-1, SHA-256, SHA-384 and HMAC-SHA1. Ciphers run one
// stream across records, as a TLS connection does; hashes and the MAC take each record as one
// message; each AEAD record has its own nonce. A second table times the public-key operations
// of a handshake one at a time (HandshakeOperations.h), and the client's share of a TLS 1.3
// handshake's cryptography as a whole.
//
// Before timing, every pair is checked to give the same bytes over four records. The table at
// the end gives each side's rate from the best of three rounds (CPU time) and the time ratio
// ours / OpenSSL; "portable" rows run our code with the processor's AES and SHA instructions
// switched off.
//
// Run: build with -DQV_BUILD_BENCH=ON, then build/bench/bench_crypto (Google Benchmark options
// apply, e.g. --benchmark_filter=AES).

#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/HandshakeOperations.h"
#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "net/crypto/AesGcm.h"
#include "net/crypto/ChaCha20Poly1305.h"
#include "net/crypto/CipherContext.h"
#include "net/crypto/CpuFeatures.h"
#include "net/crypto/Hmac.h"
#include "net/crypto/Md5.h"
#include "net/crypto/Sha1.h"
#include "net/crypto/Sha256.h"
#include "net/crypto/Sha512.h"

namespace {

// Every record has this many bytes, and the table's MB/s divides it by the best seconds per
// record, e.g. 16384 bytes in 10 microseconds prints as 1638.
constexpr size_t kRecordBytes = 16384;
// The checked records are also the four the timed loop cycles through, so RecordIndex and the AEAD
// nonces stay within 0 to 3.
constexpr int kCheckedRecords = 4;

// Processes one record; returns its output (the record's ciphertext or plaintext, or a digest).
class RecordWork {
public:
    virtual ~RecordWork() = default;
    // Returns a pointer into the object's own buffer, valid until the next call, or nullptr on
    // failure; SameOutput compares OutputSize() bytes at it.
    virtual const unsigned char* Process(const unsigned char* record) = 0;
    virtual size_t OutputSize() const = 0;
};

const std::vector<unsigned char>& Records() {
    // Built once on first use from a fixed seed, so every side and every round sees the same 64
    // KB; the AEAD helpers work out a record's index from where its pointer lies in this one
    // vector.
    static const std::vector<unsigned char> records = [] {
        std::vector<unsigned char> bytes(kRecordBytes * kCheckedRecords);
        std::mt19937 random(16384);
        for (unsigned char& byte : bytes) {
            // Each mt19937 output is cut to its low byte.
            byte = static_cast<unsigned char>(random());
        }
        return bytes;
    }();
    return records;
}

const unsigned char* KeyBytes() {
    static const unsigned char key[32] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe,
                                          0x2b, 0x73, 0xae, 0xf0, 0x85, 0x7d, 0x77, 0x81,
                                          0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61, 0x08, 0xd7,
                                          0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};
    return key;
}

// The first IV of the CBC ciphers on both sides; OurCipher passes none to a cipher whose block
// size is 1 or less.
const unsigned char kIv[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// --- Ciphers

struct CipherSpec {
    const char* ours;
    int keyBits;
    const char* openSsl;
};

class OurCipher : public RecordWork {
public:
    OurCipher(const CipherSpec& spec, bool encrypt) : encrypt_(encrypt) {
        context_.SetAlgorithm(spec.ours);
        context_.SetKeyLength(spec.keyBits);
        context_.SetKey(KeyBytes(), static_cast<size_t>(spec.keyBits / 8));
        // A block size of 1 or less marks a stream cipher such as RC4, which gets an IV length of
        // 0.
        context_.SetIv(kIv, context_.BlockSize() > 1 ? context_.BlockSize() : 0);
        context_.SetNewStream(true);
        out_.EnsureCapacity(kRecordBytes);
        // Key the engine now (an empty call starts the stream), not inside the first timing.
        DataBuffer nothing;
        context_.Encrypt(nothing, out_, log_);
        // After the empty starting call, new-stream is cleared so that each later record continues
        // the same stream, as the OpenSSL context does across its update calls.
        context_.SetNewStream(false);
    }
    const unsigned char* Process(const unsigned char* record) override {
        DataBuffer in = DataBuffer::Borrowing(record, kRecordBytes);
        out_.Clear();
        const bool ok =
            encrypt_ ? context_.Encrypt(in, out_, log_) : context_.Decrypt(in, out_, log_);
        // A failed call gives nullptr, which SameOutput treats as a mismatch.
        return ok ? out_.GetData() : nullptr;
    }
    size_t OutputSize() const override { return kRecordBytes; }

private:
    CipherContext context_;
    DataBuffer out_;
    LogNull log_;
    bool encrypt_;
};

class OpenSslCipher : public RecordWork {
public:
    // The 32 spare bytes leave the room OpenSSL asks of an update's output buffer beyond the input
    // length.
    OpenSslCipher(const CipherSpec& spec, bool encrypt) : out_(kRecordBytes + 32) {
        cipher_ = EVP_CIPHER_fetch(nullptr, spec.openSsl, nullptr);
        context_ = EVP_CIPHER_CTX_new();
        if (cipher_ != nullptr) {
            // When the fetch finds no cipher, the context is never initialised and every Process
            // returns nullptr, so the pair is skipped with an error.
            EVP_CipherInit_ex(context_, cipher_, nullptr, KeyBytes(), kIv, encrypt ? 1 : 0);
            // With padding on, decryption would hold back each update's last block, and the
            // written-count check below would fail.
            EVP_CIPHER_CTX_set_padding(context_, 0);
        }
    }
    ~OpenSslCipher() override {
        EVP_CIPHER_CTX_free(context_);
        EVP_CIPHER_free(cipher_);
    }
    const unsigned char* Process(const unsigned char* record) override {
        int written = 0;
        const bool ok = cipher_ != nullptr &&
                        EVP_CipherUpdate(context_, out_.data(), &written, record,
                                         static_cast<int>(kRecordBytes)) == 1 &&
                        written == static_cast<int>(kRecordBytes);
        return ok ? out_.data() : nullptr;
    }
    size_t OutputSize() const override { return kRecordBytes; }

private:
    EVP_CIPHER* cipher_ = nullptr;
    EVP_CIPHER_CTX* context_ = nullptr;
    std::vector<unsigned char> out_;
};

// --- Hashes and the MAC

template <typename Hash>
class OurDigest : public RecordWork {
public:
    const unsigned char* Process(const unsigned char* record) override {
        // Initialising before each record makes every record its own message, so the digest does
        // not depend on the records before it.
        hash_.Init();
        hash_.Update(record, kRecordBytes);
        hash_.Final(digest_);
        return digest_;
    }
    size_t OutputSize() const override { return Hash::kDigestSize; }

private:
    Hash hash_;
    unsigned char digest_[Hash::kDigestSize];
};

class OpenSslDigest : public RecordWork {
public:
    explicit OpenSslDigest(const char* name) {
        md_ = EVP_MD_fetch(nullptr, name, nullptr);
        context_ = EVP_MD_CTX_new();
        // A failed fetch gives size 0, which differs from our digest size, so SameOutput fails
        // before any record is processed.
        size_ = md_ ? static_cast<size_t>(EVP_MD_get_size(md_)) : 0;
    }
    ~OpenSslDigest() override {
        EVP_MD_CTX_free(context_);
        EVP_MD_free(md_);
    }
    const unsigned char* Process(const unsigned char* record) override {
        unsigned int size = 0;
        const bool ok = md_ != nullptr && EVP_DigestInit_ex(context_, md_, nullptr) == 1 &&
                        EVP_DigestUpdate(context_, record, kRecordBytes) == 1 &&
                        EVP_DigestFinal_ex(context_, digest_, &size) == 1;
        return ok ? digest_ : nullptr;
    }
    size_t OutputSize() const override { return size_; }

private:
    EVP_MD* md_ = nullptr;
    EVP_MD_CTX* context_ = nullptr;
    size_t size_ = 0;
    unsigned char digest_[EVP_MAX_MD_SIZE];
};

// HMAC-SHA1 keyed once with a 20-byte MAC secret, as a TLS connection is.
class OurHmacSha1 : public RecordWork {
public:
    // The MAC secret is the first 20 bytes of the shared key, the same 20 bytes the OpenSSL side
    // is given.
    OurHmacSha1() : hmac_(KeyBytes(), 20) {}
    const unsigned char* Process(const unsigned char* record) override {
        // Each record is checked against OpenSSL's freshly initialised MAC, so Final must leave
        // hmac_ keyed and empty for the next record, or the second record would not match.
        hmac_.Update(record, kRecordBytes);
        hmac_.Final(mac_);
        return mac_;
    }
    size_t OutputSize() const override { return 20; }

private:
    Hmac<Sha1> hmac_;
    unsigned char mac_[20];
};

class OpenSslHmacSha1 : public RecordWork {
public:
    OpenSslHmacSha1() {
        mac_ = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        context_ = mac_ ? EVP_MAC_CTX_new(mac_) : nullptr;
        // The digest name lies in a writable array because the parameter constructor takes a char
        // pointer; a size of 0 lets OpenSSL take the string's length.
        char digest[] = "SHA1";
        OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_end()};
        // When keyed_ is false, every Process returns nullptr.
        keyed_ = context_ != nullptr && EVP_MAC_init(context_, KeyBytes(), 20, params) == 1;
    }
    ~OpenSslHmacSha1() override {
        EVP_MAC_CTX_free(context_);
        EVP_MAC_free(mac_);
    }
    const unsigned char* Process(const unsigned char* record) override {
        size_t size = 0;
        // A null key re-initialises with the key already set.
        const bool ok = keyed_ && EVP_MAC_init(context_, nullptr, 0, nullptr) == 1 &&
                        EVP_MAC_update(context_, record, kRecordBytes) == 1 &&
                        EVP_MAC_final(context_, out_, &size, sizeof(out_)) == 1 && size == 20;
        return ok ? out_ : nullptr;
    }
    size_t OutputSize() const override { return 20; }

private:
    EVP_MAC* mac_ = nullptr;
    EVP_MAC_CTX* context_ = nullptr;
    bool keyed_ = false;
    unsigned char out_[EVP_MAX_MD_SIZE];
};

// --- AEADs: each record sealed (ciphertext and tag out) or opened under its own nonce

struct AeadSpec {
    const char* name;  // "AES-128-GCM", "AES-256-GCM", "ChaCha20-Poly1305"
    size_t keyBytes;
};

const unsigned char kAad[13] = {0, 0, 0, 0, 0, 0, 0, 1, 23, 3, 3, 0x40, 0};

// The nonce of a record: its index in the last bytes.
void RecordNonce(const unsigned char* record, unsigned char nonce[12]) {
    std::memset(nonce, 0, 12);
    // The index is the record's offset divided by 16384, e.g. the third record at offset 32768
    // ends in 2; only pointers into Records() give a meaningful value.
    nonce[11] = static_cast<unsigned char>((record - Records().data()) / kRecordBytes);
}

// Computed the same way as the nonce, and it picks the entry of sealed_ that AeadOpen prepared for
// this record.
size_t RecordIndex(const unsigned char* record) {
    return static_cast<size_t>(record - Records().data()) / kRecordBytes;
}

std::unique_ptr<Aead> MakeOurAead(const AeadSpec& spec) {
    // Any name other than ChaCha20-Poly1305 gets AES-GCM, keyed with keyBytes of the shared key
    // (16 or 32 here).
    if (std::strcmp(spec.name, "ChaCha20-Poly1305") == 0) {
        auto aead = std::make_unique<ChaCha20Poly1305>();
        aead->SetKey(KeyBytes(), spec.keyBytes);
        return aead;
    }
    auto aead = std::make_unique<AesGcm>();
    aead->SetKey(KeyBytes(), spec.keyBytes);
    return aead;
}

class OpenSslAead {
public:
    explicit OpenSslAead(const AeadSpec& spec) {
        cipher_ = EVP_CIPHER_fetch(nullptr, spec.name, nullptr);
        context_ = EVP_CIPHER_CTX_new();
    }
    ~OpenSslAead() {
        EVP_CIPHER_CTX_free(context_);
        EVP_CIPHER_free(cipher_);
    }
    // Seals `in` into `out` (ciphertext || tag), or opens `in` (ciphertext || tag) into `out`.
    bool Run(bool seal, const unsigned char nonce[12], const unsigned char* in,
             unsigned char* out) {
        int written = 0;
        // Key and nonce are set again for every record; the first update, with a null output,
        // feeds only the additional data.
        if (cipher_ == nullptr ||
            EVP_CipherInit_ex(context_, cipher_, nullptr, KeyBytes(), nonce, seal ? 1 : 0) != 1 ||
            EVP_CipherUpdate(context_, nullptr, &written, kAad, sizeof(kAad)) != 1 ||
            EVP_CipherUpdate(context_, out, &written, in, static_cast<int>(kRecordBytes)) != 1) {
            return false;
        }
        // When opening, the 16-byte tag that follows the ciphertext must be set before the final
        // call, which checks it.
        if (!seal && EVP_CIPHER_CTX_ctrl(context_, EVP_CTRL_AEAD_SET_TAG, 16,
                                         const_cast<unsigned char*>(in) + kRecordBytes) != 1) {
            return false;
        }
        // For these AEADs the final call adds no ciphertext; when opening, it fails if the tag
        // does not match.
        if (EVP_CipherFinal_ex(context_, out + written, &written) != 1) {
            return false;
        }
        // After sealing, the tag is read into the 16 bytes after the ciphertext, the layout that
        // our Seal also writes.
        return !seal ||
               EVP_CIPHER_CTX_ctrl(context_, EVP_CTRL_AEAD_GET_TAG, 16, out + kRecordBytes) == 1;
    }

private:
    EVP_CIPHER* cipher_ = nullptr;
    EVP_CIPHER_CTX* context_ = nullptr;
};

// Sealing: the record's ciphertext and tag.
class AeadSeal : public RecordWork {
public:
    AeadSeal(const AeadSpec& spec, bool ours) : out_(kRecordBytes + 16) {
        if (ours) {
            // Exactly one of ours_ and openSsl_ is set, and Process picks by whether ours_ is set.
            ours_ = MakeOurAead(spec);
        } else {
            openSsl_ = std::make_unique<OpenSslAead>(spec);
        }
    }
    const unsigned char* Process(const unsigned char* record) override {
        unsigned char nonce[12];
        RecordNonce(record, nonce);
        const bool ok = ours_ ? ours_->Seal(nonce, kAad, sizeof(kAad), record, kRecordBytes,
                                            out_.data(), out_.data() + kRecordBytes)
                              : openSsl_->Run(true, nonce, record, out_.data());
        return ok ? out_.data() : nullptr;
    }
    size_t OutputSize() const override { return kRecordBytes + 16; }

private:
    std::unique_ptr<Aead> ours_;
    std::unique_ptr<OpenSslAead> openSsl_;
    std::vector<unsigned char> out_;
};

// Opening: the records are sealed by OpenSSL first; each side opens the same bytes and gives
// back the plaintext.
class AeadOpen : public RecordWork {
public:
    AeadOpen(const AeadSpec& spec, bool ours) : out_(kRecordBytes) {
        // The records are sealed here, outside the timing, by OpenSSL for both sides, so both open
        // identical bytes.
        OpenSslAead sealer(spec);
        sealed_.resize(kCheckedRecords, std::vector<unsigned char>(kRecordBytes + 16));
        for (int i = 0; i < kCheckedRecords; ++i) {
            const unsigned char* record = Records().data() + i * kRecordBytes;
            unsigned char nonce[12];
            RecordNonce(record, nonce);
            sealer.Run(true, nonce, record, sealed_[i].data());
        }
        if (ours) {
            ours_ = MakeOurAead(spec);
        } else {
            openSsl_ = std::make_unique<OpenSslAead>(spec);
        }
    }
    const unsigned char* Process(const unsigned char* record) override {
        unsigned char nonce[12];
        RecordNonce(record, nonce);
        const unsigned char* in = sealed_[RecordIndex(record)].data();
        const bool ok = ours_ ? ours_->Open(nonce, kAad, sizeof(kAad), in, kRecordBytes,
                                            in + kRecordBytes, out_.data())
                              : openSsl_->Run(false, nonce, in, out_.data());
        // The plaintext must also equal the original record, so an open that reports success but
        // returns wrong bytes counts as a failure; both sides pay for this comparison alike.
        return ok && std::memcmp(out_.data(), record, kRecordBytes) == 0 ? out_.data() : nullptr;
    }
    size_t OutputSize() const override { return kRecordBytes; }

private:
    std::vector<std::vector<unsigned char>> sealed_;
    std::unique_ptr<Aead> ours_;
    std::unique_ptr<OpenSslAead> openSsl_;
    std::vector<unsigned char> out_;
};

// --- Operations and the runs

using Factory = std::function<std::unique_ptr<RecordWork>()>;

struct Operation {
    std::string name;
    Factory ours;
    Factory openSsl;
    bool hasFastPath;  // ours differs between the processor path and the portable one
};

// Builds the list anew on each call; main registers from one static copy, and the reporter calls
// it again for the row names and their order.
std::vector<Operation> Operations() {
    // The first name goes to CipherContext::SetAlgorithm and the last to EVP_CIPHER_fetch; keyBits
    // / 8 bytes of the shared key are used, e.g. 192 bits takes 24 of its 32 bytes for triple DES.
    const CipherSpec aes128{"aes", 128, "AES-128-CBC"}, aes256{"aes", 256, "AES-256-CBC"},
        des3{"3des", 192, "DES-EDE3-CBC"}, rc4{"rc4", 128, "RC4"};
    // The spec and the direction are captured by value, so the factories stay valid after
    // Operations returns.
    auto cipher = [](const char* name, CipherSpec spec, bool encrypt, bool fast) {
        return Operation{name, [=] { return std::make_unique<OurCipher>(spec, encrypt); },
                         [=] { return std::make_unique<OpenSslCipher>(spec, encrypt); }, fast};
    };
    auto aead = [](const char* name, AeadSpec spec, bool seal, bool fast) {
        Factory ours = [=]() -> std::unique_ptr<RecordWork> {
            if (seal) {
                return std::make_unique<AeadSeal>(spec, true);
            }
            return std::make_unique<AeadOpen>(spec, true);
        };
        Factory openSsl = [=]() -> std::unique_ptr<RecordWork> {
            if (seal) {
                return std::make_unique<AeadSeal>(spec, false);
            }
            return std::make_unique<AeadOpen>(spec, false);
        };
        return Operation{name, ours, openSsl, fast};
    };
    const AeadSpec gcm128{"AES-128-GCM", 16}, gcm256{"AES-256-GCM", 32},
        chacha{"ChaCha20-Poly1305", 32};
    // This order is the order of registration and of the ratio table's rows.
    return {
        aead("AES-128-GCM seal", gcm128, true, true),
        aead("AES-128-GCM open", gcm128, false, true),
        aead("AES-256-GCM seal", gcm256, true, true),
        aead("AES-256-GCM open", gcm256, false, true),
        aead("ChaCha20-Poly1305 seal", chacha, true, true),
        aead("ChaCha20-Poly1305 open", chacha, false, true),
        {"SHA-256", [] { return std::make_unique<OurDigest<Sha256>>(); },
         [] { return std::make_unique<OpenSslDigest>("SHA256"); }, true},
        {"SHA-384", [] { return std::make_unique<OurDigest<Sha384>>(); },
         [] { return std::make_unique<OpenSslDigest>("SHA384"); }, true},
        cipher("AES-128-CBC encrypt", aes128, true, true),
        cipher("AES-128-CBC decrypt", aes128, false, true),
        cipher("AES-256-CBC encrypt", aes256, true, true),
        cipher("AES-256-CBC decrypt", aes256, false, true),
        cipher("3DES-CBC encrypt", des3, true, false),
        cipher("3DES-CBC decrypt", des3, false, false),
        cipher("RC4", rc4, true, false),
        {"MD5", [] { return std::make_unique<OurDigest<Md5>>(); },
         [] { return std::make_unique<OpenSslDigest>("MD5"); }, false},
        {"SHA-1", [] { return std::make_unique<OurDigest<Sha1>>(); },
         [] { return std::make_unique<OpenSslDigest>("SHA1"); }, true},
        {"HMAC-SHA1", [] { return std::make_unique<OurHmacSha1>(); },
         [] { return std::make_unique<OpenSslHmacSha1>(); }, true},
    };
}

// The same bytes from both sides over the checked records, each side on a fresh object.
bool SameOutput(const Operation& operation, const Factory& ours) {
    // Both objects are fresh, so the checked streams start from the key and IV on both sides.
    auto left = ours();
    auto right = operation.openSsl();
    // Sizes are compared first so that the comparison below never reads past the shorter output.
    if (left->OutputSize() != right->OutputSize()) {
        return false;
    }
    for (int i = 0; i < kCheckedRecords; ++i) {
        const unsigned char* record = Records().data() + i * kRecordBytes;
        const unsigned char* a = left->Process(record);
        const unsigned char* b = right->Process(record);
        // A nullptr, from a failed call or a failed plaintext check, ends the check.
        if (a == nullptr || b == nullptr || std::memcmp(a, b, left->OutputSize()) != 0) {
            return false;
        }
    }
    return true;
}

void RunRecords(benchmark::State& state, const Operation& operation, const Factory& make,
                bool portable) {
    // The limit lasts until the function returns, so it covers both the check and the timed loop;
    // a portable run therefore checks the portable path against OpenSSL as well.
    std::unique_ptr<ScopedCpuFeatureLimit> limit;
    if (portable) {
        limit = std::make_unique<ScopedCpuFeatureLimit>(CpuFeatures::None());
    }
    if (!SameOutput(operation, make)) {
        state.SkipWithError("the outputs differ from OpenSSL's");
        return;
    }
    // The timed object is made after the check, so a cipher stream in the timed loop starts again
    // from the IV.
    auto work = make();
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(work->Process(Records().data() + next * kRecordBytes));
        // Cycling over the four records keeps the nonces and sealed inputs within what was
        // prepared; cipher streams simply carry on across the wrap.
        next = (next + 1) % kCheckedRecords;
    }
    // Gives Google Benchmark's own bytes-per-second column, one record per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kRecordBytes));
}

// Keeps the best CPU time per record of every run, then prints the table of ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Aggregates, skipped pairs and runs without iterations are left out, so a failed side
            // prints "-" in the table.
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) {
                continue;
            }
            // The adjusted CPU time is per iteration in the run's time unit; dividing by that
            // unit's multiplier gives seconds, e.g. 12.5 in microseconds becomes 0.0000125.
            const double seconds =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            // Each name is registered once per round, so keeping the minimum gives its best of
            // three.
            auto [entry, added] = best_.try_emplace(run.run_name.function_name, seconds);
            if (!added && seconds < entry->second) {
                entry->second = seconds;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-22s %12s %12s %8s %14s %8s\n", "16 KB records", "OpenSSL MB/s",
                    "ours MB/s", "ratio", "portable MB/s", "ratio");
        for (const Operation& operation : Operations()) {
            const double openSsl = Best(operation.name + "/OpenSSL");
            const double ours = Best(operation.name + "/ours");
            const double portable = Best(operation.name + "/ours-portable");
            // All three are zero when the filter left the row out or no side of it produced a
            // result.
            if (openSsl == 0 && ours == 0 && portable == 0) {
                continue;  // not in this run's filter
            }
            std::printf("%-22s %12s %12s %8s", operation.name.c_str(), Rate(openSsl).c_str(),
                        Rate(ours).c_str(), Ratio(ours, openSsl).c_str());
            // Rows without a fast path get no portable columns.
            if (operation.hasFastPath) {
                std::printf(" %14s %8s", Rate(portable).c_str(), Ratio(portable, openSsl).c_str());
            }
            std::printf("\n");
        }
        std::printf("(ratio: our time / OpenSSL's time; below 1 is faster)\n");

        std::printf("\n%-30s %14s %14s %8s\n", "one operation", "OpenSSL us", "ours us", "ratio");
        for (const HandshakeOperation& operation : HandshakeOperations()) {
            const double openSsl = Best(operation.name + "/OpenSSL");
            const double ours = Best(operation.name + "/ours");
            if (openSsl == 0 && ours == 0) {
                continue;
            }
            std::printf("%-30s %14s %14s %8s\n", operation.name.c_str(), Micro(openSsl).c_str(),
                        Micro(ours).c_str(), Ratio(ours, openSsl).c_str());
        }
    }

private:
    double Best(const std::string& name) const {
        auto found = best_.find(name);
        return found == best_.end() ? 0 : found->second;
    }
    // MB/s is 16384 bytes divided by the seconds and by 1e6; zero means no result and prints "-".
    static std::string Rate(double seconds) {
        char text[32];
        std::snprintf(text, sizeof(text), seconds > 0 ? "%.0f" : "-",
                      seconds > 0 ? kRecordBytes / seconds / 1e6 : 0.0);
        return text;
    }
    // Handshake rows show microseconds per operation, e.g. 0.000085 seconds prints 85.0.
    static std::string Micro(double seconds) {
        char text[32];
        std::snprintf(text, sizeof(text), seconds > 0 ? "%.1f" : "-", seconds * 1e6);
        return text;
    }
    // The ratio of times, ours over theirs, so below 1 means ours is faster; "-" when either side
    // has no result.
    static std::string Ratio(double ours, double theirs) {
        char text[32];
        std::snprintf(text, sizeof(text), ours > 0 && theirs > 0 ? "%.3f" : "-",
                      ours > 0 && theirs > 0 ? ours / theirs : 0.0);
        return text;
    }

    // Keyed by the full benchmark name, e.g. "SHA-256/ours", holding seconds per iteration.
    std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
    // RC4 and triple DES sit in OpenSSL's legacy provider.
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
    // The detected features are printed so that the rows, above all the portable ones, can be read
    // against the processor.
    const CpuFeatures detected = CpuFeatures::Detected();
    std::printf(
        "processor: AES-NI %s, PCLMULQDQ %s, VAES %s, AVX2 %s, AVX-512 %s, BMI2 %s, "
        "SHA-NI %s\n",
        detected.aesNi ? "yes" : "no", detected.pclmul ? "yes" : "no", detected.vaes ? "yes" : "no",
        detected.avx2 ? "yes" : "no", detected.avx512 ? "yes" : "no", detected.bmi2 ? "yes" : "no",
        detected.shaNi ? "yes" : "no");

    // Three rounds over all the pairs rather than three repetitions in a row, so that a burst
    // of load on the machine hits both sides of a pair alike; the table takes each one's best.
    static const std::vector<Operation> operations = Operations();
    for (int round = 0; round < 3; ++round) {
        for (const Operation& operation : operations) {
            // The lambdas keep a reference to an element of the static vector, which lives until
            // the program ends and so outlives every run.
            benchmark::RegisterBenchmark((operation.name + "/OpenSSL").c_str(),
                                         [&operation](benchmark::State& state) {
                                             RunRecords(state, operation, operation.openSsl, false);
                                         })
                ->MinTime(0.3);
            benchmark::RegisterBenchmark((operation.name + "/ours").c_str(),
                                         [&operation](benchmark::State& state) {
                                             RunRecords(state, operation, operation.ours, false);
                                         })
                ->MinTime(0.3);
            if (operation.hasFastPath) {
                benchmark::RegisterBenchmark((operation.name + "/ours-portable").c_str(),
                                             [&operation](benchmark::State& state) {
                                                 RunRecords(state, operation, operation.ours, true);
                                             })
                    ->MinTime(0.3);
            }
        }
    }
    static const std::vector<HandshakeOperation> handshake = HandshakeOperations();
    for (int round = 0; round < 3; ++round) {
        for (const HandshakeOperation& operation : handshake) {
            // In each round the OpenSSL side runs first, then ours.
            for (bool ours : {false, true}) {
                benchmark::RegisterBenchmark(
                    (operation.name + (ours ? "/ours" : "/OpenSSL")).c_str(),
                    [&operation, ours](benchmark::State& state) {
                        const std::function<bool()>& run =
                            ours ? operation.ours : operation.openSsl;
                        // One untimed call checks the result before timing starts, and every timed
                        // call is checked as well; a wrong result skips the run and leaves "-" in
                        // that column.
                        if (!run()) {
                            state.SkipWithError("wrong result");
                            return;
                        }
                        for (auto _ : state) {
                            if (!run()) {
                                state.SkipWithError("wrong result");
                                return;
                            }
                        }
                    })
                    ->MinTime(0.3);
            }
        }
    }
    // The command line is parsed after registration, so options such as a filter apply to the
    // names registered above.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Runs report through RatioReporter, which keeps the console output and prints the two tables
    // at Finalize.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Only providers that actually loaded are unloaded.
    if (legacy != nullptr) {
        OSSL_PROVIDER_unload(legacy);
    }
    if (standard != nullptr) {
        OSSL_PROVIDER_unload(standard);
    }
    return 0;
}
