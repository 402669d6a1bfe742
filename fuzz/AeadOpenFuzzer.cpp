// The AEADs' open path on what a peer can send. Checks, for AES-128/256-GCM and
// ChaCha20-Poly1305 with a key, nonce and additional data from the input:
// - opening arbitrary ciphertext and tag never crashes; a refusal leaves the output all zeros;
// - what Seal made opens back to the plaintext, on the processor's path and the portable one,
//   and both paths give the same ciphertext and tag;
// - changing one byte of a sealed message or its tag is refused.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "net/crypto/AesGcm.h"
#include "net/crypto/ChaCha20Poly1305.h"
#include "net/crypto/CpuFeatures.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::unique_ptr<Aead> Make(int kind, const Bytes& key) {
    if (kind == 2) {
        auto aead = std::make_unique<ChaCha20Poly1305>();
        Require(aead->SetKey(key.data(), 32));
        return aead;
    }
    auto aead = std::make_unique<AesGcm>();
    Require(aead->SetKey(key.data(), kind == 0 ? 16 : 32));
    return aead;
}

struct Sealed {
    Bytes ciphertext;
    Bytes tag;
};

Sealed Seal(Aead& aead, const Bytes& nonce, const Bytes& aad, const Bytes& plain) {
    Sealed sealed{Bytes(plain.size()), Bytes(16)};
    Require(aead.Seal(nonce.data(), aad.data(), aad.size(), plain.data(), plain.size(),
                      sealed.ciphertext.data(), sealed.tag.data()));
    return sealed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int kind = input.ConsumeIntegralInRange<int>(0, 2);
    const Bytes key = input.ConsumeBytes<unsigned char>(32);
    const Bytes nonce = input.ConsumeBytes<unsigned char>(12);
    if (key.size() < 32 || nonce.size() < 12) {
        return 0;
    }
    const Bytes aad =
        input.ConsumeBytes<unsigned char>(input.ConsumeIntegralInRange<size_t>(0, 64));
    const Bytes tag = input.ConsumeBytes<unsigned char>(16);
    const Bytes body = input.ConsumeRemainingBytes<unsigned char>();
    if (tag.size() < 16) {
        return 0;
    }
    std::unique_ptr<Aead> aead = Make(kind, key);

    // Arbitrary bytes as a message.
    Bytes out(body.size(), 0xA5);
    if (!aead->Open(nonce.data(), aad.data(), aad.size(), body.data(), body.size(), tag.data(),
                    out.data())) {
        for (unsigned char byte : out) {
            Require(byte == 0);
        }
    }

    // The same bytes as plaintext: sealed on both paths, opened, altered.
    const Sealed fast = Seal(*aead, nonce, aad, body);
    {
        ScopedCpuFeatureLimit portableOnly(CpuFeatures::None());
        std::unique_ptr<Aead> portable = Make(kind, key);
        const Sealed slow = Seal(*portable, nonce, aad, body);
        Require(slow.ciphertext == fast.ciphertext && slow.tag == fast.tag);
    }
    Bytes opened(body.size());
    Require(aead->Open(nonce.data(), aad.data(), aad.size(), fast.ciphertext.data(), body.size(),
                       fast.tag.data(), opened.data()));
    Require(opened == body);
    Bytes altered = fast.ciphertext;
    Bytes alteredTag = fast.tag;
    if (!altered.empty()) {
        altered[body.size() / 2] ^= 0x80;
    } else {
        alteredTag[0] ^= 0x80;
    }
    Require(!aead->Open(nonce.data(), aad.data(), aad.size(), altered.data(), altered.size(),
                        alteredTag.data(), opened.data()));
    return 0;
}
