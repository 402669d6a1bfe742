#pragma once
// InflateState2: the decoder of raw deflate data (stored, fixed-Huffman and dynamic-Huffman
// blocks with a 32 KB history), written as a resumable state machine that hands its output to
// a DataSink in 32768-byte pieces.
//
// Usage:
//   - Whole input in memory, into a byte buffer, with the CRC-32 of the output:
//       uint32_t crc = 0;
//       bool ok = InflateState2::InflateFromMemory(bytes, count, out, nullptr, log, false, crc);
//     ok is false only for an absent input, a sink that failed (out of memory, or more than
//     4 GB), an abort from the progress monitor, or an internal fault; the reasons go to `log`.
//   - Any sink, memory input:  setSink(&sink); inflateDataB(bytes, count, log, verbose);
//   - Any sink, streamed input: setSink(&sink); inflateDataC(source, log, verbose);
//
// How decoding ends. A truncated or damaged stream (cut short, a stored length whose
// complement does not match, block type 3, a Huffman code that is over-subscribed or, for
// literals/lengths, incomplete, a bit pattern no code assigns, a symbol outside the alphabet)
// ends decoding quietly, and the output produced up to that point stays delivered. Decoding
// also ends after the block that carries the last-block bit: bytes after it are not read.
// A distance reaching back beyond the start of the output reads zeros (the history starts
// zero-filled); it is not treated as an error.
//
// Output. Output is handed to the sink in pieces of 32768 bytes. When a piece is full the
// decoder asks the sink for its capacity: enough, and the piece is written; too little, and
// decoding ends. When decoding ends, the part piece is written if the sink will take it. So a
// sink sees pieces of exactly 32768 bytes, then the rest.
//
// Where a piece is built costs: a piece built in the decoder's own window must then be copied
// into the sink, and moved down in the window to serve as history. So where the sink offers room
// in place (a MemoryDataSink with spare capacity), and once a whole piece of this call's output
// lies in the sink just before that room, the next pieces are decoded straight into the sink:
// the output already there is the history, and handing a piece on is only bookkeeping. A sink
// that offers no room (or too little for a piece) gets its pieces from the window, as before.
//
// Objects are large (about 130 KB: the history, the output piece and the decoding tables);
// create them on the heap.

#include <cstddef>
#include <cstdint>

#include "compress/BitReader.h"
#include "compress/HuffmanTable.h"
#include "compress/InflateFastLoop.h"
#include "core/DataBuffer.h"

class DataSink;
class DataSource;
class LogBase;
class ProgressMonitor;

class InflateState2 {
public:
    // First-level widths of the decoding tables: wide enough that almost every symbol decodes
    // in one lookup, small enough that the tables stay in the first-level cache.
    static constexpr uint32_t kLiteralLengthRootBits = inflatefast::kLiteralLengthRootBits;
    static constexpr uint32_t kDistanceRootBits = inflatefast::kDistanceRootBits;
    static constexpr uint32_t kCodeLengthRootBits = 7;
    static_assert(kDistanceRootBits == 8, "match entries keep a distance slot in eight bits");

    using LiteralLengthTable = SizedHuffmanTable<kLiteralLengthRootBits, 288>;
    using LiteralLengthMultiSymbol = MultiSymbolTable<kLiteralLengthRootBits>;
    using DistanceTable = SizedHuffmanTable<kDistanceRootBits, 32>;
    using CodeLengthTable = SizedHuffmanTable<kCodeLengthRootBits, 19, 7>;

    // The size of one output piece, and of the history a back reference may reach.
    static constexpr uint32_t kWindowSize = 32768;

    // inflateDataC's failure codes (logged as "InflateErrorCode").
    static constexpr int32_t kErrorNoMemory = 1;     // the input buffer could not be allocated
    static constexpr int32_t kErrorSource = 2;       // the data source failed
    static constexpr int32_t kErrorSinkWrite = 3;    // the sink failed a write, or there is none
    static constexpr int32_t kErrorInternal = 4;     // the internal fault flag was set
    static constexpr int32_t kErrorAborted = 67812;  // the progress callback asked to abort

