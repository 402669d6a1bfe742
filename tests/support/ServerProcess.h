#pragma once
// A server program run by a test as its own child: started with its arguments and extra
// environment variables, its output in a file, stopped (SIGTERM, then SIGKILL) and waited for
// when the object dies. Used for the servers that are not nginx (Apache, a Kerberos KDC).

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace testsupport {

class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the program; false (with the reason) when it cannot run or has ended before
    // `port` on 127.0.0.1 accepts a TCP connection, within 10 s.
    bool Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
               const std::string& outputFile, int port, std::string& failure);
    void Stop();

private:
    pid_t pid_ = -1;
};

// The first of these paths that is an executable file, else empty.
std::string FirstExecutable(const std::vector<std::string>& paths);

// Whether 127.0.0.1:port accepts a TCP connection.
bool LoopbackPortAnswers(int port);

}  // namespace testsupport
