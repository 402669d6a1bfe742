// The cookie tests that need real host names and a mount of their own. This program is not a
// test of its own: CookieNamesTest.cpp runs it as root inside a private mount and network
// namespace (`unshare -m -n`), where it
//   1. checks that both namespaces really are its own (it refuses to run otherwise, so that it
//      can never touch the machine's /etc/hosts or its network),
//   2. makes its mounts private, bind-mounts the hosts file it is given over /etc/hosts and
//      brings the loopback interface up,
//   3. runs its GoogleTest tests: nginx on 127.0.0.1 answers for shop.example.com, a.tracker.test
//      and the other names of that hosts file, and a tiny tmpfs stands in for a full disk.
//
//   http_cookie_names_helper HOSTS-FILE [GoogleTest flags]

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "encoding/XString.h"
#include "http/ClsHttp.h"
#include "http/HttpCookieStore.h"
#include "http/message/Cookie.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TestSupport.h"

namespace {

// The names of this test's world, all on 127.0.0.1 (CookieNamesTest.cpp writes the hosts file).
const char* const kLocations = R"(
        location = /site { add_header Set-Cookie "site=1; Path=/" always; return 200 "$host"; }
        location = /dom {
            add_header Set-Cookie "dom=1; Domain=.example.com; Path=/a" always;
            return 200 "$host";
        }
        location = /own {
            add_header Set-Cookie "own=1; Domain=p.example.com; Path=/" always;
            return 200 "$host";
        }
        location = /away { return 302 http://a.tracker.test:$server_port/track; }
        location = /track {
            add_header Set-Cookie "t=1; Path=/" always;
            return 302 http://shop.example.com:$server_port/echo;
        }
        location / { default_type text/plain; return 200 "[$http_cookie]"; }
)";

std::string NamespaceOf(const std::string& process, const char* kind) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + process + "/ns/" + kind, error).string();
}

// Whether this process has a mount and a network namespace of its own: not those of the process
// that started it, nor those of the machine's first process.
bool InPrivateNamespaces() {
    for (const char* kind : {"mnt", "net"}) {
        const std::string mine = NamespaceOf("self", kind);
        if (mine.empty() || mine == NamespaceOf(std::to_string(getppid()), kind) ||
            mine == NamespaceOf("1", kind)) {
            return false;
        }
    }
    return true;
}

bool BringLoopbackUp() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return up;
}

