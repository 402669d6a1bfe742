// Streams through the cipher context and the hashes, cut as the input says. Checks:
// - any settings (name, key length, key and IV sizes) fail cleanly or work, never crash;
// - a cipher stream cut into records equals one call over the whole, on the processor's path and
//   on the portable one, and decrypts back to the plaintext;
// - MD5, SHA-1 and HMAC-SHA1 fed in pieces equal the one-shot digest, and SHA-1's two paths agree.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "fuzz/FuzzSupport.h"
#include "net/crypto/CipherContext.h"
#include "net/crypto/CpuFeatures.h"
#include "net/crypto/Hmac.h"
#include "net/crypto/Md5.h"
#include "net/crypto/Sha1.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The settings every RunRecords call applies to a fresh context; one Settings value serves all
// runs of a check, so those runs differ only in the cuts, the direction and the processor path.
struct Settings {
    std::string name;
    int keyBits = 0;
    Bytes key, iv;
};

// Runs `input` as records of `cuts` (in blocks); false when the context refused.
bool RunRecords(const Settings& settings, bool encrypt, const Bytes& input,
                const std::vector<size_t>& cuts, Bytes& output) {
    // A new context for each run, so no stream state carries from one run into the next.
    CipherContext context;
    context.SetAlgorithm(settings.name.c_str());
    context.SetKeyLength(settings.keyBits);
    context.SetKey(settings.key.data(), settings.key.size());
    context.SetIv(settings.iv.data(), settings.iv.size());
    // The first record starts a new stream; after it succeeds, SetNewStream(false) makes each
    // later record continue that stream, which is what lets cut records match a single call.
    context.SetNewStream(true);
    LogNull log;
    DataBuffer out;
    size_t at = 0;
    // The cuts add up to the length of the input, so each record starts where the last one ended.
    for (size_t cut : cuts) {
        DataBuffer in;
        in.Append(input.data() + at, static_cast<uint32_t>(cut));
        if (!(encrypt ? context.Encrypt(in, out, log) : context.Decrypt(in, out, log))) {
            return false;
        }
        context.SetNewStream(false);
        at += cut;
    }
    output.assign(out.GetData(), out.GetData() + out.GetSize());
    return true;
}

void CheckCipher(FuzzedDataProvider& input) {
    // Names in varied case, with a trailing blank, and empty, alongside random strings, so that
    // both known and unknown names are tried.
    static const char* const kNames[] = {"aes", "AES", "3des", "3-DES", "rc4", "Rc4 ", "des", ""};
    Settings settings;
    settings.name = input.ConsumeBool() ? kNames[input.ConsumeIntegralInRange<size_t>(0, 7)]
                                        : input.ConsumeRandomLengthString(8);
    // Key lengths include zero, negative and oversized values, which the context must refuse or
    // handle.
    static const int kKeyBits[] = {128, 192, 256, 0, 40, 64, 2048, -8};
    settings.keyBits = kKeyBits[input.ConsumeIntegralInRange<size_t>(0, 7)];
    const Bytes key =
        input.ConsumeBytes<unsigned char>(input.ConsumeIntegralInRange<size_t>(0, 40));
    settings.key = key;
    settings.iv = input.ConsumeBytes<unsigned char>(input.ConsumeIntegralInRange<size_t>(0, 20));

    CipherContext probe;
    probe.SetAlgorithm(settings.name.c_str());
    // A block size of 0 counts as 1, so every length below is a whole number of blocks; with
    // 16-byte blocks and 3 units the plaintext is 48 bytes.
    const size_t unit = probe.BlockSize() == 0 ? 1 : probe.BlockSize();
    const size_t units = input.ConsumeIntegralInRange<size_t>(0, 64);
    Bytes plain = input.ConsumeBytes<unsigned char>(units * unit);
    // ConsumeBytes returns fewer bytes once the input runs out; padding with 0x5a keeps the
    // plaintext at exactly units * unit.
    plain.resize(units * unit, 0x5a);
    std::vector<size_t> cuts;
    // Records of 0 to 20 units, empty ones included. Once the input is used up, every draw gives
    // 0, so the units that are left go into one last record. With 5 units, a draw of 2 and then no
    // input, the cuts are 2 and 3 units.
    for (size_t left = units; left > 0;) {
        const size_t take = std::min(left, input.ConsumeIntegralInRange<size_t>(0, 20));
        cuts.push_back(take * unit);
        left -= take;
        if (input.remaining_bytes() == 0 && left > 0) {
            cuts.push_back(left * unit);
            left = 0;
        }
    }

    // With 0 units the loop adds no record.
    if (cuts.empty()) {
        cuts.push_back(0);  // one empty record still starts (or refuses) the stream
    }

    Bytes whole, inPieces, portable, back;
    // The whole-input run decides whether these settings work, and the cut run must agree,
    // refusing or succeeding alike.
    const bool works = RunRecords(settings, true, plain, {plain.size()}, whole);
    Require(RunRecords(settings, true, plain, cuts, inPieces) == works);
    if (!works) {
        return;
    }
    Require(inPieces == whole);
    {
        // Limits the processor features for this scope only, so the portable path runs.
        ScopedCpuFeatureLimit limit(CpuFeatures::None());
        Require(RunRecords(settings, true, plain, {plain.size()}, portable));
    }
    Require(portable == whole);
    // Decrypting the ciphertext with the same cuts must restore the plaintext.
    Require(RunRecords(settings, false, whole, cuts, back));
    Require(back == plain);
}

