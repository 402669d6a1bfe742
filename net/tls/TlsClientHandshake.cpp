// The client handshake, one method per flight:
//
//   client                                    server
//   ClientHello                       -->
//                                     <--     ServerHello, Certificate, [CertificateRequest],
//                                             ServerHelloDone
//   [Certificate], ClientKeyExchange,
//   [CertificateVerify], ChangeCipherSpec,
//   Finished                          -->
//                                     <--     ChangeCipherSpec, Finished
//
// The running MD5 and SHA-1 cover every handshake message but HelloRequest, in the order sent
// and received: the ClientHello, then the server's flight (added once it is complete), then
// the client's flight; the server's Finished is checked against them.

#include <cstring>

#include "core/LogBase.h"
#include "core/SecureWipe.h"
#include "net/SocketReadParams.h"
#include "net/crypto/ConstantTime.h"
#include "net/crypto/QuorvelX509.h"
#include "net/crypto/RsaKey.h"
#include "net/crypto/RsaKeyDer.h"
#include "net/crypto/RsaPkcs1.h"
#include "net/tls/TlsCertificateRequest.h"
#include "net/tls/TlsCertificateVerify.h"
#include "net/tls/TlsCertificates.h"
#include "net/tls/TlsCipherSuite.h"
#include "net/tls/TlsClientCertificate.h"
#include "net/tls/TlsClientHello.h"
#include "net/tls/TlsClientKeyExchange.h"
#include "net/tls/TlsFinished.h"
#include "net/tls/TlsKeySchedule.h"
#include "net/tls/TlsProtocol.h"
#include "net/tls/TlsRandomSource.h"
#include "net/tls/TlsServerHello.h"
#include "net/tls/TlsTransport.h"

namespace {

// Logs the text and returns false, so a failing step can end with a single return Fail(...).
bool Fail(const char* text, LogBase& log) {
    log.AddError(text);
    return false;
}

// The client's certificates for the log; one that cannot be read is still sent.
void LogClientCertificates(const TlsCertificates& message, LogBase& log) {
    LogContext context(log, "CertificatesMessage");
    log.AddDataInt("numCerts", static_cast<int32_t>(message.ders.size()));
    for (size_t i = 0; i < message.ders.size(); ++i) {
        const DataBuffer& der = message.ders[i];
        log.AddDataInt("certificate", static_cast<int32_t>(i));
        QuorvelX509 certificate;
        LogNull quiet;
        StringBuffer subject;
        StringBuffer serial;
        // If either step fails, loading or reading the subject CN, one error line replaces
        // SubjectCN and SerialNumber; the size is logged in both cases.
        if (!certificate.LoadDer(der.GetData(), der.GetSize(), quiet) ||
            !certificate.GetSubjectCN(subject, quiet)) {
            log.AddError("Failed to get cert X.509");
        } else {
            certificate.GetSerialHex(serial, quiet);
            log.AddData("SubjectCN", subject.GetString());
            log.AddData("SerialNumber", serial.GetString());
        }
        log.AddDataInt("CertificateSize", static_cast<int32_t>(der.GetSize()));
    }
}

}  // namespace

// Stores the transport and verbosity, then copies the caller's certificate and key so they outlive
// the call. A null pointer means no certificate, and any CertificateRequest is then answered with
// an empty list.
bool TlsProtocol::ClientHandshake(TlsTransport& transport, SocketReadParams& params,
                                  const TlsClientCertificate* clientCertificate, LogBase& log,
                                  bool verbose) {
    transport_ = &transport;
    verbose_ = verbose;
    records_.SetVerbose(verbose);
    clientCertificate_ =
        clientCertificate ? std::make_unique<TlsClientCertificate>(*clientCertificate) : nullptr;
    return Handshake(params, log);
}

// Clears the last alert and runs the handshake. On failure it drops the messages kept from that
// attempt, flushes any held records and wipes the secrets before returning false.
bool TlsProtocol::Handshake(SocketReadParams& params, LogBase& log) {
    lastAlertLevel_ = 0;
    lastAlertDescription_ = 0;
    if (RunClientHandshake(params, log)) {
        return true;
    }
    clientHello_.reset();
    certificateRequest_.reset();
    clientFinished_.reset();
    serverFinished_.reset();
    handshakeQueue_.clear();
    records_.SendHeld(*transport_, params, log);  // nothing is kept back after a failure
    WipeSecrets();
    return false;
}

