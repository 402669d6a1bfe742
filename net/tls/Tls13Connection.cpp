// The TLS 1.3 client handshake, one method per step (see Tls13Connection.h). The transcript
// keeps every handshake message's bytes (after a HelloRetryRequest the first hello is replaced
// by a message_hash message); its hash, with the suite's hash, is taken where the key schedule,
// the CertificateVerify and the two Finished messages need it.

#include "net/tls/Tls13Connection.h"

#include <algorithm>
#include <cstring>

#include "core/LogBase.h"
#include "core/SecureWipe.h"
#include "net/SocketReadParams.h"
#include "net/crypto/ConstantTime.h"
#include "net/crypto/P256KeyPair.h"
#include "net/crypto/X25519KeyPair.h"
#include "net/tls/Tls13CertificateVerify.h"
#include "net/tls/Tls13CipherSuite.h"
#include "net/tls/Tls13KeySchedule.h"
#include "net/tls/Tls13MessageTypes.h"
#include "net/tls/Tls13RecordProtection.h"
#include "net/tls/Tls13ServerMessages.h"
#include "net/tls/TlsCertificates.h"
#include "net/tls/TlsConstants.h"
#include "net/tls/TlsExtensionTypes.h"
#include "net/tls/TlsHelloExchange.h"
#include "net/tls/TlsSecurityParams.h"
#include "net/tls/TlsTransport.h"

namespace {

// Whether a ServerHello (or HelloRetryRequest) carries only extensions it may carry.
bool OnlyServerHelloExtensions(const TlsModernServerHello& hello) {
    // A cookie passes only in a HelloRetryRequest, and any type outside the three named fails. An
    // empty extension list passes.
    return std::all_of(hello.extensionTypes.begin(), hello.extensionTypes.end(), [&](uint16_t t) {
        return t == tls::kExtSupportedVersions || t == tls::kExtKeyShare ||
               (t == tls::kExtCookie && hello.IsHelloRetryRequest());
    });
}

}  // namespace

Tls13Connection::Tls13Connection() : TlsModernSession("No TLS 1.3 session to send on.") {}

Tls13Connection::~Tls13Connection() = default;

// Clears the TLS 1.3 fields before the shared session state. CheckServerHello relies on suite_
// being null to adopt the first suite it sees, so a reused connection must start with it null.
void Tls13Connection::Reset() {
    changeCipherSpecSent_ = false;
    suite_ = nullptr;
    group_ = 0;
    retriedHello_ = false;
    retryShare_.reset();
    certificateRequested_ = false;
    certificateRequestContext_.Clear();
    keys_.reset();
    TlsModernSession::Reset();
}

bool Tls13Connection::ContinueHandshake(TlsTransport& transport, const TlsHelloExchange& start,
                                        const X25519KeyPair& share, SocketReadParams& params,
                                        LogBase& log) {
    LogContext context(log, "Tls13Handshake");
    BeginHandshake(transport);
    // Conclude receives whatever RunHandshake returns, so success and every early failure end in
    // the same place.
    return Conclude(RunHandshake(start, share, params, log), log);
}

bool Tls13Connection::RunHandshake(const TlsHelloExchange& start, const X25519KeyPair& share,
                                   SocketReadParams& params, LogBase& log) {
    records_.SetVersion(tls::kMajorVersion, 3);
    // A copy of the first hello. RetryHello edits its key shares and cookie to marshal the second
    // hello.
    hello_ = start.clientHello;
    // The transcript starts with both hellos' bytes. Handshake bytes already read past the
    // ServerHello wait in handshakeBytes_; RetryHello and AgreeOnSecret require that buffer to be
    // empty.
    if (!transcript_.Append(start.clientHelloMessage) ||
        !transcript_.Append(start.serverHelloMessage) || !handshakeBytes_.Append(start.following)) {
        return false;
    }
    // The retry path runs its own CheckServerHello and AgreeOnSecret on the second ServerHello, so
    // the else branch covers only a direct ServerHello.
    if (start.serverHello.IsHelloRetryRequest()) {
        if (!RetryHello(start, share, params, log)) {
            return false;
        }
    } else if (!CheckServerHello(start.serverHello, params, log) ||
               !AgreeOnSecret(start.serverHello, share, params, log)) {
        return false;
    }
    return ReadServerFlight(params, log) && SendClientFlight(params, log);
}

