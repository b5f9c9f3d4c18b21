/*
 * Builds one map resource of a chosen kind from option and value pairs and saves it. The
 * constructor registers the resource types with the document's own factory and creates the
 * resource; Apply then changes it one option at a time, and Save writes it out. The kind picks the
 * accepted options, the type created and the name used in messages. Creation may yield null, which
 * Apply and Save each turn into a message and a false result.
 */
#include "Tools/Maps/MapDocument.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureCube.h"
#include "Tools/Common/ToolArguments.h"

#include <bit>
#include <limits>

namespace Quorin::Tools
{
using namespace EngineCore;

namespace
{
// Both tables are indexed by MapDocument::Kind, so their order must follow that enum.
constexpr uint32 kTypes[] = {GFXTextureClip::kResourceType, GFXTextureCube::kResourceType, GFXRenderMap::kResourceType};
constexpr const char* kKindNames[] = {"texture clip", "cube texture", "render map"};
// Below this the engine's clip stops on its first frame.
constexpr float kLeastDuration = 0.000001f;
}

MapDocument::MapDocument(Kind kind) : eKind(kind)
{
    oFactory.SetCreateFunction(GFXTexture::kResourceType, &GFXTexture::Allocate);
    oFactory.SetCreateFunction(GFXTextureClip::kResourceType, &GFXTextureClip::Allocate);
    oFactory.SetCreateFunction(GFXTextureCube::kResourceType, &GFXTextureCube::Allocate);
    oFactory.SetCreateFunction(GFXRenderMap::kResourceType, &GFXRenderMap::Allocate);
    pResource = oFactory.CreateResource(kTypes[kind], "map", String(), false);
}

MapDocument::~MapDocument()
{
    // Runs before the members are destroyed, so the factory still exists when its resource is
    // released.
    if (pResource)
        pResource->Release();
}

bool MapDocument::Apply(const std::string& option, const std::string& value)
{
    if (!pResource)
        return ToolArguments::Refuse("not enough memory for the %s", kKindNames[eKind]);
    if (eKind == kTextureClip)
    {
        GFXTextureClip& clip = *static_cast<GFXTextureClip*>(pResource);
        float duration = 0.0f;
        // The flag is set only after the value parses, so a refused duration does not count as
        // given. The comma expression ends in that assignment, which makes the whole result true.
        if (option == "--duration")
            return (!bDurationGiven || ToolArguments::Refuse("the duration is given twice")) &&
                   ToolArguments::ParseNumber(value, duration, kLeastDuration, std::numeric_limits<float>::max()) &&
                   (clip.SetDuration(duration), bDurationGiven = true);
        if (option != "--frame")
            return false;
        if (!ToolArguments::CheckResourceName(value))
            return false;
        Resource* frame = oFactory.CreateResource(GFXTexture::kResourceType, value.c_str(), String(), false);
        int32 index = -1;
        const bool added = frame && clip.AddFrame(static_cast<GFXTexture*>(frame), index) && index >= 0;
        // The creation reference is dropped whether or not the clip took the frame.
        if (frame)
            frame->Release();
        return added || ToolArguments::Refuse("not enough memory for another frame");
    }
    if (eKind != kRenderMap || option != "--size")
        return false;
    GFXRenderMap& map = *static_cast<GFXRenderMap*>(pResource);
    std::string width, height;
    uint16 sides[2] = {0, 0};
    if (bSizeGiven)
        return ToolArguments::Refuse("the size is given twice");
    // "512x256" gives sides 512 and 256. A side such as 300 is in range but is refused below, with
    // 256 named as the size that would be drawn.
    if (!ToolArguments::Split(value, 'x', width, height) || !ToolArguments::ParseNumber(width, sides[0], uint16(1), kMostRenderSide) ||
        !ToolArguments::ParseNumber(height, sides[1], uint16(1), kMostRenderSide))
        return false;
    // The engine takes each side down to a power of two.
    for (const uint16 side : sides)
        if (!std::has_single_bit(side))
            return ToolArguments::Refuse("%u is not a power of two: the map would be drawn %u wide or high", side, std::bit_floor(uint32(side)));
    // Reached only when both sides have passed, so a refused value leaves the map's size unchanged
    // and may be followed by another --size.
    bSizeGiven = true;
    map.SetWidth(sides[0]);
    map.SetHeight(sides[1]);
    return true;
}

bool MapDocument::Save(const std::string& path)
{
    // Tested before writing, so an empty clip gets its own warning and no file is begun. A null
    // resource skips this test and ends in the general warning below.
    if (eKind == kTextureClip && pResource && !static_cast<GFXTextureClip*>(pResource)->GetFrameCount())
    {
        Log::WarningF(LogCategory::kLoadSave, "Cannot write texture clip file '%s': a clip needs a frame (--frame NAME)", path.c_str());
        return false;
    }
    if (pResource && pResource->Save(path.c_str()))
        return true;
    Log::WarningF(LogCategory::kLoadSave, "Cannot write %s file '%s'", kKindNames[eKind], path.c_str());
    return false;
}
}
