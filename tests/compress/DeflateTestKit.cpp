/*
 * Builds the inputs and the reference outputs of the compression tests. Each generator draws from
 * one std::mt19937 made from its seed, so the same seed gives the same bytes, and Mixed
 * interleaves the text, record, run and noise generators on that one engine. All the zlib wrappers
 * go through one Deflate routine, which writes into a single preallocated buffer and must finish
 * in one Z_FINISH call. BitWriter packs deflate fields least significant bit first and Huffman
 * codes most significant bit first, and LengthCode, DistanceCode, Expand and FixedBlockStream turn
 * LZ77 items into expected bytes or fixed-Huffman streams. RecordingSink keeps each write and can
 * be made to accept only part of one.
 */
#include "tests/compress/DeflateTestKit.h"

#include <zlib.h>

#include "core/DataBuffer.h"
#include "core/Logger.h"
#include "core/StringBuffer.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace deflatekit {

Bytes AsBytes(const DataBuffer& buffer) {
    // An empty buffer gives an empty Bytes without reading GetData.
    return buffer.GetSize()
               ? Bytes(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize())
               : Bytes();
}

std::string LogText(Logger& log) {
    StringBuffer text;
    log.GetAsText(text);
    return text.GetString();
}

// ---------------------------------------------------------------- test data

Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(size, '\0');
    for (char& c : out) {
        // Only the low byte of each 32-bit draw is kept, so each output byte costs one draw.
        c = static_cast<char>(random() & 0xFF);
    }
    return out;
}

namespace {

// A vocabulary of made-up words whose use follows a skewed distribution, as in real text.
class Words {
public:
    // The word list takes its draws from the caller's engine, so building a Words moves that
    // engine on before any text is made.
    explicit Words(std::mt19937& random) : random_(random) {
        static const char* syllables[] = {"ka",  "lo", "mi", "ren", "sto", "vel", "da",  "quor",
                                          "tel", "an", "is", "ur",  "pe",  "xo",  "bri", "fen"};
        for (int i = 0; i < 400; ++i) {
            std::string word;
            // Each word has one to four syllables, so with 16 syllables the same word may appear
            // more than once in the list.
            const int count = 1 + static_cast<int>(random_() % 4);
            for (int s = 0; s < count; ++s) {
                word += syllables[random_() % 16];
            }
            words_.push_back(word);
        }
    }
    const std::string& Next() {
        // The square of a uniform number favours the first words strongly.
        const double u = std::uniform_real_distribution<double>(0, 1)(random_);
        // u lies in [0, 1), so the index stays below the size. For example, u = 0.5 gives 0.25 *
        // 400 = index 100, so half of all picks fall in the first quarter of the list.
        return words_[static_cast<size_t>(u * u * static_cast<double>(words_.size()))];
    }

private:
    std::mt19937& random_;
    std::vector<std::string> words_;
};

void AppendText(Bytes& out, size_t size, std::mt19937& random, Words& words) {
    static const char* tags[] = {"<item>",
                                 "</item>\n",
                                 "<title>",
                                 "</title>",
                                 "<link>http://",
                                 "</link>\n",
                                 "<description><![CDATA[",
                                 "]]></description>\n"};
    const size_t end = out.size() + size;
    while (out.size() < end) {
        // Out of 20 picks, one adds a tag, one a number, one ".\n" and the other seventeen a word,
        // with pick 3 adding a comma after it.
        const uint32_t pick = random() % 20;
        if (pick == 0) {
            out += tags[random() % 8];
        } else if (pick == 1) {
            out += std::to_string(random() % 100000);
        } else if (pick == 2) {
            out += ".\n";
        } else {
            out += words.Next();
            out += pick == 3 ? ", " : " ";
        }
    }
    // The last piece may run past the wanted size, so the output is cut back to exactly size
    // bytes.
    out.resize(end);
}

void AppendRecords(Bytes& out, size_t size, std::mt19937& random) {
    const size_t end = out.size() + size;
    uint32_t counter = random();
    while (out.size() < end) {
        // Each record is 16 bytes in native byte order: a rising counter, a byte value, a value
        // that varies only in its low 12 bits above a fixed base, and a fourth field that is
        // nonzero only when the counter is a multiple of 7.
        const uint32_t fields[4] = {counter++, static_cast<uint32_t>(random() % 256),
                                    static_cast<uint32_t>(0x3F800000u + random() % 4096),
                                    static_cast<uint32_t>(counter % 7 == 0 ? random() : 0)};
        out.append(reinterpret_cast<const char*>(fields), sizeof fields);
    }
    out.resize(end);
}

void AppendRuns(Bytes& out, size_t size, std::mt19937& random) {
    const size_t end = out.size() + size;
    while (out.size() < end) {
        // Each run is 1 to 600 bytes long. The default branch instead adds length % 40 random
        // bytes, which may be none.
        const size_t length = 1 + random() % 600;
        switch (random() % 3) {
            case 0:
                out.append(length, static_cast<char>(random()));
                break;
            case 1: {
                Bytes period(1 + random() % 20, '\0');
                for (char& c : period) {
                    c = static_cast<char>('a' + random() % 26);
                }
                for (size_t i = 0; i < length; ++i) {
                    out += period[i % period.size()];
                }
                break;
            }
            default:
                for (size_t i = 0; i < length % 40; ++i) {
                    out += static_cast<char>(random());
                }
                break;
        }
    }
    out.resize(end);
}

}  // namespace