    // The input buffer of inflateDataC and the largest read it asks of its source.
    static constexpr uint32_t kSourceBufferSize = 4004000;
    static constexpr uint32_t kSourceReadSize = 4000000;

    // At a block header, no sink, error clear, history all zeros. Builds the shared
    // fixed-Huffman tables the first time.
    InflateState2();
    ~InflateState2();
    InflateState2(const InflateState2&) = delete;
    InflateState2& operator=(const InflateState2&) = delete;

    // Attaches the output sink (not owned; it must outlive the decoding calls). Without a sink
    // the decoding calls decode nothing and report false.
    void setSink(DataSink* sink) { sink_ = sink; }

    // Decodes one deflate stream held wholly in memory. Running out of input ends decoding (a
    // later call with the bytes that follow would resume it). True when the stream's last block
    // was decoded completely; false when it ended early for any reason (the sink's flags and
    // HadInternalError tell the reported failures apart). Verbose: logs under "inflateDataB".
    bool inflateDataB(const unsigned char* data, size_t count, LogBase& log, bool verbose);

    // Decodes one deflate stream read from `source` in reads of up to 4000000 bytes. False for a
    // reported failure (source, sink, abort, internal fault), with "Inflate from data source
    // failed." and "InflateErrorCode"; true otherwise, also for a truncated or damaged stream.
    bool inflateDataC(DataSource& source, LogBase& log, bool verbose);

    // Prepares for another stream: at a block header, no sink, the output queue of inflateDataC
    // emptied and `flushSize` its flush threshold. The history is kept, not cleared.
    void reset(uint32_t flushSize);

    // The internal fault: a decoding table would have had to hold a symbol outside its alphabet
    // or more entries than its storage. No stream, valid or not, can set it.
    bool HadInternalError() const { return error_; }

    // Decodes with the portable build of the hot loop even where the processor offers a faster
    // one (so that tests can hold the two against each other).
    void setPortableLoop(bool portable) { portableLoop_ = portable; }

    // Inflates `count` bytes at `data` (null: "No input data") into `out`, appending, through a
    // MemoryDataSink with CRC-32 switched on and the given progress monitor (may be null).
    // `crc32` receives the CRC-32 of the output. False, with the reason followed by "Inflate from
    // memory source failed." and "Compressed to uncompressed failed.", for an absent input, the
    // internal fault, a failed sink write, or an abort from the monitor.
    // With a limit (OutputLimit), `out` holds at most limit->maxBytes bytes (0: no limit): a
    // stream that expands beyond fails with "The inflated data is larger than allowed." and
    // limit->reached set.
    struct OutputLimit {
        uint64_t maxBytes = 0;
        bool reached = false;
    };
    static bool InflateFromMemory(const unsigned char* data, size_t count, DataBuffer& out,
                                  ProgressMonitor* monitor, LogBase& log, bool verbose,
                                  uint32_t& crc32, OutputLimit* limit = nullptr);

private:
    // The states of the decoder. A block header leads to the setup of one of the three block
    // types, then to its data; the end of a block leads back to a header, or to Finished after
    // the last block. Stopped is the end for a damaged stream or a refusing sink. The numbers
    // are those of the verbose log.
    enum class State : int8_t {
        BlockHeader = -1,           // BFINAL and BTYPE
        StoredHeader = 0,           // to a byte boundary, LEN and NLEN
        FixedHeader = 1,            // nothing to read: the fixed tables
        DynamicHeader = 2,          // HLIT, HDIST, HCLEN
        DynamicCodeLengthCode = 3,  // HCLEN three-bit lengths of the code-length code
        DynamicCodeLengths = 4,     // HLIT + HDIST code lengths, with repeats
        StoredData = 10,
        FixedData = 11,
        DynamicData = 12,
        Finished = 20,  // after the last block
        Stopped = 21,   // a damaged stream, or a sink that refused output
    };

    // What one state's step did: made progress (possibly into another state), or found that the
    // input ends before the next item. An item (a header field group, a symbol with its extra
    // bits, a length/distance pair) is consumed whole or not at all.
    enum class Step { Progress, NeedInput };

