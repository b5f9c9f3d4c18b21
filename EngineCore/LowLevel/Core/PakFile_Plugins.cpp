#include "EngineCore/LowLevel/Core/PakFile.h"

#include "EngineCore/LowLevel/Core/PakFileInternals.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
using namespace PakFileInternals;

bool PakFile::AddIfPluginManifest(const uint8* path, uint32 length)
{
    if (!BytesBeginWith(path, length, "Plugins", 7) || !BytesEndWith(path, length, "Manifest.xml", 12))
        return true;
    bHasPlugins = true;
    if (aPluginManifests.AddEmpty() == kNotFound)
        return false;
    aPluginManifests[aPluginManifests.GetCount() - 1].AddData(length, reinterpret_cast<const char*>(path));
    return true;
}

void PakFile::ExtractPlugins(bool engineCheck, const String* game, String* pluginFolder)
{
    // Native code is checked above this layer: the kernel holds the step that checks and writes out
    // the plug-ins. It runs for a pack without plug-ins too, to name the game's own plug-in folder.
    if (!pluginFolder || CoreServices::ExtractNativePlugins(*this, engineCheck, game ? *game : String(), *pluginFolder))
        return;
    if (bHasPlugins)
        Log::WarningF(LogCategory::kNone, "Native plug-ins of '%s' are not extracted: no plug-in checks are installed", sName.GetBuffer());
    else
        pluginFolder->Empty();
}

bool PakFile::RemoveEntry(const String& path)
{
    // Kept streams point into the table.
    DropStreams();
    return aEntries.Remove(Crc32::ComputeString(path.GetBuffer(), 0));
}
}
