/*
 * Implements SecurityPackage over the loaded GSSAPI library. Load maps the package name to a
 * mechanism and checks that the library offers it. AcquireCredentials then fills credential_, and
 * InitializeContext drives context_ one token at a time, both restricted to that mechanism.
 * Release, also run by the destructor, frees both handles. Every outcome passes through Result,
 * which maps the GSSAPI statuses and adds the library's texts only on failure.
 */
#include "platform/SecurityPackage.h"

#include <strings.h>

#include <cstring>

namespace platform {
namespace {

// Object identifiers, in their DER content bytes.
unsigned char kSpnegoBytes[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x02};  // 1.3.6.1.5.5.2
unsigned char kNtlmBytes[] = {0x2B, 0x06, 0x01, 0x04, 0x01,
                              0x82, 0x37, 0x02, 0x02, 0x0A};  // 1.3.6.1.4.1.311.2.2.10
unsigned char kHostBasedServiceBytes[] = {0x2A, 0x86, 0x48, 0x86, 0xF7,
                                          0x12, 0x01, 0x02, 0x01, 0x04};  // 1.2.840.113554.1.2.1.4
unsigned char kUserNameBytes[] = {0x2A, 0x86, 0x48, 0x86, 0xF7,
                                  0x12, 0x01, 0x02, 0x01, 0x01};  // 1.2.840.113554.1.2.1.1

gss::OidDesc kSpnego{sizeof(kSpnegoBytes), kSpnegoBytes};
gss::OidDesc kNtlm{sizeof(kNtlmBytes), kNtlmBytes};
gss::OidDesc kHostBasedService{sizeof(kHostBasedServiceBytes), kHostBasedServiceBytes};
gss::OidDesc kUserName{sizeof(kUserNameBytes), kUserNameBytes};

// The requirement flags of the context: replay detection, as the Windows client asked for.
constexpr gss::OM_uint32 kRequirementFlags = 4;

// Case is ignored, so "negotiate" also selects SPNEGO; any other name gives null, which Load
// reports.
gss::Oid MechanismOfPackage(const std::string& name) {
    if (strcasecmp(name.c_str(), "Negotiate") == 0) {
        return &kSpnego;
    }
    if (strcasecmp(name.c_str(), "NTLM") == 0) {
        return &kNtlm;
    }
    return nullptr;
}

bool SameOid(const gss::OidDesc& a, const gss::OidDesc& b) {
    return a.length == b.length && std::memcmp(a.elements, b.elements, a.length) == 0;
}

void Wipe(std::string& text) {
    // explicit_bzero overwrites the characters in a way the compiler may not drop as a dead store,
    // before clear empties the string.
    explicit_bzero(text.data(), text.size());
    text.clear();
}

// A name imported into the library, released when it goes.
class ImportedName {
public:
    // The buffer points at text only for the call; the constructor records the import's statuses
    // rather than throwing, so callers check Major before using Get.
    ImportedName(const gss::Functions& calls, const std::string& text, gss::Oid type)
        : calls_(calls) {
        gss::BufferDesc buffer{text.size(), const_cast<char*>(text.data())};
        major_ = calls_.importName(&minor_, &buffer, type, &name_);
    }
    ~ImportedName() {
        if (name_) {
            gss::OM_uint32 minor = 0;
            calls_.releaseName(&minor, &name_);
        }
    }
    ImportedName(const ImportedName&) = delete;
    ImportedName& operator=(const ImportedName&) = delete;

