#pragma once
// Bytes of the TLS wire format for tests that play a server from memory: hex text to bytes,
// big-endian lengths, records and handshake messages.

#include <cstddef>
#include <string>
#include <vector>

namespace tlstest {

// "0303ff" -> the bytes 03 03 ff.
std::string Bytes(const std::string& hex);
std::vector<unsigned char> ByteVector(const std::string& hex);
// `value` in `count` big-endian bytes.
std::string Length(size_t value, int count);
// A plain record of version 3.3: type, version, length, payload.
std::string Record(int type, const std::string& payload);
// A handshake message: type, 24-bit length, body.
std::string Message(int type, const std::string& body);

}  // namespace tlstest