template <typename Hash>
Bytes DigestInPieces(const Bytes& message, const std::vector<size_t>& cuts) {
    Hash hash;
    size_t at = 0;
    for (size_t cut : cuts) {
        // A cut of 0 feeds an empty update. Whatever follows the last cut is fed after the loop.
        hash.Update(message.data() + at, cut);
        at += cut;
    }
    hash.Update(message.data() + at, message.size() - at);
    Bytes digest(Hash::kDigestSize);
    hash.Final(digest.data());
    return digest;
}

template <typename Hash>
Bytes DigestWhole(const Bytes& message) {
    Bytes digest(Hash::kDigestSize);
    Hash::Digest(message.data(), message.size(), digest.data());
    return digest;
}

void CheckHashes(FuzzedDataProvider& input) {
    const Bytes key =
        input.ConsumeBytes<unsigned char>(input.ConsumeIntegralInRange<size_t>(0, 100));
    std::vector<size_t> cuts;
    size_t total = 0;
    for (int i = input.ConsumeIntegralInRange<int>(0, 8); i > 0; --i) {
        cuts.push_back(input.ConsumeIntegralInRange<size_t>(0, 200));
        total += cuts.back();
    }
    Bytes message = input.ConsumeRemainingBytes<unsigned char>();
    // Padding with 0xa5 up to the sum of the cuts keeps every piece inside the message: cuts of 10
    // and 30 with 25 bytes left give a 40-byte message.
    message.resize(std::max(message.size(), total), 0xa5);

    Require(DigestInPieces<Md5>(message, cuts) == DigestWhole<Md5>(message));
    const Bytes sha1 = DigestWhole<Sha1>(message);
    Require(DigestInPieces<Sha1>(message, cuts) == sha1);
    {
        ScopedCpuFeatureLimit limit(CpuFeatures::None());
        Require(DigestInPieces<Sha1>(message, cuts) == sha1);
    }
    // The keyed hash is fed the same pieces and must equal the one-shot HmacSha1 over the whole
    // message, both 20 bytes.
    Hmac<Sha1> hmac(key.data(), key.size());
    size_t at = 0;
    for (size_t cut : cuts) {
        hmac.Update(message.data() + at, cut);
        at += cut;
    }
    hmac.Update(message.data() + at, message.size() - at);
    unsigned char mac[20], oneShot[20];
    hmac.Final(mac);
    HmacSha1(key.data(), key.size(), message.data(), message.size(), oneShot);
    Require(std::memcmp(mac, oneShot, 20) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14) {
        return 0;
    }
    FuzzedDataProvider input(data, size);
    // One bool chooses which check reads the rest of the input.
    if (input.ConsumeBool()) {
        CheckCipher(input);
    } else {
        CheckHashes(input);
    }
    return 0;
}
