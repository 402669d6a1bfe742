/*
 * Loads the GSSAPI library with dlopen, binds its entry points into a Functions table, and turns
 * status codes into the library's texts. Load must succeed before Calls or the status texts are
 * used; until then handle_ is null and StatusText returns an empty string. A failed Load leaves
 * the object unloaded, so it can be tried again.
 */
#include "platform/GssapiLibrary.h"

#include <dlfcn.h>

#include <cstdlib>

namespace platform::gss {
namespace {

constexpr const char* kDefaultLibrary = "libgssapi_krb5.so.2";

const char* LibraryFile() {
    const char* chosen = std::getenv("QV_GSSAPI_LIBRARY");
    // An unset or empty variable falls back to the default file name.
    return chosen && *chosen ? chosen : kDefaultLibrary;
}

template <typename Function>
bool Find(void* handle, const char* name, Function& function) {
    // dlsym returns an untyped pointer; the cast gives it the function-pointer type of the field
    // it fills, and a missing symbol leaves that field null.
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

}  // namespace

Library::~Library() {
    if (handle_) {
        dlclose(handle_);
    }
}

bool Library::Load(std::string& why) {
    // A second Load on a loaded instance keeps its handle and table and reports success.
    if (handle_) {
        return true;
    }
    const char* file = LibraryFile();
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* error = dlerror();
        why = std::string("cannot load ") + file + (error ? std::string(": ") + error : "");
        return false;
    }
    Functions f{};
    // The && chain stops at the first missing symbol, and the library is then closed, so no handle
    // stays open behind a half-filled table.
    const bool complete = Find(handle, "gss_import_name", f.importName) &&
                          Find(handle, "gss_release_name", f.releaseName) &&
                          Find(handle, "gss_acquire_cred", f.acquireCred) &&
                          Find(handle, "gss_release_cred", f.releaseCred) &&
                          Find(handle, "gss_init_sec_context", f.initSecContext) &&
                          Find(handle, "gss_delete_sec_context", f.deleteSecContext) &&
                          Find(handle, "gss_release_buffer", f.releaseBuffer) &&
                          Find(handle, "gss_display_status", f.displayStatus) &&
                          Find(handle, "gss_indicate_mechs", f.indicateMechs) &&
                          Find(handle, "gss_release_oid_set", f.releaseOidSet);
    if (!complete) {
        why = std::string(file) + " lacks a GSSAPI entry point";
        dlclose(handle);
        return false;
    }
    // Optional: its result is ignored, and a null pointer is what tells AcquireCredentials that a
    // password cannot be used.
    Find(handle, "gss_acquire_cred_with_password", f.acquireCredWithPassword);
    handle_ = handle;
    functions_ = f;
    return true;
}

std::string Library::MajorText(OM_uint32 major) const {
    return StatusText(major, kGssCode, nullptr);
}

std::string Library::MinorText(OM_uint32 minor, Oid mech) const {
    // A minor status of zero carries no detail, so the library is not asked for a text.
    return minor == 0 ? std::string() : StatusText(minor, kMechCode, mech);
}

std::string Library::StatusText(OM_uint32 status, int type, Oid mech) const {
    std::string text;
    if (!handle_) {
        return text;
    }
    OM_uint32 messageContext = 0;
    // A status may have several messages; the library hands them out one per call. The bound
    // keeps a misbehaving library from looping forever.
    for (int i = 0; i < 8; ++i) {
        OM_uint32 minor = 0;
        BufferDesc message{0, nullptr};
        const OM_uint32 major =
            functions_.displayStatus(&minor, status, type, mech, &messageContext, &message);
        // An error from display_status itself ends the loop; the texts gathered so far are kept.
        if ((major & kErrorMask) != 0) {
            break;
        }
        if (message.length > 0 && message.value) {
            if (!text.empty()) {
                text += "; ";
            }
            text.append(static_cast<const char*>(message.value), message.length);
        }
        functions_.releaseBuffer(&minor, &message);
        // A message context of zero means the last message has been handed out.
        if (messageContext == 0) {
            break;
        }
    }
    return text;
}

}  // namespace platform::gss
