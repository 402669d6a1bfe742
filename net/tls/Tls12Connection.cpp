// The TLS 1.2 client handshake, one method per flight (see Tls12Connection.h). The transcript
// keeps every handshake message's bytes; its hash (the suite's PRF hash) is taken where the
// extended master secret and the two Finished messages need it.

#include "net/tls/Tls12Connection.h"

#include <cstring>

#include "core/LogBase.h"
#include "core/SecureWipe.h"
#include "net/SocketReadParams.h"
#include "net/crypto/ConstantTime.h"
#include "net/crypto/P256KeyPair.h"
#include "net/crypto/QuorvelX509.h"
#include "net/crypto/RsaKey.h"
#include "net/crypto/RsaKeyDer.h"
#include "net/crypto/RsaPkcs1.h"
#include "net/crypto/X25519KeyPair.h"
#include "net/tls/Tls12AeadProtection.h"
#include "net/tls/Tls12KeySchedule.h"
#include "net/tls/TlsCertificates.h"
#include "net/tls/TlsClientKeyExchange.h"
#include "net/tls/TlsConstants.h"
#include "net/tls/TlsEcdheServerKeyExchange.h"
#include "net/tls/TlsExtensionTypes.h"
#include "net/tls/TlsHelloExchange.h"
#include "net/tls/TlsModernClientHello.h"
#include "net/tls/TlsModernServerHello.h"
#include "net/tls/TlsRandomSource.h"
#include "net/tls/TlsServerKeyCheck.h"
#include "net/tls/TlsTransport.h"

// The system random source is the default; SetRandomSource can replace it, and the source must
// outlive the connection.
Tls12Connection::Tls12Connection()
    : TlsModernSession("No TLS 1.2 session to send on."), random_(&TlsRandomSource::System()) {}

Tls12Connection::~Tls12Connection() = default;

bool Tls12Connection::Handshake(TlsTransport& transport, const std::string& host,
                                SocketReadParams& params, LogBase& log) {
    LogContext context(log, "Tls12Handshake");
    BeginHandshake(transport);
    return Conclude(RunHandshake(host, params, log), log);
}

bool Tls12Connection::ContinueHandshake(TlsTransport& transport, const TlsHelloExchange& start,
                                        SocketReadParams& params, LogBase& log) {
    LogContext context(log, "Tls12Handshake");
    BeginHandshake(transport);
    // Used when the ClientHello was already sent and answered elsewhere: the client random and
    // both hello messages go into the transcript in wire order. The handshake bytes that followed
    // the ServerHello go into handshakeBytes_, so that NextMessage reads them before the socket.
    std::memcpy(clientRandom_, start.clientHello.random, sizeof clientRandom_);
    const bool succeeded =
        transcript_.Append(start.clientHelloMessage) &&
        transcript_.Append(start.serverHelloMessage) && handshakeBytes_.Append(start.following) &&
        AcceptServerHello(start.serverHello, params, log) && FinishHandshake(params, log);
    return Conclude(succeeded, log);
}

// Clears the TLS 1.2 handshake state before the shared session state; the key schedule is dropped
// with it.
void Tls12Connection::Reset() {
    finishedDue_ = false;
    suite_ = nullptr;
    extendedMasterSecret_ = false;
    certificateRequested_ = false;
    serverKey_.reset();
    keys_.reset();
    TlsModernSession::Reset();
}

bool Tls12Connection::RunHandshake(const std::string& host, SocketReadParams& params,
                                   LogBase& log) {
    return SendClientHello(host, params, log) && ReadServerHello(params, log) &&
           FinishHandshake(params, log);
}

bool Tls12Connection::FinishHandshake(SocketReadParams& params, LogBase& log) {
    return ReadServerFlight(params, log) && SendClientFlight(params, log) &&
           ReadServerFinished(params, log);
}

// suite_ must already be set, so this may only be called after AcceptServerHello.
void Tls12Connection::TranscriptHash(uint32_t length, unsigned char* out) const {
    HashDigest(suite_->prfHash, transcript_.GetData(), length, out);
}

bool Tls12Connection::SendClientHello(const std::string& host, SocketReadParams& params,
                                      LogBase& log) {
    TlsModernClientHello hello;
    DataBuffer random;
    // The random source must yield exactly 32 bytes; a short result fails the handshake rather
    // than sending a partial random.
    if (!random_->RandomBytes(sizeof clientRandom_, random) ||
        random.GetSize() != sizeof clientRandom_) {
        log.AddError("Failed to generate random bytes.");
        return false;
    }
    std::memcpy(clientRandom_, random.GetData(), sizeof clientRandom_);
    std::memcpy(hello.random, clientRandom_, sizeof clientRandom_);
    TlsModernClientHello::ServerNameFor(host, hello.serverName);
    hello.cipherSuites = Tls12CipherSuite::OfferedCodes();
    // offerTls13 is false because this path speaks only TLS 1.2; ContinueHandshake covers the
    // hello that offered both versions.
    hello.offerTls13 = false;
    DataBuffer message;
    if (!hello.Marshal(message)) {
        log.AddError("Failed to build the ClientHello.");
        return false;
    }
    if (!hello.serverName.empty()) {
        log.AddData("serverName", hello.serverName.c_str());
    }
    log.AddInfo("Sending TLS 1.2 ClientHello...");
    return SendHandshake(message, params, log);
}

