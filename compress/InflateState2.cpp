#include "compress/InflateState2.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "compress/DataSink.h"
#include "compress/DataSource.h"
#include "compress/MemoryDataSink.h"
#include "core/LogBase.h"
#include "core/Memory.h"

using namespace huffman;

namespace {

// The fixed-Huffman code of deflate, built once per process and shared by every decoder.
struct FixedTables {
    InflateState2::LiteralLengthTable literals;
    InflateState2::DistanceTable distances;
    InflateState2::LiteralLengthMultiSymbol multiSymbol;

    FixedTables() {
        uint8_t lengths[288];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        literals.Build(HuffmanTable::Alphabet::LiteralLength, lengths, 288);
        std::fill(lengths, lengths + 32, 5);
        distances.Build(HuffmanTable::Alphabet::Distance, lengths, 32);
        multiSymbol.Build(literals, distances);
    }
};

const FixedTables& Fixed() {
    static const FixedTables tables;  // thread-safe first construction
    return tables;
}

// The order in which a dynamic block sends the lengths of the code-length code.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// A log context that is opened only when verbose logging is on.
class VerboseContext {
public:
    VerboseContext(LogBase& log, bool verbose, const char* name) : log_(verbose ? &log : nullptr) {
        if (log_) {
            log_->OpenContext(name);
        }
    }
    ~VerboseContext() {
        if (log_) {
            log_->CloseContext();
        }
    }
    VerboseContext(const VerboseContext&) = delete;
    VerboseContext& operator=(const VerboseContext&) = delete;

private:
    LogBase* log_;
};

// Looks up the code that starts `used` bits into the reader's buffer and adds the bits it
// consumes to `used`. The caller checks `used` against the bits available afterwards.
uint32_t LookupAt(const HuffmanTable& table, const BitReader& in, uint32_t& used) {
    const uint32_t* entries = table.Entries();
    uint32_t entry = entries[in.PeekAt(used, table.RootBits())];
    if (entry & kSubtable) {
        used += table.RootBits();
        entry = entries[Value(entry) + in.PeekAt(used, SubtableBits(entry))];
    }
    used += CodeBits(entry);
    return entry;
}

}  // namespace

InflateState2::InflateState2()
    : out_(window_ + kWindowSize), pieceStart_(window_ + kWindowSize), flushed_(out_) {
    Fixed();
}

InflateState2::~InflateState2() = default;

void InflateState2::reset(uint32_t flushSize) {
    state_ = State::BlockHeader;
    lastBlock_ = false;
    error_ = false;
    sink_ = nullptr;
    input_.Clear();
    storedLeft_ = 0;
    queue_.Clear();
    flushSize_ = flushSize;
    // The last 32 KB of output become the history of the next stream (between calls the
    // output is always in the window).
    std::memmove(window_, out_ - kWindowSize, kWindowSize);
    out_ = pieceStart_ = flushed_ = window_ + kWindowSize;
}

// ---------------------------------------------------------------- the state machine
//
// Run() is the whole decoder: it calls the step of the current state until the state is
// Finished or Stopped, or a step finds that the input ends before its next item. Each step
// either consumes one whole item and moves on (possibly to another state), or consumes nothing
// and asks for input; so the machine can stop at any item boundary and resume there when more
// input arrives, with nothing but the state, the bit buffer and the window to remember.

void InflateState2::Run() {
    const FixedTables& fixed = Fixed();
    for (;;) {
        Step step = Step::Progress;
        switch (state_) {
            case State::BlockHeader:
                step = ReadBlockHeader();
                break;
            case State::StoredHeader:
                step = ReadStoredHeader();
                break;
            case State::FixedHeader:
                state_ = State::FixedData;
                break;
            case State::DynamicHeader:
                step = ReadDynamicHeader();
                break;
            case State::DynamicCodeLengthCode:
                step = ReadCodeLengthCode();
                break;
            case State::DynamicCodeLengths:
                step = ReadCodeLengths();
                break;
            case State::StoredData:
                step = CopyStoredData();
                break;
            case State::FixedData:
                step = DecodeBlockData(fixed.literals, fixed.multiSymbol, fixed.distances);
                break;
            case State::DynamicData:
                step = DecodeBlockData(literalTable_, multiSymbolTable_, distanceTable_);
                break;
            case State::Finished:
            case State::Stopped:
                return;
        }
        if (step == Step::NeedInput) {
            return;
        }
    }
}

