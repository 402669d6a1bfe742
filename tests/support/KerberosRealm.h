#pragma once
// A Kerberos realm of a test's own: an MIT KDC (krb5kdc) on a free loopback port, with its
// configuration, database, stash and log in a TempFolder, never the machine's /etc/krb5.conf
// nor a system service. Clients of the realm use ConfigFile() as KRB5_CONFIG.
//
//   KerberosRealm realm("QV.TEST");
//   realm.AddUser("alice", "secret");
//   realm.AddService("HTTP/localhost", keytabPath);   // a random key, written to the keytab
//   realm.Start();
//   realm.Kinit("alice", "secret", ccachePath);        // a ticket cache for the user
//
// A machine without the KDC programs makes the constructor throw with a message that says how
// to install them, so that a test never passes without the realm it needs.

#include <memory>
#include <string>

#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

class KerberosRealm {
public:
    explicit KerberosRealm(const std::string& realm);
    ~KerberosRealm();
    KerberosRealm(const KerberosRealm&) = delete;
    KerberosRealm& operator=(const KerberosRealm&) = delete;

    const std::string& Realm() const { return realm_; }
    int Port() const { return port_; }
    std::string ConfigFile() const { return folder_ / "krb5.conf"; }

    void AddUser(const std::string& name, const std::string& password);
    void AddService(const std::string& principal, const std::string& keytab);
    void Start();
    // Gets the user's initial ticket into the cache; throws when kinit fails.
    void Kinit(const std::string& user, const std::string& password,
               const std::string& ccache) const;

private:
    // Runs an administration command with the realm's configuration; throws when it fails.
    void Run(const std::string& command) const;

    TempFolder folder_;
    std::string realm_;
    int port_ = 0;
    std::unique_ptr<ServerProcess> kdc_;
};

}  // namespace testsupport
