/*
 * Opens a pack and takes it down again. Open() works from the outside in: header, table bytes,
 * unscrambling, checksum, records, then the entry table that lookups use, each step relying on
 * sizes checked by the one before. The header's key, version and data start are kept in members
 * because later entry reads need them. A successful open leaves either an open file handle or the
 * data area in memory. Once the handle is open, failures go through FailOpen(), while Close() also
 * unmounts the pack and waits for a running read.
 */
#include "EngineCore/LowLevel/Core/PakFile.h"

#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/PakFileInternals.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Quorin::EngineCore
{
using namespace PakFileInternals;

PakFile::~PakFile() { Close(); }

uint32 PakFile::GetEntryPhase(uint8 version, uint32 tableLength, uint32 dataOffset)
{
    // With a 103-byte table, an entry at data offset 6 starts at key byte (103 + 6) % 4 = 1 below
    // version 4, and at key byte 0 from then on.
    return version >= kFirstEntryPhaseVersion ? 0 : (tableLength + dataOffset) % kKeyLength;
}

void PakFile::NormalizePath(String& path)
{
    // For an empty path the count minus 1 below would wrap around.
    if (path.IsEmpty())
        return;
    path.Replace('\\', '/');
    const uint32 last = path.GetCharCount() - 1;
    if (path[last] == '/')
        path.RemoveData(last, 1);
}

namespace
{
// The game name of a game entry: the path under `folder`, without "." and the extension. False for a
// path outside the folder, an empty name, or a name that would leave the folder (a "..", an absolute
// part, a NUL, a "\\" or a scheme).
bool ReadGameName(const uint8* path, uint32 length, const String& folder, const String& extension, String& name)
{
    const uint32 folderLength = folder.GetCharCount();
    const uint32 suffixLength = extension.GetCharCount() + 1;
    // The length test leaves at least one character for the name and keeps both reads inside the
    // path. With folder "Games/" and extension "ext", "Games/Demo.ext" has 14 bytes, more than 6 +
    // 4, its dot is at 14 - 4 = 10, and the name is "Demo". Only the dot is tested here; the
    // caller has already matched the extension.
    if (length <= folderLength + suffixLength || std::memcmp(path, folder.GetBuffer(), folderLength) != 0 || path[length - suffixLength] != '.')
        return false;
    name.Empty();
    name.AddData(length - folderLength - suffixLength, reinterpret_cast<const char*>(path + folderLength));
    return name.GetCharCount() == length - folderLength - suffixLength && FileUtils::IsConfinedPath(name) && name.FindFirstOf("\\:") == kNotFound;
}
}

bool PakFile::Open(const String& path, bool engineCheck, String* game, const String& gameExtension, uint32 baseOffset, String* pluginFolder,
                   bool keepInMemory)
{
    Close();
    sOpenFailure.Empty();
    const PakContext context{"PakFile::Open", path.GetBuffer(), &sOpenFailure};
    if (path.IsEmpty())
    {
        Report(context, "no path given");
        return false;
    }
    sName = path;
    pFile = FileUtils::OpenRegularStream(path.GetBuffer());
    if (!pFile)
    {
        Report(context, "cannot open the file: %s", FileUtils::GetOpenFailureText(errno));
        // No FailOpen() needed: there is no handle to close, and Close() has already emptied the
        // table.
        return false;
    }
    uint64 fileSize = 0;
    if (!GetStreamSize(pFile, fileSize) || fileSize > 0xFFFFFFFFu)
    {
        Report(context, "cannot read the file size, or the file is 4 GB or larger");
        return FailOpen();
    }
    PakHeader header;
    if (!ReadHeader(pFile, baseOffset, fileSize, header, context))
        return FailOpen();
    iVersion = header.iVersion;
    iFlags = header.iFlags;
    std::memcpy(aKey, header.aKey, kKeyLength);
    iHeaderLength = header.iHeaderLength;
    aLongHeaderValues[0] = header.aLongHeaderValues[0];
    aLongHeaderValues[1] = header.aLongHeaderValues[1];
    iBaseOffset = baseOffset;
    iFileSize = uint32(fileSize);
    // GetTableLength() works back from this: with base 100, a 33-byte header and a table end of
    // 533, the data starts at 633 and the table has 633 - 100 - 33 = 500 bytes.
    iDataStart = baseOffset + header.iTableEnd;

    Array<PakRecord> records;
    if (!ReserveRecords(records, header.iEntryCount, context))
        return FailOpen();
    const uint32 tableLength = header.GetTableLength();
    Buffer table;
    if (!table.Reserve(tableLength) || !table.SetDataSize(tableLength) || !ReadAt(pFile, uint64(baseOffset) + iHeaderLength, table.GetData(), tableLength))
    {
        Report(context, "cannot read the %u-byte entry table", tableLength);
        return FailOpen();
    }
    // The checksum covers the unscrambled bytes, so this has to come before CheckTableCrc().
    table.XorData(kKeyLength, aKey, 0, tableLength, 0);
    if (!CheckTableCrc(header, Crc32::Compute(tableLength, table.GetData(), 0), engineCheck, context))
        return FailOpen();

    RecordWalker walker(tableLength, header.iEntryCount, context);
    const bool walked = walker.Feed(table.GetData(), tableLength, [&](const PakRecord& record) {
        if (!CheckRecord(header, baseOffset, fileSize, record, context))
            return false;
        records.Add(record);
        return true;
    });
    // Feed() also succeeds when the bytes run out early; Finish() catches a table with fewer
    // records than the header counts.
    if (!walked || !walker.Finish() || !BuildEntryTable(header, table.GetData(), records, keepInMemory, aEntries, context))
        return FailOpen();

    // The game's folder as the caller gave it: a game entry lies under it, and its name stays there.
    const String gameFolder(game ? *game : String());
    bool gameFound = false;
    // The records hold positions into `table`, not copies of the paths, so it must stay unchanged
    // through this loop.
    for (const PakRecord& record : records)
    {
        const uint8* pathBytes = table.GetData() + record.iPathPosition;
        const uint32 length = record.iPathLength;
        if (!AddIfPluginManifest(pathBytes, length))
        {
            Report(context, "not enough memory for the plug-in manifests");
            return FailOpen();
        }
        if (game && !gameFound && BytesEndWith(pathBytes, length, gameExtension.GetBuffer(), gameExtension.GetCharCount()))
        {
            String name;
            if (!ReadGameName(pathBytes, length, gameFolder, gameExtension, name))
            {
                String path;
                path.AddData(length, reinterpret_cast<const char*>(pathBytes));
                Log::WarningF(LogCategory::kDebug, "Ignored game entry outside the game folder : %s", path.GetBuffer());
                // A later entry may still supply the name; if none does, `*game` keeps the folder
                // prefix.
                continue;
            }
            gameFound = true;
            *game = name;
            Log::MessageF(LogCategory::kDebug, "Found entry for : %s", game->GetBuffer());
        }
    }
    ExtractPlugins(engineCheck, game, pluginFolder);

    if (keepInMemory)
    {
        // Runs to the end of the file. The buffer begins at the data start, so ReadStored() uses
        // an entry's data offset as its index without adding iDataStart.
        const uint32 dataLength = iFileSize - iDataStart;
        if (!oMemoryData.Reserve(dataLength) || !oMemoryData.SetDataSize(dataLength) || !ReadAt(pFile, iDataStart, oMemoryData.GetData(), dataLength))
        {
            Report(context, "cannot read the %u-byte data area into memory", dataLength);
            return FailOpen();
        }
        std::fclose(pFile);
        pFile = nullptr;
    }
    return true;
}

// Returns false in every case, so that a failing step in Open() can clean up and leave in one
// statement.
bool PakFile::FailOpen()
{
    DropStreams();
    aEntries.RemoveAll();
    aPluginManifests.RemoveAll();
    oMemoryData.Reallocate(0);
    bHasPlugins = false;
    if (pFile)
        std::fclose(pFile);
    pFile = nullptr;
    return false;
}

void PakFile::Close()
{
    // Unmounted first: once this returns the file manager's worker no longer reads the pack.
    if (FileManager* manager = CoreServices::GetFileManager())
        manager->RemovePakFile(this);
    DropStreams();
    aEntries.RemoveAll();
    aPluginManifests.RemoveAll();
    bHasPlugins = false;
    // ReadStored() holds this mutex while it uses the handle or the memory data, so neither goes
    // away in the middle of a read.
    MutexLock lock(oReadMutex);
    oMemoryData.Reallocate(0);
    // A pack kept in memory gave up its handle in Open() and ends here, without the log line.
    if (!pFile)
        return;
    std::fclose(pFile);
    pFile = nullptr;
    Log::MessageF(LogCategory::kNone, "Closed PAK '%s'", sName.GetBuffer());
}
}
