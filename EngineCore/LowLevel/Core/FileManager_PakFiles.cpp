/*
 * Keeps the list of mounted packs and answers lookups in it from the last added to the first, so a
 * later pack shadows earlier ones. A lookup first turns the caller's path into the one the pack
 * knows by taking off its mount prefix. aPakFiles changes here only with both oPakListMutex and
 * oPakReadMutex held, so a reader on either thread needs just one of them.
 */
#include "EngineCore/LowLevel/Core/FileManager.h"

#include "EngineCore/LowLevel/Core/FileManagerInternals.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstring>

namespace Quorin::EngineCore
{
// With the prefix "dlc", "data/dlc/a.txt" becomes "a.txt", while "dlcs/a.txt" gives null, as the
// prefix has to be followed by a slash. The result points into path and lives no longer than it.
const char* FileManager::GetPathInPakFile(const PakFile& pak, const char* path)
{
    const String& prefix = pak.GetMountPrefix();
    if (prefix.IsEmpty())
        return path;
    const uint32 length = prefix.GetCharCount();
    for (const char* at = std::strstr(path, prefix.GetBuffer()); at; at = std::strstr(at + 1, prefix.GetBuffer()))
        if (at[length] == '/')
            return at + length + 1;
    return nullptr;
}

bool FileManager::LoadFileFromPakFiles(String& path, Buffer& target, uint32* totalSize, uint32 offset, uint32 count)
{
    OrderedLock lock(oPakListMutex, kRankPakList);
    // Every pack is asked with the caller's path: a prefixed pack that lacks the file leaves no trace.
    for (uint32 i = aPakFiles.GetCount(); i-- > 0;)
    {
        const char* seen = GetPathInPakFile(*aPakFiles[i], path.GetBuffer());
        if (!seen)
            continue;
        String seenPath(seen);
        if (aPakFiles[i]->OpenFile(seenPath, &target, totalSize, offset, count))
        {
            // Only a hit changes the caller's path, to the form without the mount prefix.
            path = seenPath;
            return true;
        }
    }
    return false;
}

// The CRC doubles as the answer: zero means that no pack has the file, so a pack reporting zero is
// passed over.
uint32 FileManager::IsFileInPakFiles(const String& path)
{
    OrderedLock lock(oPakListMutex, kRankPakList);
    for (uint32 i = aPakFiles.GetCount(); i-- > 0;)
        if (const char* seen = GetPathInPakFile(*aPakFiles[i], path.GetBuffer()))
            if (const uint32 crc = aPakFiles[i]->GetFileCRC(String(seen)))
                return crc;
    return 0;
}

uint32 FileManager::GetUnpackedSizeInPakFiles(const String& path)
{
    OrderedLock lock(oPakListMutex, kRankPakList);
    uint32 stored = 0, unpacked = 0;
    for (uint32 i = aPakFiles.GetCount(); i-- > 0;)
        if (const char* seen = GetPathInPakFile(*aPakFiles[i], path.GetBuffer()))
            if (aPakFiles[i]->GetFileSizes(String(seen), stored, unpacked))
                return unpacked;
    return 0;
}

bool FileManager::AddPakFile(PakFile* pak, bool owned)
{
    if (!pak)
        return false;
    // A lent pack is noted before it is mounted, because RemoveAllPakFiles deletes a pack that is
    // absent from aLentPakFiles.
    if (!owned && aLentPakFiles.Add(pak) == kNotFound)
    {
        Log::WarningF(LogCategory::kNone, "Could not mount PAK '%s'", pak->GetName().GetBuffer());
        return false;
    }
    {
        OrderedLock list(oPakListMutex, kRankPakList);
        OrderedLock read(oPakReadMutex, kRankPakRead);
        if (aPakFiles.Add(pak) == kNotFound)
        {
            if (!owned)
                aLentPakFiles.RemoveAt(aLentPakFiles.GetCount() - 1);
            Log::WarningF(LogCategory::kNone, "Could not mount PAK '%s'", pak->GetName().GetBuffer());
            return false;
        }
    }
    // What was loaded may be shadowed by the new pack.
    ClearCurrent(pCurrentLoad, oCurrentLoadMutex, kRankCurrentLoad);
    for (uint32 i = 0; i < aLoadedFiles.GetCount(); ++i)
        ReleaseLoadEntry(aLoadedFiles.GetAt(i));
    aLoadedFiles.RemoveAll();
    iCachedBytes = 0;
    return true;
}

void FileManager::RemovePakFile(PakFile* pak)
{
    OrderedLock list(oPakListMutex, kRankPakList);
    OrderedLock read(oPakReadMutex, kRankPakRead);
    const uint32 index = aPakFiles.Find(pak);
    if (index != kNotFound)
        aPakFiles.RemoveAt(index);
    const uint32 lent = aLentPakFiles.Find(pak);
    if (lent != kNotFound)
        aLentPakFiles.RemoveAt(lent);
}

void FileManager::RemoveAllPakFiles()
{
    while (aPakFiles.GetCount())
    {
        PakFile* pak = aPakFiles[0];
        // Asked first, since RemovePakFile also strikes the pack from aLentPakFiles and it would
        // then look owned.
        const bool owned = aLentPakFiles.Find(pak) == kNotFound;
        RemovePakFile(pak);
        if (owned)
            delete pak;
    }
}
}
