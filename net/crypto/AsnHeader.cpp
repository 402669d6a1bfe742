/*
 * Reads the header of one BER/DER element. ParseAsnHeader clears the header and handles the
 * two-byte end-of-contents marker itself; every other header goes through ReadIdentifier and then
 * ReadLength. These two share the running position `pos`, so the length octets are read right
 * after the identifier octets, and the final `pos` becomes headerLength. Each byte is checked
 * against `available` before it is read. The first failure logs its fixed text and returns false,
 * and the header keeps whatever fields were filled by then.
 */
#include "net/crypto/AsnHeader.h"

#include "core/LogBase.h"

namespace {

constexpr unsigned char kMoreFollows = 0x80;
constexpr unsigned char kIndefiniteLength = 0x80;
// At most 4 base-128 bytes, so the tag number has at most 28 bits and cannot overflow a uint32.
constexpr uint32_t kMaxTagBytes = 4;
// Four length bytes exactly fill a uint32, so the shift loop below never drops high bits.
constexpr uint32_t kMaxLengthBytes = 4;

void LogLongLengthError(LogBase& log) {
    log.AddError("ASN.1 length should not be more than 4 bytes in definite long-form.");
    log.AddError("This error typically occurs when trying to decode data that is not ASN.1");
    log.AddError("A common cause is when decrypting ASN.1 data with an invalid password,");
    log.AddError("which results in garbage data. An attempt is made to decode the garbage bytes");
    log.AddError("as ASN.1, and this error occurs...");
}

// The identifier octets from bytes[0]; `pos` ends after them.
bool ReadIdentifier(const unsigned char* bytes, uint32_t available, AsnHeader& header,
                    uint32_t& pos, LogBase& log) {
    // bytes[0] exists because ParseAsnHeader has already rejected an empty input.
    const unsigned char first = bytes[0];
    header.tagClass = first >> 6;
    header.constructed = (first & 0x20) != 0;
    header.tag = first & 0x1F;
    pos = 1;
    if (header.tag != 0x1F) {
        return true;
    }
    // The value 31 in the low five bits means at least one more tag byte must follow.
    if (available < 2) {
        log.AddError("premature end of BER encoding (A)");
        return false;
    }
    header.tag = 0;
    // Each byte adds 7 bits, most significant first. For example, 1F 81 01 gives (1 << 7) | 1 =
    // 129, and pos ends at 3.
    for (uint32_t count = 0;; ++count) {
        // Reaching 4 here means four bytes in a row all had the more-follows bit set.
        if (count == kMaxTagBytes) {
            log.AddError("cannot parse BER tag > 4 octets");
            return false;
        }
        if (pos >= available) {
            log.AddError("premature end of BER encoding (B)");
            return false;
        }
        const unsigned char b = bytes[pos++];
        header.tag = (header.tag << 7) | (b & 0x7F);
        if (!(b & kMoreFollows)) {
            return true;
        }
    }
}

// The length octets at bytes[pos]; `pos` ends after them.
bool ReadLength(const unsigned char* bytes, uint32_t available, AsnHeader& header, uint32_t& pos,
                LogBase& log, bool verbose) {
    if (pos >= available) {
        log.AddError("premature end of BER encoding (C)");
        return false;
    }
    const unsigned char first = bytes[pos++];
    // The indefinite form leaves dataLength at 0; the content ends at a later end-of-contents
    // marker instead.
    if (first == kIndefiniteLength) {
        header.indefiniteLength = true;
        if (verbose) {
            log.AddInfo("Indefinite length...");
        }
        return true;
    }
    // In the short form the byte is the length itself, so 05 means 5 content bytes.
    if (first < 0x80) {
        header.dataLength = first;
        return true;
    }
    // 80 itself is the indefinite form above, so the long form always counts 1 to 127 bytes.
    const uint32_t count = first & 0x7F;
    if (count > kMaxLengthBytes) {
        LogLongLengthError(log);
        return false;
    }
    // pos is at most `available` here, so the subtraction cannot wrap. The test makes sure all
    // `count` length bytes are present before any is read.
    if (count > available - pos) {
        log.AddError("premature end of BER encoding (D)");
        return false;
    }
    uint32_t length = 0;
    // Big-endian length bytes: 82 01 00 gives count 2 and length 0x0100 = 256.
    for (uint32_t i = 0; i < count; ++i) {
        length = (length << 8) | bytes[pos++];
    }
    header.dataLength = length;
    return true;
}

}  // namespace

bool ParseAsnHeader(const unsigned char* bytes, uint32_t available, AsnHeader& header, LogBase& log,
                    bool verbose) {
    OptionalLogContext context(log, "ParseAsnHeader", verbose);
    // Resetting first means a failed parse or an end-of-contents marker leaves no fields from an
    // earlier call.
    header = AsnHeader();
    if (!bytes || available == 0) {
        log.AddError("nothing to parse.");
        return false;
    }
    // An identifier byte of 0 is never passed to ReadIdentifier; only the pair 00 00 is accepted
    // here.
    if (bytes[0] == 0) {
        if (available < 2) {
            log.AddError("premature end of ASN encoding (A)");
            return false;
        }
        if (bytes[1] != 0) {
            log.AddError("Error in BER encoding: tag is zero but length is not.");
            return false;
        }
        header.endOfContents = true;
        header.headerLength = 2;
        if (verbose) {
            log.AddInfo("end-of-contents marker.");
        }
        return true;
    }
    uint32_t pos = 0;
    if (!ReadIdentifier(bytes, available, header, pos, log) ||
        !ReadLength(bytes, available, header, pos, log, verbose)) {
        return false;
    }
    header.headerLength = pos;
    // Requires only that the content starts inside the input; it does not check that all
    // dataLength bytes fit.
    if (header.dataLength > 0 && pos >= available) {
        log.AddError("premature end of BER encoding (E)");
        return false;
    }
    return true;
}
