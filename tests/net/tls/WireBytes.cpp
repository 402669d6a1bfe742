/*
 * Builders for raw TLS bytes. Bytes turns hex pairs into bytes, Length writes a number big-endian
 * in a fixed count of bytes, and Record and Message put type and length fields made by Length in
 * front of a payload.
 */
#include "tests/net/tls/WireBytes.h"

namespace tlstest {

std::string Bytes(const std::string& hex) {
    std::string bytes;
    // Two hex digits make one byte, and a last odd digit is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

std::vector<unsigned char> ByteVector(const std::string& hex) {
    const std::string bytes = Bytes(hex);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

std::string Length(size_t value, int count) {
    std::string out;
    // Length(300, 2) gives 01 2C; any bits above the count are dropped.
    for (int i = count - 1; i >= 0; --i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    return out;
}

std::string Record(int type, const std::string& payload) {
    return std::string(1, static_cast<char>(type)) + Bytes("0303") + Length(payload.size(), 2) +
           payload;
}

std::string Message(int type, const std::string& body) {
    return std::string(1, static_cast<char>(type)) + Length(body.size(), 3) + body;
}

}  // namespace tlstest