Bytes TextLike(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Words words(random);
    Bytes out;
    AppendText(out, size, random, words);
    return out;
}

Bytes RunsAndPatterns(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out;
    AppendRuns(out, size, random);
    return out;
}

Bytes Mixed(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Words words(random);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        // Chunks are 4096 to 64095 bytes, capped at what is still missing. Half of them are text,
        // and the noise branch adds only a quarter of its chunk.
        const size_t chunk = std::min<size_t>(size - out.size(), 4096 + random() % 60000);
        switch (random() % 6) {
            case 0:
            case 1:
            case 2:
                AppendText(out, chunk, random, words);
                break;
            case 3:
                AppendRecords(out, chunk, random);
                break;
            case 4:
                AppendRuns(out, chunk, random);
                break;
            default:
                out += RandomBytes(chunk / 4, random());
                break;  // incompressible, shorter
        }
    }
    out.resize(size);
    return out;
}

// ---------------------------------------------------------------- zlib

namespace {

Bytes Deflate(const Bytes& data, int level, int strategy, int windowBits, int memLevel,
              size_t pieces, int flush) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, memLevel, strategy) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // Deflate is given one output buffer and never more room, so the buffer holds the bound plus
    // 64 bytes per flushed piece and 64 more for the finish.
    Bytes out(deflateBound(&stream, data.size()) + 64 * pieces + 64, '\0');
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const size_t step = pieces ? (data.size() + pieces - 1) / std::max<size_t>(pieces, 1) : 0;
    for (size_t offset = 0; pieces && offset < data.size(); offset += step) {
        const size_t count = std::min(step, data.size() - offset);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + offset));
        stream.avail_in = static_cast<uInt>(count);
        if (deflate(&stream, flush) != Z_OK) {
            throw std::runtime_error("deflate failed");
        }
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = pieces ? 0 : static_cast<uInt>(data.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        throw std::runtime_error("deflate did not finish");
    }
    // total_out counts only the bytes written, so the unused room at the end is dropped.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace

Bytes ZlibDeflateRaw(const Bytes& data, const ZlibOptions& options) {
    // A negative windowBits asks zlib for raw deflate with no header or trailer, and 16 + 15 below
    // asks for a gzip wrapper.
    return Deflate(data, options.level, options.strategy, -options.windowBits, options.memLevel, 0,
                   Z_NO_FLUSH);
}

Bytes ZlibDeflateRawFlushed(const Bytes& data, size_t pieces, int flush, int level) {
    return Deflate(data, level, Z_DEFAULT_STRATEGY, -15, 8, pieces, flush);
}

Bytes ZlibGzip(const Bytes& data, int level) {
    return Deflate(data, level, Z_DEFAULT_STRATEGY, 16 + 15, 8, 0, Z_NO_FLUSH);
}

bool ZlibInflate(const void* data, size_t size, int windowBits, Bytes& out) {
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK) {
        return false;
    }
    out.clear();
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = static_cast<uInt>(size);
    int result = Z_OK;
    char buffer[65536];
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        // Each round keeps the bytes inflate wrote into the 64 KB buffer, and the loop goes on
        // only while that buffer was filled completely.
        out.append(buffer, sizeof buffer - z.avail_out);
        // Z_OK with an output buffer left unfilled means the input ended before the stream.
    } while (result == Z_OK && z.avail_out == 0);
    inflateEnd(&z);
    return result == Z_STREAM_END;
}

