// Inflate speed: ours beside libdeflate, ISA-L's igzip and zlib, on the same compressed bytes in
// the same benchmark, taking turns (see SideBySide.h). Every decoder writes into an output buffer
// allocated once, outside the timed runs; rates are of output bytes; each output is compared
// with the original after the loop.
//
// Corpora:
//   mixed   100 MB of text, binary records and noise in turns (QV_BENCH_MB changes the size),
//           compressed by zlib at level 6
//   feed6   the 20 MB generated RSS feed (what the program inflates), zlib level 6
//   feed1   the same feed at level 1, nginx's default gzip level
//
//   BM_Raw/*:  InflateState2 into a MemoryDataSink (no CRC) vs libdeflate_deflate_decompress,
//           isal_inflate (raw) and zlib inflate (windowBits -15)
//   BM_Gzip/*: Gzip::unGzip (CRC-32 of the output) vs libdeflate_gzip_decompress, isal_inflate
//           (gzip) and zlib inflate (windowBits 31); all of them check the CRC
//
// Run: cmake -DQV_BUILD_BENCH=ON, then build-bench/bench/bench_inflate. The counters give each
// decoder's GB/s and ratio_<peer> = our time / the peer's time.

#include <benchmark/benchmark.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/RssFeedGenerator.h"
#include "bench/SideBySide.h"
#include "compress/Crc32.h"
#include "compress/Gzip.h"
#include "compress/InflateState2.h"
#include "compress/MemoryDataSink.h"
#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "tests/compress/DeflateTestKit.h"

