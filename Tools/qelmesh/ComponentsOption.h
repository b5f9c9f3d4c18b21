#pragma once

#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tools/Common/ToolArguments.h"

#include <string>

namespace Quorin::Tools
{
class MeshDocument;

// The words of the components a subset's vertices hold, as the option takes them.
inline constexpr ToolArguments::NamedValue kComponentNames[] = {
    {"position", EngineCore::GFXVertexBuffer::kPosition}, {"normal", EngineCore::GFXVertexBuffer::kNormal},
    {"uv", EngineCore::GFXVertexBuffer::kTexCoord0},      {"uv1", EngineCore::GFXVertexBuffer::kTexCoord1},
    {"uv2", EngineCore::GFXVertexBuffer::kTexCoord2},     {"color", EngineCore::GFXVertexBuffer::kColor}};

// The option that chooses what the vertices of the subset added last hold, so that a mesh can leave
// out normals, coordinates or colours.
class ComponentsOption
{
public:
    static bool Handles(const std::string& option) { return option == "--components"; }
    // False, with the reason recorded, when a word is unknown, no layout holds the components or the
    // subset cannot take them.
    static bool Apply(MeshDocument& document, const std::string& value);
    static const char* Usage();
};
}
