// A camera flies over a terrain of 16 x 16 chunks whose nodes each name a texture of their own, so that
// the chunk tree keeps choosing nodes, building their meshes and streaming their textures nearest
// first through the file manager's background loads while it draws. The terrain, its scene file and
// its texture files (PVRTC, which the software renderer lacks: the engine decodes them) come from the
// project's own writers, in a folder of their own.
//
// `StreamedTerrainFrame`: each frame's terrain work (the finished loads coming back, the renderer's
// frame with the tree's selection, mesh builds, texture requests and drawing) against the same vertex
// and index buffers and textures drawn by plain GL calls right after it, in the same run. Counter
// "ratio": the engine's time over the plain loop's (goal: 1.3 or less).
//
// `TerrainStreamingStall`: the same flight, timing only the main thread's terrain step (the kernel's
// pending-resource pass, finished loads, selection, mesh builds, texture requests with their decoding
// and uploads); the frame is then drawn by the plain loop, untimed. Counter "stall_ms": the worst
// frame (goal: 2 or less).
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXBufferObject.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Bench/GFXDevice/PlainGLProgram.h"
#include "Bench/Rendering/HeadlessKernel.h"
#include "Tools/Scene/SceneFileWriter.h"
#include "Tools/Terrain/TerrainHeightImage.h"
#include "Tools/Terrain/TerrainWriter.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Clock = std::chrono::steady_clock;

constexpr uint16 kSize = 128;
constexpr uint16 kChunks = 16;
constexpr uint32 kChunkSize = 32;
constexpr float kHalfSide = 0.5f * float(kChunks * kChunkSize);
constexpr uint32 kTextureSide = 256;
constexpr uint32 kTextureLevels = 9;
// Texture files come in a few colours; every node still has its own file.
constexpr uint32 kTextureColours = 8;
// Two laps of a circle 1,000 units round, 2 units a frame.
constexpr uint32 kFlightFrames = 1000;
constexpr float kFlightRadius = 160.0f;
constexpr float kFlightHeight = 40.0f;
// Seconds of main-thread work a frame's streaming may take.
constexpr double kStallGoal = 0.002;

std::string TextureName(const char* kind, uint32 index)
{
    std::string name(kind);
    name += std::to_string(index);
    return name;
}

// The terrain, its scene file and its node textures in a fresh folder that the kernel reads as its
// root; a camera in the scene, flying a circle over the terrain.
class World : public Bench::HeadlessKernel
{
public:
    World() : HeadlessKernel(kSize)
    {
        char pattern[] = "/tmp/quorin-bench-XXXXXX";
        bReady = bReady && mkdtemp(pattern);
        if (!bReady)
            return;
        oFolder = pattern;
        pKernel->SetRootPath(String((oFolder.string() + "/").c_str()));
        bReady = WriteTextureFiles() && WriteScene();
        pScene = bReady ? pKernel->GetSceneFactory()->GetScene("Bench", "") : nullptr;
        bReady = pScene && pScene->Load() && pScene->GetTerrain() && pScene->GetTerrain()->GetChunkTree().GetNodeCount();
        pCamera = bReady ? Object::GetFactory()->CreateObject(Object::kTypeCamera, 0) : nullptr;
        bReady = bReady && pCamera;
        if (!bReady)
            return;
        pCamera->GetCameraAttributes()->SetFarDistance(1000.0f);
        pScene->AddObject(pCamera);
        pScene->SetActiveCamera(pCamera);
        aCameras.Add(pCamera);
        Fly(0);
    }
    ~World()
    {
        if (pCamera)
            pCamera->Release();
        if (pScene)
            pScene->Release();
        std::error_code error;
        if (!oFolder.empty())
            std::filesystem::remove_all(oFolder, error);
    }

    // The camera at frame `frame` of the flight, looking ahead and down.
    void Fly(uint32 frame) const
    {
        const float angle = 2.0f * float(frame) / kFlightRadius;
        const Vector3 position(kFlightRadius * std::cos(angle), kFlightHeight, kFlightRadius * std::sin(angle));
        const Vector3 ahead(kFlightRadius * std::cos(angle + 0.4f), 0.0f, kFlightRadius * std::sin(angle + 0.4f));
        pCamera->GetTransform().SetTranslation(position, kParentSpace);
        pCamera->GetTransform().LookAt(ahead, Vector3(0.0f, 1.0f, 0.0f), kGlobalSpace, 1.0f);
        pCamera->Update(true);
        pCamera->GetCameraAttributes()->UpdateProjection(1.0f, 0);
    }