bool Tls13Connection::SendCompatibilityChangeCipherSpec(SocketReadParams& params, LogBase& log) {
    // Sent at most once, either before a second hello or at the start of the client flight. The
    // flag is set before the send, so a failed send is not repeated.
    if (changeCipherSpecSent_) {
        return true;
    }
    changeCipherSpecSent_ = true;
    return records_.SendChangeCipherSpec(*transport_, params, log);
}

// Hashes only the first `length` transcript bytes, so a prefix ending where the latest message
// starts can be hashed. keys_ must already exist, which means CheckServerHello has accepted a
// suite.
void Tls13Connection::TranscriptHash(uint32_t length, unsigned char* out) const {
    keys_->TranscriptHash(transcript_.GetData(), length, out);
}

// Checks what a ServerHello and a HelloRetryRequest share, and takes the suite.
bool Tls13Connection::CheckServerHello(const TlsModernServerHello& hello, SocketReadParams& params,
                                       LogBase& log) {
    // Both the legacy version field (TLS 1.2) and the supported_versions choice must be right.
    if (hello.legacyVersion != tls::kVersionTls12 || hello.selectedVersion != tls::kVersionTls13) {
        log.AddDataInt("serverVersion", hello.selectedVersion);
        return Abort(tls::kProtocolVersion, "The server did not choose TLS 1.3.", params, log);
    }
    const Tls13CipherSuite* suite = Tls13CipherSuite::Find(hello.cipherSuite);
    // On the first call any suite from the table passes. After a retry the ServerHello must name
    // the same suite; comparing pointers works because Find returns entries of the one table.
    const bool sameSuite = !suite_ || suite == suite_;  // a ServerHello keeps the retry's suite
    // A key_share is required only in a real ServerHello, since a retry may carry just a cookie.
    // The session id must echo the one the client sent.
    if (!suite || !sameSuite || hello.compressionMethod != 0 ||
        !hello.sessionId.Equals(hello_.sessionId) || !OnlyServerHelloExtensions(hello) ||
        (!hello.HasExtension(tls::kExtKeyShare) && !hello.IsHelloRetryRequest())) {
        log.AddDataInt("cipherSuite", hello.cipherSuite);
        return Abort(tls::kIllegalParameter, "The server chose what was not offered.", params, log);
    }
    // The key schedule is created once, with the hash of the first accepted suite; a later call
    // leaves it untouched.
    if (!suite_) {
        suite_ = suite;
        keys_ = std::make_unique<Tls13KeySchedule>(suite_->hash);
        log.AddData("cipherSuite", suite_->name);
    }
    return true;
}

bool Tls13Connection::RetryHello(const TlsHelloExchange& start, const X25519KeyPair& share,
                                 SocketReadParams& params, LogBase& log) {
    const TlsModernServerHello& retry = start.serverHello;
    if (!CheckServerHello(retry, params, log)) {
        return false;
    }
    // A retry asks for a share of another group, or only echoes a cookie (then the X25519
    // share goes again); it must change something.
    const bool newShare = retry.HasExtension(tls::kExtKeyShare);
    if (newShare) {
        log.AddDataInt("retryGroup", retry.keyShareGroup);
        // Only a group offered without a share: P-256 (the first hello's share was X25519).
        if (retry.keyShareGroup != tls::kGroupSecp256r1) {
            return Abort(tls::kIllegalParameter, "The HelloRetryRequest asks for no usable group.",
                         params, log);
        }
    } else if (!retry.HasExtension(tls::kExtCookie)) {
        return Abort(tls::kIllegalParameter, "The HelloRetryRequest asks for no change.", params,
                     log);
    }
    // The retry must be the last handshake data in its record; any further bytes would have been
    // sent before the second hello.
    if (handshakeBytes_.GetSize() != 0) {
        return Abort(tls::kUnexpectedMessage, "Handshake data after the HelloRetryRequest.", params,
                     log);
    }
    retriedHello_ = true;
    if (newShare) {
        // The fresh P-256 pair replaces the whole key share list, so the second hello offers a
        // P-256 share only.
        retryShare_ = std::make_unique<P256KeyPair>();
        if (!retryShare_->Generate()) {
            return Abort(tls::kInternalError, "Failed to make a key share.", params, log);
        }
        hello_.keyShares = {
            {tls::kGroupSecp256r1,
             std::vector<unsigned char>(retryShare_->PublicKey(),
                                        retryShare_->PublicKey() + P256KeyPair::kPublicKeySize)}};
    }
    // The retry's cookie is taken as it is, empty or not.
    hello_.cookie = retry.cookie;
    if (!SendSecondHello(start, params, log)) {
        return false;
    }
    TlsModernServerHello hello;
    if (!NextServerHello(hello, params, log)) {
        return false;
    }
    if (hello.IsHelloRetryRequest()) {
        return Abort(tls::kUnexpectedMessage, "A second HelloRetryRequest.", params, log);
    }
    // A P-256 retry needs a P-256 answer. A cookie-only retry needs X25519, the group of the share
    // that was sent again.
    if (hello.keyShareGroup != (newShare ? retry.keyShareGroup : tls::kGroupX25519)) {
        return Abort(tls::kIllegalParameter, "The server's share is not of the group it asked for.",
                     params, log);
    }
    // After a P-256 retry the first X25519 share is not passed on; a default-made pair goes in its
    // place, so only retryShare_ can complete the exchange.
    static const X25519KeyPair kNoX25519;
    return CheckServerHello(hello, params, log) &&
           AgreeOnSecret(hello, newShare ? kNoX25519 : share, params, log);
}

