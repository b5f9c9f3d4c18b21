/*
 * Turns a list of words joined by '+' into a bit mask and gives it to the mesh's last subset as
 * its vertex layout. The whole list is read and checked before the mesh is fetched, so a bad word
 * changes nothing.
 */
#include "Tools/qelmesh/ComponentsOption.h"

#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Mesh/MeshDocument.h"
#include "Tools/Mesh/MeshLayout.h"

namespace Quorin::Tools
{
using EngineCore::GFXVertexBuffer;

bool ComponentsOption::Apply(MeshDocument& document, const std::string& value)
{
    uint32 components = 0;
    std::string rest = value;
    while (true)
    {
        // Without a '+' left, the rest itself is the last word: "position+color" yields
        // "position", then "color".
        std::string word, after;
        const bool more = ToolArguments::Split(rest, '+', word, after);
        uint32 component = 0;
        if (!ToolArguments::FindNamed(kComponentNames, more ? word : rest, component))
            return false;
        // Bits are combined with OR, so a repeated word has no further effect.
        components |= MeshLayout::ComponentBit(GFXVertexBuffer::Component(component));
        if (!more)
            break;
        rest = after;
    }
    if (!(components & MeshLayout::ComponentBit(GFXVertexBuffer::kPosition)))
        return ToolArguments::Refuse("no position: a subset without positions draws nothing");
    EngineCore::GFXMesh& mesh = document.GetMesh();
    // Checked first because the count is unsigned and 0 - 1 would wrap to a huge index.
    if (!mesh.GetSubsetCount())
        return ToolArguments::Refuse("no subset to apply it to");
    std::string error;
    // SetComponents supplies the reason; the supported layouts are added to it.
    if (!MeshLayout::SetComponents(*mesh.GetSubset(mesh.GetSubsetCount() - 1), components, error))
        return ToolArguments::Refuse("%s (the layouts: position+normal+uv, position+color, position+color+uv, position+uv and "
                                     "those adding uv1, uv2 or colours to the first)",
                                     error.c_str());
    return true;
}

const char* ComponentsOption::Usage()
{
    return "  --components C+C...           what the subset added last keeps, in the vertex layout holding just\n"
           "                                those: position, normal, uv, uv1, uv2, color (e.g. position+color\n"
           "                                leaves out normals and coordinates; colours it adds are white)\n";
}
}
