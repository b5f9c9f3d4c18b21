// Saving the vertex buffer of a 100,352-triangle plane (50,625 vertices, quantised on the way) into an
// in-memory file, against appending the same values, field by field, to a plain byte vector, in the
// same run. The figure is the save's time over the appends'.

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tools/Mesh/MeshDocument.h"
#include "Tools/Mesh/MeshShapes.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

// 224 x 224 quads, as in the load benchmark.
constexpr uint32 kDivisions = 224;

// The plane's buffer, kept alive by its document.
struct Fixture
{
    Tools::MeshDocument oDocument;
    GFXVertexBuffer* pVertices = nullptr;

    Fixture()
    {
        if (!Tools::MeshShapes::AddPlane(oDocument.GetMesh(), 100.0f, 100.0f, kDivisions))
            std::abort();
        pVertices = oDocument.GetMesh().GetSubset(0)->GetVertexBuffer();
    }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void SaveToFile(benchmark::State& state)
{
    GFXVertexBuffer* vertices = GetFixture().pVertices;
    for (auto _ : state)
    {
        File file;
        file.OpenInMemory(true);
        if (!vertices->Save(file))
            std::abort();
        benchmark::DoNotOptimize(file.GetData());
    }
}

template <typename T>
void Append(std::vector<uint8>& bytes, const T& value)
{
    const uint8* at = reinterpret_cast<const uint8*>(&value);
    bytes.insert(bytes.end(), at, at + sizeof value);
}

// The same number of appends of the same sizes: per vertex a position, three 16-bit normal steps and
// two 16-bit coordinate steps.
void PlainAppends(benchmark::State& state)
{
    const GFXVertexBuffer* vertices = GetFixture().pVertices;
    const uint32 count = vertices->GetVertexCount();
    const uint32 stride = vertices->GetStride();
    for (auto _ : state)
    {
        std::vector<uint8> bytes;
        for (uint32 v = 0; v < count; ++v)
        {
            const float* vertex = reinterpret_cast<const float*>(vertices->GetData() + uint64(v) * stride);
            float position[3];
            std::memcpy(position, vertex, sizeof position);
            Append(bytes, position);
            for (uint32 c = 0; c < 3; ++c)
                Append(bytes, int16(vertex[3 + c] * 32767.0f));
            for (uint32 c = 0; c < 2; ++c)
                Append(bytes, uint16(vertex[6 + c] * 655.35f));
        }
        benchmark::DoNotOptimize(bytes.data());
    }
}

BENCHMARK(PlainAppends)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveToFile)->Unit(benchmark::kMillisecond);
}
