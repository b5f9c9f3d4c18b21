/*
 * Checks a size claimed by file data against the bytes left after the cursor.
 */
#include "EngineCore/LowLevel/Core/FileBounds.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
bool FileBounds::Holds(const File& file, uint64 size, const char* what)
{
    // A cursor past the end leaves 0, where plain subtraction would wrap, as with cursor 120 in
    // 100 bytes.
    const uint64 remaining = file.GetCursor() < file.GetDataSize() ? file.GetDataSize() - file.GetCursor() : 0;
    if (size <= remaining)
        return true;
    Log::WarningF(LogCategory::kLoadSave, "%s of %llu bytes runs past the end of '%s' (%llu bytes left)", what, static_cast<unsigned long long>(size),
                  file.GetPath().GetBuffer(), static_cast<unsigned long long>(remaining));
    return false;
}
}