bool Tls12Connection::ReadServerHello(SocketReadParams& params, LogBase& log) {
    TlsModernServerHello hello;
    return NextServerHello(hello, params, log) && AcceptServerHello(hello, params, log);
}

bool Tls12Connection::AcceptServerHello(const TlsModernServerHello& hello, SocketReadParams& params,
                                        LogBase& log) {
    // Both the supported_versions choice and the legacy version field must be 3.3.
    if (hello.selectedVersion != tls::kVersionTls12 || hello.legacyVersion != tls::kVersionTls12) {
        log.AddDataInt("serverVersion", hello.selectedVersion);
        return Abort(tls::kProtocolVersion, "The server did not choose TLS 1.2.", params, log);
    }
    suite_ = Tls12CipherSuite::Find(hello.cipherSuite);
    // A key_share extension belongs only to TLS 1.3, so it counts as something this hello did not
    // ask for.
    if (!suite_ || hello.compressionMethod != 0 || hello.HasExtension(tls::kExtKeyShare)) {
        log.AddDataInt("cipherSuite", hello.cipherSuite);
        return Abort(tls::kIllegalParameter, "The server chose what was not offered.", params, log);
    }
    // On this first handshake, renegotiation_info must be present and empty.
    if (!hello.hasRenegotiationInfo || hello.renegotiationInfo.GetSize() != 0) {
        return Abort(tls::kHandshakeFailure, "The server does not support secure renegotiation.",
                     params, log);
    }
    std::memcpy(serverRandom_, hello.random, sizeof serverRandom_);
    extendedMasterSecret_ = hello.extendedMasterSecret;
    records_.SetVersion(tls::kMajorVersion, 3);
    // The PRF hash is known only once the suite is chosen, so the key schedule is created here.
    keys_ = std::make_unique<Tls12KeySchedule>(suite_->prfHash);
    log.AddData("cipherSuite", suite_->name);
    log.AddDataInt("extendedMasterSecret", extendedMasterSecret_ ? 1 : 0);
    return true;
}

bool Tls12Connection::ReadServerFlight(SocketReadParams& params, LogBase& log) {
    // Flight state is cleared first, so each message kind can be accepted at most once below.
    certificates_.reset();
    serverKey_.reset();
    certificateRequested_ = false;
    // With RSA key exchange the certificate's key is the key: no ServerKeyExchange comes.
    const bool ecdhe = suite_->keyExchange != Tls12KeyExchange::Rsa;
    for (;;) {
        uint8_t type = 0;
        DataBuffer body;
        if (!NextMessage(type, body, params, log)) {
            return false;
        }
        // Computed before this message is handled: CertificateRequest and ServerHelloDone are
        // accepted only after the key material (the certificate for RSA, the signed
        // ServerKeyExchange for ECDHE) arrived in an earlier message.
        const bool keyKnown = ecdhe ? serverKey_ != nullptr : certificates_ != nullptr;
        if (type == tls::kCertificate && !certificates_) {
            certificates_ = std::make_unique<TlsCertificates>();
            if (!AcceptServerCertificates(
                    certificates_->Unmarshal(body.GetData(), body.GetSize(), log), params, log)) {
                return false;
            }
        } else if (type == tls::kServerKeyExchange && ecdhe && certificates_ && !serverKey_) {
            serverKey_ = std::make_unique<TlsEcdheServerKeyExchange>();
            if (!serverKey_->Unmarshal(body.GetData(), body.GetSize(), log)) {
                return Abort(tls::kDecodeError, "Failed to read ServerKeyExchange.", params, log);
            }
            // The signature must verify against the first certificate's key over both randoms,
            // before any of the server's ECDHE parameters are used.
            if (!VerifyServerKeyExchange(*serverKey_, certificates_->ders[0], suite_->keyExchange,
                                         clientRandom_, serverRandom_, log)) {
                return Abort(tls::kDecryptError, "The ServerKeyExchange signature is not valid.",
                             params, log);
            }
        } else if (type == tls::kCertificateRequest && keyKnown && !certificateRequested_) {
            certificateRequested_ = true;  // answered with an empty Certificate
        } else if (type == tls::kServerHelloDone && keyKnown && body.GetSize() == 0) {
            return true;
        } else {
            log.AddDataInt("messageType", type);
            return Abort(tls::kUnexpectedMessage, "Unexpected message in the server's flight.",
                         params, log);
        }
    }
}