    // Both start as the kernel's frame does: the textures on their way get the frame's upload
    // budget and the resources with background work are polled.
    void Frame() const
    {
        pKernel->UpdatePendingResources();
        pKernel->GetFileManager()->Update();
        GFXDevice* device = pKernel->GetGFXDevice();
        device->BeginFrame();
        pRenderer->Render(pScene, true);
        device->EndFrame();
        GL().pfnFinish();
    }

    // The main thread's terrain step of a frame, without drawing.
    void Step()
    {
        pKernel->UpdatePendingResources();
        pKernel->GetFileManager()->Update();
        pScene->GetTerrain()->ComputeVisibleChunks(aCameras);
    }

    const TerrainChunkTree& Tree() const { return pScene->GetTerrain()->GetChunkTree(); }

    Scene* pScene = nullptr;
    Object* pCamera = nullptr;
    Array<Object*> aCameras;

private:
    // A hilly height map laid over the grid by the terrain tool's code; every chunk and interior
    // node names its own texture ("C" and "N" with its index).
    bool WriteScene() const
    {
        Tools::TextureImage heights(129, 129);
        for (uint32 y = 0; y < heights.iHeight; ++y)
            for (uint32 x = 0; x < heights.iWidth; ++x)
            {
                const uint8 grey = uint8(127.5f + 60.0f * std::sin(float(x) / 9.0f) + 60.0f * std::cos(float(y) / 13.0f));
                uint8* pixel = heights.At(x, y);
                pixel[0] = pixel[1] = pixel[2] = grey;
                pixel[3] = 255;
            }
        Tools::TerrainDescription terrain;
        terrain.iChunksX = terrain.iChunksZ = kChunks;
        terrain.iChunkSize = kChunkSize;
        terrain.vOrigin = Vector3(-kHalfSide, 0.0f, -kHalfSide);
        if (!Tools::TerrainHeightImage::Apply(heights, 24.0f, terrain))
            return false;
        for (uint32 k = 0; k < uint32(kChunks) * kChunks; ++k)
            terrain.aChunkTextures.push_back({String(TextureName("C", k).c_str()), String(), String()});
        for (uint32 n = 0; n < kNodes; ++n)
            terrain.aNodeTextures.push_back({String(TextureName("N", n).c_str()), String(), String()});
        Tools::SceneDescription scene;
        const std::string path = (oFolder / "Scenes").string();
        std::filesystem::create_directories(path);
        return Tools::TerrainWriter::WriteToContent(terrain, scene.aRawContent[Tools::SceneDescription::kRawTerrain]) &&
               Tools::SceneFileWriter::WriteToFile(scene, (path + "/Bench.scn").c_str());
    }

    // A texture for every name a node may carry (leaves' entries among the node names go unused).
    bool WriteTextureFiles() const
    {
        const std::filesystem::path folder = oFolder / "Resources" / "Textures";
        std::filesystem::create_directories(folder);
        std::vector<std::vector<uint8>> files(kTextureColours);
        for (uint32 c = 0; c < kTextureColours; ++c)
        {
            Tools::TextureImage image(kTextureSide, kTextureSide);
            for (uint32 y = 0; y < kTextureSide; ++y)
                for (uint32 x = 0; x < kTextureSide; ++x)
                {
                    uint8* pixel = image.At(x, y);
                    pixel[0] = uint8(40 + 25 * c + (x & 31));
                    pixel[1] = uint8(120 + (y & 63));
                    pixel[2] = uint8(60 + 20 * ((x / 32 + y / 32) & 1));
                    pixel[3] = 255;
                }
            if (!Tools::TextureFileWriter::WritePVR(image, Tools::TextureFileWriter::kPVRLegacy, false, false, kTextureLevels, files[c]))
                return false;
        }
        for (const auto& [kind, count] : {std::pair{"C", uint32(kChunks) * kChunks}, std::pair{"N", kNodes}})
            for (uint32 i = 0; i < count; ++i)
                if (!Tools::TextureFileWriter::SaveFile((folder / (TextureName(kind, i) + ".pvr")).string(), files[i % kTextureColours]))
                    return false;
        return true;
    }

