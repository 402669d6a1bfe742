#pragma once
// RandomWords: a source of 32-bit random words, and the two ways the library turns words into
// bytes. Every generator of the library (the R250 stream, the operating system's source) hands
// out bytes in this one shape, so callers see the same behaviour whichever sits behind it.
//
// - RandomBytes(n) appends ceil(n/4) words, each as its four bytes least significant first, and
//   trims the buffer back to n new bytes: 5 bytes take two words.
// - RandomNonZeroBytes(n) does the same with only the words none of whose four bytes is zero
//   (padding that must not contain a zero byte). After more than 100 words in a row were
//   rejected the source is re-seeded and the count starts over.
//
// Both return false when the source fails (the buffer then holds what it held before) or the
// buffer cannot grow (it then follows DataBuffer's rule for exhausted memory).

#include <cstdint>

class DataBuffer;

class RandomWords {
public:
    // More rejected words in a row than this re-seed the source.
    static constexpr int kMaxRejectedWords = 100;

    RandomWords() = default;
    virtual ~RandomWords();
    RandomWords(const RandomWords&) = delete;
    RandomWords& operator=(const RandomWords&) = delete;

    // The next word of the stream; false when the source cannot give one.
    virtual bool NextWord(uint32_t& word) = 0;
    // Starts the stream over from fresh seed material; false when the source cannot.
    virtual bool Reseed() = 0;

    bool RandomBytes(uint32_t count, DataBuffer& out);
    bool RandomNonZeroBytes(uint32_t count, DataBuffer& out);

private:
    bool AppendWords(uint32_t count, DataBuffer& out, bool nonZeroOnly);
    bool NextNonZeroWord(uint32_t& word);
};