bool Tls12Connection::AgreeOnPreMaster(DataBuffer& clientPoint, DataBuffer& preMaster,
                                       LogBase& log) {
    const DataBuffer& peer = serverKey_->publicKey;
    unsigned char secret[32];
    bool agreed = false;
    if (serverKey_->group == tls::kGroupX25519) {
        X25519KeyPair mine;
        // Both X25519 and P-256 yield a 32-byte shared secret, which becomes the pre-master
        // secret. The client's public point is returned for the ClientKeyExchange.
        agreed = mine.Generate() && mine.SharedSecret(peer.GetData(), peer.GetSize(), secret) &&
                 clientPoint.Append(mine.PublicKey(), X25519KeyPair::kKeySize);
    } else if (serverKey_->group == tls::kGroupSecp256r1) {
        P256KeyPair mine;
        agreed = mine.Generate() && mine.SharedSecret(peer.GetData(), peer.GetSize(), secret) &&
                 clientPoint.Append(mine.PublicKey(), P256KeyPair::kPublicKeySize);
    } else {
        log.AddDataInt("group", serverKey_->group);
        log.AddError("The server chose a group that was not offered.");
        return false;
    }
    agreed = agreed && preMaster.Append(secret, sizeof secret);
    // The stack copy is wiped whether or not the agreement succeeded.
    SecureWipe(secret, sizeof secret);
    if (!agreed) {
        log.AddError("Failed to agree on a key with the server.");
    }
    return agreed;
}

// The pre-master secret for RSA key exchange: the version offered in the hello (3.3) and 46
// random bytes, sent encrypted (PKCS #1 v1.5) to the RSA key of the server's certificate.
bool Tls12Connection::EncryptPreMaster(DataBuffer& message, DataBuffer& preMaster, LogBase& log) {
    // With RSA key exchange the pre-master secret is 48 bytes: 2 of version, then 46 random ones.
    const std::shared_ptr<QuorvelX509> certificate = ServerCertificate();
    DataBuffer keyDer;
    RsaKey key;
    if (!certificate || !certificate->GetPublicKeyDer(keyDer, log) ||
        !ParsePublicKeyDer(keyDer, key, log)) {
        log.AddError("The server certificate has no usable RSA key.");
        return false;
    }
    DataBuffer randomBytes;
    const unsigned char version[2] = {tls::kMajorVersion, 3};
    const bool made = random_->RandomBytes(46, randomBytes) && randomBytes.GetSize() == 46 &&
                      preMaster.Append(version, 2) && preMaster.Append(randomBytes);
    // The random bytes are already copied into preMaster, so the temporary buffer is wiped before
    // encrypting.
    randomBytes.SecureClear();
    TlsClientKeyExchange exchange;
    if (!made || !RsaEncrypt(preMaster.GetData(), preMaster.GetSize(), key, true,
                             exchange.encryptedPreMaster, log)) {
        log.AddError("Failed to encrypt the pre-master secret.");
        return false;
    }
    return exchange.Marshal(3, message);
}

bool Tls12Connection::BuildKeyExchange(DataBuffer& message, DataBuffer& preMaster, LogBase& log) {
    if (suite_->keyExchange == Tls12KeyExchange::Rsa) {
        return EncryptPreMaster(message, preMaster, log);
    }
    DataBuffer clientPoint;
    DataBuffer body;
    return AgreeOnPreMaster(clientPoint, preMaster, log) &&
           body.AppendByte(static_cast<unsigned char>(clientPoint.GetSize())) &&
           body.Append(clientPoint) &&
           AppendHandshakeMessage(tls::kClientKeyExchange, body, message);
}