    // 1 + 4 + 16 + 64 + 256 nodes in the tree of 16 x 16 chunks.
    static constexpr uint32 kNodes = 341;
    std::filesystem::path oFolder;
};

constexpr const char* kVertexSource = R"(
attribute highp vec4 aPosition;
attribute mediump vec2 aTexCoord0;
uniform highp mat4 uViewProjection;
uniform highp vec3 uOrigin;
uniform mediump vec4 uTexTransform;
varying highp vec2 vTexCoord;
varying lowp vec4 vColor;
void main()
{
    gl_Position = uViewProjection * vec4(aPosition.xyz + uOrigin, 1.0);
    vTexCoord = aTexCoord0 * uTexTransform.zw + uTexTransform.xy;
    vColor = vec4(0.25, 0.25, 0.25, 1.0);
}
)";

// The shown nodes drawn by plain GL calls from the engine's own GL buffers and textures, each with the
// texture offset and scale the tree chose for it.
class PlainTerrain
{
public:
    PlainTerrain()
    {
        const GFXGLFunctions& gl = GL();
        iProgram = Bench::LinkPlainProgram(kVertexSource, Bench::kPlainTexturedFragment);
        iViewProjection = gl.pfnGetUniformLocation(iProgram, "uViewProjection");
        iOrigin = gl.pfnGetUniformLocation(iProgram, "uOrigin");
        iTexTransform = gl.pfnGetUniformLocation(iProgram, "uTexTransform");
        iTexture = gl.pfnGetUniformLocation(iProgram, "uTexture");
    }
    ~PlainTerrain()
    {
        GL().pfnUseProgram(0);
        GL().pfnDeleteProgram(iProgram);
    }

    void Draw(const World& world) const
    {
        const GFXGLFunctions& gl = GL();
        gl.pfnBindFramebuffer(GL_FRAMEBUFFER, 0);
        Bench::BeginPlainDepthFrame(kSize);
        gl.pfnDisable(GL_BLEND);
        gl.pfnUseProgram(iProgram);
        // Row vectors in the engine, read as columns by GL: the same product.
        gl.pfnUniformMatrix4fv(iViewProjection, 1, GL_FALSE, world.pCamera->GetCameraAttributes()->GetViewProjectionMatrix().m);
        gl.pfnUniform1i(iTexture, 0);
        gl.pfnActiveTexture(GL_TEXTURE0);
        gl.pfnEnableVertexAttribArray(0);
        gl.pfnEnableVertexAttribArray(5);
        const TerrainChunkTree& tree = world.Tree();
        for (const TerrainChunkTree::ActiveNode& active : tree.GetActiveNodes())
        {
            // The renderer leaves out what its camera cannot see.
            if (!active.bVisible)
                continue;
            const Object* object = tree.GetNode(active.iNode).pObject;
            const GFXMeshInstance* instance = object && object->GetShapeAttributes() ? object->GetShapeAttributes()->GetMeshInstance() : nullptr;
            const GFXMesh* mesh = instance ? instance->GetMesh() : nullptr;
            const GFXMeshSubset* subset = mesh && mesh->GetSubsetCount() ? mesh->GetSubset(0) : nullptr;
            const GFXVertexBuffer* vertices = subset ? subset->GetVertexBuffer() : nullptr;
            const GFXIndexBuffer* indices = subset ? subset->GetIndexBuffer() : nullptr;
            if (!vertices || !indices || !vertices->GetDeviceBuffer() || !indices->GetDeviceBuffer())
                continue;
            const Vector3 origin = object->GetTransform().QueryGlobalTranslation();
            const GLsizei stride = GLsizei(vertices->GetStride());
            gl.pfnBindBuffer(GL_ARRAY_BUFFER, vertices->GetDeviceBuffer()->iName);
            gl.pfnBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->GetDeviceBuffer()->iName);
            gl.pfnVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, Offset(vertices->GetComponentOffset(GFXVertexBuffer::kPosition)));
            gl.pfnVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, stride, Offset(vertices->GetComponentOffset(GFXVertexBuffer::kTexCoord0)));
            gl.pfnBindTexture(GL_TEXTURE_2D, active.aTextures[0] ? active.aTextures[0]->GetDeviceObject().iName : 0);
            gl.pfnUniform3f(iOrigin, origin.x, origin.y, origin.z);
            gl.pfnUniform4f(iTexTransform, active.fOffsetU, active.fOffsetV, active.fScaleU, active.fScaleV);
            gl.pfnDrawElements(GL_TRIANGLES, GLsizei(indices->GetIndexCount()), indices->GetIndexSize() == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                               nullptr);
        }
        gl.pfnDisableVertexAttribArray(5);
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, 0);
        gl.pfnBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        gl.pfnFinish();
    }

