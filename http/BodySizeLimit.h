#pragma once
// The limit on the size of one response body: HttpControl::maxContentLength (0: no limit), which
// bounds both what is taken from the connection for a body, however it is delimited, and what a
// gzip body expands to. A server cannot make the client hold more than that, however much it
// sends or however well its data compresses.
//
//   LimitedOutput limited(output, settings.maxContentLength);
//   reader.Read(limited);            // a write that would go beyond the limit is refused
//   limited.Exceeded();              // ... and said so: "Response body is larger than the
//                                    //     maximum allowed." with "maxContentLength"
//
//   LogBodyTooLarge(limit, log) // a gzip body that would expand beyond the limit: the
//                                    // same "Content length more than the maximum allowed..."
//                                    // with "maxContentLength" as a body found too long

#include <cstdint>

#include "net/OutputSink.h"

class LogBase;

class LimitedOutput : public OutputSink {
public:
    LimitedOutput(OutputSink& target, uint64_t limit) : target_(target), limit_(limit) {}

    bool Write(const unsigned char* bytes, uint32_t count, LogBase& log) override;
    uint64_t Size() const override { return target_.Size(); }
    void Clear() override { target_.Clear(); }
    bool Reserve(uint64_t count) override { return target_.Reserve(count); }
    DataBuffer* MemoryBuffer() override { return target_.MemoryBuffer(); }

    bool Exceeded() const { return exceeded_; }

private:
    OutputSink& target_;
    const uint64_t limit_;
    bool exceeded_ = false;
};

void LogBodyTooLarge(uint64_t limit, LogBase& log);
