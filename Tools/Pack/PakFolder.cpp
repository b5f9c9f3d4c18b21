#include "Tools/Pack/PakFolder.h"

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/FolderWriter.h"
#include "EngineCore/LowLevel/Foundation/FileSaver.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Pack/PakStreamWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace Quorin::Tools
{
using EngineCore::Array;
using EngineCore::Buffer;
using EngineCore::Crc32;
using EngineCore::Log;
namespace LogCategory = EngineCore::LogCategory;
using EngineCore::PakFile;
using EngineCore::String;

namespace
{
// Entries are read, checked and written this much at a time.
constexpr uint32 kReadPiece = 1u << 20;

bool ListFolder(const String& folder, Array<String>& names)
{
    DIR* directory = opendir(folder.GetBuffer());
    if (!directory)
    {
        Log::WarningF(LogCategory::kNone, "qelpack : cannot read the folder '%s'", folder.GetBuffer());
        return false;
    }
    while (const dirent* item = readdir(directory))
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
            names.Add(String(item->d_name));
    closedir(directory);
    std::sort(names.begin(), names.end(), [](const String& a, const String& b) { return a.Compare(b) < 0; });
    return true;
}

// The entries' paths by the checksum the reader files them under (it keeps the first of a checksum
// and never finds the second), and, below the version that stores the entries' flags, by the checksum
// of their data: the reader marks an entry whose data checksum an earlier one has as not present.
struct Seen
{
    EngineCore::IntegerHashTable<String> oPaths;
    EngineCore::IntegerHashTable<String> oData;
    uint8 iVersion = 0;
};

// False, saying why, when `key` is taken already.
bool Claim(EngineCore::IntegerHashTable<String>& keys, uint32 key, const String& path, const char* what, const char* why)
{
    if (const String* other = keys.Get(key))
    {
        Log::WarningF(LogCategory::kNone, "qelpack : '%s' has the %s checksum %08x of '%s': %s", path.GetBuffer(), what, key, other->GetBuffer(), why);
        return false;
    }
    return keys.Add(key, path);
}

// Lists every regular file under `root`/`relative`, in name order, as an entry with its options.
bool ListTree(const String& root, const String& relative, const Array<String>& storePatterns, Seen& seen, Array<PakStreamWriter::Source>& sources)
{
    String folder(root);
    if (!relative.IsEmpty())
    {
        folder += "/";
        folder += relative;
    }
    Array<String> names;
    if (!ListFolder(folder, names))
        return false;
    for (const String& name : names)
    {
        PakStreamWriter::Source source;
        source.sPath = relative;
        if (!source.sPath.IsEmpty())
            source.sPath += "/";
        source.sPath += name;
        source.sFile = folder;
        source.sFile += "/";
        source.sFile += name;

        struct stat status;
        if (lstat(source.sFile.GetBuffer(), &status) != 0)
        {
            Log::WarningF(LogCategory::kNone, "qelpack : cannot read '%s': %s", source.sFile.GetBuffer(), std::strerror(errno));
            return false;
        }
        if (S_ISDIR(status.st_mode))
        {
            if (!ListTree(root, source.sPath, storePatterns, seen, sources))
                return false;
            continue;
        }
        if (!S_ISREG(status.st_mode))
        {
            Log::WarningF(LogCategory::kNone, "qelpack : skipping '%s', which is not a regular file", source.sFile.GetBuffer());
            continue;
        }
        if (!Claim(seen.oPaths, Crc32::ComputeString(source.sPath.GetBuffer(), 0), source.sPath, "path", "the pack's reader would find only the first"))
            return false;
        for (const String& pattern : storePatterns)
            source.oOptions.bStore = source.oOptions.bStore || source.sPath.WildcardMatch(pattern.GetBuffer());
        if (sources.Add(source) == kNotFound)
            return false;
    }
    return true;
}

// Equal files pack to equal data, which packs before version 6 mark present only once.
bool ClaimData(Seen& seen, const String& path, uint32 crc)
{
    return seen.iVersion >= PakFile::kFirstStoredFlagsVersion ||
           Claim(seen.oData, crc, path, "data", "packs before version 6 mark only the first of a data checksum present (build version 6 or above)");
}
}

bool PakFolder::AddFolder(PakWriter& writer, const char* folder, const Array<String>& storePatterns)
{
    Seen seen;
    seen.iVersion = writer.GetOptions().iVersion;
    Array<PakStreamWriter::Source> sources;
    if (!folder || !ListTree(String(folder), String(), storePatterns, seen, sources))
        return false;
    for (const PakStreamWriter::Source& source : sources)
    {
        EngineCore::Array<uint8> bytes;
        if (!ToolArguments::ReadFileBytes("qelpack", source.sFile.GetBuffer(), bytes, 0xFFFFFFFFu - Buffer::kBlockHeaderSize) ||
            !ClaimData(seen, source.sPath, Crc32::Compute(bytes.GetCount(), bytes.GetData(), 0)) ||
            !writer.AddEntry(source.sPath.GetBuffer(), bytes.GetData(), bytes.GetCount(), source.oOptions))
            return false;
    }
    return true;
}

bool PakFolder::BuildFolder(const PakWriter::Options& options, const char* folder, const Array<String>& storePatterns, const char* path, uint32 threads,
                            uint32& entries)
{
    Seen seen;
    seen.iVersion = options.iVersion;
    Array<PakStreamWriter::Source> sources;
    if (!folder || !ListTree(String(folder), String(), storePatterns, seen, sources))
        return false;
    entries = sources.GetCount();
    // The reader compares the stored bytes' checksums.
    return PakStreamWriter::Write(options, sources, path, threads,
                                  [&seen](const PakStreamWriter::Source& source, uint32 storedCrc) { return ClaimData(seen, source.sPath, storedCrc); });
}

bool PakFolder::ReadEntry(PakFile& pack, const PakFile::PakFileEntry& entry, const std::function<bool(const uint8*, uint32)>& take)
{
    const uint8 version = pack.GetVersion();
    const bool storedForm = version >= PakFile::kFirstRangeVersion && entry.iStoredSize == entry.iUnpackedSize;
    const bool unpackedRanges = version >= PakFile::kFirstZlibLzmaVersion && entry.iStoredSize != entry.iUnpackedSize;
    Buffer piece;
    // A range from a later offset is added to what the buffer holds: each starts from empty.
    const auto readPiece = [&](uint32 at) { return piece.SetDataSize(0) && pack.OpenFile(entry.sPath, &piece, nullptr, at, kReadPiece); };
    if (entry.iUnpackedSize > 0 && storedForm)
    {
        // Ranges of an entry kept as it is are not checked by the reader: their checksum is summed
        // here before any of it is taken.
        uint32 crc = 0;
        for (uint32 at = 0; at < entry.iStoredSize; at += kReadPiece)
        {
            if (!readPiece(at))
                return false;
            crc = Crc32::Compute(piece.GetDataSize(), piece.GetData(), crc);
        }
        if (crc == entry.iCrc)
        {
            for (uint32 at = 0; at < entry.iStoredSize; at += kReadPiece)
                if (!readPiece(at) || !take(piece.GetData(), piece.GetDataSize()))
                    return false;
            return true;
        }
        // Not this form: the whole reading below tries both and says why when neither sums.
    }
    else if (entry.iUnpackedSize > 0 && unpackedRanges)
    {
        // The reader checks the stored bytes when the last range reaches the end, before it is taken.
        for (uint32 at = 0; at < entry.iUnpackedSize; at += kReadPiece)
            if (!readPiece(at) || !take(piece.GetData(), piece.GetDataSize()))
                return false;
        return true;
    }
    // NRV2B entries (whose codec unpacks whole buffers), empty ones and those of packs without ranges.
    uint32 size = 0;
    return pack.OpenFile(entry.sPath, &piece, &size) && take(piece.GetData(), piece.GetDataSize());
}

bool PakFolder::Extract(PakFile& pack, const char* folder)
{
    if (!folder || !*folder)
        return false;
    // Through the engine's confined writer: no entry name, and no link already in the folder, sends
    // the bytes outside it.
    const String root(folder);
    bool extracted = true;
    for (uint32 i = 0; i < pack.GetEntryCount(); ++i)
    {
        const String& path = pack.GetEntryAt(i).sPath;
        if (!EngineCore::FolderWriter::IsWritablePath(path))
        {
            Log::WarningF(LogCategory::kNone, "qelpack : refusing entry '%s': its path leaves the folder", path.GetBuffer());
            extracted = false;
            continue;
        }
        EngineCore::FileSaver::Stream file;
        if (!EngineCore::FolderWriter::BeginFile(root, path, file))
        {
            extracted = false;
            continue;
        }
        // The file takes the place of the old one only once the entry is read whole and checked.
        int error = 0;
        const bool read = ReadEntry(pack, pack.GetEntryAt(i), [&file, &error](const uint8* bytes, uint32 count) {
            const bool written = file.Write(bytes, count);
            error = written ? 0 : errno;
            return written;
        });
        const bool committed = read && file.Commit();
        if (!read && !error)
            Log::WarningF(LogCategory::kNone, "qelpack : cannot read entry '%s'", path.GetBuffer());
        else if (!committed)
            Log::WarningF(LogCategory::kNone, "qelpack : cannot write '%s/%s': %s", folder, path.GetBuffer(), std::strerror(error ? error : errno));
        extracted = extracted && committed;
    }
    return extracted;
}
}
