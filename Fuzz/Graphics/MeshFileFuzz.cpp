// Loads arbitrary bytes as a mesh (whose skeleton is the same bytes again), as a skeleton, and as
// bare vertex and index buffer blocks; runs the subset operations over what loaded and writes the mesh
// back, which must read again.

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Frustum.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXCullingTree.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Fuzz/Core/ServedResources.h"

#include <cstdlib>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

ResourceFactory* gFactory = nullptr;
Fuzzing::ServedBytes gSource{nullptr, 0};

void Exercise(GFXMeshSubset& subset)
{
    subset.ComputeBoundingBox();
    subset.UpdateNonDegenerateFlag();
    for (float value : {1.0f, 0.5f, 0.0f})
        // Reached for what they read: the answers do not matter here.
        (void)subset.GetLODIndexBuffer(value);
    // The quadratic smoothing is left to small subsets.
    const GFXVertexBuffer* vertices = subset.GetVertexBuffer();
    if (vertices && vertices->GetVertexCount() < 512)
        subset.SmoothNormalsByAngle(0.5f);
    subset.ComputeTangents();
    subset.ComputeSmoothNormals();
    if (subset.BuildCullingTree(16))
    {
        GFXIndexBuffer* output = nullptr;
        if (GFXIndexBuffer::Create(2, GFXBufferData::kDynamicDevice, 0, 64, output, nullptr))
        {
            Frustum frustum;
            frustum.aPlanes[0] = Plane(1, 0, 0, 0);
            subset.GetCullingTree()->Cull(output, frustum, nullptr);
            output->Release();
        }
    }
    GFXMeshSubset copy;
    copy.Copy(&subset);
    copy.Morph(&subset, &copy, 0.5f, true, true, true, 0.0f);
    copy.ComputeFaceNormals();
    copy.Optimize();
}

// The block readers on their own, from the start of the bytes.
template <typename Buffer>
void LoadBlock(const uint8* data, uint32 size)
{
    File file;
    file.OpenInMemory(true);
    file.AddData(size, data);
    Buffer* buffer = Buffer::Allocate();
    if (buffer->Load(file, nullptr))
    {
        File written;
        written.OpenInMemory(true);
        if (!buffer->Save(written))
            std::abort();
    }
    buffer->Release();
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gFactory = Fuzzing::ServeResources({{GFXMesh::kResourceType, &GFXMesh::Create}, {GFXSkeleton::kResourceType, &GFXSkeleton::Create}}, gSource);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    if (size == 0 || size > 0xFFFFFFFFu)
        return 0;
    gSource = {data, uint32(size)};
    LoadBlock<GFXVertexBuffer>(data, uint32(size));
    LoadBlock<GFXIndexBuffer>(data, uint32(size));
    if (Resource* resource = gFactory->GetResource(GFXSkeleton::kResourceType, "Fuzz", String(), true))
        resource->Release();
    if (Resource* resource = gFactory->GetResource(GFXMesh::kResourceType, "Fuzz", String(), true))
    {
        GFXMesh* mesh = static_cast<GFXMesh*>(resource);
        const uint32 subsets = mesh->GetSubsetCount();
        File written;
        written.OpenInMemory(true);
        for (uint32 i = 0; i < subsets; ++i)
            mesh->GetSubset(i)->Save(written);
        File read;
        read.OpenInMemory(true);
        read.AddData(written.GetDataSize(), written.GetData());
        // Every subset that loaded writes a block that loads again.
        for (uint32 i = 0; i < subsets; ++i)
        {
            GFXMeshSubset again;
            if (again.Load(read, GFXMesh::kVersion) != GFXMeshSubset::LoadResult::kLoaded)
                std::abort();
        }
        for (uint32 i = 0; i < subsets; ++i)
            Exercise(*mesh->GetSubset(i));
        mesh->UpdateBoundingVolumes();
        mesh->Release();
    }
    // Nothing outlives its input.
    if (gFactory->GetPersistentResourceCount() != 0)
        std::abort();
    return 0;
}
