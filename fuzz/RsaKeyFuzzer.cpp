// RSA keys from arbitrary bytes, and the key operations on what parses (kept to moduli of 4096
// bits, private components of 2048 bits and exponents of 64 bits, so that one input stays fast).
// Checks that the public power agrees with LibTomMath's mp_exptmod, and that a private operation
// never returns a result that the public key does not turn back into its input.

#include <tommath.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "fuzz/FuzzSupport.h"
#include "net/crypto/BigInt.h"
#include "net/crypto/PublicExponent.h"
#include "net/crypto/RsaKey.h"
#include "net/crypto/RsaKeyDer.h"
#include "net/crypto/RsaRaw.h"

namespace {

constexpr uint32_t kMaxModulusBits = 4096;
constexpr uint32_t kMaxPrivateBits = 2048;

// m = n - 2 (or 0 for tiny n), as k bytes.
bool TestBlock(const RsaKey& key, DataBuffer& block) {
    BigInt m;
    if (mp_cmp_d(key.N().Get(), 2) == MP_GT) {
        if (mp_sub_d(key.N().Get(), 2, m.Get()) != MP_OKAY) {
            return false;
        }
    }
    const uint32_t k = key.ModulusBytes();
    const size_t size = m.ByteCount();
    return block.AppendByteN(0, k - static_cast<uint32_t>(size)) && m.AppendBytes(block);
}

void PublicChecks(const RsaKey& key) {
    if (key.N().BitCount() > kMaxModulusBits || key.E().BitCount() > 64 || key.N().IsZero()) {
        return;
    }
    LogNull log;
    DataBuffer block;
    if (!TestBlock(key, block)) {
        return;
    }
    DataBuffer out;
    if (RsaRaw(block.GetData(), block.GetSize(), RsaKeyUse::Public, key, true, out, log)) {
        BigInt m, ours, reference;
        Require(m.FromBytes(block.GetData(), block.GetSize()));
        Require(ours.FromBytes(out.GetData(), out.GetSize()));
        Require(mp_exptmod(m.Get(), key.E().Get(), key.N().Get(), reference.Get()) == MP_OKAY);
        Require(mp_cmp(ours.Get(), reference.Get()) == MP_EQ);
    }
}

void PrivateChecks(const RsaKey& key) {
    for (const BigInt* part : {&key.N(), &key.P(), &key.Q(), &key.DP(), &key.DQ(), &key.QInv()}) {
        if (part->BitCount() > kMaxPrivateBits) {
            return;
        }
    }
    if (key.E().BitCount() > 64) {
        return;
    }
    LogNull log;
    DataBuffer block;
    if (!TestBlock(key, block)) {
        return;
    }
    DataBuffer out;
    if (!RsaRaw(block.GetData(), block.GetSize(), RsaKeyUse::Private, key, true, out, log)) {
        return;
    }
    DataBuffer back;
    Require(RsaRaw(out.GetData(), out.GetSize(), RsaKeyUse::Public, key, true, back, log));
    BigInt m, returned;
    Require(m.FromBytes(block.GetData(), block.GetSize()));
    Require(returned.FromBytes(back.GetData(), back.GetSize()));
    Require(mp_cmp(m.Get(), returned.Get()) == MP_EQ);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 20000) {
        return 0;
    }
    const DataBuffer der = DataBuffer::Borrowing(data, static_cast<uint32_t>(size));
    LogNull log;
    RsaKey key;
    if (ParsePublicKeyDer(der, key, log)) {
        Require(!key.IsPrivate());
        PublicChecks(key);
    }
    if (ParsePrivateKeyDer(der, key, log)) {
        Require(key.IsPrivate());
        PublicChecks(key);
        PrivateChecks(key);
    }
    return 0;
}