void InflateState2::EndBlock() {
    state_ = lastBlock_ ? State::Finished : State::BlockHeader;
}

InflateState2::Step InflateState2::ReadBlockHeader() {
    if (!input_.Ensure(3)) {
        return Step::NeedInput;
    }
    lastBlock_ = input_.Take(1) != 0;
    const uint32_t type = input_.Take(2);
    switch (type) {
        case 0:
            state_ = State::StoredHeader;
            break;
        case 1:
            state_ = State::FixedHeader;
            break;
        case 2:
            state_ = State::DynamicHeader;
            break;
        default:
            if (verbose_) {
                log_->AddDataInt("inflateBuffer_blockType", static_cast<int32_t>(type));
                log_->AddInfo("return_3");
            }
            Stop();
            break;
    }
    return Step::Progress;
}

// ---------------------------------------------------------------- stored blocks

InflateState2::Step InflateState2::ReadStoredHeader() {
    const uint32_t padding = input_.BitsToByteBoundary();
    if (!input_.Ensure(padding + 32)) {
        return Step::NeedInput;
    }
    input_.Drop(padding);
    const uint32_t length = input_.Take(16);
    const uint32_t complement = input_.Take(16);
    if (length != (~complement & 0xFFFF)) {
        Stop();
        return Step::Progress;
    }
    storedLeft_ = length;
    state_ = State::StoredData;
    return Step::Progress;
}

// Stored bytes are copied as they are: first the whole bytes already in the bit buffer, then
// straight from the input, as much at a time as the piece and the input allow.
InflateState2::Step InflateState2::CopyStoredData() {
    while (storedLeft_) {
        if (PieceFull() && !FlushPiece()) {
            return Step::Progress;
        }
        size_t room = static_cast<size_t>(PieceEnd() - out_);
        while (storedLeft_ && room && input_.BitsAvailable() >= 8) {
            *out_++ = static_cast<unsigned char>(input_.Take(8));
            --storedLeft_;
            --room;
        }
        if (!storedLeft_ || !room) {
            continue;
        }
        // The bit buffer is empty now: the rest comes straight from the input.
        const size_t count = std::min<size_t>({storedLeft_, room, input_.BytesLeft()});
        if (count == 0) {
            return Step::NeedInput;
        }
        input_.TakeBytes(out_, count);
        out_ += count;
        storedLeft_ -= static_cast<uint32_t>(count);
    }
    EndBlock();
    return Step::Progress;
}

// ---------------------------------------------------------------- dynamic block headers

InflateState2::Step InflateState2::ReadDynamicHeader() {
    if (!input_.Ensure(14)) {
        return Step::NeedInput;
    }
    literalCodes_ = input_.Take(5) + 257;
    distanceCodes_ = input_.Take(5) + 1;
    codeLengthCodes_ = input_.Take(4) + 4;
    std::fill(std::begin(codeLengthLengths_), std::end(codeLengthLengths_), 0);
    lengthsRead_ = 0;
    state_ = State::DynamicCodeLengthCode;
    return Step::Progress;
}

InflateState2::Step InflateState2::ReadCodeLengthCode() {
    for (; lengthsRead_ < codeLengthCodes_; ++lengthsRead_) {
        if (!input_.Ensure(3)) {
            return Step::NeedInput;
        }
        codeLengthLengths_[kCodeLengthOrder[lengthsRead_]] = static_cast<uint8_t>(input_.Take(3));
    }
    switch (codeLengthTable_.Build(HuffmanTable::Alphabet::CodeLengths, codeLengthLengths_, 19)) {
        case HuffmanTable::BuildResult::Complete:
            lengthsRead_ = 0;
            state_ = State::DynamicCodeLengths;
            break;
        case HuffmanTable::BuildResult::InternalFault:
            error_ = true;
            Stop();
            break;
        default:  // an incomplete or over-subscribed code-length code
            Stop();
            break;
    }
    return Step::Progress;
}