// The transcript becomes message_hash(Hash(first hello)), the retry request, the second hello.
bool Tls13Connection::SendSecondHello(const TlsHelloExchange& start, SocketReadParams& params,
                                      LogBase& log) {
    // Uses the suite's hash, which is known from the retry. The header's last byte is the 24-bit
    // body length, so with SHA-256 the message_hash message is 4 + 32 = 36 bytes.
    unsigned char firstHelloHash[Tls13KeySchedule::kMaxHashSize];
    keys_->TranscriptHash(start.clientHelloMessage.GetData(), start.clientHelloMessage.GetSize(),
                          firstHelloHash);
    const unsigned char header[4] = {tls13::kMessageHash, 0, 0,
                                     static_cast<unsigned char>(keys_->HashSize())};
    // Clear drops both hellos. The retry's bytes are added back after the message_hash message,
    // and the second hello is added when it is sent.
    transcript_.Clear();
    DataBuffer secondHello;
    if (!transcript_.Append(header, sizeof header) ||
        !transcript_.Append(firstHelloHash, keys_->HashSize()) ||
        !transcript_.Append(start.serverHelloMessage) || !hello_.Marshal(secondHello)) {
        return Abort(tls::kInternalError, "Failed to build the second ClientHello.", params, log);
    }
    log.AddInfo("Sending a second ClientHello (HelloRetryRequest)...");
    // The compatibility change-cipher-spec goes out before the second hello, so SendClientFlight
    // later finds it already sent and sends none.
    return SendCompatibilityChangeCipherSpec(params, log) &&
           SendHandshake(secondHello, params, log);
}

bool Tls13Connection::AgreeOnSecret(const TlsModernServerHello& hello, const X25519KeyPair& share,
                                    SocketReadParams& params, LogBase& log) {
    const DataBuffer& peer = hello.keyShare;
    // 32 bytes holds either an X25519 shared secret or a P-256 one.
    unsigned char secret[32];
    bool agreed = false;
    // The group decides which pair answers: X25519 only when the passed share has a key, P-256
    // only when a retry created retryShare_.
    if (hello.keyShareGroup == tls::kGroupX25519 && share.HasKey()) {
        agreed = share.SharedSecret(peer.GetData(), peer.GetSize(), secret);
    } else if (hello.keyShareGroup == tls::kGroupSecp256r1 && retryShare_) {
        agreed = retryShare_->SharedSecret(peer.GetData(), peer.GetSize(), secret);
    } else {
        log.AddDataInt("group", hello.keyShareGroup);
        return Abort(tls::kIllegalParameter, "The server's share is of a group not offered.",
                     params, log);
    }
    // The P-256 pair is dropped once a group was matched, whether or not the agreement worked.
    retryShare_.reset();
    if (!agreed) {
        SecureWipeObject(secret);
        return Abort(tls::kIllegalParameter, "Key exchange failed.", params, log);
    }
    group_ = hello.keyShareGroup;
    log.AddDataInt("group", group_);
    unsigned char helloHash[Tls13KeySchedule::kMaxHashSize];
    // The hash covers the transcript through the ServerHello, which is the context the schedule
    // needs for the handshake secrets.
    TranscriptHash(transcript_.GetSize(), helloHash);
    keys_->SetSharedSecret(secret, sizeof secret, helloHash);
    SecureWipeObject(secret);
    // The ServerHello must end its record: what follows is under the handshake keys.
    if (handshakeBytes_.GetSize() != 0) {
        return Abort(tls::kUnexpectedMessage, "Handshake message spans a key change.", params, log);
    }
    // Only the read side switches now; the client's handshake write keys wait until
    // SendClientFlight has sent its change-cipher-spec.
    return InstallKeys(keys_->ServerHandshakeSecret(), true, log);
}