    gss::Name Get() const { return name_; }
    gss::OM_uint32 Major() const { return major_; }
    gss::OM_uint32 Minor() const { return minor_; }

private:
    // A reference to the library's table, so that table must outlive the name; here it lives in
    // the package's Library.
    const gss::Functions& calls_;
    gss::Name name_ = nullptr;
    gss::OM_uint32 major_ = 0;
    gss::OM_uint32 minor_ = 0;
};

}  // namespace

SecurityIdentity::~SecurityIdentity() {
    Wipe(password);
}

SecurityPackage::SecurityPackage(const char* packageName)
    : packageName_(packageName ? packageName : "") {}

SecurityPackage::~SecurityPackage() {
    Release();
}

bool SecurityPackage::Load(std::string& why) {
    if (!library_.Load(why)) {
        return false;
    }
    // The name is checked only after the library loads, so a missing library is reported ahead of
    // an unknown package name.
    gss::Oid wanted = MechanismOfPackage(packageName_);
    if (!wanted) {
        why = "there is no security package named " + packageName_;
        return false;
    }
    const gss::Functions& calls = library_.Calls();
    gss::OM_uint32 minor = 0;
    gss::OidSet offered = nullptr;
    const gss::OM_uint32 major = calls.indicateMechs(&minor, &offered);
    bool found = false;
    // Only a successful call that returned a set is searched; a returned set is released even when
    // the call reported an error.
    if ((major & gss::kErrorMask) == 0 && offered) {
        for (size_t i = 0; i < offered->count && !found; ++i) {
            found = SameOid(offered->elements[i], *wanted);
        }
    }
    if (offered) {
        calls.releaseOidSet(&minor, &offered);
    }
    if (!found) {
        why = "the GSSAPI library offers no mechanism for " + packageName_;
        return false;
    }
    // mechanism_ points at one of the static descriptors; while it is null, the later calls report
    // failure without calling the library.
    mechanism_ = wanted;
    return true;
}

SecurityResult SecurityPackage::Result(SecurityOperation operation, uint32_t major, uint32_t minor,
                                       gss::Oid mech) const {
    SecurityResult result;
    result.status = SecurityStatusFromGss(operation, major, minor);
    result.major = major;
    result.minor = minor;
    // Texts are fetched only on failure, so a ContinueNeeded step makes no display_status calls.
    if (!result.Succeeded()) {
        result.majorText = library_.MajorText(major);
        result.minorText = library_.MinorText(minor, mech);
    }
    return result;
}

SecurityResult SecurityPackage::AcquireCredentials(const SecurityIdentity* identity) {
    const SecurityOperation operation = SecurityOperation::AcquireCredentials;
    if (!mechanism_) {
        // With no mechanism there is no library call to make, so a major status is built by
        // shifting the routine code into place: 1 << 16 maps to PackageNotFound.
        return Result(operation, gss::kBadMech << gss::kRoutineErrorShift, 0, nullptr);
    }
    const gss::Functions& calls = library_.Calls();
    gss::OidSetDesc mechanisms{1, mechanism_};
    gss::OM_uint32 minor = 0;
    if (!identity) {
        const gss::OM_uint32 major =
            calls.acquireCred(&minor, nullptr, gss::kIndefinite, &mechanisms, gss::kInitiate,
                              &credential_, nullptr, nullptr);
        return Result(operation, major, minor, mechanism_);
    }
    if (!calls.acquireCredWithPassword) {
        SecurityResult result =
            Result(operation, gss::kUnavailable << gss::kRoutineErrorShift, 0, mechanism_);
        result.majorText = "the GSSAPI library cannot take a password";
        return result;
    }
    std::string user = identity->user;
    if (!identity->domain.empty()) {
        user = mechanism_ == &kNtlm ? identity->domain + "\\" + identity->user
                                    : identity->user + "@" + identity->domain;
    }
    ImportedName name(calls, user, &kUserName);
    if ((name.Major() & gss::kErrorMask) != 0) {
        return Result(operation, name.Major(), name.Minor(), mechanism_);
    }
    // The buffer points into the identity's own string rather than a copy, so the identity's
    // destructor wipes the bytes this code passed.
    gss::BufferDesc password{identity->password.size(),
                             const_cast<char*>(identity->password.data())};
    const gss::OM_uint32 major =
        calls.acquireCredWithPassword(&minor, name.Get(), &password, gss::kIndefinite, &mechanisms,
                                      gss::kInitiate, &credential_, nullptr, nullptr);
    return Result(operation, major, minor, mechanism_);
}

SecurityResult SecurityPackage::InitializeContext(const std::string& targetHost,
                                                  const uint8_t* input, size_t inputSize,
                                                  std::vector<uint8_t>& token) {
    const SecurityOperation operation = SecurityOperation::InitializeContext;
    token.clear();
    if (!mechanism_) {
        // A package that never loaded has no mechanism; the built status maps to NoCredentials.
        return Result(operation, gss::kNoCred << gss::kRoutineErrorShift, 0, nullptr);
    }
    const gss::Functions& calls = library_.Calls();
    // The host is imported as a host-based service name, so host "h" becomes "HTTP@h".
    ImportedName target(calls, "HTTP@" + targetHost, &kHostBasedService);
    if ((target.Major() & gss::kErrorMask) != 0) {
        return Result(operation, target.Major(), target.Minor(), mechanism_);
    }
    gss::BufferDesc in{inputSize, const_cast<uint8_t*>(input)};
    gss::BufferDesc out{0, nullptr};
    gss::Oid actualMechanism = nullptr;
    gss::OM_uint32 minor = 0;
    // context_ goes by address: it is null on the first step, when the library creates it, and
    // later steps continue it. An empty input is passed as null.
    const gss::OM_uint32 major = calls.initSecContext(
        &minor, credential_, &context_, target.Get(), mechanism_, kRequirementFlags, 0, nullptr,
        inputSize > 0 ? &in : nullptr, &actualMechanism, &out, nullptr, nullptr);
    // The output token is copied into the caller's vector before the library's buffer is released;
    // no output leaves token empty, since it was cleared at the top.
    if (out.value && out.length > 0) {
        const auto* bytes = static_cast<const uint8_t*>(out.value);
        token.assign(bytes, bytes + out.length);
    }
    gss::OM_uint32 ignored = 0;
    calls.releaseBuffer(&ignored, &out);
    // Texts are looked up under the mechanism the library reports, or under the requested one when
    // it reports none.
    return Result(operation, major, minor, actualMechanism ? actualMechanism : mechanism_);
}

void SecurityPackage::Release() {
    if (!library_.IsLoaded()) {
        return;
    }
    const gss::Functions& calls = library_.Calls();
    gss::OM_uint32 minor = 0;
    if (context_) {
        calls.deleteSecContext(&minor, &context_, nullptr);
        // Each handle is nulled, so a second Release, such as the destructor's after an explicit
        // call, does nothing.
        context_ = nullptr;
    }
    if (credential_) {
        calls.releaseCred(&minor, &credential_);
        credential_ = nullptr;
    }
}

}  // namespace platform