// Code lengths 0..15 are sent as they are; 16 repeats the previous length 3..6 times, 17 and
// 18 give runs of 3..10 and 11..138 zeros. One run may cross from the literal/length lengths
// into the distance lengths (they form one sequence), but not past the end.
InflateState2::Step InflateState2::ReadCodeLengths() {
    const uint32_t total = literalCodes_ + distanceCodes_;
    while (lengthsRead_ < total) {
        // The longest item is a 7-bit code with 7 extra bits. One load tops the buffer up while
        // 8 input bytes are left, byte by byte near the end.
        if (input_.BytesLeft() >= 8) {
            input_.RefillFast();
        } else {
            input_.FillSlow();
        }
        const uint32_t available = input_.BitsAvailable();
        uint32_t used = 0;
        const uint32_t entry = LookupAt(codeLengthTable_, input_, used);
        if (used > available) {
            return Step::NeedInput;
        }
        if (entry & kInvalid) {  // a complete code-length code has no such entry
            Stop();
            return Step::Progress;
        }
        const uint32_t symbol = Value(entry);
        if (symbol < 16) {
            input_.Drop(used);
            codeLengths_[lengthsRead_++] = static_cast<uint8_t>(symbol);
            continue;
        }
        const uint32_t extraBits = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
        if (used + extraBits > available) {
            return Step::NeedInput;
        }
        const uint32_t repeat = (symbol == 18 ? 11 : 3) + input_.PeekAt(used, extraBits);
        if ((symbol == 16 && lengthsRead_ == 0) || lengthsRead_ + repeat > total) {
            Stop();
            return Step::Progress;
        }
        input_.Drop(used + extraBits);
        const uint8_t length = symbol == 16 ? codeLengths_[lengthsRead_ - 1] : 0;
        std::fill(codeLengths_ + lengthsRead_, codeLengths_ + lengthsRead_ + repeat, length);
        lengthsRead_ += repeat;
    }

    // An incomplete literal/length code ends decoding, an incomplete distance code does not
    // (its unassigned patterns stay invalid); an over-subscribed distance code leaves no
    // distance table at all, so the block ends at its first back reference.
    const auto literals =
        literalTable_.Build(HuffmanTable::Alphabet::LiteralLength, codeLengths_, literalCodes_);
    const auto distances = distanceTable_.Build(HuffmanTable::Alphabet::Distance,
                                                codeLengths_ + literalCodes_, distanceCodes_);
    if (literals == HuffmanTable::BuildResult::InternalFault ||
        distances == HuffmanTable::BuildResult::InternalFault) {
        error_ = true;
        Stop();
    } else if (literals != HuffmanTable::BuildResult::Complete) {
        Stop();
    } else {
        multiSymbolTable_.Build(literalTable_, distanceTable_);
        state_ = State::DynamicData;
    }
    return Step::Progress;
}

// ---------------------------------------------------------------- Huffman-coded data

