/*
 * Runs the engine's zlib decompression over each fuzz input through the shared decoder harness.
 */
#include "EngineCore/LowLevel/Core/Compression.h"
#include "Fuzz/Core/DecoderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const Quorin::uint8* pData, size_t size)
{
    return Quorin::Fuzzing::RunDecoder(&Quorin::EngineCore::Compression::ZlibUncompress, pData, size);
}
