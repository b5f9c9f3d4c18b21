#include "EngineCore/HighLevel/Animation/AnimBank.h"

#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimFileBounds.h"
#include "EngineCore/HighLevel/Animation/AnimResourceSupport.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"

namespace Quorin::EngineCore
{
namespace
{
// Before this version a clip's index is its position in the file.
constexpr uint8 kVersionClipIndex = 2;
}

bool AnimBank::Create(Resource*& resource) { return AnimResourceSupport::Create<AnimBank>(resource, "Not enough memory to allocate anim Bank"); }

AnimBank::~AnimBank()
{
    SetModifying(true);
    Clear();
    SetModifying(false);
}

bool AnimBank::SetClip(uint32 index, AnimClip* clip)
{
    uint32 at;
    if (aClips.SearchIndex(index, at))
    {
        AnimClip*& held = aClips.GetAt(at);
        if (held == clip)
            return true;
        held->Release();
        if (clip)
            held = static_cast<AnimClip*>(clip->AddRef());
        else
            aClips.RemoveAt(at);
    }
    else
    {
        if (!clip)
            return true;
        if (!aClips.Add(index, clip))
            return false;
        clip->AddRef();
    }
    SetModified(true, true);
    return true;
}

AnimClip* AnimBank::GetClip(uint32 index) const
{
    AnimClip* const* clip = aClips.Get(index);
    return clip ? *clip : nullptr;
}

void AnimBank::Clear()
{
    for (AnimClip* clip : aClips.GetValues())
        clip->Release();
    aClips.RemoveAll(true);
    SetModified(true, true);
}

uint32 AnimBank::CollectReferencedResources(Array<ResourceRef>& references) const
{
    uint32 added = 0;
    for (const AnimClip* clip : aClips.GetValues())
    {
        const ResourceRef reference{uint8(AnimClip::kResourceType), clip->GetName()};
        if (references.Find(reference) == kNotFound && references.Add(reference) != kNotFound)
            ++added;
    }
    return added;
}

bool AnimBank::Load()
{
    SetModifying(true);
    Clear();
    File file;
    uint8 version = 0;
    if (!OpenForLoadAndReadHeader(file, version, kVersion))
    {
        SetModifying(false);
        return false;
    }
    LoadClips(file, version);
    file.Close();
    SetModifying(false);
    return true;
}

void AnimBank::LoadClips(File& file, uint8 version)
{
    uint32 count = 0;
    file >> count;
    // Each entry holds at least a name's length, and an index from version 2 on.
    const uint64 minEntrySize = version < kVersionClipIndex ? 4 : 8;
    if (!AnimFileBounds::Holds(file, count * minEntrySize, "Animation bank clip table"))
        return;
    ResourceFactory* factory = GetFactory();
    // A copy: the clips loaded below push and pop prefixes of their own.
    const String prefix(Kernel::GetInstance()->GetResourcePathPrefix());
    for (uint32 i = 0; i < count; ++i)
    {
        uint32 index = i;
        if (version >= kVersionClipIndex)
            file >> index;
        String name;
        file >> name;
        if (name.IsEmpty() || !factory)
            continue;
        String path(prefix);
        path += name;
        Resource* clip = factory->GetResource(AnimClip::kResourceType, path, String(), false);
        if (!clip)
            continue;
        SetClip(index, static_cast<AnimClip*>(clip));
        clip->Release();
    }
}

bool AnimBank::Reload() { return Load() && OnLoaded() != 0; }

bool AnimBank::Save(const String& path) { return AnimResourceSupport::Save(*this, path); }

void AnimBank::WriteContent(File& file) const
{
    file << aClips.GetCount();
    for (uint32 i = 0; i < aClips.GetCount(); ++i)
        file << aClips.GetKeyAt(i) << aClips.GetAt(i)->GetName();
}
}