    // Runs the state machine until it finishes, stops, or needs input.
    void Run();
    Step ReadBlockHeader();
    Step ReadStoredHeader();
    Step CopyStoredData();
    Step ReadDynamicHeader();
    Step ReadCodeLengthCode();
    Step ReadCodeLengths();
    Step DecodeBlockData(const HuffmanTable& literals, const LiteralLengthMultiSymbol& multiSymbol,
                         const HuffmanTable& distances);
    // One symbol (or length/distance pair) at a time, checking that every bit is there before
    // taking any: for the last bytes of the input and of a piece, where the hot loop
    // (InflateFastLoop) has no margin.
    Step DecodeOneSlow(const HuffmanTable& literals, const HuffmanTable& distances);
    void EndBlock();
    void Stop() { state_ = State::Stopped; }

    // Output. The piece being built runs from pieceStart_ for kWindowSize bytes; the
    // kWindowSize bytes before pieceStart_ are history. Output before flushed_ has been handed
    // on; out_ is where the next byte goes. In the window, pieceStart_ is window_ +
    // kWindowSize; in place, the piece lies in the sink's room (inPlace_). Back references may
    // write up to inflatefast::kOutputOverrun bytes past the piece; both places have room.
    unsigned char* PieceEnd() const { return pieceStart_ + kWindowSize; }
    bool PieceFull() const { return out_ >= PieceEnd(); }
    // Hands the full piece on and places the next one (in place where it can).
    bool FlushPiece();
    // Hands the part piece to the sink at the end of a call, if it will take it.
    void FlushPartPiece();
    // The next piece starts at `pieceStart`, in the sink's room `room` (from the window or from
    // the room before it), or in the window, with the history and the output after
    // `pieceStart` copied there.
    void ContinueInPlace(unsigned char* pieceStart, unsigned char* room);
    void ContinueInWindow(unsigned char* pieceStart);
    // Hands `count` bytes at `bytes` on: written in place, to the queue or to the sink.
    bool HandOn(const unsigned char* bytes, uint32_t count);
    bool Emit(const unsigned char* bytes, uint32_t count);
    bool WriteToSink(const unsigned char* bytes, uint32_t count);
    bool FlushQueue();

    // What a back reference may write past a piece, in the window and in place.
    static constexpr uint32_t kWindowSlack = 512;
    static_assert(kWindowSlack >= inflatefast::kOutputOverrun);
    static constexpr uint32_t kRoomForPiece = kWindowSize + kWindowSlack;

    State state_ = State::BlockHeader;
    bool lastBlock_ = false;
    bool error_ = false;
    DataSink* sink_ = nullptr;
    LogBase* log_ = nullptr;  // during a decoding call
    bool verbose_ = false;

    BitReader input_;
    bool portableLoop_ = false;
    unsigned char* out_;
    unsigned char* pieceStart_;
    unsigned char* flushed_;
    bool inPlace_ = false;
    uint64_t handedOnThisCall_ = 0;  // bytes the sink took during the current call
    uint32_t storedLeft_ = 0;

    // The dynamic block header being read.
    uint32_t literalCodes_ = 0;
    uint32_t distanceCodes_ = 0;
    uint32_t codeLengthCodes_ = 0;
    uint32_t lengthsRead_ = 0;
    uint8_t codeLengthLengths_[19] = {};
    uint8_t codeLengths_[288 + 32] = {};

    // inflateDataC's output queue: pieces collect here until flushSize_ bytes are waiting.
    bool queueOutput_ = false;
    bool queueFailed_ = false;  // the queue could not grow
    DataBuffer queue_;
    uint32_t flushSize_ = kWindowSize;

    CodeLengthTable codeLengthTable_;
    LiteralLengthTable literalTable_;
    LiteralLengthMultiSymbol multiSymbolTable_;
    DistanceTable distanceTable_;

    alignas(64) unsigned char window_[2 * kWindowSize + kWindowSlack] = {};
};