// Runs the flights in order, and each step reads state left by earlier ones: the ServerHello fixes
// the version, the server's certificates feed the key exchange, and the pre-master secret feeds
// the keys and the Finished.
bool TlsProtocol::RunClientHandshake(SocketReadParams& params, LogBase& log) {
    StartHandshake();
    if (!SendClientHello(params, log) || !ReadServerHello(params, log) ||
        !ReadServerFlight(params, log)) {
        return false;
    }
    // The client's flight, up to its Finished, leaves in one write.
    records_.HoldRecords();
    if (!SendClientCertificate(params, log) || !SendClientKeyExchange(params, log) ||
        !SendCertificateVerify(params, log) || !SendChangeCipherSpecAndFinished(params, log) ||
        !ReadServerFinished(params, log)) {
        return false;
    }
    log.AddInfo("Handshake completed successfully.");
    // Set only after the server's Finished checks out; StartHandshake cleared it, so a failure at
    // any step leaves it false.
    handshakeComplete_ = true;
    return true;
}

// Resets all per-handshake state and restarts both running digests, so a renegotiation never mixes
// in the previous handshake's messages.
void TlsProtocol::StartHandshake() {
    clientHello_.reset();
    serverHello_.reset();
    serverCertificates_.reset();
    certificateRequest_.reset();
    serverHelloDone_ = false;
    closedBeforeServerHello_ = false;
    clientFinished_.reset();
    serverFinished_.reset();
    handshakeQueue_.clear();
    receivedTranscript_.Clear();
    closeNotifyReceived_ = false;
    ccsReceived_ = false;
    handshakeComplete_ = false;
    handshakeMd5_.Init();
    handshakeSha1_.Init();
    WipeSecrets();
}

// Both digests always see the same bytes, because the Finished and CertificateVerify computations
// need MD5 and SHA-1 of one transcript.
void TlsProtocol::HashHandshakeBytes(const unsigned char* bytes, uint32_t count) {
    handshakeMd5_.Update(bytes, count);
    handshakeSha1_.Update(bytes, count);
}

// Hashes the whole message, header included, before it leaves, so the digests follow the order of
// sending; records_ may split the message over several records.
bool TlsProtocol::SendHandshakeMessage(const DataBuffer& message, SocketReadParams& params,
                                       LogBase& log) {
    HashHandshakeBytes(message.GetData(), message.GetSize());
    return records_.SendFragmented(*transport_, tls::kHandshake, message.GetData(),
                                   message.GetSize(), params, log);
}

// --- flight 1: ClientHello

bool TlsProtocol::SendClientHello(SocketReadParams& params, LogBase& log) {
    auto hello = std::make_unique<TlsClientHello>();
    hello->major = records_.Major();
    hello->minor = records_.Minor();
    // The first 4 of the 32 random bytes are the Unix time, big-endian; a time of 0x5F5E1000 gives
    // 5F 5E 10 00.
    const uint32_t now = random_->UnixTime();
    for (int i = 0; i < 4; ++i) {
        hello->random[i] = static_cast<unsigned char>(now >> (24 - 8 * i));
    }
    DataBuffer randomBytes;
    size_t suiteCount = 0;
    const TlsCipherSuite* suites = TlsCipherSuite::Offered(suiteCount);
    // The other 28 come from the random source; a short result fails the hello rather than sending
    // fewer random bytes.
    bool built = random_->RandomBytes(28, randomBytes) && randomBytes.GetSize() == 28;
    if (built) {
        std::memcpy(hello->random + 4, randomBytes.GetData(), 28);
        for (size_t i = 0; i < suiteCount; ++i) {
            built = built && hello->cipherSuites.Append(suites[i].code, 2);
        }
        // A single compression method, 0 (none), is offered.
        built = built && hello->compressionMethods.AppendByte(0);
    }
    DataBuffer message;
    if (!built || !hello->Marshal(message)) {
        return Fail("Failed to build ClientHello", log);
    }
    // Kept before sending, because the pre-master secret later takes its version bytes from this
    // hello.
    clientHello_ = std::move(hello);
    if (!SendHandshakeMessage(message, params, log)) {
        return Fail("Failed to send ClientHello", log);
    }
    return true;
}

// --- the server's flight

// Reads until a handshake message (or, with `orChangeCipherSpec`, the change-cipher-spec)
// has arrived. During a renegotiation the server may still send application data (and any
// server a warning alert) before its answer; such units are not the answer, so reading goes
// on. Returns the last ReadMessages result.
int TlsProtocol::ReadHandshakeProgress(bool orChangeCipherSpec, SocketReadParams& params,
                                       LogBase& log) {
    // A result of 0 or less returns at once. Otherwise reading repeats until a message is queued
    // or, when asked, the ChangeCipherSpec has arrived.
    for (;;) {
        const int units = ReadMessages(params, log);
        if (units <= 0 || !handshakeQueue_.empty() || (orChangeCipherSpec && ccsReceived_)) {
            return units;
        }
    }
}