bool PrepareWorld(const std::string& hostsFile) {
    if (!InPrivateNamespaces()) {
        std::cerr << "refusing to run: not inside a private mount and network namespace\n";
        return false;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(hostsFile.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
        std::cerr << "cannot bind-mount the hosts file: " << std::strerror(errno) << "\n";
        return false;
    }
    if (!BringLoopbackUp()) {
        std::cerr << "cannot bring the loopback interface up: " << std::strerror(errno) << "\n";
        return false;
    }
    return true;
}

enum class JarKind { Memory, Files };

class CookieNames : public ::testing::TestWithParam<JarKind> {
protected:
    static void SetUpTestSuite() {
        testsupport::NginxOptions options;
        options.serverLines = kLocations;
        server_ = std::make_unique<testsupport::NginxServer>(options);
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        http_.Settings().CookieDir.SetString(
            GetParam() == JarKind::Memory ? "memory" : folder_.Path().c_str());
    }

    std::string Get(const std::string& host, const std::string& path) {
        XString url;
        url.SetFromUtf8(("http://" + host + ":" + std::to_string(server_->Port()) + path).c_str());
        StringBuffer text;
        Logger log;
        if (!http_.HttpGet(url, text, log, nullptr)) {
            StringBuffer rendered;
            log.GetAsText(rendered);
            ADD_FAILURE() << host << path << "\n" << rendered.GetString();
            return "(failed)";
        }
        return text.GetString();
    }

    std::vector<std::string> Jars() {
        std::vector<std::string> names;
        if (GetParam() == JarKind::Memory) {
            http_.Settings().cookieMemoryTable.ForEach(
                [&](const StringBuffer& name, const StringBuffer&) {
                    names.push_back(name.GetString());
                });
        } else {
            for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string Jar(const std::string& name) {
        if (GetParam() == JarKind::Memory) {
            StringBuffer text;
            http_.Settings().cookieMemoryTable.Get(name.c_str(), text);
            return text.GetString();
        }
        return testsupport::ReadFileBytes(folder_ / name);
    }

    static std::unique_ptr<testsupport::NginxServer> server_;
    testsupport::TempFolder folder_;
    ClsHttp http_;
};

std::unique_ptr<testsupport::NginxServer> CookieNames::server_;

}  // namespace

TEST_P(CookieNames, TheNamesAreOurs) {
    EXPECT_EQ(Get("shop.example.com", "/site"), "shop.example.com");
    EXPECT_EQ(Get("www.example.co.uk", "/site"), "www.example.co.uk");
}

TEST_P(CookieNames, OneJarForEverySite) {
    // A cookie without a domain belongs to the site: the jar example_com.xml, ".example.com".
    EXPECT_EQ(Get("shop.example.com", "/site"), "shop.example.com");
    EXPECT_EQ(Jars(), std::vector<std::string>{"example_com.xml"});
    EXPECT_NE(Jar("example_com.xml").find("<cookie key=\".example.com,/\""), std::string::npos)
        << Jar("example_com.xml");
    EXPECT_EQ(Get("web.example.com", "/echo"), "[site=1]");
    EXPECT_EQ(Get("EXAMPLE.com", "/echo"), "[site=1]");
    EXPECT_EQ(Get("badexample.com", "/echo"), "[]");

    // Under a country's "co": three labels make the site.
    EXPECT_EQ(Get("shop.example.co.uk", "/site"), "shop.example.co.uk");
    EXPECT_EQ(Jars(), (std::vector<std::string>{"example_co_uk.xml", "example_com.xml"}));
    EXPECT_EQ(Get("other.example.co.uk", "/echo"), "[site=1]");
    EXPECT_EQ(Get("other.co.uk", "/echo"), "[]");
}

TEST_P(CookieNames, DomainAndPath) {
    EXPECT_EQ(Get("shop.example.com", "/dom"), "shop.example.com");
    EXPECT_EQ(Get("web.example.com", "/a/b"), "[dom=1]");
    EXPECT_EQ(Get("web.example.com", "/b"), "[]");

    // A cookie for one host is not sent to a host that only ends with the same letters.
    EXPECT_EQ(Get("p.example.com", "/own"), "p.example.com");
    EXPECT_EQ(Get("p.example.com", "/x"), "[own=1]");
    EXPECT_EQ(Get("www.p.example.com", "/x"), "[own=1]");
    EXPECT_EQ(Get("shop.example.com", "/x"), "[]");
}

TEST_P(CookieNames, ARedirectToAnotherSiteKeepsItsCookiesThere) {
    // shop.example.com sends the client to a.tracker.test, which sets a cookie and sends it back:
    // the cookie belongs to the tracker, not to the shop whose connection is pooled.
    EXPECT_EQ(Get("shop.example.com", "/away"), "[]");
    EXPECT_EQ(Jars(), std::vector<std::string>{"tracker_test.xml"});
    EXPECT_NE(Jar("tracker_test.xml").find("<cookie key=\".tracker.test,/\""), std::string::npos);
    EXPECT_EQ(Get("a.tracker.test", "/echo"), "[t=1]");
    EXPECT_EQ(Get("shop.example.com", "/echo"), "[]");
}

INSTANTIATE_TEST_SUITE_P(Jars, CookieNames, ::testing::Values(JarKind::Memory, JarKind::Files),
                         [](const ::testing::TestParamInfo<JarKind>& kind) {
                             return kind.param == JarKind::Memory ? "InMemory" : "InFiles";
                         });

// A full disk: the new jar cannot be written, and the old one stays whole.
TEST(CookieJarOnAFullDisk, TheOldJarStays) {
    testsupport::TempFolder folder;
    const std::string disk = folder / "disk";
    testsupport::MakeFolders(disk);
    ASSERT_EQ(mount("cookie-test", disk.c_str(), "tmpfs", 0, "size=64k"), 0)
        << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};

    Logger log;
    auto save = [&](const char* setCookie) {
        Cookie cookie;
        cookie.ParseSetCookie(setCookie, 0);
        cookie.SetDomain(".example.com");
        return SaveCookie(disk.c_str(), nullptr, "shop.example.com", cookie, log, nullptr,
                          std::time(nullptr));
    };
    ASSERT_TRUE(save("kept=1; Path=/"));
    const std::string before = testsupport::ReadFileBytes(disk + "/example_com.xml");
    ASSERT_NE(before.find("<kept v=\"0\">1</kept>"), std::string::npos) << before;

    // Fill the disk to its last block.
    {
        std::FILE* filler = std::fopen((disk + "/filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
        }
        std::fclose(filler);
    }
    const std::string big = "big=" + std::string(8000, 'v') + "; Path=/";
    EXPECT_FALSE(save(big.c_str()));
    StringBuffer text;
    log.GetAsText(text);
    EXPECT_NE(std::string(text.GetString()).find("Failed to save cookie jar XML"),
              std::string::npos)
        << text.GetString();
    EXPECT_EQ(testsupport::ReadFileBytes(disk + "/example_com.xml"), before);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(disk)) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"example_com.xml", "filler"}));

    // With room again the same cookie is kept.
    std::filesystem::remove(disk + "/filler");
    EXPECT_TRUE(save(big.c_str()));
    EXPECT_NE(testsupport::ReadFileBytes(disk + "/example_com.xml").find("<kept v=\"0\">1</kept>"),
              std::string::npos);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: " << argv[0] << " HOSTS-FILE [GoogleTest flags]\n";
        return 2;
    }
    if (!PrepareWorld(argv[1])) {
        return 3;
    }
    argv[1] = argv[0];
    int count = argc - 1;
    ::testing::InitGoogleTest(&count, argv + 1);
    return RUN_ALL_TESTS();
}
