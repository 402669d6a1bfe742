/*
 * Checks the certificates a server sent against a trust store in two passes.
 * VerifyServerCertificates parses each buffer into a ParsedCertificate: the leaf must parse, and
 * later ones that fail become null. ChainBuilder then walks from the leaf to an anchor by issuer
 * name and trial signature checks. Each link of the resulting path is checked for dates, critical
 * extensions, CA rights and signature, and finally the leaf's server use and host name. Most
 * failures go through Fail, which logs the reason and the certificate label, so the first failing
 * check ends the run.
 */
#include "net/crypto/CertificateVerifier.h"

#include <memory>

#include "core/LogBase.h"
#include "net/crypto/HostNameMatch.h"
#include "net/crypto/ParsedCertificate.h"
#include "net/crypto/SignatureVerify.h"
#include "net/crypto/TrustStore.h"

namespace {

// Longer chains than this are refused rather than followed.
constexpr size_t kMaxChainLength = 10;

// Always returns false, so a caller can write `return Fail(...)`.
bool Fail(LogBase& log, const char* reason, const ParsedCertificate& certificate) {
    log.AddError(reason);
    log.AddData("certificate", certificate.Label().c_str());
    return false;
}

bool SignatureVerifies(const ParsedCertificate& child, const ParsedCertificate& issuer) {
    if (!issuer.HasUsableKey()) {
        return false;
    }
    // Trial verifications during path building log nothing; a genuine mismatch is reported later
    // by CheckLinkSignature.
    LogNull quiet;
    const std::string& signedPart = child.SignedPart();
    const std::string& signature = child.Signature();
    return VerifySignature(
        issuer.Key(), child.Algorithm(), reinterpret_cast<const unsigned char*>(signedPart.data()),
        signedPart.size(), reinterpret_cast<const unsigned char*>(signature.data()),
        signature.size(), quiet);
}

// The chain from the leaf to an anchor, and whether an anchor was reached.
class ChainBuilder {
public:
    ChainBuilder(const std::vector<std::unique_ptr<ParsedCertificate>>& sent,
                 const TrustStore& store)
        : sent_(sent), store_(store) {}

    // The path starts with the leaf, sent_[0], which the caller has already made non-null. Each
    // step stops at a certificate that is itself an anchor. Otherwise it prefers an anchor named
    // as issuer. A self-issued certificate found in neither place fails, and anything else takes
    // an issuer from the sent certificates. True is returned only when the path ends at a store
    // certificate.
    bool Build(std::vector<const ParsedCertificate*>& path, LogBase& log) {
        path.push_back(sent_[0].get());
        // At size 10, pushing a sent issuer makes 11 and ends the loop with "too long", while an
        // anchor returns at once, so a trusted path has at most 11 entries.
        while (path.size() <= kMaxChainLength) {
            const ParsedCertificate& current = *path.back();
            if (store_.Contains(current)) {
                return true;
            }
            if (const ParsedCertificate* anchor =
                    Pick(store_.FindBySubject(current.Issuer()), current, path)) {
                path.push_back(anchor);
                return true;
            }
            // This check comes after the store lookups, so a self-signed certificate that is
            // itself an anchor has already returned true.
            if (current.IsSelfIssued()) {
                return Fail(log,
                            path.size() == 1 ? "Self-signed certificate is not trusted"
                                             : "Certificate chain ends in an untrusted root",
                            current);
            }
            // Pick skips certificates already on the path, so certificates that issue each other
            // in a loop end in "Issuer certificate not found" instead of repeating.
            const ParsedCertificate* next = Pick(SentIssuers(current), current, path);
            if (next == nullptr) {
                return Fail(log, "Issuer certificate not found", current);
            }
            path.push_back(next);
        }
        return Fail(log, "Certificate chain too long", *path.back());
    }

private:
    std::vector<const ParsedCertificate*> SentIssuers(const ParsedCertificate& child) const {
        std::vector<const ParsedCertificate*> found;
        for (size_t i = 1; i < sent_.size(); ++i) {
            // Index 0 is the leaf and null entries are extras that failed to parse; both are
            // skipped.
            if (sent_[i] && sent_[i]->Subject() == child.Issuer()) {
                found.push_back(sent_[i].get());
            }
        }
        return found;
    }

    // The first candidate not yet on the path whose key verifies the child, else the first one
    // not on the path (whose signature check will then name the fault).
    static const ParsedCertificate* Pick(const std::vector<const ParsedCertificate*>& candidates,
                                         const ParsedCertificate& child,
                                         const std::vector<const ParsedCertificate*>& path) {
        // The fallback lets a name-matching issuer whose signature fails still be chosen, so the
        // later error names the signature rather than a missing issuer.
        const ParsedCertificate* fallback = nullptr;
        for (const ParsedCertificate* candidate : candidates) {
            bool onPath = false;
            for (const ParsedCertificate* used : path) {
                // A linear scan is enough, since the path holds at most 11 entries.
                onPath = onPath || used == candidate;
            }
            if (onPath) {
                continue;
            }
            if (SignatureVerifies(child, *candidate)) {
                return candidate;
            }
            if (fallback == nullptr) {
                fallback = candidate;
            }
        }
        return fallback;
    }

