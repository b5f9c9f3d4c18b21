/*
 * Turns a mesh into readable text: a count of subsets, then a line for each. Describe walks the
 * subsets in order and appends to one string, asking the vertex buffer for its count, layout and
 * components and the subset for its indices, primitive and levels of detail. The names come from
 * kComponentNames and kPrimitiveNames. It changes nothing in the mesh, and its text ends with a
 * line break, so a caller prints it as it stands.
 */
#include "Tools/qelmesh/MeshReport.h"

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tools/qelmesh/ComponentsOption.h"
#include "Tools/qelmesh/ExtraOptions.h"

namespace Quorin::Tools
{
using namespace EngineCore;

std::string MeshReport::Describe(const GFXMesh& mesh)
{
    const uint32 count = mesh.GetSubsetCount();
    std::string text = std::to_string(count) + (count == 1 ? " subset\n" : " subsets\n");
    for (uint32 s = 0; s < count; ++s)
    {
        const GFXMeshSubset& subset = *mesh.GetSubset(s);
        const GFXVertexBuffer* vertices = subset.GetVertexBuffer();
        text += "  subset " + std::to_string(s) + ": ";
        // Without a vertex buffer there is no layout to ask about, so the line ends here and the
        // next subset follows.
        if (!vertices)
        {
            text += "no vertices\n";
            continue;
        }
        text += std::to_string(vertices->GetVertexCount()) + " vertices in layout " + std::to_string(vertices->GetFormat()) + " (";
        // Empty until the first component is written, then "+", so the list has no leading sign
        // whichever component comes first.
        const char* separator = "";
        for (const ToolArguments::NamedValue& component : kComponentNames)
            if (vertices->HasComponent(GFXVertexBuffer::Component(component.iValue)))
                text += std::string(separator) + component.pName, separator = "+";
        if (vertices->HasComponent(GFXVertexBuffer::kWeights))
            text += std::string(separator) + "weights";
        text += ")";
        // Indices are optional: a subset without an index buffer leaves this part out.
        if (const GFXIndexBuffer* indices = subset.GetIndexBuffer())
            text += ", " + std::to_string(indices->GetIndexCount()) + " indices";
        // A primitive type that the table does not name adds nothing to the line.
        for (const ToolArguments::NamedValue& primitive : kPrimitiveNames)
            if (primitive.iValue == subset.GetPrimitiveType())
                text += std::string(", primitive ") + primitive.pName;
        if (const uint32 levels = subset.GetLODs().GetCount())
            text += ", " + std::to_string(levels) + (levels == 1 ? " level of detail" : " levels of detail");
        text += "\n";
    }
    return text;
}
}
