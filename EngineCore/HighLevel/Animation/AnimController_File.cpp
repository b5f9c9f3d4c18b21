/*
 * Keeps the controller's settings in one file section, copies them between controllers and reports
 * the bank as a referenced resource. Save writes the bank's name, the object channel, the flags
 * and the thinning values, and Load must read them in that order. After reading, Load finds the
 * bank through the resource factory and adapts the flags to the record's version.
 */
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
namespace
{
// Hands the caller a reference to release, or null. The path is tested with its prefix, before the
// factory sees it.
AnimBank* LoadBank(const String& name)
{
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel ? kernel->GetResourceFactory() : nullptr;
    if (!factory)
        return nullptr;
    String path = kernel->GetResourcePathPrefix();
    path += name;
    if (!FileUtils::IsConfinedPath(path))
    {
        Log::WarningF(LogCategory::kLoadSave, "Animation bank name '%s' leaves the game's folders : ignored", name.GetBuffer());
        return nullptr;
    }
    return static_cast<AnimBank*>(factory->GetResource(AnimBank::kResourceType, path, String(), false));
}
}

bool AnimController::Load(File& file, uint32 version)
{
    // Dropped first, so a section that fails or names no bank leaves the controller without one.
    SetAnimBank(nullptr);
    if (!file.BeginReadSection())
        return false;
    // An empty section names nothing; what follows it belongs to the next one.
    const uint64 end = uint64(file.GetCursor()) + file.GetCurrentSectionSize();
    // Flags, channel and thinning values stay as they were.
    if (!file.GetCurrentSectionSize())
    {
        file.EndReadSection();
        return true;
    }
    // Each field is read only while the ones before stayed inside the section.
    const auto within = [&file, end] { return !file.HasReadPastEnd() && file.GetCursor() <= end; };
    // The names wait in locals until the whole section has proved readable.
    String bankName, channel;
    file >> bankName;
    if (version >= kVersionObjectChannel && within())
        file >> channel;
    if (version >= kVersionFlags && within())
        file >> iFlags >> fNearUpdateInterval >> fFarUpdateInterval >> fNearScreenSize >> fFarScreenSize;
    // Tested before EndReadSection, while the cursor still stands behind the last field.
    const bool read = within();
    file.EndReadSection();
    if (!read)
    {
        Log::Warning(LogCategory::kLoadSave, "Animation controller section is cut short");
        return false;
    }
    SetObjectChannel(channel);
    if (!bankName.IsEmpty())
        if (AnimBank* bank = LoadBank(bankName))
        {
            SetAnimBank(bank);
            // SetAnimBank holds its own reference; keeping this one too would leak the bank.
            bank->Release();
        }
    // The steps add up: version 40 gets all three, version 45 the last two, version 50 only the
    // last.
    if (version <= kLastVersionWithoutJointScale)
        iFlags |= kFlagIgnoreJointsScaleTracks;
    if (version < kVersionPlaybackFlag)
        iFlags |= kFlagPlaybackEnabled;
    if (version < kVersionObjectChannelFlags)
        iFlags &= ~kObjectChannelFlags;
    return true;
}

bool AnimController::Save(File& file) const
{
    if (!file.BeginWriteSection())
        return false;
    // Without a bank an empty name is written, which Load takes as none.
    file << (pAnimBank ? pAnimBank->GetName() : String()) << sObjectChannel;
    file << iFlags << fNearUpdateInterval << fFarUpdateInterval << fNearScreenSize << fFarScreenSize;
    return file.EndWriteSection();
}

bool AnimController::Copy(const AnimController* other)
{
    if (!other)
        return false;
    // The bank is shared, not duplicated.
    SetAnimBank(other->pAnimBank);
    // The ID is copied with its name, so the two stay matched.
    iObjectChannelID = other->iObjectChannelID;
    sObjectChannel = other->sObjectChannel;
    iFlags = other->iFlags;
    fNearUpdateInterval = other->fNearUpdateInterval;
    fFarUpdateInterval = other->fFarUpdateInterval;
    fNearScreenSize = other->fNearScreenSize;
    fFarScreenSize = other->fFarScreenSize;
    return true;
}

bool AnimController::CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool filtered) const
{
    return pAnimBank && ResourceSupport::SearchResource(*pAnimBank, AnimBank::kResourceType, kind, refs, filtered);
}
}