private:
    static const void* Offset(int32 offset) { return reinterpret_cast<const void*>(intptr_t(offset)); }

    GLuint iProgram = 0;
    GLint iViewProjection = -1;
    GLint iOrigin = -1;
    GLint iTexTransform = -1;
    GLint iTexture = -1;
};

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The main thread's own processor time, in seconds: what it spent working, not waiting for a core
// on a shared machine.
double ThreadTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// What the flight streamed: texture loads started and the mean share of shown nodes with their own textures.
struct StreamingCounters
{
    String sLastPreload;
    uint32 iLoads = 0;
    double fProgress = 0.0;
    double fNodes = 0.0;

    void Count(const World& world)
    {
        const TerrainChunkTree& tree = world.Tree();
        if (!tree.GetPreloadPath().IsEmpty() && tree.GetPreloadPath() != sLastPreload)
            ++iLoads;
        sLastPreload = tree.GetPreloadPath();
        fProgress += tree.GetTextureStreamingProgress();
        fNodes += tree.GetActiveNodes().GetCount();
    }
    void Report(benchmark::State& state, uint32 frames) const
    {
        state.counters["loads"] = double(iLoads);
        state.counters["progress"] = fProgress / frames;
        state.counters["nodes"] = fNodes / frames;
    }
};

void StreamedTerrainFrame(benchmark::State& state)
{
    World world;
    if (!world.IsReady())
        return state.SkipWithError("no headless GL context or no terrain");
    const PlainTerrain plain;
    Bench::WarmUp([&] { world.Frame(), plain.Draw(world); });
    double engine = 0.0, baseline = 0.0;
    uint32 frame = 0;
    StreamingCounters counters;
    for (auto _ : state)
    {
        world.Fly(++frame);
        const Clock::time_point start = Clock::now();
        world.Frame();
        const double engineFrame = Since(start);
        const Clock::time_point plainStart = Clock::now();
        plain.Draw(world);
        baseline += Since(plainStart);
        engine += engineFrame;
        state.SetIterationTime(engineFrame);
        counters.Count(world);
    }
    state.counters["ratio"] = baseline > 0.0 ? engine / baseline : 0.0;
    state.counters["plain_us"] = frame ? 1e6 * baseline / frame : 0.0;
    counters.Report(state, frame);
}

void TerrainStreamingStall(benchmark::State& state)
{
    World world;
    if (!world.IsReady())
        return state.SkipWithError("no headless GL context or no terrain");
    const PlainTerrain plain;
    // The first view builds every shown node's mesh at once, as a scene's loading does.
    Bench::WarmUp([&] { world.Step(), plain.Draw(world); });
    double worst = 0.0, total = 0.0, worstCpu = 0.0;
    uint32 over = 0;
    uint32 frame = 0;
    StreamingCounters counters;
    for (auto _ : state)
    {
        world.Fly(++frame);
        const double cpu = ThreadTime();
        const Clock::time_point start = Clock::now();
        world.Step();
        const double step = Since(start);
        const double stepCpu = ThreadTime() - cpu;
        state.SetIterationTime(step);
        worstCpu = stepCpu > worstCpu ? stepCpu : worstCpu;
        over += stepCpu > kStallGoal ? 1 : 0;
        worst = step > worst ? step : worst;
        total += step;
        counters.Count(world);
        plain.Draw(world);
    }
    state.counters["stall_ms"] = 1e3 * worst;
    state.counters["stall_cpu_ms"] = 1e3 * worstCpu;
    state.counters["frames_over_goal"] = double(over);
    state.counters["mean_ms"] = frame ? 1e3 * total / frame : 0.0;
    counters.Report(state, frame);
}

BENCHMARK(StreamedTerrainFrame)->Iterations(kFlightFrames)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(TerrainStreamingStall)->Iterations(kFlightFrames)->UseManualTime()->Unit(benchmark::kMicrosecond);
}
