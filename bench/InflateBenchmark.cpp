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

void BM_Raw(benchmark::State& state, const std::string& corpusName) {
    const Corpus& corpus = TheCorpus(corpusName);
    const std::string& in = corpus.raw;

    DataBuffer ours;
    ours.EnsureCapacity(static_cast<uint32_t>(corpus.original.size() + 1024));
    LogNull log;
    auto decoder = std::make_unique<InflateState2>();
    libdeflate_decompressor* deflater = libdeflate_alloc_decompressor();
    Output libdeflate(corpus.original.size()), isal(corpus.original.size()),
        zlib(corpus.original.size());

    sidebyside::Run(
        state, static_cast<double>(corpus.original.size()),
        {{"ours",
          [&] {
              ours.Clear();
              decoder->reset(InflateState2::kWindowSize);
              MemoryDataSink sink(ours);
              decoder->setSink(&sink);
              decoder->inflateDataB(In(in), in.size(), log, false);
          },
          [&] { return Same(corpus.original, ours.GetData(), ours.GetSize()); }},
         {"libdeflate",
          [&] {
              libdeflate.ok =
                  libdeflate_deflate_decompress(deflater, in.data(), in.size(), libdeflate.data(),
                                                libdeflate.bytes.size(),
                                                &libdeflate.produced) == LIBDEFLATE_SUCCESS;
          },
          [&] {
              return libdeflate.ok && Same(corpus.original, libdeflate.data(), libdeflate.produced);
          }},
         {"isal",
          [&] {
              inflate_state st;
              isal_inflate_init(&st);
              st.crc_flag = ISAL_DEFLATE;
              st.next_in = const_cast<uint8_t*>(In(in));
              st.avail_in = static_cast<uint32_t>(in.size());
              st.next_out = isal.data();
              st.avail_out = static_cast<uint32_t>(isal.bytes.size());
              isal.ok = isal_inflate(&st) == ISAL_DECOMP_OK && st.block_state == ISAL_BLOCK_FINISH;
              isal.produced = st.total_out;
          },
          [&] { return isal.ok && Same(corpus.original, isal.data(), isal.produced); }},
         {"zlib",
          [&] {
              z_stream z{};
              inflateInit2(&z, -15);
              z.next_in = const_cast<Bytef*>(In(in));
              z.avail_in = static_cast<uInt>(in.size());
              z.next_out = zlib.data();
              z.avail_out = static_cast<uInt>(zlib.bytes.size());
              zlib.ok = inflate(&z, Z_FINISH) == Z_STREAM_END;
              zlib.produced = z.total_out;
              inflateEnd(&z);
          },
          [&] { return zlib.ok && Same(corpus.original, zlib.data(), zlib.produced); }}});
    libdeflate_free_decompressor(deflater);
}

void BM_Gzip(benchmark::State& state, const std::string& corpusName) {
    const Corpus& corpus = TheCorpus(corpusName);
    const std::string& in = corpus.gzip;

    DataBuffer oursIn;
    oursIn.Append(in.data(), static_cast<uint32_t>(in.size()));
    DataBuffer ours;
    ours.EnsureCapacity(static_cast<uint32_t>(corpus.original.size() + 1024));
    bool oursOk = true;
    LogNull log;
    libdeflate_decompressor* deflater = libdeflate_alloc_decompressor();
    Output libdeflate(corpus.original.size()), isal(corpus.original.size()),
        zlib(corpus.original.size());

    sidebyside::Run(
        state, static_cast<double>(corpus.original.size()),
        {{"ours", [&] { oursOk = Gzip::unGzip(oursIn, ours, log) && oursOk; },
          [&] { return oursOk && Same(corpus.original, ours.GetData(), ours.GetSize()); }},
         {"libdeflate",
          [&] {
              libdeflate.ok =
                  libdeflate_gzip_decompress(deflater, in.data(), in.size(), libdeflate.data(),
                                             libdeflate.bytes.size(),
                                             &libdeflate.produced) == LIBDEFLATE_SUCCESS;
          },
          [&] {
              return libdeflate.ok && Same(corpus.original, libdeflate.data(), libdeflate.produced);
          }},
         {"isal",
          [&] {
              inflate_state st;
              isal_inflate_init(&st);
              st.crc_flag = ISAL_GZIP;
              st.next_in = const_cast<uint8_t*>(In(in));
              st.avail_in = static_cast<uint32_t>(in.size());
              st.next_out = isal.data();
              st.avail_out = static_cast<uint32_t>(isal.bytes.size());
              isal.ok = isal_inflate(&st) == ISAL_DECOMP_OK && st.block_state == ISAL_BLOCK_FINISH;
              isal.produced = st.total_out;
          },
          [&] { return isal.ok && Same(corpus.original, isal.data(), isal.produced); }},
         {"zlib",
          [&] {
              z_stream z{};
              inflateInit2(&z, 31);
              z.next_in = const_cast<Bytef*>(In(in));
              z.avail_in = static_cast<uInt>(in.size());
              z.next_out = zlib.data();
              z.avail_out = static_cast<uInt>(zlib.bytes.size());
              zlib.ok = inflate(&z, Z_FINISH) == Z_STREAM_END;
              zlib.produced = z.total_out;
              inflateEnd(&z);
          },
          [&] { return zlib.ok && Same(corpus.original, zlib.data(), zlib.produced); }}});
    libdeflate_free_decompressor(deflater);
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
