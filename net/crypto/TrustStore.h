#pragma once
// TrustStore: the certificates a client trusts as the ends of chains (trust anchors), read from
// PEM files: one file ("-----BEGIN CERTIFICATE-----" blocks, any number) or every file of a
// folder (as /etc/ssl/certs holds them; files that hold no certificate are passed over).
//
//   TrustStore store;
//   store.Load("/etc/ssl/certs", log);
//   const ParsedCertificate* anchor = store.FindBySubject(subjectDer, ...);
//
// A block that is not valid Base64 or not a certificate is skipped (a store is shared by many
// programs; one odd file must not make every connection fail). Load fails ("Trust store not
// found", "No certificates in trust store") when the path is neither a readable file nor a
// folder, or nothing usable was found in it.
//
// LoadShared(path, log) gives the store of a path read once for the whole process (every
// connection that verifies a server needs it, and the system's folder holds hundreds of
// certificates); it is read again when the path's modification time changes, as when
// certificates are added to or removed from a folder. A store that failed to load is not kept.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "net/crypto/ParsedCertificate.h"

class LogBase;

class TrustStore {
public:
    // Limits that keep a huge or hostile path from exhausting memory.
    static constexpr size_t kMaxFileSize = 16u * 1024u * 1024u;
    static constexpr size_t kMaxCertificates = 100000;

    bool Load(const std::string& path, LogBase& log);
    // Null when the store cannot be loaded (Load's texts are logged).
    static std::shared_ptr<const TrustStore> LoadShared(const std::string& path, LogBase& log);
    // Adds the certificates of PEM text; returns how many were added.
    size_t AddPem(std::string_view text);
    bool AddDer(const unsigned char* der, uint32_t length);

    size_t Count() const { return anchors_.size(); }
    // The anchors whose subject is this name (encoded), in the order loaded.
    std::vector<const ParsedCertificate*> FindBySubject(const std::string& subject) const;
    // Whether this very certificate (byte for byte) is an anchor.
    bool Contains(const ParsedCertificate& certificate) const;

private:
    size_t AddFile(const std::string& path);

    std::vector<std::unique_ptr<ParsedCertificate>> anchors_;
    std::set<std::string> ders_;  // of the anchors, to find one by its bytes
};
