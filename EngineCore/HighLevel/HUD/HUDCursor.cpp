/*
 * Gives HUD cursors their place among the resources without any content: loading reports failure
 * whatever the path, and saving only opens and closes the target file. Save brackets its work with
 * OnSaveBegin and OnSaveEnd, on failure too.
 */
#include "EngineCore/HighLevel/HUD/HUDCursor.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kSaveSizeHint = 1024 * 1024;
}

bool HUDCursor::Create(Resource*& resource) { return ResourceSupport::Create<HUDCursor>(resource, "Not enough memory to allocate HUDCursor", 0); }

bool HUDCursor::Load()
{
    String path;
    BuildFileNames(path, nullptr, false);
    return false;
}

bool HUDCursor::Reload() { return ResourceSupport::Reload(*this); }

bool HUDCursor::Save(const String& path)
{
    const bool named = !path.IsEmpty();
    OnSaveBegin(named);
    String target(path);
    // The own name stays inside the resource folders, as every save's does.
    if (!named && IsNameConfined())
        GetFileName(target);
    File file;
    // An empty target goes straight to the failure path. Closing is part of the test, so a file
    // that cannot be closed counts as not saved.
    if (!target.IsEmpty() && file.OpenForSave(target.GetBuffer(), false, kSaveSizeHint) && file.Close())
    {
        OnSaveEnd(named, true);
        return true;
    }
    Log::WarningF(LogCategory::kLoadSave, "Could not save HUDCursor '%s'", target.GetBuffer());
    OnSaveEnd(named, false);
    return false;
}
}
