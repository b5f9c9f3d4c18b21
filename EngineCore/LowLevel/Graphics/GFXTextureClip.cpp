/*
 * Keeps an ordered list of textures shown in turn over fDuration, and reads and writes it as a
 * file of texture names. Each texture in aFrames carries one reference of the clip's, taken by
 * AddFrame and given back by RemoveFrame. Load appends to the frames already there, so Reload
 * empties the clip first.
 */
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"

#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// A name is at least its length word.
constexpr uint32 kSmallestName = 4;
}

bool GFXTextureClip::Allocate(Resource*& resource)
{
    return ResourceSupport::Create<GFXTextureClip>(resource, "Not enough memory to allocate texture clip.");
}

GFXTextureClip::~GFXTextureClip() { RemoveAllFrames(); }

void GFXTextureClip::Release()
{
    if (DropReference())
        delete this;
}

// The result says only that a texture was given. When the array returns no place, index stays -1
// and no reference is taken.
bool GFXTextureClip::AddFrame(GFXTexture* texture, int32& index)
{
    index = -1;
    if (!texture)
        return false;
    const uint32 added = aFrames.Add(texture);
    if (added == kNotFound)
        return true;
    texture->AddRef();
    index = int32(added);
    return true;
}

void GFXTextureClip::RemoveFrame(uint32 index)
{
    if (index >= aFrames.GetCount())
        return;
    GFXTexture* texture = aFrames[index];
    // Taken out before the release, so the list never holds a texture that the release may have
    // destroyed. Later frames move down by one.
    aFrames.RemoveAt(index);
    texture->Release();
}

void GFXTextureClip::RemoveAllFrames()
{
    while (aFrames.GetCount())
        RemoveFrame(0);
}

GFXTexture* GFXTextureClip::GetFrameAt(float time) const
{
    const uint32 count = aFrames.GetCount();
    if (count == 0)
        return nullptr;
    const float factor = std::fabs(fDuration) < 1e-6f ? 0.0f : 1.0f / fDuration;
    const float t = time * factor;
    // Taking off the floor wraps the time, negative ones too: with 4 frames and a duration of 2,
    // time 4.5 gives 2.25, then 0.25 and frame 1, while -0.5 gives -0.25, then 0.75 and frame 3.
    const float index = float(count) * (t - std::floor(t));
    // A NaN or an index rounded up to the count shows the first frame.
    const uint32 frame = index >= 0.0f && index < float(count) ? uint32(index) : 0;
    return aFrames[frame < count ? frame : 0];
}

bool GFXTextureClip::CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const
{
    bool appended = false;
    // The append stands left of the || so that it runs for every frame, not just up to the first
    // success.
    for (const GFXTexture* texture : aFrames)
        appended = ResourceSupport::AppendResource(*texture, GFXTexture::kResourceType, kind, refs, onlyFlagged) || appended;
    return appended;
}

bool GFXTextureClip::Load()
{
    File file;
    uint8 version = 0;
    if (!ResourceSupport::OpenForLoad(*this, file, version, kVersion))
        return false;
    uint32 count = 0;
    file >> count;
    // Frames are named relative to the clip's own folder.
    const uint32 slash = GetName().FindLast("/");
    String prefix;
    if (slash != kNotFound)
        prefix.AddData(slash + 1, GetName().GetBuffer());
    ResourceFactory* factory = GetFactory();
    // Bounds the loop whatever count the file states: 40 bytes left allow at most 10 names.
    const uint64 room = (file.GetDataSize() - file.GetCursor()) / kSmallestName;
    for (uint32 i = 0; i < count && i < room && !file.HasReadPastEnd(); ++i)
    {
        String name;
        file >> name;
        if (file.HasReadPastEnd())
            break;
        String path = prefix;
        path += name;
        // A frame that cannot be had is skipped, so later frames move up and the clip still loads.
        Resource* texture = factory && !name.IsEmpty() ? factory->GetResource(GFXTexture::kResourceType, path, String(), false) : nullptr;
        if (!texture)
        {
            Log::Warning(LogCategory::kLoadSave, "Could not load texture");
            continue;
        }
        int32 index;
        AddFrame(static_cast<GFXTexture*>(texture), index);
        // Gives back the reference that came with GetResource; the clip keeps the one AddFrame
        // took.
        texture->Release();
    }
    // Older files carry no duration and leave fDuration as it was.
    if (version >= 2)
        file >> fDuration;
    file.Close();
    return true;
}

bool GFXTextureClip::Reload()
{
    RemoveAllFrames();
    return ResourceSupport::Reload(*this);
}

bool GFXTextureClip::Save(const String& path)
{
    return ResourceSupport::Save(*this, kVersion, path, [this](File& file) {
        // Written in the order Load reads: count, names, duration.
        file << aFrames.GetCount();
        for (const GFXTexture* texture : aFrames)
            file << texture->GetName();
        file << fDuration;
    });
}
}
