#pragma once
// The system's GSSAPI library (MIT Kerberos' libgssapi_krb5.so.2), loaded at run time with
// dlopen and never linked, so that the program starts and works without it: only NTLM and
// Negotiate authentication need it. $QV_GSSAPI_LIBRARY names another file to load (tests use
// it to load a missing or a scripted library).
//
// The types and constants are the standard C bindings of GSSAPI version 2 (RFC 2744), declared
// here rather than taken from the -dev package's headers, so that building needs no Kerberos
// development files. Only what the security-package layer uses is declared.
//
// Private to platform/ (SecurityPackage.cpp).

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::gss {

using OM_uint32 = uint32_t;

struct OidDesc {
    OM_uint32 length;
    void* elements;
};
using Oid = OidDesc*;

struct OidSetDesc {
    size_t count;
    Oid elements;
};
using OidSet = OidSetDesc*;

struct BufferDesc {
    size_t length;
    void* value;
};
using Buffer = BufferDesc*;

using Name = struct NameStruct*;
using Credential = struct CredentialStruct*;
using Context = struct ContextStruct*;
using ChannelBindings = struct ChannelBindingsStruct*;

// Status codes: the routine error sits in bits 16-23, calling errors in 24-31, supplementary
// information (such as "continue needed") in bits 0-15.
constexpr OM_uint32 kComplete = 0;
constexpr OM_uint32 kContinueNeeded = 1;
constexpr OM_uint32 kErrorMask = 0xFFFF0000;
constexpr int kRoutineErrorShift = 16;
constexpr OM_uint32 kBadMech = 1;
constexpr OM_uint32 kBadName = 2;
constexpr OM_uint32 kBadNameType = 3;
constexpr OM_uint32 kNoCred = 7;
constexpr OM_uint32 kNoContext = 8;
constexpr OM_uint32 kDefectiveToken = 9;
constexpr OM_uint32 kDefectiveCredential = 10;
constexpr OM_uint32 kCredentialsExpired = 11;
constexpr OM_uint32 kFailure = 13;
constexpr OM_uint32 kUnauthorized = 15;
constexpr OM_uint32 kUnavailable = 16;

constexpr int kInitiate = 1;  // credential usage
constexpr int kGssCode = 1;   // status types of display_status
constexpr int kMechCode = 2;
constexpr OM_uint32 kIndefinite = 0xFFFFFFFF;

// The entry points used, as the library exports them.
struct Functions {
    OM_uint32 (*importName)(OM_uint32*, Buffer, Oid, Name*);
    OM_uint32 (*releaseName)(OM_uint32*, Name*);
    OM_uint32 (*acquireCred)(OM_uint32*, Name, OM_uint32, OidSet, int, Credential*, OidSet*,
                             OM_uint32*);
    // An extension of MIT Kerberos 1.11 and later; null when the library lacks it.
    OM_uint32 (*acquireCredWithPassword)(OM_uint32*, Name, Buffer, OM_uint32, OidSet, int,
                                         Credential*, OidSet*, OM_uint32*);
    OM_uint32 (*releaseCred)(OM_uint32*, Credential*);
    OM_uint32 (*initSecContext)(OM_uint32*, Credential, Context*, Name, Oid, OM_uint32, OM_uint32,
                                ChannelBindings, Buffer, Oid*, Buffer, OM_uint32*, OM_uint32*);
    OM_uint32 (*deleteSecContext)(OM_uint32*, Context*, Buffer);
    OM_uint32 (*releaseBuffer)(OM_uint32*, Buffer);
    OM_uint32 (*displayStatus)(OM_uint32*, OM_uint32, int, Oid, OM_uint32*, Buffer);
    OM_uint32 (*indicateMechs)(OM_uint32*, OidSet*);
    OM_uint32 (*releaseOidSet)(OM_uint32*, OidSet*);
};

// One loaded instance of the library. The library is opened with RTLD_NODELETE: its mechanism
// plug-ins register process-wide state that must not be unloaded under a running process, so
// closing only drops this handle.
class Library {
public:
    Library() = default;
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Opens the library and finds every required entry point; false with the reason otherwise.
    bool Load(std::string& why);
    bool IsLoaded() const { return handle_ != nullptr; }
    const Functions& Calls() const { return functions_; }

    // The library's texts for a status: the major status's, and the minor status's in the
    // mechanism's terms ("; "-joined when there are several).
    std::string MajorText(OM_uint32 major) const;
    std::string MinorText(OM_uint32 minor, Oid mech) const;

private:
    std::string StatusText(OM_uint32 status, int type, Oid mech) const;

    void* handle_ = nullptr;
    Functions functions_{};
};

}  // namespace platform::gss