bool TlsProtocol::ReadServerHello(SocketReadParams& params, LogBase& log) {
    if (ReadHandshakeProgress(false, params, log) < 0) {
        // Recorded so a caller can tell a server that closed the connection before answering apart
        // from other failures.
        closedBeforeServerHello_ = params.connectionClosed || params.fatalError;
        return Fail("Failed to read incoming handshake messages. (1)", log);
    }
    LogQueue(log);
    serverHello_ = TakeFirstAs<TlsServerHello>(tls::kServerHello);
    if (!serverHello_) {
        return Fail("Expected ServerHello but did not receive it.", log);
    }
    log.AddInfo("Dequeued ServerHello message.");
    // From here on, the record layer uses the server's chosen version, which later steps read back
    // through records_.Minor().
    records_.SetVersion(serverHello_->major, serverHello_->minor);
    return true;
}

// Takes the Certificate and CertificateRequest messages up to the ServerHelloDone. A read that
// ends without input (time-out, abort) ends the flight; what is missing fails later.
bool TlsProtocol::ReadServerFlight(SocketReadParams& params, LogBase& log) {
    for (;;) {
        // Reads only when the queue is empty; a read of 0 units with nothing queued ends the
        // flight without a ServerHelloDone.
        if (handshakeQueue_.empty()) {
            const int units = ReadMessages(params, log);
            if (units < 0) {
                return Fail("Failed to read incoming handshake messages. (2)", log);
            }
            if (units == 0 && handshakeQueue_.empty()) {
                break;
            }
            continue;
        }
        const int type = FirstQueuedType();
        if (type == tls::kCertificate) {
            // A second Certificate replaces the first after one info line.
            if (serverCertificates_) {
                log.AddInfo("Server sent more than one Certificate message during handshake.");
            }
            serverCertificates_ = TakeFirstAs<TlsCertificates>(tls::kCertificate);
            log.AddInfo("Dequeued Certificate message.");
            continue;
        }
        if (type == tls::kCertificateRequest) {
            if (certificateRequest_) {
                log.AddInfo(
                    "Server sent more than one ServerCertificateRequest message during "
                    "handshake.");
            }
            certificateRequest_ = TakeFirstAs<TlsCertificateRequest>(tls::kCertificateRequest);
            log.AddInfo("Dequeued CertificateRequest message.");
            continue;
        }
        // ServerHelloDone is taken and ends the loop; any other type also ends it, but its message
        // is left in the queue.
        if (type == tls::kServerHelloDone) {
            TakeFirst();
            serverHelloDone_ = true;
            log.AddData("DequeuedMessageType", "ServerHelloDone");
        }
        break;
    }
    log.AddInfo("OK to ServerHelloDone!");
    HashHandshakeBytes(receivedTranscript_.GetData(), receivedTranscript_.GetSize());
    // Clearing right after hashing means this flight's bytes enter the digests exactly once.
    receivedTranscript_.Clear();
    // An optional check of the server's chain; if no Certificate arrived it gets an empty list,
    // and its answer decides the flight.
    if (certificateCheck_) {
        static const TlsCertificates kNone;
        return certificateCheck_(serverCertificates_ ? *serverCertificates_ : kNone, log);
    }
    return true;
}

// --- the client's flight

bool TlsProtocol::SendClientCertificate(SocketReadParams& params, LogBase& log) {
    // Without a CertificateRequest no Certificate message is sent at all; with one, an empty list
    // is sent if the client has no chain.
    if (!certificateRequest_) {
        log.AddInfo("No client certificate required by the server.");
        return true;
    }
    TlsCertificates message;
    const bool haveCertificate = clientCertificate_ && !clientCertificate_->chain.empty();
    if (haveCertificate) {
        log.AddInfo("Sending client-side certificate(s)...");
        // The chain goes into the message as given, own certificate first.
        message.ders = clientCertificate_->chain;
        LogClientCertificates(message, log);
    } else {
        log.AddInfo("Sending 0-length certificate (this is normal).");
    }
    DataBuffer bytes;
    if (!message.Marshal(bytes) || !SendHandshakeMessage(bytes, params, log)) {
        return Fail(haveCertificate ? "Failed to send client certificate."
                                    : "Failed to send 0-length certificate.",
                    log);
    }
    return true;
}