bool Tls13Connection::InstallKeys(const unsigned char* trafficSecret, bool read, LogBase& log) {
    // 32 is the largest keySize in the suite table. The key and IV are wiped whether or not Create
    // succeeds.
    unsigned char key[32];
    unsigned char iv[Tls13KeySchedule::kIvSize];
    std::unique_ptr<Tls13RecordProtection> protection;
    if (keys_->TrafficKey(trafficSecret, suite_->keySize, key, iv)) {
        protection = Tls13RecordProtection::Create(*suite_, key, iv);
    }
    SecureWipeObject(key);
    SecureWipeObject(iv);
    if (!protection) {
        log.AddError("Failed to set the record keys.");
        return false;
    }
    // The unused direction gets new empty security params, and only the direction named by `read`
    // is installed.
    if (read) {
        records_.SetPending(std::move(protection), std::make_unique<TlsSecurityParams>());
        records_.InstallReadParams();
    } else {
        records_.SetPending(std::make_unique<TlsSecurityParams>(), std::move(protection));
        records_.InstallWriteParams();
    }
    return true;
}

bool Tls13Connection::ReadServerFlight(SocketReadParams& params, LogBase& log) {
    // The order is EncryptedExtensions, an optional CertificateRequest, Certificate,
    // CertificateVerify, then Finished. A message out of that order aborts the handshake, and a
    // Certificate is always required.
    enum class Next { EncryptedExtensions, CertificateOrRequest, Certificate, Verify, Finished };
    Next next = Next::EncryptedExtensions;
    for (;;) {
        uint8_t type = 0;
        DataBuffer body;
        if (!NextMessage(type, body, params, log)) {
            return false;
        }
        if (type == tls13::kEncryptedExtensions && next == Next::EncryptedExtensions) {
            if (!CheckEncryptedExtensions(body.GetData(), body.GetSize(), log)) {
                return Abort(tls::kDecodeError, "Failed to read EncryptedExtensions.", params, log);
            }
            next = Next::CertificateOrRequest;
        } else if (type == tls::kCertificateRequest && next == Next::CertificateOrRequest) {
            uint8_t contextLength = body.FirstByte();
            // The first byte gives the context length, and the size check ensures that many bytes
            // follow before they are copied. Only the context is kept, to be echoed in the
            // client's Certificate.
            if (body.GetSize() < 1u + contextLength ||
                !certificateRequestContext_.Append(body.GetData() + 1, contextLength)) {
                return Abort(tls::kDecodeError, "Failed to read CertificateRequest.", params, log);
            }
            certificateRequested_ = true;  // answered with an empty Certificate
            next = Next::Certificate;
        } else if (type == tls::kCertificate &&
                   (next == Next::CertificateOrRequest || next == Next::Certificate)) {
            // Each Certificate gets a new store, and CertificateVerify checks against its first
            // DER.
            certificates_ = std::make_unique<TlsCertificates>();
            if (!AcceptServerCertificates(
                    ReadTls13Certificate(body.GetData(), body.GetSize(), *certificates_, log),
                    params, log)) {
                return false;
            }
            next = Next::Verify;
        } else if (type == tls::kCertificateVerify && next == Next::Verify) {
            Tls13CertificateVerify verify;
            if (!verify.Unmarshal(body.GetData(), body.GetSize(), log)) {
                return Abort(tls::kDecodeError, "Failed to read CertificateVerify.", params, log);
            }
            unsigned char hash[Tls13KeySchedule::kMaxHashSize];
            // Hashes the transcript up to lastMessageStart_, which covers everything before this
            // CertificateVerify, as the signature requires.
            TranscriptHash(lastMessageStart_, hash);
            if (!verify.Verify(certificates_->ders[0], hash, keys_->HashSize(), log)) {
                return Abort(tls::kDecryptError, "The CertificateVerify signature is not valid.",
                             params, log);
            }
            next = Next::Finished;
        } else if (type == tls::kFinished && next == Next::Finished) {
            // Finished ends the flight: the loop is left only here or through an abort.
            return CheckServerFinished(body, params, log);
        } else {
            log.AddDataInt("messageType", type);
            return Abort(tls::kUnexpectedMessage, "Unexpected message in the server's flight.",
                         params, log);
        }
    }
}

