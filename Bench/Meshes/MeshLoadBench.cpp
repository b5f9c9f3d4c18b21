// Loading a mesh of 100,352 triangles from a pack (pack read, inflate or plain copy, the file's blocks,
// quantised texture coordinates, device buffers and their upload) against reading the same vertex and
// index arrays from a flat file and uploading them with plain GL calls, in the same run, on the
// headless software renderer. The figure is each load's time over the flat baseline's (goal: 1.5 or less);
// the summed baseline also reads and checks its bytes the way a pack entry is read.

#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Platform/Headless/HeadlessGLHost.h"
#include "Tools/Mesh/MeshDocument.h"
#include "Tools/Mesh/MeshShapes.h"
#include "Tools/Pack/PakWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Tools::PakWriter;

// 224 x 224 quads: 100,352 triangles over 50,625 vertices.
constexpr uint32 kDivisions = 224;

std::string TempPath(const char* pattern)
{
    std::string path = std::string("/tmp/") + pattern + "-XXXXXX";
    const int descriptor = mkstemp(path.data());
    if (descriptor < 0)
        std::abort();
    close(descriptor);
    return path;
}

std::vector<uint8> ReadWhole(const std::string& path)
{
    std::vector<uint8> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        std::abort();
    std::fseek(file, 0, SEEK_END);
    bytes.resize(size_t(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        std::abort();
    std::fclose(file);
    return bytes;
}

// The mesh file, a pack of it both compressed and stored, and the flat file of its raw arrays: a
// vertex count, an index count, the vertices and the indices.
struct Fixture
{
    std::string sZlibPack, sStoredPack, sFlat;

    Fixture()
    {
        const std::string meshPath = TempPath("quorin-meshbench-msh");
        std::vector<uint8> flat;
        {
            Tools::MeshDocument document;
            if (!Tools::MeshShapes::AddPlane(document.GetMesh(), 100.0f, 100.0f, kDivisions) || !document.Save(meshPath, ""))
                std::abort();
            const GFXMeshSubset* subset = document.GetMesh().GetSubset(0);
            const GFXVertexBuffer* vertices = subset->GetVertexBuffer();
            const GFXIndexBuffer* indices = subset->GetIndexBuffer();
            const uint32 counts[2] = {vertices->GetVertexCount(), indices->GetIndexCount()};
            const uint8* header = reinterpret_cast<const uint8*>(counts);
            flat.insert(flat.end(), header, header + sizeof counts);
            flat.insert(flat.end(), vertices->GetData(), vertices->GetData() + uint64(counts[0]) * vertices->GetStride());
            flat.insert(flat.end(), indices->GetData(), indices->GetData() + uint64(counts[1]) * indices->GetIndexSize());
        }
        const std::vector<uint8> mesh = ReadWhole(meshPath);
        std::remove(meshPath.c_str());
        for (bool store : {false, true})
        {
            PakWriter writer{PakWriter::Options()};
            PakWriter::EntryOptions options;
            options.bStore = store;
            (store ? sStoredPack : sZlibPack) = TempPath("quorin-meshbench-pak");
            if (!writer.AddEntry("Resources/Meshes/Big.msh", mesh.data(), uint32(mesh.size()), options) ||
                !writer.WriteToFile((store ? sStoredPack : sZlibPack).c_str()))
                std::abort();
        }
        sFlat = TempPath("quorin-meshbench-flat");
        std::FILE* file = std::fopen(sFlat.c_str(), "wb");
        if (!file || std::fwrite(flat.data(), 1, flat.size(), file) != flat.size())
            std::abort();
        std::fclose(file);
    }
    ~Fixture()
    {
        for (const std::string& path : {sZlibPack, sStoredPack, sFlat})
            std::remove(path.c_str());
    }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

// The device on the software renderer, which hands loaded buffers their GL buffer objects.
class Device
{
public:
    Device()
    {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        bReady = oHost.Create(64, 64, false) && (oDevice.SetHost(&oHost), oDevice.Init({.iWidth = 64, .iHeight = 64}));
    }
    ~Device()
    {
        oDevice.Shutdown();
        oHost.Destroy();
    }
    bool IsReady() const { return bReady; }

private:
    Platform::HeadlessGLHost oHost;
    GFXDevice oDevice;
    bool bReady = false;
};

void PackLoad(benchmark::State& state, bool stored)
{
    const Fixture& fixture = GetFixture();
    Device device;
    if (!device.IsReady())
    {
        state.SkipWithError("no headless GL context");
        return;
    }
    FileManager* manager = new (QUORIN_HERE) FileManager();
    CoreServices::SetFileManager(manager);
    ResourceFactory factory;
    CoreServices::SetResourceFactory(&factory);
    factory.SetCreateFunction(GFXMesh::kResourceType, &GFXMesh::Create);
    factory.SetCreateFunction(GFXSkeleton::kResourceType, &GFXSkeleton::Create);
    PakFile* pack = new (QUORIN_HERE) PakFile();
    if (!pack->Open(String((stored ? fixture.sStoredPack : fixture.sZlibPack).c_str()), false, nullptr, String("gam"), 0, nullptr, false))
        std::abort();
    pack->SetReadable(true);
    manager->AddPakFile(pack);
    for (auto _ : state)
    {
        Resource* mesh = factory.GetResource(GFXMesh::kResourceType, "Big", String(), true);
        if (!mesh || !static_cast<GFXMesh*>(mesh)->GetSubset(0)->GetVertexBuffer()->GetDeviceBuffer())
            std::abort();
        GL().pfnFinish();
        mesh->Release();
    }
    CoreServices::SetResourceFactory(nullptr);
    delete manager;
    CoreServices::SetFileManager(nullptr);
}

// Plain: the counts, then each array read into its own vector. Summed reads like the pack does: the
// whole file in one read and a CRC-32 over it (the engine's, which the pack uses: the like-for-like
// cost), then the arrays uploaded from where they stand.
void FlatFileUpload(benchmark::State& state, bool summed)
{
    const Fixture& fixture = GetFixture();
    Device device;
    if (!device.IsReady())
    {
        state.SkipWithError("no headless GL context");
        return;
    }
    const GFXGLFunctions& gl = GL();
    for (auto _ : state)
    {
        std::FILE* file = std::fopen(fixture.sFlat.c_str(), "rb");
        uint32 counts[2] = {};
        std::vector<uint8> vertices, indices, whole;
        const uint8* arrays[2] = {};
        if (!file)
            std::abort();
        if (summed)
        {
            std::fseek(file, 0, SEEK_END);
            whole.resize(size_t(std::ftell(file)));
            std::fseek(file, 0, SEEK_SET);
            if (whole.size() < sizeof counts || std::fread(whole.data(), 1, whole.size(), file) != whole.size())
                std::abort();
            benchmark::DoNotOptimize(Crc32::Compute(uint32(whole.size()), whole.data(), 0));
            std::memcpy(counts, whole.data(), sizeof counts);
            arrays[0] = whole.data() + sizeof counts;
            arrays[1] = arrays[0] + uint64(counts[0]) * 32;
        }
        else
        {
            if (std::fread(counts, sizeof counts, 1, file) != 1)
                std::abort();
            vertices.resize(uint64(counts[0]) * 32);
            indices.resize(uint64(counts[1]) * 2);
            if (std::fread(vertices.data(), 1, vertices.size(), file) != vertices.size() ||
                std::fread(indices.data(), 1, indices.size(), file) != indices.size())
                std::abort();
            arrays[0] = vertices.data();
            arrays[1] = indices.data();
        }
        std::fclose(file);
        GLuint buffers[2] = {};
        gl.pfnGenBuffers(2, buffers);
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        gl.pfnBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uint64(counts[0]) * 32), arrays[0], GL_STATIC_DRAW);
        gl.pfnBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        gl.pfnBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(uint64(counts[1]) * 2), arrays[1], GL_STATIC_DRAW);
        gl.pfnFinish();
        gl.pfnDeleteBuffers(2, buffers);
    }
}

BENCHMARK_CAPTURE(FlatFileUpload, Plain, false)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(FlatFileUpload, Summed, true)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(PackLoad, Stored, true)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(PackLoad, Zlib, false)->Unit(benchmark::kMillisecond)->MinTime(2);
}