// The hot loop (InflateFastLoop) decodes while the input and the piece leave it its margins;
// the careful decoder takes the symbols near their ends, one at a time.
InflateState2::Step InflateState2::DecodeBlockData(const HuffmanTable& literals,
                                                   const LiteralLengthMultiSymbol& multiSymbol,
                                                   const HuffmanTable& distances) {
    const State dataState = state_;
    const inflatefast::Tables tables = {multiSymbol.Entries(), literals.Entries(),
                                        distances.Entries()};
    for (;;) {
        if (PieceFull() && !FlushPiece()) {
            return Step::Progress;
        }
        if (input_.BytesLeft() >= inflatefast::kInputMargin) {
            const inflatefast::End end =
                portableLoop_ ? inflatefast::RunPortable(input_, out_, PieceEnd(), tables)
                              : inflatefast::Run(input_, out_, PieceEnd(), tables);
            if (end == inflatefast::End::EndOfBlock) {
                EndBlock();
                return Step::Progress;
            }
            if (end == inflatefast::End::BadCode) {
                Stop();
                return Step::Progress;
            }
            continue;  // the margin ran out: a full piece, or the last bytes of the input
        }
        if (DecodeOneSlow(literals, distances) == Step::NeedInput) {
            return Step::NeedInput;
        }
        if (state_ != dataState) {
            return Step::Progress;
        }
    }
}

InflateState2::Step InflateState2::DecodeOneSlow(const HuffmanTable& literals,
                                                 const HuffmanTable& distances) {
    input_.FillSlow();
    const uint32_t available = input_.BitsAvailable();
    uint32_t used = 0;
    const uint32_t entry = LookupAt(literals, input_, used);
    if (used > available) {
        return Step::NeedInput;
    }
    if (entry & kInvalid) {
        Stop();
        return Step::Progress;
    }
    if (entry & (kLiteral | kEndOfBlock)) {
        input_.Drop(used);
        if (entry & kLiteral) {
            *out_++ = static_cast<unsigned char>(Value(entry));
        } else {
            EndBlock();
        }
        return Step::Progress;
    }
    const uint32_t length = Value(entry) + input_.PeekAt(used, ExtraBits(entry));
    used += ExtraBits(entry);
    const uint32_t distanceEntry = LookupAt(distances, input_, used);
    if (used > available) {
        return Step::NeedInput;
    }
    if (distanceEntry & kInvalid) {
        Stop();
        return Step::Progress;
    }
    const uint32_t distance = Value(distanceEntry) + input_.PeekAt(used, ExtraBits(distanceEntry));
    used += ExtraBits(distanceEntry);
    if (used > available) {
        return Step::NeedInput;
    }
    input_.Drop(used);
    for (uint32_t i = 0; i < length; ++i, ++out_) {
        *out_ = out_[-static_cast<ptrdiff_t>(distance)];
    }
    return Step::Progress;
}

// ---------------------------------------------------------------- output

// The full piece is handed on; then the next piece goes where it costs least. In the sink's
// room, right after the piece just handed on, when the sink offers room and the last 32 KB it
// holds are this call's output (then they are the history, in place, and handing the next
// piece on copies nothing). Otherwise in the window: the history moves down to its start, one
// 32 KB copy per piece, and the sink later copies the piece once more.
// False when decoding has to end: the piece was not taken, or it was but the sink then stopped.
bool InflateState2::FlushPiece() {
    unsigned char* const pieceEnd = PieceEnd();
    if (!HandOn(flushed_, static_cast<uint32_t>(pieceEnd - flushed_))) {
        Stop();
        return false;
    }
    flushed_ = pieceEnd;
    unsigned char* const room =
        !queueOutput_ && handedOnThisCall_ >= kWindowSize ? sink_->Room(kRoomForPiece) : nullptr;
    if (room) {
        ContinueInPlace(pieceEnd, room);
    } else {
        ContinueInWindow(pieceEnd);
    }
    return state_ != State::Stopped;
}

void InflateState2::FlushPartPiece() {
    // A back reference may have written past a full piece just before the stream ended: the
    // full piece goes first, so that the bytes past it are handed on too.
    if (PieceFull() && !FlushPiece()) {
        return;
    }
    unsigned char* const end = std::min(out_, PieceEnd());
    if (end > flushed_ && HandOn(flushed_, static_cast<uint32_t>(end - flushed_))) {
        flushed_ = end;
    }
    if (inPlace_) {
        // Between calls the output waits in the window: the next call may have another sink.
        ContinueInWindow(pieceStart_);
    }
}

