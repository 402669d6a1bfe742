/*
 * Sets up a private MIT Kerberos realm for tests by writing krb5.conf, kdc.conf and an empty ACL
 * into the object's TempFolder, then creating the realm database with a stashed master key. Every
 * administration step goes through Run, which points the Kerberos tools at those two files and
 * turns a failing command into an exception carrying its output. Principals are added before Start
 * launches krb5kdc on the port reserved in the constructor, and Kinit fetches tickets from the
 * running KDC into a file cache.
 */
#include "tests/support/KerberosRealm.h"

#include <stdexcept>

#include "tests/support/LoopbackServer.h"

namespace testsupport {
namespace {

// Appended to each "is not installed" error so that a failed set-up tells how to get the missing
// programs.
const char* const kInstallHint =
    " (Debian packages krb5-kdc, krb5-admin-server and krb5-user, listed in "
    "tools/extra-packages; tools/install-deps installs them)";

// Wraps text in single quotes for a POSIX shell, turning each embedded quote into '\'' (close,
// escaped quote, reopen), so "it's" becomes 'it'\''s' and reaches the command as one unchanged
// argument.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace

KerberosRealm::KerberosRealm(const std::string& realm) : realm_(realm) {
    // Checks all four tools before anything is written, so a machine missing any of them fails
    // here with the install hint rather than midway through set-up.
    for (const char* program :
         {"/usr/sbin/krb5kdc", "/usr/sbin/kdb5_util", "/usr/sbin/kadmin.local", "/usr/bin/kinit"}) {
        if (FirstExecutable({program}).empty()) {
            throw std::runtime_error(std::string(program) + " is not installed" + kInstallHint);
        }
    }
    // The port was free when it was probed; the KDC binds it only later, in Start, and krb5.conf
    // and kdc.conf both name it now.
    port_ = LoopbackServer::UnusedPort();
    const std::string dir = folder_.Path();
    const std::string kdc = "127.0.0.1:" + std::to_string(port_);
    // TCP only, no DNS, no reverse lookups: everything stays on loopback and in this folder.
    WriteFileBytes(folder_ / "krb5.conf",
                   "[libdefaults]\n"
                   "  default_realm = " +
                       realm_ +
                       "\n"
                       "  dns_lookup_realm = false\n"
                       "  dns_lookup_kdc = false\n"
                       "  rdns = false\n"
                       "  dns_canonicalize_hostname = false\n"
                       "  udp_preference_limit = 1\n"
                       "[realms]\n"
                       "  " +
                       realm_ + " = {\n    kdc = " + kdc +
                       "\n  }\n"
                       "[domain_realm]\n"
                       "  localhost = " +
                       realm_ + "\n");
    WriteFileBytes(folder_ / "kdc.conf",
                   "[kdcdefaults]\n"
                   "  kdc_listen = " +
                       kdc +
                       "\n"
                       "  kdc_tcp_listen = " +
                       kdc +
                       "\n"
                       "[realms]\n"
                       "  " +
                       realm_ +
                       " = {\n"
                       "    database_name = " +
                       dir +
                       "/principal\n"
                       "    key_stash_file = " +
                       dir +
                       "/stash\n"
                       "    acl_file = " +
                       dir +
                       "/kadm5.acl\n"
                       "  }\n"
                       "[logging]\n"
                       "  kdc = FILE:" +
                       dir + "/kdc.log\n");
    // kdc.conf names this file as the acl_file, so it is written to exist, with no entries.
    WriteFileBytes(folder_ / "kadm5.acl", "");
    // Creates the database and, through -s, the stash file named in kdc.conf; the master password
    // comes from the folder path, so every realm folder gets a different one.
    Run("/usr/sbin/kdb5_util create -s -r " + realm_ + " -P " + Quoted("master-" + dir));
}

KerberosRealm::~KerberosRealm() = default;

void KerberosRealm::Run(const std::string& command) const {
    // The exports apply only to this one shell, so the machine's own Kerberos configuration is
    // never read; the command runs in parentheses so that the output of all its parts lands in
    // admin.out, which each call overwrites. Callers must quote anything in the command that the
    // shell could split.
    const std::string env = "export KRB5_CONFIG=" + Quoted(ConfigFile()) +
                            " KRB5_KDC_PROFILE=" + Quoted(folder_ / "kdc.conf") + "; ";
    const std::string output = folder_ / "admin.out";
    if (RunShellCommand(env + "(" + command + ") >" + Quoted(output) + " 2>&1") != 0) {
        throw std::runtime_error("Kerberos set-up failed: " + command + ": " +
                                 ReadFileBytes(output));
    }
}

void KerberosRealm::AddUser(const std::string& name, const std::string& password) {
    Run("/usr/sbin/kadmin.local -r " + realm_ + " -q " +
        Quoted("addprinc -pw " + password + " " + name));
}

void KerberosRealm::AddService(const std::string& principal, const std::string& keytab) {
    // The principal must exist with its random key before ktadd can write that key into the
    // keytab, so the two commands run in this order.
    Run("/usr/sbin/kadmin.local -r " + realm_ + " -q " + Quoted("addprinc -randkey " + principal));
    Run("/usr/sbin/kadmin.local -r " + realm_ + " -q " +
        Quoted("ktadd -k " + keytab + " " + principal));
}

void KerberosRealm::Start() {
    const std::map<std::string, std::string> env = {{"KRB5_CONFIG", ConfigFile()},
                                                    {"KRB5_KDC_PROFILE", folder_ / "kdc.conf"}};
    try {
        // krb5kdc -n stays in the foreground, so the ServerProcess owns it; the KDC's own log is
        // appended to the error when it fails to start.
        kdc_ = std::make_unique<ServerProcess>(
            ServerCommand{.args = {"/usr/sbin/krb5kdc", "-n", "-r", realm_},
                          .environment = EnvironmentEntries(env),
                          .port = port_});
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("the KDC did not start: " + std::string(error.what()) +
                                 ReadFileBytes(folder_ / "kdc.log"));
    }
}

void KerberosRealm::Kinit(const std::string& user, const std::string& password,
                          const std::string& ccache) const {
    // The password reaches kinit on its standard input through printf, and KRB5CCNAME is set for
    // kinit alone, so the ticket goes to the file at ccache and no other cache is touched.
    Run("printf '%s\\n' " + Quoted(password) + " | KRB5CCNAME=" + Quoted("FILE:" + ccache) +
        " /usr/bin/kinit " + Quoted(user + "@" + realm_));
}

}  // namespace testsupport
