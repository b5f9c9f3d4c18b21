/*
 * Gives mesh and skeleton tests their inputs: vertex and index buffers filled from plain vectors,
 * helpers that read them back, a file kept in memory, and a fixture that sets up resource loading
 * in a temporary folder. The buffer makers lock, fill and unlock, then hand over a raw pointer
 * that nothing here releases. In the fixture, a test first writes a resource's file with WriteFile
 * and then reads it with Load. Both go through the fixture's one factory, which is also registered
 * with CoreServices.
 */
#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// A joint's key: the CRC-32 of its name.
inline uint32 Key(const char* name) { return Crc32::ComputeString(name, 0); }

// A format 1 vertex: position, normal, texture coordinates.
struct MeshVertex
{
    Vector3 oPosition;
    Vector3 oNormal;
    Vector2 oUV;
};

// A client-memory buffer of format 1 holding `vertices`.
inline GFXVertexBuffer* MakeVertices(const std::vector<MeshVertex>& vertices, uint8 format = 1)
{
    GFXVertexBuffer* buffer = nullptr;
    EXPECT_TRUE(GFXVertexBuffer::Create(format, GFXBufferData::kDynamicStatic, 0, uint32(vertices.size()), buffer, nullptr));
    // An empty list returns the buffer as created, without locking it.
    if (vertices.empty() || !buffer->Lock(GFXBufferData::kLockWrite, 0, 0, 0))
        return buffer;
    for (uint32 v = 0; v < vertices.size(); ++v)
    {
        *buffer->GetLockedComponent<Vector3>(v, GFXVertexBuffer::kPosition) = vertices[v].oPosition;
        // Position is written unconditionally, so `format` must have one; normals and texture
        // coordinates are dropped when the format has no place for them.
        if (buffer->HasComponent(GFXVertexBuffer::kNormal))
            *buffer->GetLockedComponent<Vector3>(v, GFXVertexBuffer::kNormal) = vertices[v].oNormal;
        if (buffer->HasComponent(GFXVertexBuffer::kTexCoord0))
            *buffer->GetLockedComponent<Vector2>(v, GFXVertexBuffer::kTexCoord0) = vertices[v].oUV;
    }
    buffer->Unlock();
    return buffer;
}

inline GFXIndexBuffer* MakeIndices(const std::vector<uint32>& indices, uint8 size = 2)
{
    GFXIndexBuffer* buffer = nullptr;
    EXPECT_TRUE(GFXIndexBuffer::Create(size, GFXBufferData::kDynamicStatic, 0, uint32(indices.size()), buffer, nullptr));
    if (!indices.empty() && buffer->Lock(GFXBufferData::kLockWrite, 0, 0, 0))
    {
        for (uint32 i = 0; i < indices.size(); ++i)
            buffer->WriteIndex(i, indices[i]);
        buffer->Unlock();
    }
    return buffer;
}

// A null buffer gives an empty list, since the loop tests the pointer before asking for the count.
inline std::vector<uint32> ReadIndices(const GFXIndexBuffer* buffer)
{
    std::vector<uint32> indices;
    for (uint32 i = 0; buffer && i < buffer->GetIndexCount(); ++i)
        indices.push_back(buffer->ReadIndex(i));
    return indices;
}

inline Vector3 PositionOf(const GFXVertexBuffer* buffer, uint32 v) { return *buffer->GetComponent<Vector3>(v, GFXVertexBuffer::kPosition); }
// `buffer` must have normals: unlike MakeVertices, this does not ask HasComponent first.
inline Vector3 NormalOf(const GFXVertexBuffer* buffer, uint32 v) { return *buffer->GetComponent<Vector3>(v, GFXVertexBuffer::kNormal); }

// An in-memory file: write a block, then read it back from the start.
class MemoryFile
{
public:
    MemoryFile() { oFile.OpenInMemory(true); }
    File& Writer() { return oFile; }
    // Bytes written so far, reopened for reading (optionally cut to `size` bytes).
    File& Reader(uint32 size = 0xFFFFFFFF)
    {
        // The smaller of the two sizes: with 40 bytes written, Reader(12) keeps 12, while
        // Reader(100) and the default keep all 40.
        const uint32 kept = size < oFile.GetDataSize() ? size : oFile.GetDataSize();
        std::vector<uint8> bytes(oFile.GetData(), oFile.GetData() + kept);
        // Each call refills the same oRead, so a reference from an earlier call sees the new
        // contents. oFile is only read, so one written block can be cut at several lengths in
        // turn.
        oRead.OpenInMemory(true);
        if (!bytes.empty())
            oRead.AddData(uint32(bytes.size()), bytes.data());
        return oRead;
    }

private:
    File oFile;
    File oRead;
};

// A factory with the mesh and skeleton kinds over a fresh root folder, as the kernel sets it up.
class MeshResourceTest : public ::testing::Test
{
protected:
    MeshResourceTest() : sRoot((oFolder.Path() + "/").c_str())
    {
        CoreServices::SetRootPath(&sRoot);
        CoreServices::SetResourceFactory(&oFactory);
        oFactory.SetCreateFunction(GFXMesh::kResourceType, &GFXMesh::Create);
        oFactory.SetCreateFunction(GFXSkeleton::kResourceType, &GFXSkeleton::Create);
        for (const char* folder : {"Resources/Meshes", "Resources/Skeletons"})
            std::filesystem::create_directories(oFolder.Path() + "/" + folder);
    }
    ~MeshResourceTest() override
    {
        // The services were given pointers to members of this fixture, so they are cleared here,
        // before those members are destroyed.
        CoreServices::SetRootPath(nullptr);
        CoreServices::SetResourceFactory(nullptr);
    }

    // The cast is unchecked: it relies on the constructor having registered Kind's own Create
    // under Kind::kResourceType.
    template <typename Kind>
    Kind* Make(const char* name)
    {
        return static_cast<Kind*>(oFactory.CreateResource(Kind::kResourceType, name, String(), false));
    }

    // Writes the file that a resource of `type` and `name` loads from: the header at `version`, then
    // what `body` writes.
    void WriteFile(uint32 type, const char* name, uint8 version, const std::function<void(File&)>& body)
    {
        // This resource serves only to build the path and write the header. A failed ASSERT leaves
        // WriteFile alone, and the calling test runs on.
        Resource* resource = oFactory.CreateResource(type, name, String(), false);
        ASSERT_NE(resource, nullptr);
        String path;
        resource->BuildFileNames(path, nullptr, true);
        // The path may lie deeper than the folders made in the constructor; folders that already
        // exist are no error.
        std::filesystem::create_directories(std::filesystem::path(path.GetBuffer()).parent_path());
        File file;
        ASSERT_TRUE(resource->OpenForSaveAndWriteHeader(file, version, path));
        body(file);
        file.Close();
        resource->Release();
    }

    template <typename Kind>
    Kind* Load(const char* name)
    {
        return static_cast<Kind*>(oFactory.GetResource(Kind::kResourceType, name, String(), false));
    }

    // Declared before sRoot, which the constructor initialises from this folder's path; members
    // are built in declaration order.
    Quorin::Testing::TempFolder oFolder;
    String sRoot;
    ResourceFactory oFactory;
};
}