bool TlsProtocol::SendClientKeyExchange(SocketReadParams& params, LogBase& log) {
    DataBuffer message;
    if (!BuildClientKeyExchange(message, log)) {
        return Fail("Failed to build ClientKeyExchange", log);
    }
    log.AddInfo("Sending ClientKeyExchange...");
    if (!SendHandshakeMessage(message, params, log)) {
        return Fail("Failed to send ClientKeyExchange", log);
    }
    log.AddInfo("Sent ClientKeyExchange message.");
    return true;
}

// The pre-master secret (the version this client offered, then 46 random bytes), encrypted
// with PKCS #1 v1.5 to the RSA key of the server's first certificate.
bool TlsProtocol::BuildClientKeyExchange(DataBuffer& message, LogBase& log) {
    // Needs the ClientHello for the version bytes and the server's first certificate for the RSA
    // key.
    if (!serverHello_ || !clientHello_) {
        return Fail("Cannot build ClientKeyExchange, missing hello objects.", log);
    }
    if (!serverCertificates_) {
        return Fail("Cannot build ClientKeyExchange, missing server certificate.", log);
    }
    if (serverCertificates_->certificates.empty()) {
        log.AddError("Failed to get server certificate at index 0.");
        log.AddDataInt("numServerCertsReceived", 0);
        return false;
    }
    DataBuffer keyDer;
    // Only the first certificate's key is used; the rest of the chain plays no part here.
    if (!serverCertificates_->certificates.front()->GetPublicKeyDer(keyDer, log)) {
        return Fail("Failed to get public key from certificate.", log);
    }
    RsaKey key;
    if (!ParsePublicKeyDer(keyDer, key, log)) {
        return Fail("Failed to parse RSA DER key.", log);
    }
    DataBuffer randomBytes;
    // A short random result is wiped and refused; the secret is always 2 version bytes plus 46
    // random bytes, 48 in all.
    if (!random_->RandomBytes(46, randomBytes) || randomBytes.GetSize() != 46) {
        randomBytes.SecureClear();
        return Fail("Failed to generate the pre-master secret.", log);
    }
    // These are the offered version bytes, not the chosen ones: with a hello of 3,1 and a server
    // answer of 3,0, the secret still starts 03 01.
    preMasterSecret_[0] = clientHello_->major;
    preMasterSecret_[1] = clientHello_->minor;
    std::memcpy(preMasterSecret_ + 2, randomBytes.GetData(), 46);
    randomBytes.SecureClear();
    // preMasterReady_ marks the buffer as holding a secret from here on.
    preMasterReady_ = true;

    TlsClientKeyExchange exchange;
    if (!RsaEncrypt(preMasterSecret_, sizeof preMasterSecret_, key, true,
                    exchange.encryptedPreMaster, log)) {
        return Fail("Failed to encrypt with server certificate's public key.", log);
    }
    log.AddInfo("Encrypted pre-master secret with server certificate RSA public key is OK.");
    return exchange.Marshal(records_.Minor(), message);
}

bool TlsProtocol::SendCertificateVerify(SocketReadParams& params, LogBase& log) {
    // Sent only when the server asked and a non-empty chain went out; after an empty Certificate
    // there is nothing to prove.
    if (!certificateRequest_ || !clientCertificate_ || clientCertificate_->chain.empty()) {
        return true;
    }
    log.AddInfo("Sending CertificateVerify...");
    // A chain without a key fails here, before any digest or signing work.
    if (clientCertificate_->privateKeyDer.GetSize() == 0) {
        return Fail("Failed to get certificate's private key for sending the CertificateVerify",
                    log);
    }
    DataBuffer message;
    if (!BuildCertificateVerify(message, log) || !SendHandshakeMessage(message, params, log)) {
        return Fail("Failed to send client certificate verify message.", log);
    }
    return true;
}

// The signature over MD5 || SHA-1 of the handshake so far. SSL 3.0 mixes the master secret
// into those digests, so there the master secret is made before the CertificateVerify (it
// depends only on the hellos and the pre-master secret, all known by now).
bool TlsProtocol::BuildCertificateVerify(DataBuffer& message, LogBase& log) {
    if (clientCertificate_->privateKeyDer.GetSize() == 0) {
        return Fail("No private key was provided for the client certificate.", log);
    }
    if (!serverHello_) {
        return Fail("No ServerHello available for sending ClientCertVerify", log);
    }
    if (records_.Minor() == tls::kMinorSsl30 && !ComputeMasterSecret(log)) {
        return false;
    }
    // 36 bytes: 16 of MD5 followed by 20 of SHA-1, signed together as one block.
    unsigned char digest[36];
    TlsKeySchedule::ForVersion(records_.Minor())
        .CertificateVerifyDigest(masterSecret_, handshakeMd5_, handshakeSha1_, digest);
    RsaKey key;
    TlsCertificateVerify verify;
    // If the key cannot be parsed, the digest is wiped before returning, just as it is after
    // signing below.
    if (!ParsePrivateKeyDer(clientCertificate_->privateKeyDer, key, log)) {
        SecureWipeObject(digest);
        return Fail("Invalid RSA DER private key.", log);
    }
    const bool signedDigest = SignSslSig(digest, sizeof digest, key, verify.signature, log);
    SecureWipeObject(digest);
    if (!signedDigest) {
        return Fail("Failed to RSA sign.", log);
    }
    log.AddDataInt("signatureSize", static_cast<int32_t>(verify.signature.GetSize()));
    return verify.Marshal(message);
}

