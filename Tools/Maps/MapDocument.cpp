#include "Tools/Maps/MapDocument.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureCube.h"
#include "Tools/Common/ToolArguments.h"

namespace Quorin::Tools
{
using namespace EngineCore;

namespace
{
constexpr uint32 kTypes[] = {GFXTextureClip::kResourceType, GFXTextureCube::kResourceType, GFXRenderMap::kResourceType};
constexpr const char* kKindNames[] = {"texture clip", "cube texture", "render map"};

// A name that is a real file's name: not empty, no folder climbing.
bool IsFrameName(const std::string& name) { return !name.empty() && name.find("..") == std::string::npos && name[0] != '/'; }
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
    if (pResource)
        pResource->Release();
}

bool MapDocument::Apply(const std::string& option, const std::string& value)
{
    if (!pResource)
        return false;
    if (eKind == kTextureClip)
    {
        GFXTextureClip& clip = *static_cast<GFXTextureClip*>(pResource);
        float duration = 0.0f;
        if (option == "--duration")
            return ToolArguments::ParseNumber(value, duration) && (clip.SetDuration(duration), true);
        if (option != "--frame" || !IsFrameName(value))
            return false;
        Resource* frame = oFactory.CreateResource(GFXTexture::kResourceType, value.c_str(), String(), false);
        int32 index = -1;
        const bool added = frame && clip.AddFrame(static_cast<GFXTexture*>(frame), index) && index >= 0;
        if (frame)
            frame->Release();
        return added;
    }
    if (eKind != kRenderMap)
        return false;
    GFXRenderMap& map = *static_cast<GFXRenderMap*>(pResource);
    std::string width, height;
    uint16 sides[2] = {0, 0};
    if (option != "--size" || !ToolArguments::Split(value, 'x', width, height) || !ToolArguments::ParseNumber(width, sides[0], uint16(1), uint16(0xFFFF)) ||
        !ToolArguments::ParseNumber(height, sides[1], uint16(1), uint16(0xFFFF)))
        return false;
    map.SetWidth(sides[0]);
    map.SetHeight(sides[1]);
    return true;
}

bool MapDocument::Save(const std::string& path)
{
    if (pResource && pResource->Save(path.c_str()))
        return true;
    Log::WarningF(LogCategory::kLoadSave, "Cannot write %s file '%s'", kKindNames[eKind], path.c_str());
    return false;
}
}
