/*
 * Starts a private Apache for a test. The constructor finds the binary, checks every module file
 * the configuration loads, writes httpd.conf into the temporary folder and launches the server on
 * a fresh loopback port. A failed start is retried with a new port, up to kStartTries attempts,
 * and each attempt rewrites the configuration. After the last failure it throws with the latest
 * start error followed by the server's error log. Url, AddFile and ErrorLog then work on the port,
 * document root and log that the constructor set up.
 */
#include "tests/support/ApacheServer.h"

#include <filesystem>
#include <stdexcept>

#include "tests/support/LoopbackServer.h"

namespace testsupport {
namespace {

constexpr int kStartTries = 3;  // a free port can be taken by someone else before Apache binds it
const char* const kModuleFolder = "/usr/lib/apache2/modules";
// Each name becomes a LoadModule line for <name>_module from mod_<name>.so in kModuleFolder. The
// constructor checks the same file names, so this one list keeps the two in step.
const char* const kModules[] = {
    "mpm_event",  "authn_core",  "authn_file",  "authz_core", "authz_user",
    "auth_basic", "auth_digest", "auth_gssapi", "mime",
};

std::string Configuration(const std::string& dir, const std::string& root, int port,
                          const std::string& locations) {
    std::string conf;
    conf += "ServerRoot " + dir + "\n";
    conf += "Listen 127.0.0.1:" + std::to_string(port) + "\n";
    conf += "ServerName localhost\n";
    conf += "PidFile " + dir + "/httpd.pid\n";
    conf += "ErrorLog " + dir + "/error.log\n";
    conf += "LogLevel info\n";
    for (const char* module : kModules) {
        conf += std::string("LoadModule ") + module + "_module " + kModuleFolder + "/mod_" +
                module + ".so\n";
    }
    // With an empty types file, only the AddType below assigns a content type, so .xml files are
    // served as application/rss+xml.
    conf += "TypesConfig /dev/null\n";
    conf += "AddType application/rss+xml .xml\n";
    conf += "DocumentRoot " + root + "\n";
    conf += "KeepAlive On\n";
    // The test's configuration comes last, after the modules and DocumentRoot it relies on.
    conf += locations;
    return conf;
}

}  // namespace

ApacheServer::ApacheServer(const std::string& locations,
                           const std::map<std::string, std::string>& env)
    : root_(folder_ / "root") {
    const std::string binary = FirstExecutable({"/usr/sbin/apache2", "/usr/sbin/httpd"});
    if (binary.empty()) {
        throw std::runtime_error(
            "Apache is not installed: the authentication tests need it (Debian packages apache2 "
            "and libapache2-mod-auth-gssapi, listed in tools/extra-packages)");
    }
    for (const char* module : kModules) {
        const std::string file = std::string(kModuleFolder) + "/mod_" + module + ".so";
        if (!FileExists(file)) {
            throw std::runtime_error("Apache module " + file +
                                     " is missing (tools/extra-packages lists its package)");
        }
    }
    MakeFolders(root_);
    // Holds the message of the latest failed attempt only.
    std::string failure;
    for (int attempt = 0; attempt < kStartTries; ++attempt) {
        // Each attempt takes a fresh port, since the earlier one may have been taken between the
        // check and the bind.
        port_ = LoopbackServer::UnusedPort();
        WriteFileBytes(folder_ / "httpd.conf",
                       Configuration(folder_.Path(), root_, port_, locations));
        try {
            // Only a std::runtime_error from the start is retried; any other exception leaves the
            // constructor at once.
            process_ = std::make_unique<ServerProcess>(
                ServerCommand{.args = {binary, "-f", folder_ / "httpd.conf", "-DFOREGROUND"},
                              .environment = EnvironmentEntries(env),
                              .port = port_});
            return;
        } catch (const std::runtime_error& error) {
            failure = error.what();
        }
    }
    throw std::runtime_error("Apache did not start: " + failure +
                             ReadFileBytes(folder_ / "error.log"));
}

std::string ApacheServer::Url(const std::string& path, const std::string& host) const {
    return "http://" + host + ":" + std::to_string(port_) + path;
}

void ApacheServer::AddFile(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path path = std::filesystem::path(root_) / name;
    // Creating the parent folders lets name include subfolders, such as a/feed.xml.
    MakeFolders(path.parent_path().string());
    WriteFileBytes(path.string(), bytes);
}

std::string ApacheServer::ErrorLog() const {
    // The log is read afresh on each call, so it includes entries written since the previous call.
    return ReadFileBytes(folder_ / "error.log");
}

}  // namespace testsupport