bool TlsProtocol::SendChangeCipherSpecAndFinished(SocketReadParams& params, LogBase& log) {
    log.AddInfo("Sending ChangeCipherSpec...");
    // The ChangeCipherSpec goes out before the write parameters are installed, so it uses the old
    // state and the Finished after it uses the new keys.
    if (!records_.SendChangeCipherSpec(*transport_, params, log)) {
        return Fail("Failed to send ChangeCipherSpec", log);
    }
    log.AddInfo("Sent ChangeCipherSpec message.");
    if (!DeriveKeys(true, log)) {
        return Fail("Failed to derive keys.", log);
    }
    log.AddInfo("Derived keys.");
    records_.InstallWriteParams();
    log.AddInfo("Installed new outgoing security params.");

    auto finished = std::make_unique<TlsFinished>();
    // The client's Finished is computed from the digests before SendHandshakeMessage hashes that
    // Finished itself.
    if (!ComputeFinished(true, finished->verifyData, finished->verifyDataLength, log)) {
        return Fail("Failed to build client Finished message", log);
    }
    log.AddInfo("Sending FINISHED message..");
    DataBuffer message;
    // SendHeld flushes the held client flight here; if an earlier step failed, Handshake flushes
    // it instead.
    if (!finished->Marshal(message) || !SendHandshakeMessage(message, params, log) ||
        !records_.SendHeld(*transport_, params, log)) {
        return Fail("Failed to send client Finished message.", log);
    }
    clientFinished_ = std::move(finished);
    log.AddInfo("Sent FINISHED message..");
    return true;
}

// --- the server's ChangeCipherSpec and Finished

bool TlsProtocol::ReadServerFinished(SocketReadParams& params, LogBase& log) {
    // A ChangeCipherSpec that arrived before the client's Finished was sent is refused.
    if (ccsReceived_) {
        return Fail("Should not have received the ChangeCipherSpec yet...", log);
    }
    if (ReadHandshakeProgress(true, params, log) < 0) {
        return Fail("Failed to read incoming handshake messages. (3)", log);
    }
    if (!ccsReceived_) {
        return Fail("Did not receive the expected ChangeCipherSpec.", log);
    }
    // Read keys switch only after the ChangeCipherSpec, so the server's Finished is decrypted with
    // the new keys.
    records_.InstallReadParams();
    // The Finished may have arrived in the same read as the ChangeCipherSpec; another read happens
    // only if the queue is empty.
    if (handshakeQueue_.empty() && ReadMessages(params, log) < 0) {
        return Fail("Failed to read incoming handshake messages. (4)", log);
    }
    log.AddInfo("Dequeue the FINISHED message...");
    // Taken before the dequeue so the log can name whatever type arrived in place of a Finished.
    const int firstType = FirstQueuedType();
    serverFinished_ = TakeFirstAs<TlsFinished>(tls::kFinished);
    if (!serverFinished_) {
        log.AddError("Expected FINISHED message from server, but received something else.");
        log.AddDataInt("handshakeMessageType", firstType);
        return false;
    }
    log.AddInfo("Dequeued Finished message.");
    unsigned char expected[tls::kMaxFinishedSize];
    uint32_t expectedLength = 0;
    // Computed after the client's Finished was hashed, so the expected value covers it, as the
    // server's does.
    if (!ComputeFinished(false, expected, expectedLength, log)) {
        return Fail("Failed to calculate expected FINISHED verify data.", log);
    }
    // Lengths are compared first, then the bytes in constant time, so the timing does not show how
    // many bytes matched.
    const bool matches = expectedLength == serverFinished_->verifyDataLength &&
                         ConstantTimeEquals(expected, serverFinished_->verifyData, expectedLength);
    // The expected value is wiped whether or not it matched.
    SecureWipeObject(expected);
    if (!matches) {
        return Fail("Verify data in Server FINISHED message is invalid.", log);
    }
    return true;
}