namespace {

struct Corpus {
    std::string original;
    std::string raw;   // raw deflate
    std::string gzip;  // the same data as a gzip member
};

Corpus MakeCorpus(const char* name, std::string original, int level) {
    Corpus corpus;
    corpus.original = std::move(original);
    corpus.raw = deflatekit::ZlibDeflateRaw(corpus.original, {level});
    corpus.gzip = deflatekit::ZlibGzip(corpus.original, level);
    std::fprintf(stderr, "%s: %zu bytes, raw deflate %zu bytes (%.1f%%)\n", name,
                 corpus.original.size(), corpus.raw.size(),
                 100.0 * static_cast<double>(corpus.raw.size()) /
                     static_cast<double>(corpus.original.size()));
    return corpus;
}

const Corpus& TheCorpus(const std::string& name) {
    static std::map<std::string, Corpus> corpora;
    auto found = corpora.find(name);
    if (found != corpora.end()) {
        return found->second;
    }
    Corpus corpus;
    if (name == "mixed") {
        const char* megabytes = std::getenv("QV_BENCH_MB");
        const size_t size = (megabytes ? std::strtoul(megabytes, nullptr, 10) : 100) << 20;
        corpus = MakeCorpus("mixed", deflatekit::Mixed(size, 20240601), 6);
    } else {
        const int level = name == "feed1" ? 1 : 6;
        corpus = MakeCorpus(name.c_str(), benchfeed::MakeRssFeed(5000, 4000), level);
    }
    return corpora.emplace(name, std::move(corpus)).first->second;
}

bool Same(const std::string& original, const void* bytes, size_t size) {
    return size == original.size() && std::memcmp(bytes, original.data(), size) == 0;
}

// One decoder's output buffer, made once.
struct Output {
    explicit Output(size_t size) : bytes(size + 1024, '\0') {}
    std::string bytes;
    size_t produced = 0;
    bool ok = true;
    unsigned char* data() { return reinterpret_cast<unsigned char*>(bytes.data()); }
};

const unsigned char* In(const std::string& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

enum class Format { Raw, Gzip };

// libdeflate, ISA-L's igzip and zlib decoding the same input of one format, each into an output
// buffer of its own made once.
class PeerDecoders {
public:
    PeerDecoders(const std::string& original, const std::string& in, Format format)
        : original_(original),
          in_(in),
          format_(format),
          deflater_(libdeflate_alloc_decompressor()),
          libdeflate_(original.size()),
          isal_(original.size()),
          zlib_(original.size()) {}
    ~PeerDecoders() { libdeflate_free_decompressor(deflater_); }
    PeerDecoders(const PeerDecoders&) = delete;
    PeerDecoders& operator=(const PeerDecoders&) = delete;

    // Ours first, then the peers.
    std::vector<sidebyside::Contestant> After(sidebyside::Contestant ours) {
        return {std::move(ours),
                {"libdeflate", [this] { RunLibdeflate(); }, [this] { return Right(libdeflate_); }},
                {"isal", [this] { RunIsal(); }, [this] { return Right(isal_); }},
                {"zlib", [this] { RunZlib(); }, [this] { return Right(zlib_); }}};
    }

private:
    bool Right(Output& output) const {
        return output.ok && Same(original_, output.data(), output.produced);
    }

    void RunLibdeflate() {
        const auto decompress =
            format_ == Format::Raw ? libdeflate_deflate_decompress : libdeflate_gzip_decompress;
        libdeflate_.ok =
            decompress(deflater_, in_.data(), in_.size(), libdeflate_.data(),
                       libdeflate_.bytes.size(), &libdeflate_.produced) == LIBDEFLATE_SUCCESS;
    }

    void RunIsal() {
        inflate_state st;
        isal_inflate_init(&st);
        st.crc_flag = format_ == Format::Raw ? ISAL_DEFLATE : ISAL_GZIP;
        st.next_in = const_cast<uint8_t*>(In(in_));
        st.avail_in = static_cast<uint32_t>(in_.size());
        st.next_out = isal_.data();
        st.avail_out = static_cast<uint32_t>(isal_.bytes.size());
        isal_.ok = isal_inflate(&st) == ISAL_DECOMP_OK && st.block_state == ISAL_BLOCK_FINISH;
        isal_.produced = st.total_out;
    }

    void RunZlib() {
        z_stream z{};
        inflateInit2(&z, format_ == Format::Raw ? -15 : 31);
        z.next_in = const_cast<Bytef*>(In(in_));
        z.avail_in = static_cast<uInt>(in_.size());
        z.next_out = zlib_.data();
        z.avail_out = static_cast<uInt>(zlib_.bytes.size());
        zlib_.ok = inflate(&z, Z_FINISH) == Z_STREAM_END;
        zlib_.produced = z.total_out;
        inflateEnd(&z);
    }

    const std::string& original_;
    const std::string& in_;
    const Format format_;
    libdeflate_decompressor* const deflater_;
    Output libdeflate_, isal_, zlib_;
};

// Our output buffer's room, zero-filled once like the peers' output buffers (Output), so that
// no decoder pays the first touch of its output pages inside a timed run: with few iterations
// that cost alone would decide the ratio.
uint32_t OutputRoom(const Corpus& corpus) {
    return static_cast<uint32_t>(corpus.original.size() + 1024);
}

void BM_Raw(benchmark::State& state, const std::string& corpusName) {
    const Corpus& corpus = TheCorpus(corpusName);
    const std::string& in = corpus.raw;

    DataBuffer ours(OutputRoom(corpus));
    LogNull log;
    auto decoder = std::make_unique<InflateState2>();
    PeerDecoders peers(corpus.original, in, Format::Raw);

    sidebyside::Run(
        state, static_cast<double>(corpus.original.size()),
        peers.After({"ours",
                     [&] {
                         ours.Clear();
                         decoder->reset(InflateState2::kWindowSize);
                         MemoryDataSink sink(ours);
                         decoder->setSink(&sink);
                         decoder->inflateDataB(In(in), in.size(), log, false);
                     },
                     [&] { return Same(corpus.original, ours.GetData(), ours.GetSize()); }}));
}

void BM_Gzip(benchmark::State& state, const std::string& corpusName) {
    const Corpus& corpus = TheCorpus(corpusName);
    const std::string& in = corpus.gzip;

    DataBuffer oursIn;
    oursIn.Append(in.data(), static_cast<uint32_t>(in.size()));
    DataBuffer ours(OutputRoom(corpus));
    bool oursOk = true;
    LogNull log;
    PeerDecoders peers(corpus.original, in, Format::Gzip);

    sidebyside::Run(
        state, static_cast<double>(corpus.original.size()),
        peers.After(
            {"ours", [&] { oursOk = Gzip::unGzip(oursIn, ours, log) && oursOk; },
             [&] { return oursOk && Same(corpus.original, ours.GetData(), ours.GetSize()); }}));
}

// The CRC-32 alone, which the gzip road adds to the raw one.
void BM_Crc32(benchmark::State& state) {
    const std::string& original = TheCorpus("mixed").original;
    uint32_t ours = 0, zlib = 0, libdeflate = 0;
    sidebyside::Run(
        state, static_cast<double>(original.size()),
        {{"ours", [&] { ours = Crc32::Update(0, original.data(), original.size()); },
          [&] { return ours == deflatekit::ZlibCrc32(original); }},
         {"libdeflate", [&] { libdeflate = libdeflate_crc32(0, original.data(), original.size()); },
          [&] { return libdeflate == ours; }},
         {"zlib", [&] { zlib = deflatekit::ZlibCrc32(original); }, [&] { return zlib == ours; }}});
}

}  // namespace

BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Raw, mixed, std::string("mixed"))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Raw, feed6, std::string("feed6"))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Raw, feed1, std::string("feed1"))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Gzip, mixed, std::string("mixed"))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Gzip, feed6, std::string("feed6"))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

BENCHMARK_MAIN();
