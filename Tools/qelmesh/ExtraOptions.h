#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "Tools/Common/ToolArguments.h"

#include <string>

namespace Quorin::Tools
{
class MeshDocument;

// The words of the primitive kinds a subset is drawn as, as `--primitive` takes them.
inline constexpr ToolArguments::NamedValue kPrimitiveNames[] = {{"list", EngineCore::GFXMeshSubset::kTriangleList},
                                                                {"strip", EngineCore::GFXMeshSubset::kTriangleStrip},
                                                                {"fan", EngineCore::GFXMeshSubset::kTriangleFan},
                                                                {"lines", EngineCore::GFXMeshSubset::kLineList},
                                                                {"line-strip", EngineCore::GFXMeshSubset::kLineStrip}};

// The options that add a disc, vertex colours, coordinate sets, tangents, a primitive kind or levels
// of detail, each to the subset added last.
class ExtraOptions
{
public:
    // False for any other option.
    static bool Handles(const std::string& option);
    // False, with the reason refused, when the value does not read or the subset refuses it.
    static bool Apply(MeshDocument& document, const std::string& option, const std::string& value);
    // `count` sizes between commas, each above 0; refused with the reason otherwise.
    static bool ParseSizes(const std::string& text, float* values, uint32 count);
    // "SIZE,...,COUNT": `count` numbers, the last a whole count of segments or divisions within
    // `least`..`most`; refused with the reason otherwise.
    static bool ParseSizeAndCount(const std::string& text, float* values, uint32 count, uint32 least, uint32 most);
    static const char* Usage();
};
}
