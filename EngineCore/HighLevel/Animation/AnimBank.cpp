/*
 * Loads, clears and saves the table of clips that an animated object can play. The clip table does
 * the reading and reference keeping, while this code brackets each change with the modifying state
 * and handles the file header.
 */
#include "EngineCore/HighLevel/Animation/AnimBank.h"

#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimResourceSupport.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
bool AnimBank::Create(Resource*& resource) { return AnimResourceSupport::Create<AnimBank>(resource, "Not enough memory to allocate anim Bank"); }

AnimBank::~AnimBank()
{
    SetModifying(true);
    Clear();
    SetModifying(false);
}

void AnimBank::Clear() { oClips.Clear(); }

bool AnimBank::Load()
{
    SetModifying(true);
    // The old clips go before the file is opened, so a failed open leaves the bank empty.
    Clear();
    File file;
    uint8 version = 0;
    if (!OpenForLoadAndReadHeader(file, version, kVersion))
    {
        SetModifying(false);
        return false;
    }
    // A copy: the clips loaded below push and pop prefixes of their own.
    oClips.Load(file, version, String(Kernel::GetInstance()->GetResourcePathPrefix()), "Animation bank clip table");
    file.Close();
    SetModifying(false);
    return true;
}

// OnLoaded runs only after a successful load, and its zero result also counts as failure.
bool AnimBank::Reload() { return Load() && OnLoaded() != 0; }

bool AnimBank::Save(const String& path) { return AnimResourceSupport::Save(*this, path); }
}
