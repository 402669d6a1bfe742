#pragma once
// A real Apache 2.4 for the authentication tests: started in the foreground on a free loopback
// port from a ServerRoot of its own in a TempFolder (configuration, pid file, logs), never as a
// system service. It loads the authentication modules (Basic, Digest, and GSSAPI for Negotiate
// and NTLM) and serves a document root the test fills; the test adds the <Location> blocks and
// the environment the modules read (a keytab, gss-ntlmssp's user file, the Kerberos
// configuration).
//
// A machine without Apache or one of its modules makes the constructor throw with a message
// that says how to install it.

#include <map>
#include <memory>
#include <string>

#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

class ApacheServer {
public:
    // `locations`: configuration text added at the end (the <Location> blocks).
    ApacheServer(const std::string& locations, const std::map<std::string, std::string>& env);
    ~ApacheServer() = default;
    ApacheServer(const ApacheServer&) = delete;
    ApacheServer& operator=(const ApacheServer&) = delete;

    int Port() const { return port_; }
    // http://<host>:<port><path>; the host matters to Kerberos (the service is HTTP/<host>).
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const;
    const std::string& Root() const { return root_; }
    const std::string& Folder() const { return folder_.Path(); }
    void AddFile(const std::string& name, const std::string& bytes) const;
    // The server's error log (what its modules said about a refused request).
    std::string ErrorLog() const;

private:
    TempFolder folder_;
    std::string root_;
    int port_ = 0;
    std::unique_ptr<ServerProcess> process_;
};

}  // namespace testsupport
