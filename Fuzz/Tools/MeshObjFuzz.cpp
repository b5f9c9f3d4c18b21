// Reads arbitrary bytes as qelmesh's OBJ source, weights ("vw" lines) included: a mesh it accepts has
// a vertex buffer in every subset, and each weighted vertex's weights sum to 255 over joints its
// subset lists; a refusal says why.

#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tools/Mesh/MeshDocument.h"
#include "Tools/Mesh/MeshObjReader.h"

#include <cstdlib>
#include <string>

namespace
{
using namespace Quorin::EngineCore;

void CheckWeights(const GFXMeshSubset& subset)
{
    const GFXVertexBuffer& vertices = *subset.GetVertexBuffer();
    if (!vertices.HasComponent(GFXVertexBuffer::kWeights))
        return;
    for (Quorin::uint32 v = 0; v < vertices.GetVertexCount(); ++v)
    {
        const Quorin::uint8* weights = vertices.GetComponent<Quorin::uint8>(v, GFXVertexBuffer::kWeights);
        const Quorin::uint8* joints = vertices.GetComponent<Quorin::uint8>(v, GFXVertexBuffer::kIndices);
        Quorin::uint32 sum = 0;
        for (int i = 0; i < 4; ++i)
        {
            sum += weights[i];
            if (weights[i] && joints[i] >= subset.GetJointInfos().GetCount())
                std::abort();
        }
        if (sum != 255)
            std::abort();
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const Quorin::uint8* data, size_t size)
{
    Quorin::Tools::MeshDocument document;
    std::string error;
    if (!Quorin::Tools::MeshObjReader::Read(std::string(reinterpret_cast<const char*>(data), size), document.GetMesh(), error))
    {
        if (error.empty())
            std::abort();
        return 0;
    }
    const GFXMesh& mesh = document.GetMesh();
    for (Quorin::uint32 s = 0; s < mesh.GetSubsetCount(); ++s)
    {
        if (!mesh.GetSubset(s)->GetVertexBuffer())
            std::abort();
        CheckWeights(*mesh.GetSubset(s));
    }
    return 0;
}