uint32_t ZlibCrc32(const Bytes& data) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// ---------------------------------------------------------------- deflate by hand

void BitWriter::Put(uint32_t value, uint32_t bits) {
    // The value is masked to its width and placed above the bits still pending, then every full
    // byte is moved out, lowest byte first. For example, Put(5, 3) then Put(1, 5) gives 0b1101,
    // which is emitted as the byte 0x0D.
    bits_ |= uint64_t{value & ((uint64_t{1} << bits) - 1)} << count_;
    count_ += bits;
    while (count_ >= 8) {
        bytes_ += static_cast<char>(bits_ & 0xFF);
        bits_ >>= 8;
        count_ -= 8;
    }
}

void BitWriter::PutCode(uint32_t code, uint32_t length) {
    // Sends one bit at a time from the top bit down, because deflate stores Huffman codes in the
    // opposite bit order to its other fields.
    for (uint32_t i = length; i-- > 0;) {
        Put((code >> i) & 1, 1);
    }
}

void BitWriter::AlignToByte() {
    if (count_ % 8) {
        Put(0, 8 - count_ % 8);
    }
}

void BitWriter::PutByte(uint8_t byte) {
    Put(byte, 8);
}

Bytes BitWriter::Finish() {
    AlignToByte();
    return bytes_;
}

void BitWriter::StoredBlock(bool last, const Bytes& data) {
    BlockHeader(last, 0);
    AlignToByte();
    const uint32_t length = static_cast<uint32_t>(data.size());
    // LEN and then its ones' complement NLEN, each as 16 bits. Put masks them, so a length above
    // 65535 is cut to its low 16 bits.
    Put(length, 16);
    Put(~length & 0xFFFF, 16);
    for (char c : data) {
        PutByte(static_cast<uint8_t>(c));
    }
}

void BitWriter::FixedSymbol(uint32_t symbol) {
    // These are deflate's fixed literal/length codes. For example, symbol 200 gives 0x190 + 56 =
    // 0x1C8 in 9 bits, 256 gives 0 in 7 bits, and 287 gives 0xC7 in 8 bits.
    if (symbol < 144) {
        PutCode(0x30 + symbol, 8);
    } else if (symbol < 256) {
        PutCode(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
        PutCode(symbol - 256, 7);
    } else {
        PutCode(0xC0 + symbol - 280, 8);
    }
}

void BitWriter::FixedLiteral(uint8_t byte) {
    FixedSymbol(byte);
}

void BitWriter::FixedDistanceSymbol(uint32_t symbol) {
    PutCode(symbol, 5);
}

// For example, length 10 at distance 5 sends symbol 264 with no extra bits, then distance symbol 4
// with one extra bit of value 0.
void BitWriter::FixedMatch(uint32_t length, uint32_t distance) {
    const CodeWithExtra l = LengthCode(length);
    FixedSymbol(l.symbol);
    Put(l.extraValue, l.extraBits);
    const CodeWithExtra d = DistanceCode(distance);
    FixedDistanceSymbol(d.symbol);
    Put(d.extraValue, d.extraBits);
}

void BitWriter::DynamicCounts(uint32_t literalCodes, uint32_t distanceCodes) {
    static const uint8_t order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};
    Put(literalCodes - 257, 5);
    Put(distanceCodes - 1, 5);
    // HCLEN 15 announces all 19 code-length lengths. The sixteen symbols 0..12 and 16..18 each get
    // length 4, which makes a complete code of sixteen 4-bit codes in which 13..15 have no code.
    Put(19 - 4, 4);
    for (uint8_t symbol : order) {
        Put(symbol <= 12 || symbol >= 16 ? 4 : 0, 3);
    }
}

void BitWriter::CodeLengthSymbol(uint32_t symbol, uint32_t extraBits, uint32_t extraValue) {
    // Canonical codes follow symbol order, so 0..12 keep their own value and 16, 17 and 18 become
    // codes 13, 14 and 15.
    PutCode(symbol <= 12 ? symbol : symbol - 3, 4);  // canonical: 0..12, then 16..18
    Put(extraValue, extraBits);
}

