#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "Tools/Pack/PakWriter.h"

#include <functional>

namespace Quorin::Tools
{
// Writes a pack of files on disk straight to disk, in bounded memory whatever their size: each file is
// read in pieces that a pool of workers compresses while the next are read, and the pieces are written
// in entry order, so that the pack is the same bytes whatever the number of workers. zlib entries are
// compressed in pieces of `kPieceLength` (each with the 32 KiB before it as its dictionary: one zlib
// stream all the same); LZMA and NRV2B entries are compressed whole, several at once while they fit the
// bound; an LZMA entry past it is encoded as it is read, straight into the pack (only the encoder's
// tables held), and an NRV2B one, whose codec takes whole buffers, is compressed whole alone.
class PakStreamWriter
{
public:
    struct Source
    {
        EngineCore::String sPath;
        EngineCore::String sFile;
        PakWriter::EntryOptions oOptions;
    };

    static constexpr uint32 kPieceLength = 1u << 20;
    // What the pieces being read, compressed and written hold at once, their input and output.
    static constexpr uint64 kMemoryBound = uint64(64) << 20;

    // Called as each entry is written, with its stored bytes' CRC-32; false stops the pack.
    using EntryCheck = std::function<bool(const Source& source, uint32 storedCrc)>;

    // `threads` workers compress, 0 for one per core. False, with a log line naming the file and the
    // reason, when a file cannot be read or the pack cannot be written; the file at `path` is then left
    // as it was.
    static bool Write(const PakWriter::Options& options, const EngineCore::Array<Source>& sources, const char* path, uint32 threads,
                      const EntryCheck& check);

    // The workers `threads` asks for (0 for one per core).
    [[nodiscard]] static uint32 GetWorkerCount(uint32 threads);
};
}