bool Tls13Connection::CheckServerFinished(const DataBuffer& body, SocketReadParams& params,
                                          LogBase& log) {
    // Verify data is HashSize() bytes, 32 with SHA-256 and 48 with SHA-384. A body of any other
    // length fails before the bytes are compared.
    const size_t size = keys_->HashSize();
    unsigned char hash[Tls13KeySchedule::kMaxHashSize];
    TranscriptHash(lastMessageStart_, hash);
    unsigned char expected[Tls13KeySchedule::kMaxHashSize];
    keys_->FinishedVerifyData(keys_->ServerHandshakeSecret(), hash, expected);
    // The comparison takes the same time wherever the bytes differ, so its timing does not reveal
    // how much of the expected value matched.
    const bool matches =
        body.GetSize() == size && ConstantTimeEquals(body.GetData(), expected, size);
    SecureWipeObject(expected);
    if (!matches) {
        return Abort(tls::kDecryptError, "The server's Finished does not match.", params, log);
    }
    // The Finished must end its record: what follows is under the application keys.
    if (handshakeBytes_.GetSize() != 0) {
        return Abort(tls::kUnexpectedMessage, "Handshake message spans a key change.", params, log);
    }
    // The application secrets use the transcript through the server's Finished, which is longer
    // than the prefix hashed above.
    TranscriptHash(transcript_.GetSize(), hash);
    keys_->DeriveApplicationSecrets(hash);
    return true;
}

bool Tls13Connection::SendClientFlight(SocketReadParams& params, LogBase& log) {
    // Records are held from here on and written together by SendHeld at the end.
    records_.HoldRecords();
    if (!SendCompatibilityChangeCipherSpec(params, log) ||
        !InstallKeys(keys_->ClientHandshakeSecret(), false, log)) {
        return false;
    }
    if (certificateRequested_) {
        // The request's context, then an empty certificate list.
        DataBuffer body;
        DataBuffer message;
        // The body is one length byte, the context, then a 24-bit zero list length; an empty
        // context gives 1 + 0 + 3 = 4 bytes.
        if (!body.AppendByte(static_cast<unsigned char>(certificateRequestContext_.GetSize())) ||
            !body.Append(certificateRequestContext_) || !body.AppendByteN(0, 3) ||
            !AppendHandshakeMessage(tls::kCertificate, body, message) ||
            !SendHandshake(message, params, log)) {
            return false;
        }
    }
    unsigned char hash[Tls13KeySchedule::kMaxHashSize];
    // Hashed only after the optional Certificate has been sent.
    TranscriptHash(transcript_.GetSize(), hash);
    unsigned char verify[Tls13KeySchedule::kMaxHashSize];
    keys_->FinishedVerifyData(keys_->ClientHandshakeSecret(), hash, verify);
    DataBuffer verifyData;
    DataBuffer finished;
    const bool built = verifyData.Append(verify, static_cast<uint32_t>(keys_->HashSize())) &&
                       AppendHandshakeMessage(tls::kFinished, verifyData, finished);
    SecureWipeObject(verify);
    // The order matters: the Finished goes under the client handshake keys, then writing switches
    // to the client application keys and reading to the server application keys.
    if (!built || !SendHandshake(finished, params, log) ||
        !InstallKeys(keys_->ClientApplicationSecret(), false, log) ||
        !InstallKeys(keys_->ServerApplicationSecret(), true, log)) {
        return false;
    }
    // The handshake secrets are forgotten only after every traffic key derived from them is
    // installed.
    keys_->ForgetHandshakeSecrets();
    // Writes the held change-cipher-spec, Certificate and Finished; the handshake succeeds only if
    // this succeeds.
    return records_.SendHeld(*transport_, params, log);
}
