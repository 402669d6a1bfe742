#pragma once
// A stand-in for the TLS side of a server, so that https requests travel the whole request
// driver in tests with what a real TLS server cannot be told to do (a refused handshake, a send
// that fails) and with every handshake recorded. While a ScriptedTlsPeer lives, every new
// connection object gets a PassThroughChannel as its secure channel:
//   - EstablishChannel connects over TCP to host:port as a real channel would, then "shakes
//     hands" without a word on the wire: it records the target and succeeds, or (when told to
//     refuse) fails with "Client handshake failed.". EstablishChannel2 does the same over a
//     socket connected elsewhere.
//   - Application data travels unchanged, so a plain case server plays the server (the
//     request entry point's `channel scripted-tls`, tests/http/RequestCaseClient.cpp). A receive
//     hands out what one recv brings, at most 16384 bytes (a record), as the record layer hands out
//     one record's data.
//   - The server's closing the connection counts as its close-notify: that receive fails with
//     endOfData set (and connectionClosed, since the socket is gone).
//   - CloseChannel counts a close-notify (nothing is sent) and closes the socket when asked.
// The peer can also make the next sends fail, as a connection reset during a send would.

#include <memory>
#include <string>
#include <vector>

#include "net/SecureChannelFactory.h"

namespace roadtest {

class ScriptedTlsPeer {
public:
    ScriptedTlsPeer();
    ~ScriptedTlsPeer();
    ScriptedTlsPeer(const ScriptedTlsPeer&) = delete;
    ScriptedTlsPeer& operator=(const ScriptedTlsPeer&) = delete;

    void RefuseHandshakes(bool refuse);
    void FailNextSends(int count);

    int Handshakes() const;  // completed ones
    // "host:port" of every handshake begun, in order.
    std::vector<std::string> HandshakeTargets() const;
    int CloseNotifies() const;

    struct State;

private:
    std::shared_ptr<State> state_;  // shared with the channels, which may outlive the peer
    ScopedSecureChannelFactory factory_;
};

}  // namespace roadtest
