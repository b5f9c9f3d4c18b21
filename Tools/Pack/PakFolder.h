#pragma once

#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "Tools/Pack/PakWriter.h"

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

    // Writes every entry of an open, readable pack under `folder`, creating subfolders. An entry whose
    // path would leave the folder is refused and reported; false when any entry was not written.
    static bool Extract(EngineCore::PakFile& pack, const char* folder);
};
}