// The output from `pieceStart` on (all of it handed on) is what a back reference wrote past
// the last piece; it moves to `room` (in place it is there already).
void InflateState2::ContinueInPlace(unsigned char* pieceStart, unsigned char* room) {
    const size_t pending = static_cast<size_t>(out_ - pieceStart);
    if (room != pieceStart) {
        std::memcpy(room, pieceStart, pending);
    }
    pieceStart_ = flushed_ = room;
    out_ = room + pending;
    inPlace_ = true;
}

// The 32 KB before `pieceStart` become the window's history and the output after it, handed on
// or not, the start of its piece.
void InflateState2::ContinueInWindow(unsigned char* pieceStart) {
    const size_t pending = static_cast<size_t>(out_ - pieceStart);
    const size_t handedOn = static_cast<size_t>(flushed_ - pieceStart);
    std::memmove(window_, pieceStart - kWindowSize, kWindowSize + pending);
    pieceStart_ = window_ + kWindowSize;
    out_ = pieceStart_ + pending;
    flushed_ = pieceStart_ + handedOn;
    inPlace_ = false;
}

// In place the bytes are in the sink already: it only has to take them. A sink without the
// capacity for them is not offered them at all.
bool InflateState2::HandOn(const unsigned char* bytes, uint32_t count) {
    if (!inPlace_) {
        return Emit(bytes, count);
    }
    if (sink_->Capacity() < count || !sink_->WriteInPlace(count)) {
        return false;
    }
    handedOnThisCall_ += count;
    if (sink_->Aborted()) {
        Stop();
    }
    return true;
}

// Hands bytes on: to the sink, or in inflateDataC to the queue, which goes to the sink once it
// holds flushSize_ bytes. True when the bytes were taken (by the queue, at least); when they
// were taken but the sink refused the queue or asked to abort, decoding stops.
bool InflateState2::Emit(const unsigned char* bytes, uint32_t count) {
    if (!queueOutput_) {
        return WriteToSink(bytes, count);
    }
    if (!queue_.Append(bytes, count)) {
        queueFailed_ = true;
        return false;
    }
    if (queue_.GetSize() >= flushSize_ && !FlushQueue()) {
        Stop();
    }
    return true;
}

bool InflateState2::FlushQueue() {
    if (queue_.GetSize() == 0) {
        return true;
    }
    if (!WriteToSink(queue_.GetData(), queue_.GetSize())) {
        return false;
    }
    queue_.Clear();
    return true;
}

// True when the sink took all the bytes. A sink without the capacity for them is not offered
// them at all.
bool InflateState2::WriteToSink(const unsigned char* bytes, uint32_t count) {
    if (!sink_ || sink_->Capacity() < count || !sink_->Write(bytes, count)) {
        return false;
    }
    handedOnThisCall_ += count;
    if (sink_->Aborted()) {
        Stop();
    }
    return true;
}

// ---------------------------------------------------------------- entry points

bool InflateState2::inflateDataB(const unsigned char* data, size_t count, LogBase& log,
                                 bool verbose) {
    VerboseContext context(log, verbose, "inflateDataB");
    if (!sink_) {
        return false;  // output with nowhere to go would be lost
    }
    if (!data || count == 0) {
        if (verbose) {
            log.AddInfo("No data to inflate.");
        }
        return state_ == State::Finished;
    }
    log_ = &log;
    verbose_ = verbose;
    queueOutput_ = false;
    handedOnThisCall_ = 0;
    input_.SetInput(data, data + count);
    Run();
    FlushPartPiece();
    input_.SetInput(nullptr, nullptr);  // the caller's bytes are not kept; buffered bits are
    log_ = nullptr;
    return state_ == State::Finished;
}

