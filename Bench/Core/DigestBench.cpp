// CRC-32 against zlib's crc32 (and a byte-table loop), MD5 and SHA-1 against OpenSSL, over the same
// buffers in the same run. Compare bytes_per_second of each pair at the same size.

#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/MD5.h"
#include "EngineCore/LowLevel/Foundation/SHA1.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

// Filled on first use and then shared by all the benchmarks here. The fixed seed gives every run
// the same bytes.
const std::vector<uint8_t>& Input()
{
    static const std::vector<uint8_t> bytes = [] {
        // The largest size, 1 << 20, is read from offset 1, so the buffer has to be longer than
        // that size; the 64 spare bytes cover it.
        std::vector<uint8_t> data((1 << 20) + 64);
        std::mt19937 generator(7);
        for (uint8_t& byte : data)
            byte = uint8_t(generator());
        return data;
    }();
    return bytes;
}

// One byte odd, so neither side runs on aligned input only.
const uint8_t* Start() { return Input().data() + 1; }

// `hash` takes (count, bytes) and must return a value that depends on the digest, because that
// value is all that keeps the compiler from dropping the work.
template <typename Hash>
void Run(benchmark::State& state, Hash hash)
{
    const uint32 count = uint32(state.range(0));
    const uint8_t* bytes = Start();
    for (auto _ : state)
        benchmark::DoNotOptimize(hash(count, bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * count);
}

void Crc32Engine(benchmark::State& state)
{
    Run(state, [](uint32 count, const uint8_t* bytes) { return Crc32::Compute(count, bytes, 0); });
}

// The engine's table path alone, as on a processor without carry-less multiply.
void Crc32EngineTables(benchmark::State& state)
{
    // The switch belongs to Crc32 as a whole, not to this benchmark. The former setting is put
    // back at the end; otherwise a later run of Crc32Engine would measure the tables too.
    const bool before = Crc32::SetHardwareFolding(false);
    Run(state, [](uint32 count, const uint8_t* bytes) { return Crc32::Compute(count, bytes, 0); });
    Crc32::SetHardwareFolding(before);
}

void Crc32Zlib(benchmark::State& state)
{
    Run(state, [](uint32 count, const uint8_t* bytes) { return crc32(0, bytes, count); });
}

// The plain one-byte-per-step loop over the 256-entry table.
void Crc32ByteTable(benchmark::State& state)
{
    Run(state, [](uint32 count, const uint8_t* bytes) {
        const uint32* table = Crc32::GetTable();
        // The register starts as all ones and is inverted on return, as CRC-32 requires to match
        // the other variants. With no input the result is ~0xFFFFFFFF, which is 0.
        uint32 c = 0xFFFFFFFFu;
        for (uint32 i = 0; i < count; ++i)
            c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
        return ~c;
    });
}

void Md5Engine(benchmark::State& state)
{
    // Handing back one digest byte is enough to tie the result to `Run`.
    Run(state, [](uint32 count, const uint8_t* bytes) {
        uint8 digest[MD5::kDigestSize];
        MD5::ComputeDigest(count, bytes, digest);
        return digest[0];
    });
}

void Sha1Engine(benchmark::State& state)
{
    Run(state, [](uint32 count, const uint8_t* bytes) {
        uint8 digest[SHA1::kDigestSize];
        SHA1::ComputeDigest(count, bytes, digest);
        return digest[0];
    });
}

template <const EVP_MD* (*Type)()>
void OpenSSLDigest(benchmark::State& state)
{
    // The digest type is fetched once, outside the timed loop.
    const EVP_MD* type = Type();
    Run(state, [type](uint32 count, const uint8_t* bytes) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        // The one-shot call also sets up its own context each time, which weighs most at the
        // 16-byte size.
        EVP_Digest(bytes, count, digest, nullptr, type, nullptr);
        return digest[0];
    });
}

// One list for all benchmarks keeps the sizes of each pair equal. Small sizes show the cost per
// call: for MD5 and SHA-1, 16 bytes fit one 64-byte block with their padding, while 64 bytes need
// a second block.
#define QUORIN_DIGEST_SIZES ->Arg(16)->Arg(64)->Arg(1024)->Arg(65536)->Arg(1 << 20)
BENCHMARK(Crc32Engine) QUORIN_DIGEST_SIZES;
BENCHMARK(Crc32EngineTables) QUORIN_DIGEST_SIZES;
BENCHMARK(Crc32Zlib) QUORIN_DIGEST_SIZES;
BENCHMARK(Crc32ByteTable) QUORIN_DIGEST_SIZES;
BENCHMARK(Md5Engine) QUORIN_DIGEST_SIZES;
BENCHMARK(OpenSSLDigest<EVP_md5>) QUORIN_DIGEST_SIZES;
BENCHMARK(Sha1Engine) QUORIN_DIGEST_SIZES;
BENCHMARK(OpenSSLDigest<EVP_sha1>) QUORIN_DIGEST_SIZES;
}
