#pragma once
// The public-key and key-schedule work of a TLS handshake, ours and OpenSSL's, one operation per
// call, for bench_crypto's second table. Every operation is made ready (keys, signatures, the
// expected shared secrets) when the list is built; each call returns whether its result was the
// right one (the same secret as the other side's, a valid signature accepted), so a wrong answer
// stops the benchmark instead of being timed.

#include <functional>
#include <string>
#include <vector>

struct HandshakeOperation {
    std::string name;
    std::function<bool()> ours;
    std::function<bool()> openSsl;
};

std::vector<HandshakeOperation> HandshakeOperations();