bool InflateState2::inflateDataC(DataSource& source, LogBase& log, bool verbose) {
    log_ = &log;
    verbose_ = verbose;
    queueOutput_ = true;
    queueFailed_ = false;
    handedOnThisCall_ = 0;

    int32_t errorCode = 0;
    std::unique_ptr<unsigned char, decltype(&qvmem::Free)> buffer(
        sink_ ? static_cast<unsigned char*>(qvmem::Allocate(kSourceBufferSize)) : nullptr,
        &qvmem::Free);
    if (!sink_) {
        errorCode = kErrorSinkWrite;  // output with nowhere to go would be lost
    } else if (!buffer) {
        errorCode = kErrorNoMemory;
    }
    for (bool firstFill = true; buffer; firstFill = false) {
        // The input ran out (or there was none yet): keep its unread tail, read more after it.
        if (!firstFill) {
            log.AddInfo(input_.BitsAvailable() ? "Emergency refill..."
                                               : "Refilling source buffer...");
        }
        const size_t kept = input_.BytesLeft();
        if (kept) {
            std::memmove(buffer.get(), input_.Next(), kept);
        }
        uint32_t got = 0;
        const uint32_t room = static_cast<uint32_t>(kSourceBufferSize - kept);
        if (!source.ReadSource(buffer.get() + kept, std::min(kSourceReadSize, room), got, log)) {
            errorCode = kErrorSource;
            break;
        }
        input_.SetInput(buffer.get(), buffer.get() + kept + got);
        Run();
        // A read that brings nothing ends the input too, so that no source can keep us here.
        if (state_ == State::Finished || state_ == State::Stopped || got == 0 ||
            source.EndOfStream()) {
            break;
        }
    }
    FlushPartPiece();
    FlushQueue();
    input_.Clear();

    if (verbose && state_ == State::Finished) {
        log.AddInfo("Finished because state = -1 and lastBlock bit is set.");
    }
    if (verbose) {
        LogContext context(log, "inflator");
        log.AddDataInt("returnedFromLoc", static_cast<int32_t>(state_));
        log.AddDataInt64("progressMarker",
                         sink_ ? static_cast<int64_t>(sink_->BytesWritten()) : int64_t{0});
    }
    if (errorCode == 0) {
        if (error_) {
            errorCode = kErrorInternal;
        } else if (sink_ && sink_->Aborted()) {
            errorCode = kErrorAborted;
        } else if ((sink_ && sink_->WriteFailed()) || queueFailed_) {
            errorCode = queueFailed_ ? kErrorNoMemory : kErrorSinkWrite;
        }
    }
    log_ = nullptr;
    if (errorCode == 0) {
        return true;
    }
    log.AddError("Inflate from data source failed.");
    log.AddDataInt("InflateErrorCode", errorCode);
    if (errorCode == kErrorAborted) {
        log.AddError("Inflate aborted by application event callback.");
    }
    return false;
}

bool InflateState2::InflateFromMemory(const unsigned char* data, size_t count, DataBuffer& out,
                                      ProgressMonitor* monitor, LogBase& log, bool verbose,
                                      uint32_t& crc32, OutputLimit* limit) {
    crc32 = 0;
    const char* reason = nullptr;
    if (!data) {
        reason = "No input data";
    } else {
        std::unique_ptr<InflateState2> state(new (std::nothrow) InflateState2);
        MemoryDataSink sink(out, limit ? limit->maxBytes : 0);
        sink.EnableCrc32(true);
        sink.SetProgressMonitor(monitor);
        if (!state) {
            reason = "Out of memory.";
        } else {
            state->setSink(&sink);
            state->inflateDataB(data, count, log, verbose);
            if (state->HadInternalError()) {
                reason = "Internal error in huffman decoding.";
            } else if (sink.LimitReached()) {
                reason = "The inflated data is larger than allowed.";
                limit->reached = true;
            } else if (sink.WriteFailed()) {
                reason = "Sink write failed.";
            } else if (sink.Aborted()) {
                reason = "Inflate aborted by application event callback.";
            }
        }
        crc32 = sink.Crc32();
    }
    if (!reason) {
        return true;
    }
    log.AddError(reason);
    log.AddError("Inflate from memory source failed.");
    log.AddError("Compressed to uncompressed failed.");
    return false;
}