void BitWriter::DynamicHeader(const std::vector<uint8_t>& literalLengths,
                              const std::vector<uint8_t>& distanceLengths) {
    DynamicCounts(static_cast<uint32_t>(literalLengths.size()),
                  static_cast<uint32_t>(distanceLengths.size()));
    for (const auto* lengths : {&literalLengths, &distanceLengths}) {
        for (uint8_t length : *lengths) {
            // Lengths 13..15 have no code-length symbol, and no repeat symbols are used, so every
            // length costs one 4-bit symbol.
            if (length > 12) {
                throw std::invalid_argument("code length above 12");
            }
            CodeLengthSymbol(length);
        }
    }
}

void BitWriter::CodedSymbol(const std::vector<uint8_t>& lengths, uint32_t symbol) {
    // Builds the canonical code: it counts the codes of each length, ignoring zeros, computes the
    // first code of each length, then steps past the earlier symbols of the same length. For
    // example, lengths {2,1,3,3} give first codes 0, 2 and 6, and symbol 3 ends up with code 7 in
    // 3 bits.
    uint32_t count[16] = {};
    for (uint8_t length : lengths) {
        ++count[length];
    }
    count[0] = 0;
    uint32_t next[16] = {};
    for (uint32_t bits = 1, code = 0; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    for (uint32_t s = 0; s < symbol; ++s) {
        if (lengths[s]) {
            ++next[lengths[s]];
        }
    }
    // A symbol of length 0 writes nothing.
    PutCode(next[lengths[symbol]], lengths[symbol]);
}

CodeWithExtra LengthCode(uint32_t length) {
    static const uint16_t base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    // Scans from the largest base down, so the first base not above the length is its symbol. For
    // example, 258 gives symbol 285 with no extra bits, and 257 gives symbol 284 with 5 extra bits
    // of value 30.
    for (uint32_t i = 29; i-- > 0;) {
        if (base[i] <= length) {
            return {257 + i, extra[i], length - base[i]};
        }
    }
    throw std::invalid_argument("length below 3");
}

CodeWithExtra DistanceCode(uint32_t distance) {
    for (uint32_t symbol = 30; symbol-- > 0;) {
        // Below symbol 4 each distance has its own symbol. Above that, each pair of symbols
        // doubles the range. For example, distance 100 gives symbol 13, with base (3 << 5) + 1 =
        // 97 and 5 extra bits of value 3.
        const uint32_t extra = symbol < 4 ? 0 : symbol / 2 - 1;
        const uint32_t base = symbol < 4 ? symbol + 1 : ((2 + symbol % 2) << extra) + 1;
        if (base <= distance) {
            return {symbol, extra, distance - base};
        }
    }
    throw std::invalid_argument("distance 0");
}

Bytes Expand(const std::vector<Lz77Item>& items) {
    Bytes out;
    for (const Lz77Item& item : items) {
        if (item.length == 0) {
            out += static_cast<char>(item.distance);
            continue;
        }
        for (uint32_t i = 0; i < item.length; ++i) {
            // Bytes are copied one at a time so that a match overlapping its own output repeats
            // it. For example, literal 'a' followed by length 3 at distance 1 gives "aaaa".
            const int64_t from = static_cast<int64_t>(out.size()) - item.distance;
            out += from < 0 ? '\0' : out[static_cast<size_t>(from)];
        }
    }
    return out;
}

Bytes FixedBlockStream(const std::vector<Lz77Item>& items) {
    BitWriter writer;
    // One final fixed-Huffman block holding every item, then the end-of-block symbol, padded to a
    // whole byte by Finish.
    writer.BlockHeader(true, 1);
    for (const Lz77Item& item : items) {
        if (item.length == 0) {
            writer.FixedLiteral(static_cast<uint8_t>(item.distance));
        } else {
            writer.FixedMatch(item.length, item.distance);
        }
    }
    writer.FixedEndOfBlock();
    return writer.Finish();
}

// ---------------------------------------------------------------- recording sink

Bytes RecordingSink::Joined() const {
    Bytes all;
    for (const Bytes& piece : pieces) {
        all += piece;
    }
    return all;
}

uint32_t RecordingSink::Put(const void* bytes, uint32_t count) {
    // The room left before failAfterBytes limits each write. For example, with a limit of 10 after
    // 8 bytes, a 5-byte write takes 2, and every later write takes 0 but is still recorded as an
    // empty piece.
    const uint64_t room = failAfterBytes > taken_ ? failAfterBytes - taken_ : 0;
    const uint32_t taken = static_cast<uint32_t>(std::min<uint64_t>(count, room));
    pieces.emplace_back(static_cast<const char*>(bytes), taken);
    taken_ += taken;
    return taken;
}

}  // namespace deflatekit
