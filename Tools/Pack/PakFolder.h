#pragma once

#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "Tools/Pack/PakWriter.h"

#include <functional>

namespace Quorin::Tools
{
// Moves packs to and from folders of files.
class PakFolder
{
public:
    // Adds every regular file under `folder`, in name order, with its path relative to the folder
    // ("/"-separated). Files whose path matches one of `storePatterns` ("*" matches any run) are stored
    // uncompressed. Symbolic links and special files are skipped with a warning; two paths of one
    // checksum, which the reader cannot tell apart, fail the whole folder, and so do two files of one
    // data checksum in a pack before version 6, which marks the second not present.
    static bool AddFolder(PakWriter& writer, const char* folder, const EngineCore::Array<EngineCore::String>& storePatterns);
    // The same entries written as a pack at `path` in bounded memory by `threads` workers (0 for one
    // per core; see PakStreamWriter): the same bytes whatever their number. `entries` receives how
    // many it holds.
    static bool BuildFolder(const PakWriter::Options& options, const char* folder, const EngineCore::Array<EngineCore::String>& storePatterns,
                            const char* path, uint32 threads, uint32& entries);

    // Hands the entry's bytes to `take` in pieces of at most 1 MiB; false when the entry cannot be read,
    // its checksum fails or `take` refuses. An entry kept as it is is checked before any piece is
    // given, a compressed one by the reader as its last piece is read: a caller keeps what it took
    // only once this returns true. Memory stays within the pieces and the
    // decoder's (an LZMA dictionary up to 64 MiB), except for NRV2B entries, whose codec unpacks only
    // whole buffers.
    static bool ReadEntry(EngineCore::PakFile& pack, const EngineCore::PakFile::PakFileEntry& entry, const std::function<bool(const uint8*, uint32)>& take);

    // Writes every entry of an open, readable pack under `folder`, creating subfolders. An entry whose
    // path would leave the folder is refused and reported; false when any entry was not written.
    static bool Extract(EngineCore::PakFile& pack, const char* folder);
};
}