    const std::vector<std::unique_ptr<ParsedCertificate>>& sent_;
    const TrustStore& store_;
};

bool CheckOwnFields(const ParsedCertificate& certificate, int64_t now, LogBase& log) {
    // Both bounds are inclusive: now equal to NotBefore or NotAfter passes.
    if (now < certificate.NotBefore()) {
        return Fail(log, "Certificate is not yet valid", certificate);
    }
    if (now > certificate.NotAfter()) {
        return Fail(log, "Certificate has expired", certificate);
    }
    if (!certificate.Extensions().unknownCritical.empty()) {
        log.AddData("extension", certificate.Extensions().unknownCritical.c_str());
        return Fail(log, "Certificate has an unsupported critical extension", certificate);
    }
    return true;
}

// `intermediatesBelow`: how many certificates lie between the issuer and the leaf.
bool CheckIssuer(const ParsedCertificate& issuer, bool isAnchor, size_t intermediatesBelow,
                 LogBase& log) {
    const CertificateExtensions& extensions = issuer.Extensions();
    // A version 1 certificate carries no extensions that could set cA, so it counts as a CA only
    // when it is the trust anchor.
    const bool actsAsCa = extensions.isCa || (isAnchor && issuer.Version() == 1);
    if (!actsAsCa) {
        return Fail(log, "Issuer is not a CA", issuer);
    }
    if (extensions.hasKeyUsage && !(extensions.keyUsage & KeyUsage::kKeyCertSign)) {
        return Fail(log, "Issuer key usage does not allow signing certificates", issuer);
    }
    // For a path leaf, A, B, checking B passes i = 1 (A lies below it), so a pathLength of 0 on B
    // fails.
    if (extensions.hasPathLength && intermediatesBelow > extensions.pathLength) {
        return Fail(log, "Path length constraint exceeded", issuer);
    }
    return true;
}

bool CheckLinkSignature(const ParsedCertificate& child, const ParsedCertificate& issuer,
                        bool allowSha1, LogBase& log) {
    // Checked first, so an SHA-1 signature is refused without spending a verification.
    if (child.Algorithm().hash == HashAlgorithm::Sha1 && !allowSha1) {
        return Fail(log, "SHA-1 signature not allowed", child);
    }
    if (!issuer.HasUsableKey()) {
        return Fail(log, "Unsupported issuer key", issuer);
    }
    if (!SignatureVerifies(child, issuer)) {
        return Fail(log, "Certificate signature does not verify", child);
    }
    return true;
}

bool CheckLeafUse(const ParsedCertificate& leaf, const std::string& host, LogBase& log) {
    const CertificateExtensions& extensions = leaf.Extensions();
    if (extensions.hasExtendedKeyUsage && !extensions.allowsServerAuth) {
        return Fail(log, "Certificate is not allowed for server authentication", leaf);
    }
    const uint32_t serverUses =
        KeyUsage::kDigitalSignature | KeyUsage::kKeyEncipherment | KeyUsage::kKeyAgreement;
    if (extensions.hasKeyUsage && !(extensions.keyUsage & serverUses)) {
        return Fail(log, "Certificate key usage does not allow a TLS server", leaf);
    }
    if (!HostMatchesCertificate(host, leaf)) {
        log.AddData("host", host.c_str());
        return Fail(log, "Host name does not match the certificate", leaf);
    }
    return true;
}

}  // namespace

bool VerifyServerCertificates(const std::vector<DataBuffer>& chain, const TrustStore& store,
                              const CertificateCheckOptions& options, LogBase& log) {
    LogContext ctx(log, "VerifyServerCertificate");
    if (chain.empty()) {
        log.AddError("No server certificate");
        return false;
    }
    std::vector<std::unique_ptr<ParsedCertificate>> sent;
    for (size_t i = 0; i < chain.size(); ++i) {
        auto certificate = std::make_unique<ParsedCertificate>();
        LogNull quiet;
        // Only the leaf's parse errors reach the caller's log; the others are parsed quietly,
        // since they may be unrelated extras.
        if (!certificate->Parse(chain[i].GetData(), chain[i].GetSize(), i == 0 ? log : quiet)) {
            if (i == 0) {
                log.AddError("Invalid server certificate");
                return false;
            }
            certificate.reset();  // a stray extra certificate is not a link of the chain
        }
        sent.push_back(std::move(certificate));
    }
    std::vector<const ParsedCertificate*> path;
    if (!ChainBuilder(sent, store).Build(path, log)) {
        return false;
    }
    // Every entry, the anchor included, gets the date and extension checks; issuer and signature
    // checks run per pair (i, i + 1), so the anchor's own signature is never checked.
    for (size_t i = 0; i < path.size(); ++i) {
        if (!CheckOwnFields(*path[i], options.now, log)) {
            return false;
        }
        if (i + 1 < path.size()) {
            // Build succeeds only after reaching the store, so the last entry is the anchor; with
            // three entries, i = 1 checks path[2] as the anchor.
            const bool issuerIsAnchor = i + 2 == path.size();
            if (!CheckIssuer(*path[i + 1], issuerIsAnchor, i, log) ||
                !CheckLinkSignature(*path[i], *path[i + 1], options.allowSha1, log)) {
                return false;
            }
        }
    }
    // Usage and host apply to the leaf alone and run only after the whole chain has passed.
    if (!CheckLeafUse(*path[0], options.host, log)) {
        return false;
    }
    log.AddInfo("Server certificate verified.");
    log.AddData("certificate", path[0]->Label().c_str());
    return true;
}
