// One frame of a terrain of 16 x 16 chunks through the renderer (the chunk tree's selection, the shown
// nodes' meshes, visibility and the terrain pass with its material set-up and draws), against the same
// node meshes drawn with plain GL calls in one loop, in the same run, on llvmpipe. The figure is the
// renderer's time over the plain loop's (goal: 1.3 or less). Textures are not streamed here (the
// terrain streaming benchmark streams them): both sides draw the nodes in one colour.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Bench/GFXDevice/PlainGLProgram.h"
#include "Bench/Rendering/HeadlessKernel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr uint16 kSize = 128;
constexpr uint32 kChunks = 16;
constexpr float kChunkSize = 16.0f;
constexpr uint32 kSamples = 17;

float HeightAt(float x, float z) { return 4.0f * std::sin(x / 20.0f) + 3.0f * std::cos(z / 15.0f); }

// The kernel on the software renderer, OpenGL ES 2.0, and a scene holding the terrain, seen from
// above one corner so that the chunk tree shows levels of every size.
class World : public Bench::HeadlessKernel
{
public:
    World() : HeadlessKernel(kSize)
    {
        if (!bReady)
            return;
        pScene = pKernel->GetSceneFactory()->CreateScene("Bench");
        bReady = pScene && pScene->CreateTerrain();
        if (!bReady)
            return;
        Terrain& terrain = *pScene->GetTerrain();
        const float origin = -0.5f * kChunkSize * float(kChunks);
        for (uint32 k = 0; k < kChunks * kChunks && bReady; ++k)
        {
            uint32 chunk = 0;
            bReady = terrain.AddChunk(chunk);
            if (!bReady)
                return;
            const Vector3 low(origin + kChunkSize * float(k % kChunks), -8.0f, origin + kChunkSize * float(k / kChunks));
            terrain.GetChunk(chunk).SetBox(Box(low, low + Vector3(kChunkSize, 16.0f, kChunkSize)));
            TerrainGeometryMap& map = terrain.GetChunk(chunk).GetGeometryMap();
            bReady = map.SetSize(kSamples);
            // Rows run along x, columns along z.
            for (uint32 row = 0; row < kSamples && bReady; ++row)
                for (uint32 column = 0; column < kSamples; ++column)
                    map.SetHeight(column, row, HeightAt(low.x + float(row), low.z + float(column)));
        }
        terrain.ComputeGridBounds();
        bReady = bReady && terrain.GetChunkTree().Build(&terrain);
        pCamera = Object::GetFactory()->CreateObject(Object::kTypeCamera, 0);
        bReady = bReady && pCamera;
        if (!bReady)
            return;
        pCamera->GetTransform().SetTranslation(Vector3(-100.0f, 120.0f, -100.0f), kParentSpace);
        pCamera->GetTransform().LookAt(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), kGlobalSpace, 1.0f);
        pCamera->GetCameraAttributes()->SetFarDistance(1000.0f);
        pScene->AddObject(pCamera);
        pScene->SetActiveCamera(pCamera);
    }
    ~World()
    {
        if (pCamera)
            pCamera->Release();
        if (pScene)
            pScene->Release();
    }

    void Frame() const
    {
        GFXDevice* device = pKernel->GetGFXDevice();
        device->BeginFrame();
        pRenderer->Render(pScene, true);
        device->EndFrame();
        GL().pfnFinish();
    }

    Scene* pScene = nullptr;
    Object* pCamera = nullptr;
};

void RenderTerrainFrame(benchmark::State& state)
{
    World world;
    if (!world.IsReady())
    {
        state.SkipWithError("no headless GL context or no terrain");
        return;
    }
    Bench::WarmUp([&] { world.Frame(); });
    for (auto _ : state)
        world.Frame();
    state.counters["nodes"] = double(world.pScene->GetTerrain()->GetChunkTree().GetActiveNodes().GetCount());
}

constexpr const char* kVertexSource = R"(
attribute highp vec4 aPosition;
uniform highp mat4 uViewProjection;
uniform highp vec3 uOrigin;
void main() { gl_Position = uViewProjection * vec4(aPosition.xyz + uOrigin, 1.0); }
)";
constexpr const char* kFragmentSource = "precision mediump float;\nvoid main() { gl_FragColor = vec4(0.25, 0.25, 0.25, 1.0); }\n";

