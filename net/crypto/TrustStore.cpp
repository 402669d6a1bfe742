/*
 * Holds trust anchors parsed from PEM certificate files and keeps a process-wide cache of loaded
 * stores by path. Load reads files through AddFile and ReadWholeFile. AddPem cuts the text into
 * BEGIN/END blocks and decodes each block. AddDer parses the DER and rejects copies using the
 * ders_ set kept beside anchors_. LoadShared guards the cache with one mutex and keys each entry
 * on the path and its modification time.
 */
#include "net/crypto/TrustStore.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "encoding/Base64.h"

namespace {

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

bool ReadWholeFile(const std::string& path, std::string& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // A file larger than kMaxFileSize, or one whose size cannot be determined, counts as
    // unreadable and adds no certificates.
    if (size < 0 || static_cast<size_t>(size) > TrustStore::kMaxFileSize) {
        return false;
    }
    file.seekg(0, std::ios::beg);
    out.resize(static_cast<size_t>(size));
    return static_cast<bool>(file.read(out.data(), size));
}

// The Base64 text between the markers, without the line breaks and blanks.
std::string Base64Body(std::string_view block) {
    std::string text;
    for (const char c : block) {
        // Carriage returns, line feeds, spaces and tabs are dropped; every other character is kept
        // for the decoder.
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') {
            text.push_back(c);
        }
    }
    return text;
}

// The stores LoadShared has read, by path, with the modification time they were read at.
struct SharedStore {
    std::filesystem::file_time_type modified;
    std::shared_ptr<const TrustStore> store;
};
constexpr size_t kMaxSharedStores = 16;

std::mutex sharedStoresMutex;
std::map<std::string, SharedStore>& SharedStores() {
    // Allocated once and never freed, so the map stays valid even if reached while other statics
    // are destroyed at exit.
    static auto* stores = new std::map<std::string, SharedStore>();
    return *stores;
}

}  // namespace

std::shared_ptr<const TrustStore> TrustStore::LoadShared(const std::string& path, LogBase& log) {
    std::error_code error;
    // The time is read before the lock is taken. If reading it fails, the path is still loaded,
    // but it is neither matched against nor stored in the cache.
    const auto modified = std::filesystem::last_write_time(path, error);
    std::lock_guard<std::mutex> lock(sharedStoresMutex);
    auto& stores = SharedStores();
    const auto found = stores.find(path);
    // A cached store is reused only when the modification time equals the one it was read at; any
    // change, earlier or later, triggers a reload.
    if (!error && found != stores.end() && found->second.modified == modified) {
        return found->second.store;
    }
    auto store = std::make_shared<TrustStore>();
    // A failed load returns null and leaves the cache as it was, including any older entry for the
    // same path.
    if (!store->Load(path, log)) {
        return nullptr;
    }
    // At sixteen paths every entry is dropped; stores already handed out stay alive through their
    // shared_ptr.
    if (stores.size() >= kMaxSharedStores) {
        stores.clear();  // many paths in one process are rare; start over rather than grow
    }
    if (!error) {
        stores[path] = {modified, store};
    }
    return store;
}

size_t TrustStore::AddPem(std::string_view text) {
    size_t added = 0;
    size_t at = 0;
    // Stops once kMaxCertificates anchors are held, counting anchors from earlier calls too.
    while (anchors_.size() < kMaxCertificates) {
        const size_t begin = text.find(kBegin, at);
        if (begin == std::string_view::npos) {
            break;
        }
        const size_t bodyStart = begin + kBegin.size();
        const size_t end = text.find(kEnd, bodyStart);
        // A BEGIN marker without a later END ends the scan, so blocks after it are not read.
        if (end == std::string_view::npos) {
            break;
        }
        const std::string body = Base64Body(text.substr(bodyStart, end - bodyStart));
        DataBuffer der;
        // A block that fails to decode or parse, or is already present, is not counted but does
        // not stop the loop.
        if (DecodeBase64(body.data(), body.size(), der) && AddDer(der.GetData(), der.GetSize())) {
            ++added;
        }
        at = end + kEnd.size();
    }
    return added;
}

bool TrustStore::AddDer(const unsigned char* der, uint32_t length) {
    auto certificate = std::make_unique<ParsedCertificate>();
    // Parse errors go to LogNull, so skipped certificates leave nothing in the caller's log.
    LogNull quiet;
    // Duplicates are matched by exact DER bytes through ders_, so a certificate found in two files
    // is kept once.
    if (der == nullptr || !certificate->Parse(der, length, quiet) || Contains(*certificate)) {
        return false;
    }
    ders_.insert(certificate->Der());
    anchors_.push_back(std::move(certificate));
    return true;
}

size_t TrustStore::AddFile(const std::string& path) {
    std::string text;
    return ReadWholeFile(path, text) ? AddPem(text) : 0;
}

bool TrustStore::Load(const std::string& path, LogBase& log) {
    LogContext ctx(log, "LoadTrustStore");
    log.AddData("path", path.c_str());
    std::error_code error;
    size_t added = 0;
    if (std::filesystem::is_directory(path, error)) {
        // The hash-named links of a folder point at files already read under their own names.
        std::set<std::filesystem::path> read;
        // Links and the files they point at resolve to one canonical path, so each file is read
        // once. An entry that cannot be resolved or is not a regular file is skipped. An error
        // while iterating ends the listing without failing Load.
        for (std::filesystem::directory_iterator it(path, error), end; !error && it != end;
             it.increment(error)) {
            std::error_code fileError;
            const std::filesystem::path target = std::filesystem::canonical(it->path(), fileError);
            if (fileError || !std::filesystem::is_regular_file(target, fileError) ||
                !read.insert(target).second) {
                continue;
            }
            added += AddFile(target.string());
        }
    } else if (std::filesystem::is_regular_file(path, error)) {
        added = AddFile(path);
    } else {
        log.AddError("Trust store not found");
        return false;
    }
    // The logged total includes anchors from any earlier Load or AddPem on this store.
    log.AddDataInt64("numTrustedCertificates", static_cast<int64_t>(anchors_.size()));
    // Fails only when nothing was added now and nothing was held before, so a repeat Load on a
    // filled store succeeds.
    if (added == 0 && anchors_.empty()) {
        log.AddError("No certificates in trust store");
        return false;
    }
    return true;
}

std::vector<const ParsedCertificate*> TrustStore::FindBySubject(const std::string& subject) const {
    std::vector<const ParsedCertificate*> found;
    for (const auto& anchor : anchors_) {
        // A linear scan that compares the encoded subject exactly, so results follow loading
        // order.
        if (anchor->Subject() == subject) {
            found.push_back(anchor.get());
        }
    }
    return found;
}

bool TrustStore::Contains(const ParsedCertificate& certificate) const {
    return ders_.count(certificate.Der()) != 0;
}
