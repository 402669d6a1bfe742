#pragma once
// A server program started by a test: spawned with its arguments in a working folder, its
// output kept in a file, its standard input a pipe the test can write to (some servers take
// commands there). The constructor returns once the server accepts connections on 127.0.0.1
// at the given port, and throws (with the server's output) when it does not within the limit
// or dies; the destructor stops it and waits for it.

#include <sys/types.h>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ServerCommand {
    std::vector<std::string> args{};         // args[0] is the program
    std::string workFolder{};                // empty: the test's own
    std::vector<std::string> environment{};  // "NAME=value" entries added to the test's
    int port = 0;                            // where it will listen
    int startLimitMs = 10000;
};

class ServerProcess {
public:
    explicit ServerProcess(const ServerCommand& command);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return port_; }
    // Writes to the server's standard input.
    bool WriteInput(const std::string& text);
    std::string Output() const;  // what it printed so far
    bool Running();

private:
    void Stop();

    std::string outputPath_;
    int port_;
    pid_t pid_ = -1;
    int input_ = -1;
};

// The program's path in the first folder of the PATH that holds it as an executable file, else
// empty.
std::string FindOnPath(const std::string& program);

// The first of these paths that is an executable file, else empty.
std::string FirstExecutable(const std::vector<std::string>& paths);

// The command's environment entries ("NAME=value") from a name-to-value map.
std::vector<std::string> EnvironmentEntries(const std::map<std::string, std::string>& variables);

// Whether something accepts TCP connections on 127.0.0.1:port right now.
bool LoopbackPortAnswers(int port);

// Moves this process into a network namespace of its own that has only the loopback
// interface (up), so that servers listening on every address are reachable from here only.
// Needs the right to create namespaces (root); false with the reason otherwise.
bool EnterPrivateNetwork(std::string& whyNot);

}  // namespace testsupport