// The nodes the renderer shows, their meshes in GL buffers of their own, drawn in one loop.
void PlainTerrainFrame(benchmark::State& state)
{
    World world;
    if (!world.IsReady())
    {
        state.SkipWithError("no headless GL context or no terrain");
        return;
    }
    // The renderer's frame chooses the nodes and builds their meshes.
    world.Frame();
    const GFXGLFunctions& gl = GL();
    struct Node
    {
        GLuint aBuffers[2];
        GLsizei iIndices;
        GLenum iIndexType;
        uint32 iStride;
        int32 iPositionOffset;
        Vector3 vOrigin;
    };
    std::vector<Node> nodes;
    const TerrainChunkTree& tree = world.pScene->GetTerrain()->GetChunkTree();
    for (const TerrainChunkTree::ActiveNode& active : tree.GetActiveNodes())
    {
        const Object* object = tree.GetNode(active.iNode).pObject;
        const GFXMesh* mesh = object->GetShapeAttributes()->GetMeshInstance()->GetMesh();
        const GFXMeshSubset* subset = mesh->GetSubset(0);
        const GFXVertexBuffer* vertices = subset->GetVertexBuffer();
        const GFXIndexBuffer* indices = subset->GetIndexBuffer();
        Node node{{0, 0}, GLsizei(indices->GetIndexCount()), GLenum(indices->GetIndexSize() == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT),
                  vertices->GetStride(), vertices->GetComponentOffset(GFXVertexBuffer::kPosition), object->GetTransform().QueryGlobalTranslation()};
        gl.pfnGenBuffers(2, node.aBuffers);
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, node.aBuffers[0]);
        gl.pfnBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices->GetVertexCount()) * vertices->GetStride(), vertices->GetData(), GL_STATIC_DRAW);
        gl.pfnBindBuffer(GL_ELEMENT_ARRAY_BUFFER, node.aBuffers[1]);
        gl.pfnBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices->GetIndexCount()) * indices->GetIndexSize(), indices->GetData(), GL_STATIC_DRAW);
        nodes.push_back(node);
    }
    const GLuint program = Bench::LinkPlainProgram(kVertexSource, kFragmentSource);
    const GLint viewProjection = gl.pfnGetUniformLocation(program, "uViewProjection");
    const GLint origin = gl.pfnGetUniformLocation(program, "uOrigin");
    // Row vectors in the engine, read as columns by GL: the same product.
    const Matrix44& matrix = world.pCamera->GetCameraAttributes()->GetViewProjectionMatrix();
    const auto frame = [&]
    {
        Bench::BeginPlainDepthFrame(kSize);
        gl.pfnUseProgram(program);
        gl.pfnUniformMatrix4fv(viewProjection, 1, GL_FALSE, matrix.m);
        gl.pfnEnableVertexAttribArray(0);
        for (const Node& node : nodes)
        {
            gl.pfnBindBuffer(GL_ARRAY_BUFFER, node.aBuffers[0]);
            gl.pfnBindBuffer(GL_ELEMENT_ARRAY_BUFFER, node.aBuffers[1]);
            gl.pfnVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, GLsizei(node.iStride), reinterpret_cast<const void*>(intptr_t(node.iPositionOffset)));
            gl.pfnUniform3f(origin, node.vOrigin.x, node.vOrigin.y, node.vOrigin.z);
            gl.pfnDrawElements(GL_TRIANGLES, node.iIndices, node.iIndexType, nullptr);
        }
        gl.pfnFinish();
    };
    Bench::WarmUp(frame);
    for (auto _ : state)
        frame();
    state.counters["nodes"] = double(nodes.size());
    gl.pfnUseProgram(0);
    gl.pfnDeleteProgram(program);
    for (Node& node : nodes)
        gl.pfnDeleteBuffers(2, node.aBuffers);
}

BENCHMARK(RenderTerrainFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainTerrainFrame)->Unit(benchmark::kMicrosecond);
}
