#include "tests/support/ServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/TestSupport.h"

// The test's own environment, copied into the child's environment by the constructor.
extern char** environ;

namespace testsupport {
namespace {

// How long Stop waits after SIGTERM before sending SIGKILL.
constexpr auto kStopLimit = std::chrono::seconds(5);

// Uses TMPDIR when set and non-empty, else /tmp. mkstemp creates the file to reserve a unique
// name, and the descriptor is closed because the spawn reopens the path with O_TRUNC.
std::string TempOutputPath() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-server-XXXXXX";
    // mkstemp rewrites the X's in place, so it needs a writable, nul-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd >= 0) {
        close(fd);
    }
    return name.data();
}

}  // namespace

// Makes one blocking connect attempt on a fresh socket and closes it at once, so the server sees a
// connection that ends immediately.
bool LoopbackPortAnswers(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// The map is ordered by name, so {B:2, A:1} gives "A=1", "B=2".
std::vector<std::string> EnvironmentEntries(const std::map<std::string, std::string>& variables) {
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

std::string FirstExecutable(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return "";
}

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "";
    // The loop runs while start <= size and skips empty segments. So "/bin::/usr/bin:" tries /bin
    // and /usr/bin only, and an unset PATH finds nothing.
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        if (end > start) {
            const std::string candidate = folders.substr(start, end - start) + "/" + program;
            if (access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return "";
}

ServerProcess::ServerProcess(const ServerCommand& command)
    : outputPath_(TempOutputPath()), port_(command.port) {
    // Both pipe ends are close-on-exec. The child gets the read end only through the dup2 onto
    // stdin, whose copy is not close-on-exec, so closing the write end in Stop gives the server
    // end-of-file.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe for the server's input");
    }
    // posix_spawnp needs non-const char pointers, so the arguments are copied into strings that
    // outlive the call.
    std::vector<std::string> args = command.args;
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // The command's variables replace the test's own of the same name (a program reading its
    // environment takes the first entry of a name, so a mere append would not override it).
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    // A test PATH=/usr/bin is dropped when the command gives PATH=/x, and the command's entries
    // are appended afterwards. An entry without '=' is compared by its whole text.
    for (char** entry = environ; *entry; ++entry) {
        const std::string name = nameOf(*entry);
        const bool replaced =
            std::any_of(command.environment.begin(), command.environment.end(),
                        [&](const std::string& given) { return nameOf(given) == name; });
        if (!replaced) {
            env.emplace_back(*entry);
        }
    }
    env.insert(env.end(), command.environment.begin(), command.environment.end());
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    // The child runs these actions in order: stdin from the pipe, stdout to the truncated output
    // file, then stderr onto the same file, so both streams land in one file.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (!command.workFolder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, command.workFolder.c_str());
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // With group 0, the child leads a new process group whose id is its own pid.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int spawned =
        posix_spawnp(&pid_, args[0].c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent closes its copy of the read end and keeps the write end for WriteInput.
    close(pipeFds[0]);
    input_ = pipeFds[1];
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot run " + args[0]);
    }
    // Polls every 10 ms. Running is checked before the port, so a server that exits is reported
    // with its output instead of waiting out the limit (default 10000 ms).
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(command.startLimitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!Running()) {
            throw std::runtime_error(args[0] + " stopped at once: " + Output());
        }
        if (LoopbackPortAnswers(port_)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The output is read first and Stop then ends the process, so no server outlives the
    // exception.
    const std::string output = Output();
    Stop();
    throw std::runtime_error(args[0] + " did not answer on its port: " + output);
}

ServerProcess::~ServerProcess() {
    Stop();
    std::remove(outputPath_.c_str());
}

// Returns false after Stop has closed the pipe, or on a partial write.
bool ServerProcess::WriteInput(const std::string& text) {
    return input_ >= 0 &&
           write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string ServerProcess::Output() const {
    return ReadFileBytes(outputPath_);
}

// A WNOHANG wait reaps a child that has exited and clears pid_, so neither Running nor Stop
// touches that pid again.
bool ServerProcess::Running() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

// Closing stdin first lets servers that read commands see end-of-file. Then it sends SIGTERM,
// polls every 5 ms for up to kStopLimit, and finally sends SIGKILL with a blocking wait. A second
// call finds nothing left to do.
void ServerProcess::Stop() {
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
}

// unshare acts on the calling thread and on processes it spawns later. The new namespace's
// loopback starts down, so its flags are read, IFF_UP and IFF_RUNNING are added, and the result is
// written back, keeping the other flags.
bool EnterPrivateNetwork(std::string& whyNot) {
    if (unshare(CLONE_NEWNET) != 0) {
        whyNot = std::string("cannot make a private network namespace: ") + std::strerror(errno);
        return false;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    // Copying at most IFNAMSIZ-1 bytes leaves the value-initialized last byte as the terminator.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    if (fd >= 0) {
        close(fd);
    }
    if (!up) {
        whyNot = std::string("cannot bring the loopback interface up: ") + std::strerror(errno);
    }
    return up;
}

}  // namespace testsupport