bool Tls12Connection::SendClientFlight(SocketReadParams& params, LogBase& log) {
    // Records are held so that Certificate, ClientKeyExchange, ChangeCipherSpec and Finished go
    // out together through SendHeld at the end.
    records_.HoldRecords();
    if (certificateRequested_) {
        DataBuffer empty;
        DataBuffer message;
        // A Certificate body holding only a 24-bit zero length: an empty certificate list.
        const unsigned char noCertificates[3] = {0, 0, 0};
        if (!empty.Append(noCertificates, 3) ||
            !AppendHandshakeMessage(tls::kCertificate, empty, message) ||
            !SendHandshake(message, params, log)) {
            return false;
        }
    }
    DataBuffer preMaster;
    DataBuffer message;
    if (!BuildKeyExchange(message, preMaster, log)) {
        // The pre-master secret is wiped on every path out of this method.
        preMaster.SecureClear();
        return Abort(tls::kIllegalParameter, "Key exchange failed.", params, log);
    }
    if (!SendHandshake(message, params, log)) {
        preMaster.SecureClear();
        return false;
    }
    unsigned char sessionHash[kMaxHashDigestSize];
    // Taken after the ClientKeyExchange entered the transcript, which is the point the extended
    // master secret's session hash must cover.
    TranscriptHash(transcript_.GetSize(), sessionHash);
    keys_->SetMasterSecret(preMaster.GetData(), preMaster.GetSize(), sessionHash,
                           extendedMasterSecret_, clientRandom_, serverRandom_);
    preMaster.SecureClear();
    if (!InstallKeys(log) || !records_.SendChangeCipherSpec(*transport_, params, log)) {
        return false;
    }
    // Write keys take effect only after ChangeCipherSpec is sent, so the Finished that follows is
    // the first protected record.
    records_.InstallWriteParams();

    unsigned char transcriptHash[kMaxHashDigestSize];
    // Nothing enters the transcript between the two hashes, since ChangeCipherSpec is not a
    // handshake message; this hash therefore equals the session hash.
    TranscriptHash(transcript_.GetSize(), transcriptHash);
    DataBuffer verifyData;
    DataBuffer finished;
    unsigned char verify[Tls12KeySchedule::kFinishedSize];
    keys_->Finished(true, transcriptHash, verify);
    if (!verifyData.Append(verify, sizeof verify) ||
        !AppendHandshakeMessage(tls::kFinished, verifyData, finished) ||
        !SendHandshake(finished, params, log)) {
        return false;
    }
    return records_.SendHeld(*transport_, params, log);
}

bool Tls12Connection::InstallKeys(LogBase& log) {
    const size_t keySize = suite_->keySize;
    const size_t ivSize = suite_->ivSize;
    unsigned char block[2 * 32 + 2 * 12];
    // Layout: client key, server key, client IV, server IV. For AES-128-GCM that is 40 bytes, the
    // salts at 32..35 and 36..39; for ChaCha20-Poly1305 it is 2 * 32 + 2 * 12 = 88, the whole
    // array.
    const size_t blockSize = 2 * keySize + 2 * ivSize;
    keys_->KeyBlock(clientRandom_, serverRandom_, block, blockSize);
    const unsigned char* clientKey = block;
    const unsigned char* serverKey = block + keySize;
    const unsigned char* clientIv = block + 2 * keySize;
    const unsigned char* serverIv = clientIv + ivSize;
    std::unique_ptr<Tls12AeadProtection> write;
    std::unique_ptr<Tls12AeadProtection> read;
    if (suite_->aead == Tls12Aead::ChaCha20Poly1305) {
        write = Tls12AeadProtection::ForChaCha20Poly1305(clientKey, clientIv);
        read = Tls12AeadProtection::ForChaCha20Poly1305(serverKey, serverIv);
    } else {
        write = Tls12AeadProtection::ForAesGcm(clientKey, keySize, clientIv);
        read = Tls12AeadProtection::ForAesGcm(serverKey, keySize, serverIv);
    }
    // The key block is wiped before the results are checked, so a failure does not leave it on the
    // stack.
    SecureWipe(block, sizeof block);
    if (!write || !read) {
        log.AddError("Failed to set the record keys.");
        return false;
    }
    // Both directions become pending: write takes effect on sending ChangeCipherSpec, read on
    // receiving the server's.
    records_.SetPending(std::move(read), std::move(write));
    return true;
}

bool Tls12Connection::ReadServerFinished(SocketReadParams& params, LogBase& log) {
    uint8_t type = 0;
    DataBuffer body;
    // Set before reading, so the server's ChangeCipherSpec, which comes ahead of Finished, is
    // accepted by TakeChangeCipherSpec.
    finishedDue_ = true;
    if (!NextMessage(type, body, params, log)) {
        return false;
    }
    if (type != tls::kFinished || !changeCipherSpecReceived_) {
        return Abort(tls::kUnexpectedMessage, "Expected the server's Finished.", params, log);
    }
    unsigned char transcriptHash[kMaxHashDigestSize];
    // lastMessageStart_ limits the hash to the transcript before the server's Finished, which has
    // already been appended to it; the hash then covers the client's Finished as well.
    TranscriptHash(lastMessageStart_, transcriptHash);
    unsigned char expected[Tls12KeySchedule::kFinishedSize];
    keys_->Finished(false, transcriptHash, expected);
    // Compared in constant time and only when the length matches, so a wrong size never reaches
    // the comparison.
    if (body.GetSize() != sizeof expected ||
        !ConstantTimeEquals(body.GetData(), expected, sizeof expected)) {
        return Abort(tls::kDecryptError, "The server's Finished does not match.", params, log);
    }
    return true;
}
