#include "EngineCore/LowLevel/Core/FileManager.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileManagerInternals.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"

#include <algorithm>
#include <cerrno>

namespace Quorin::EngineCore
{
void FileManager::AddStreamedFile(File* file)
{
    if (!file)
        return;
    {
        OrderedLock lock(oStreamMutex, kRankStream);
        file->Reserve(kStreamWindow);
        if (aStreamedFiles.Find(file) == kNotFound)
            aStreamedFiles.Add(file);
    }
    WakeUp();
}

void FileManager::RemoveStreamedFile(File* file)
{
    OrderedLock lock(oStreamMutex, kRankStream);
    const uint32 index = aStreamedFiles.Find(file);
    if (index != kNotFound)
        aStreamedFiles.RemoveAt(index);
}

void FileManager::ClearStreamedFiles(bool freeMemory)
{
    OrderedLock lock(oStreamMutex, kRankStream);
    // Their readers would otherwise wait for data that nothing brings any more.
    for (File* file : aStreamedFiles)
        if (file)
            file->iStreamFlags.fetch_and(uint8(~File::kStreamFlagStreaming), std::memory_order_acq_rel);
    aStreamedFiles.RemoveAll(freeMemory);
}

uint32 FileManager::GetStreamedFileCount()
{
    OrderedLock lock(oStreamMutex, kRankStream);
    return aStreamedFiles.GetCount();
}

bool FileManager::ThreadStreamFromDisk(File& file, const String& path, uint32 knownTotal, bool& refused)
{
    std::FILE* source = ThreadOpenFromDisk(path.GetBuffer());
    refused = !source && errno == EINVAL;
    if (!source)
        return false;
    file.iTotalSize = std::max(knownTotal, FileUtils::GetFileSize(source));
    const bool filled = ReadIntoRoom(source, file, file.iStreamOffset, file.GetCapacity());
    std::fclose(source);
    return filled;
}

bool FileManager::ThreadStreamFiles()
{
    OrderedLock lock(oStreamMutex, kRankStream);
    if (aStreamedFiles.GetCount() == 0)
        return false;
    for (uint32 i = 0; i < aStreamedFiles.GetCount();)
    {
        File* file = aStreamedFiles[i];
        if (!file || !file->bOpen)
        {
            aStreamedFiles.RemoveAt(i);
            continue;
        }
        bool more = true;
        // A reader holding the file is served on a later pass.
        if (TryLockInOrder(file->oMutex, kRankStreamedFile))
        {
            // What is not a regular file ends the stream: waiting for more would warn on every pass.
            bool refused = false;
            const uint32 room = file->GetCapacity() - file->GetDataSize();
            const uint8 source = file->GetStreamFlags() & (File::kStreamFlagPak | File::kStreamFlagDisk | File::kStreamFlagCallback);
            if (room == 0)
            {
                // The window is full until the reader takes data off it.
            }
            else if (source & File::kStreamFlagPak)
            {
                // The requested path: the resolved one lost the prefix its pack is mounted under.
                String path(file->sRequestedPath);
                const uint32 before = file->GetDataSize();
                more = file->iStreamOffset < file->iTotalSize &&
                       LoadFileFromPakFiles(path, *file, &file->iTotalSize, file->iStreamOffset, room);
                if (more)
                    file->iStreamOffset += file->GetDataSize() - before;
            }
            else if (source == File::kStreamFlagDisk)
                more = ThreadStreamFromDisk(*file, file->sPath, 0, refused);
            else
            {
                String path(source == File::kStreamFlagCallback ? file->sPath : file->sRequestedPath);
                float progress = 0.0f;
                uint32 dataOffset = file->iStreamOffset;
                uint32 total = file->iTotalSize;
                if (source == File::kStreamFlagCallback)
                    File::CallOpenFileCallback(path, *file, progress, dataOffset, total);
                else
                {
                    OrderedLock write(oWriteMutex, kRankWrite);
                    // Read where the callback says the bytes are now: a file still arriving moves
                    // to its own path once whole.
                    if (File::CallOpenFileCallback(path, *file, progress, dataOffset, total) && progress > 0.0f && (source & File::kStreamFlagDisk) &&
                        file->GetCapacity() > file->GetDataSize())
                        more = ThreadStreamFromDisk(*file, path, total, refused) || (progress < 1.0f && !refused);
                }
            }
            UnlockInOrder(file->oMutex, kRankStreamedFile);
        }
        if (more)
        {
            ++i;
            continue;
        }
        file->iStreamFlags.fetch_and(uint8(~File::kStreamFlagStreaming), std::memory_order_acq_rel);
        aStreamedFiles.RemoveAt(i);
    }
    return true;
}
}
