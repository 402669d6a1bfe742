// A scripted GSSAPI library for the HTTP tests: it exports the entry points the security-package
// layer loads (platform/GssapiLibrary.h) and behaves as $QV_FAKE_GSSAPI says, read afresh at
// every call, so that each HTTP case can script the package's side of a handshake while its
// scripted server plays the other. http_tests loads it instead of the system's library
// ($QV_GSSAPI_LIBRARY); a case changes the script with `env QV_FAKE_GSSAPI ...`.
//
// The script: keys separated by ";", each "key=value".
//   mechs=spnego+ntlm     the mechanisms the library offers (this is the default)
//   acquire=MAJOR/MINOR   acquiring credentials fails with these statuses
//   tokens=T1+T2+...      the tokens of the context steps, in order: the last one completes the
//                         context, the others continue it. In a token, %name stands for the
//                         user name the credentials were acquired for ("-" for the default
//                         credentials), %target for the target name and %in for the input
//                         token's bytes. Default: "token1+token2".
//   fail=N/MAJOR/MINOR    context step N (from 1) fails with these statuses
// Numbers are decimal or 0x-hexadecimal. The library's status texts are "fake major 0x..."
// and "fake minor N".

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/GssapiLibrary.h"

using namespace platform::gss;

namespace {

unsigned char kSpnegoBytes[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x02};
unsigned char kNtlmBytes[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x02, 0x0A};
OidDesc kSpnego{sizeof(kSpnegoBytes), kSpnegoBytes};
OidDesc kNtlm{sizeof(kNtlmBytes), kNtlmBytes};

std::map<std::string, std::string> Script() {
    std::map<std::string, std::string> script;
    const char* text = std::getenv("QV_FAKE_GSSAPI");
    std::string rest = text ? text : "";
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string item = rest.substr(0, end);
        const size_t equals = item.find('=');
        if (equals != std::string::npos) {
            script[item.substr(0, equals)] = item.substr(equals + 1);
        }
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
    }
    return script;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

OM_uint32 Number(const std::string& text) {
    return static_cast<OM_uint32>(std::strtoul(text.c_str(), nullptr, 0));
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
}

void SetBuffer(Buffer buffer, const std::string& bytes) {
    buffer->length = bytes.size();
    buffer->value = std::malloc(bytes.size() + 1);
    std::memcpy(buffer->value, bytes.data(), bytes.size());
}

struct FakeName {
    std::string text;
};
struct FakeCredential {
    std::string user;  // "-" for the default credentials
};
struct FakeContext {
    int steps = 0;
};

OM_uint32 Acquire(OM_uint32* minor, const std::string& user, Credential* credential) {
    const auto script = Script();
    const auto failure = script.find("acquire");
    if (failure != script.end()) {
        const std::vector<std::string> codes = Split(failure->second, '/');
        *minor = codes.size() > 1 ? Number(codes[1]) : 0;
        return Number(codes[0]);
    }
    *minor = 0;
    *credential = reinterpret_cast<Credential>(new FakeCredential{user});
    return kComplete;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) OM_uint32 gss_import_name(OM_uint32* minor, Buffer input,
                                                                 Oid, Name* name) {
    *minor = 0;
    auto* fake = new FakeName{std::string(static_cast<const char*>(input->value), input->length)};
    *name = reinterpret_cast<Name>(fake);
    return kComplete;
}

__attribute__((visibility("default"))) OM_uint32 gss_release_name(OM_uint32* minor, Name* name) {
    *minor = 0;
    delete reinterpret_cast<FakeName*>(*name);
    *name = nullptr;
    return kComplete;
}

__attribute__((visibility("default"))) OM_uint32 gss_acquire_cred(OM_uint32* minor, Name, OM_uint32,
                                                                  OidSet, int,
                                                                  Credential* credential, OidSet*,
                                                                  OM_uint32*) {
    return Acquire(minor, "-", credential);
}

__attribute__((visibility("default"))) OM_uint32 gss_acquire_cred_with_password(
    OM_uint32* minor, Name name, Buffer, OM_uint32, OidSet, int, Credential* credential, OidSet*,
    OM_uint32*) {
    return Acquire(minor, reinterpret_cast<FakeName*>(name)->text, credential);
}

__attribute__((visibility("default"))) OM_uint32 gss_release_cred(OM_uint32* minor,
                                                                  Credential* credential) {
    *minor = 0;
    delete reinterpret_cast<FakeCredential*>(*credential);
    *credential = nullptr;
    return kComplete;
}

__attribute__((visibility("default"))) OM_uint32 gss_init_sec_context(
    OM_uint32* minor, Credential credential, Context* context, Name target, Oid mech, OM_uint32,
    OM_uint32, ChannelBindings, Buffer input, Oid* actualMech, Buffer output, OM_uint32*,
    OM_uint32*) {
    *minor = 0;
    output->length = 0;
    output->value = nullptr;
    if (actualMech) {
        *actualMech = mech;
    }
    if (!*context) {
        *context = reinterpret_cast<Context>(new FakeContext);
    }
    const int step = ++reinterpret_cast<FakeContext*>(*context)->steps;
    const auto script = Script();
    const auto failure = script.find("fail");
    if (failure != script.end()) {
        const std::vector<std::string> codes = Split(failure->second, '/');
        if (codes.size() == 3 && Number(codes[0]) == static_cast<OM_uint32>(step)) {
            *minor = Number(codes[2]);
            return Number(codes[1]);
        }
    }
    const auto listed = script.find("tokens");
    const std::vector<std::string> tokens =
        Split(listed == script.end() ? "token1+token2" : listed->second, '+');
    if (step > static_cast<int>(tokens.size())) {
        return kNoContext << kRoutineErrorShift;
    }
    std::string token = tokens[step - 1];
    const auto* fakeCredential = reinterpret_cast<FakeCredential*>(credential);
    Replace(token, "%name", fakeCredential ? fakeCredential->user : "?");
    Replace(token, "%target", reinterpret_cast<FakeName*>(target)->text);
    Replace(token, "%in",
            input ? std::string(static_cast<const char*>(input->value), input->length) : "");
    SetBuffer(output, token);
    return step == static_cast<int>(tokens.size()) ? kComplete : kContinueNeeded;
}

__attribute__((visibility("default"))) OM_uint32 gss_delete_sec_context(OM_uint32* minor,
                                                                        Context* context, Buffer) {
    *minor = 0;
    delete reinterpret_cast<FakeContext*>(*context);
    *context = nullptr;
    return kComplete;
}

__attribute__((visibility("default"))) OM_uint32 gss_release_buffer(OM_uint32* minor,
                                                                    Buffer buffer) {
    *minor = 0;
    std::free(buffer->value);
    buffer->value = nullptr;
    buffer->length = 0;
    return kComplete;
}

__attribute__((visibility("default"))) OM_uint32 gss_display_status(OM_uint32* minor,
                                                                    OM_uint32 status, int type, Oid,
                                                                    OM_uint32* context,
                                                                    Buffer text) {
    *minor = 0;
    *context = 0;
    char line[64];
    std::snprintf(line, sizeof(line), type == kGssCode ? "fake major 0x%x" : "fake minor %u",
                  status);
    SetBuffer(text, line);
    return kComplete;
}

__attribute__((visibility("default"))) OM_uint32 gss_indicate_mechs(OM_uint32* minor,
                                                                    OidSet* mechs) {
    *minor = 0;
    const auto script = Script();
    const auto listed = script.find("mechs");
    auto* set = static_cast<OidSetDesc*>(std::malloc(sizeof(OidSetDesc)));
    set->elements = static_cast<Oid>(std::malloc(2 * sizeof(OidDesc)));
    set->count = 0;
    for (const std::string& name :
         Split(listed == script.end() ? "spnego+ntlm" : listed->second, '+')) {
        if ((name == "spnego" || name == "ntlm") && set->count < 2) {
            set->elements[set->count++] = name == "spnego" ? kSpnego : kNtlm;
        }
    }
    *mechs = set;
    return kComplete;
}

__attribute__((visibility("default"))) OM_uint32 gss_release_oid_set(OM_uint32* minor,
                                                                     OidSet* mechs) {
    *minor = 0;
    std::free((*mechs)->elements);
    std::free(*mechs);
    *mechs = nullptr;
    return kComplete;
}

}  // extern "C"
