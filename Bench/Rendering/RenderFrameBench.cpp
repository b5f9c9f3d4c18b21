// One frame of 1,000 textured, lit boxes under 4 lights through the renderer (visibility, sorting,
// light hand-off, material set-up and the device's draws), against the same boxes drawn with plain GL
// calls in one loop, in the same run, on llvmpipe. The boxes are small (a few pixels each), so that the
// figure measures the cost of preparing and issuing draws rather than rasterising them. The figure is
// the renderer's time over the plain loop's (goal: 1.5 or less); batching is measured both ways.
// The device lights at most 3 vertex lights a pass, so the renderer draws each box twice: a base pass
// with 3 lights, then an additive pass with the fourth. `PlainFrame/OnePass` lights the 4 in one pass;
// `PlainFrame/PerPass` draws the passes the renderer draws, with the same state changes, and is the
// like-for-like baseline.
#include "EngineCore/HighLevel/HighLevelServices.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Bench/GFXDevice/PlainGLProgram.h"
#include "Bench/Rendering/GLCallCounter.h"
#include "Bench/Rendering/HeadlessKernel.h"
#include "Platform/Headless/HeadlessGLHost.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr uint32 kBoxes = 1000;
constexpr uint32 kMaterials = 10;
constexpr uint32 kLights = 4;
constexpr uint16 kSize = 64;
constexpr uint32 kTextureSize = 4;

// Each box's place: a grid of 40 x 25 across the view of a camera at (0, 0, 10).
Vector3 PlaceOf(uint32 box) { return Vector3(-3.6f + 7.2f * float(box % 40) / 40.0f, -2.4f + 4.8f * float(box / 40) / 25.0f, 0.0f); }

// The kernel with its device on the software renderer, OpenGL ES 2.0, and a scene of the boxes, their
// textured materials, 4 point lights and a camera.
class World : public Bench::HeadlessKernel
{
public:
    World() : HeadlessKernel(kSize)
    {
        if (!bReady)
            return;
        ResourceFactory* resources = pKernel->GetResourceFactory();
        pMesh = static_cast<GFXMesh*>(resources->CreateTemporaryResource(GFXMesh::kResourceType));
        bReady = pRenderer && pMesh && GFXMeshGenerator::GetInstance().CreateBox(pMesh->AddSubset(), Vector3(0.1f, 0.1f, 0.1f), Vector3());
        if (!bReady)
            return;
        pMesh->UpdateBoundingVolumes();
        for (uint32 m = 0; m < kMaterials; ++m)
        {
            uint8 texels[kTextureSize * kTextureSize * 3];
            for (uint32 i = 0; i < sizeof texels; ++i)
                texels[i] = uint8(40 + 17 * m + 11 * i);
            GFXTexture* texture = static_cast<GFXTexture*>(resources->CreateTemporaryResource(GFXTexture::kResourceType));
            GFXMaterial* material = static_cast<GFXMaterial*>(resources->CreateTemporaryResource(GFXMaterial::kResourceType));
            bReady =
                bReady && texture && material &&
                texture->Create({.iFormat = 1, .iWidth = kTextureSize, .iHeight = kTextureSize, .pPixels = texels, .iPixelBytes = sizeof texels});
            if (!bReady)
                return;
            material->SetFlags(GFXMaterial::kFlagDynamicLighting, true);
            material->SetDiffuse(0x80A0C0FF);
            material->SetEmissive(0x202020FF);
            material->SetMap(GFXMaterial::kEffectMap0, GFXMapKind::kTexture, texture);
            aTextures.push_back(texture);
            aMaterials.push_back(material);
        }
        pScene = pKernel->GetSceneFactory()->CreateScene("Bench");
        ObjectFactory* objects = Object::GetFactory();
        Object* camera = objects->CreateObject(Object::kTypeCamera, 0);
        camera->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 10.0f), kParentSpace);
        pScene->AddObject(camera);
        pScene->SetActiveCamera(camera);
        aObjects.push_back(camera);
        for (uint32 box = 0; box < kBoxes; ++box)
        {
            Object* object = objects->CreateObject(Object::kTypeShape, 0);
            object->GetShapeAttributes()->SetMesh(pMesh);
            object->GetShapeAttributes()->GetMeshInstance()->SetSubsetMaterial(0, aMaterials[box * kMaterials / kBoxes]);
            object->GetTransform().SetTranslation(PlaceOf(box), kParentSpace);
            pScene->AddObject(object);
            aObjects.push_back(object);
        }
        for (uint32 l = 0; l < kLights; ++l)
        {
            Object* object = objects->CreateObject(Object::kTypeLight, 0);
            ObjectLightAttributes* light = object->GetLightAttributes();
            light->SetKind(ObjectLightAttributes::kKindPoint);
            light->SetRange(20.0f);
            light->SetColor(uint8(0x40 + 0x30 * l), 0x80, uint8(0xC0 - 0x20 * l), 0xFF);
            light->SetFlags(ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive);
            object->GetTransform().SetTranslation(Vector3(-3.0f + 2.0f * float(l), 1.0f, 2.0f), kParentSpace);
            pScene->AddObject(object);
            aObjects.push_back(object);
        }
    }
    ~World()
    {
        for (Object* object : aObjects)
            object->Release();
        if (pScene)
            pScene->Release();
        for (GFXMaterial* material : aMaterials)
            material->Release();
        for (GFXTexture* texture : aTextures)
            texture->Release();
        if (pMesh)
            pMesh->Release();
    }

    Scene* pScene = nullptr;
    GFXMesh* pMesh = nullptr;
    std::vector<GFXTexture*> aTextures;
    std::vector<GFXMaterial*> aMaterials;
    std::vector<Object*> aObjects;
};

void RenderFrame(benchmark::State& state, bool batching)
{
    World world;
    if (!world.IsReady())
    {
        state.SkipWithError("no headless GL context");
        return;
    }
    world.pRenderer->SetUseAutomaticRuntimeBatching(batching);
    GFXDevice* device = world.pKernel->GetGFXDevice();
    const auto frame = [&]
    {
        device->BeginFrame();
        world.pRenderer->Render(world.pScene, true);
        device->EndFrame();
        GL().pfnFinish();
    };
    Bench::WarmUp(frame);
    for (auto _ : state)
        frame();
    Bench::CountFrameCalls(state, frame);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoxes);
}

// The baseline's vertex stage; LIGHTS is defined in front of it. Its lighting is worked at full
// precision, as the renderer's is: mediump arithmetic costs the software renderer conversions around
// every operation, and a baseline slowed by them would flatter the renderer.
constexpr const char* kVertexSource = R"(
attribute highp vec4 aPosition;
attribute mediump vec3 aNormal;
attribute highp vec2 aTexCoord0;
uniform highp mat4 uModelViewProjection;
uniform highp mat4 uModel;
uniform highp vec4 uLightPlaces[LIGHTS];
uniform mediump vec3 uLightColors[LIGHTS];
uniform mediump vec3 uEmissive;
varying highp vec2 vTexCoord;
varying lowp vec4 vColor;
void main()
{
    gl_Position = uModelViewProjection * aPosition;
    highp vec3 place = (uModel * aPosition).xyz;
    highp vec3 n = normalize(mat3(uModel) * aNormal);
    highp vec3 lit = uEmissive;
    for (int i = 0; i < LIGHTS; ++i)
    {
        highp vec3 L = uLightPlaces[i].xyz - place;
        highp float d = min(length(L) * uLightPlaces[i].w, 1.0);
        lit += uLightColors[i] * max(dot(n, normalize(L)), 0.0) * (1.0 - d * d);
    }
    vColor = vec4(lit, 1.0);
    vTexCoord = aTexCoord0;
}
)";

// A baseline program lighting `lights` of the 4 lights, from `first` on.
struct PlainProgram
{
    PlainProgram(uint32 lights, uint32 first)
    {
        std::vector<char> source(std::strlen(kVertexSource) + 32);
        std::snprintf(source.data(), source.size(), "#define LIGHTS %u\n%s", lights, kVertexSource);
        iProgram = Bench::LinkPlainProgram(source.data(), Bench::kPlainTexturedFragment);
        const GFXGLFunctions& gl = GL();
        iModelViewProjection = gl.pfnGetUniformLocation(iProgram, "uModelViewProjection");
        iModel = gl.pfnGetUniformLocation(iProgram, "uModel");
        gl.pfnUseProgram(iProgram);
        gl.pfnUniform1i(gl.pfnGetUniformLocation(iProgram, "uTexture"), 0);
        // The additive passes add no emission a second time.
        const float emissive = first == 0 ? 0.125f : 0.0f;
        gl.pfnUniform3f(gl.pfnGetUniformLocation(iProgram, "uEmissive"), emissive, emissive, emissive);
        for (uint32 l = 0; l < lights; ++l)
        {
            char name[32];
            std::snprintf(name, sizeof name, "uLightPlaces[%u]", l);
            gl.pfnUniform4f(gl.pfnGetUniformLocation(iProgram, name), -3.0f + 2.0f * float(first + l), 1.0f, 2.0f, 1.0f / 20.0f);
            std::snprintf(name, sizeof name, "uLightColors[%u]", l);
            gl.pfnUniform3f(gl.pfnGetUniformLocation(iProgram, name), 0.5f, 0.5f, 0.5f);
        }
    }
    ~PlainProgram() { GL().pfnDeleteProgram(iProgram); }

    GLuint iProgram = 0;
    GLint iModelViewProjection = -1;
    GLint iModel = -1;
};

// The same boxes with plain GL in one loop: a material's texture when it changes, each box's matrices
// and its draw; all 4 lights in one pass (`perPass` false), or a pass of 3 lights over every box and
// then an additive pass of the fourth, blended, biased and without depth writes, as the renderer draws
// them (it lays every base pass down before the additive ones, so the state changes twice a frame).
void PlainFrame(benchmark::State& state, bool perPass)
{
    World world;
    if (!world.IsReady())
    {
        state.SkipWithError("no headless GL context");
        return;
    }
    const GFXGLFunctions& gl = GL();
    const GFXMeshSubset* subset = world.pMesh->GetSubset(0);
    const GFXVertexBuffer* vertices = subset->GetVertexBuffer();
    const GFXIndexBuffer* indices = subset->GetIndexBuffer();
    GLuint buffers[2] = {};
    gl.pfnGenBuffers(2, buffers);
    gl.pfnBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.pfnBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices->GetVertexCount()) * vertices->GetStride(), vertices->GetData(), GL_STATIC_DRAW);
    gl.pfnBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.pfnBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices->GetIndexCount()) * 2, indices->GetData(), GL_STATIC_DRAW);
    const PlainProgram base(perPass ? kLights - 1 : kLights, 0);
    const PlainProgram added(1, kLights - 1);
    Matrix44 projection, view;
    projection.CreatePerspectiveProjection(0.3839724f, 0.3839724f, 0.1f, 1000.0f, false);
    view.m[14] = -10.0f;
    std::vector<Matrix44> models(kBoxes);
    for (uint32 box = 0; box < kBoxes; ++box)
    {
        models[box].m[12] = PlaceOf(box).x;
        models[box].m[13] = PlaceOf(box).y;
    }
    const uint8 stride = vertices->GetStride();
    std::vector<Matrix44> modelViewProjections(kBoxes);
    // Every box under one program: a material's texture when it changes, the box's matrices, its draw.
    const auto pass = [&](const PlainProgram& program)
    {
        gl.pfnUseProgram(program.iProgram);
        uint32 current = kMaterials;
        for (uint32 box = 0; box < kBoxes; ++box)
        {
            const uint32 material = box * kMaterials / kBoxes;
            if (material != current)
            {
                current = material;
                gl.pfnBindTexture(GL_TEXTURE_2D, world.aTextures[material]->GetDeviceObject().iName);
            }
            gl.pfnUniformMatrix4fv(program.iModelViewProjection, 1, GL_FALSE, modelViewProjections[box].m);
            gl.pfnUniformMatrix4fv(program.iModel, 1, GL_FALSE, models[box].m);
            gl.pfnDrawElements(GL_TRIANGLES, GLsizei(indices->GetIndexCount()), GL_UNSIGNED_SHORT, nullptr);
        }
    };
    const auto frame = [&]
    {
        gl.pfnViewport(0, 0, kSize, kSize);
        gl.pfnClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        gl.pfnDepthMask(GL_TRUE);
        gl.pfnClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.pfnEnable(GL_DEPTH_TEST);
        gl.pfnDepthFunc(GL_LEQUAL);
        // The boxes' materials are one-sided: the renderer culls their back faces too.
        gl.pfnEnable(GL_CULL_FACE);
        gl.pfnBlendFunc(GL_SRC_ALPHA, GL_ONE);
        gl.pfnPolygonOffset(-1.0f, -1.0f);
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        gl.pfnBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        for (const auto& [location, size, offset] : {std::tuple{0u, 3, vertices->GetComponentOffset(GFXVertexBuffer::kPosition)},
                                                     std::tuple{1u, 3, vertices->GetComponentOffset(GFXVertexBuffer::kNormal)},
                                                     std::tuple{5u, 2, vertices->GetComponentOffset(GFXVertexBuffer::kTexCoord0)}})
        {
            gl.pfnEnableVertexAttribArray(location);
            gl.pfnVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(intptr_t(offset)));
        }
        for (uint32 box = 0; box < kBoxes; ++box)
        {
            Matrix44 modelView;
            modelView.Multiply(view, models[box]);
            modelViewProjections[box].Multiply(projection, modelView);
        }
        pass(base);
        if (perPass)
        {
            gl.pfnEnable(GL_BLEND);
            gl.pfnEnable(GL_POLYGON_OFFSET_FILL);
            gl.pfnDepthMask(GL_FALSE);
            pass(added);
            gl.pfnDisable(GL_BLEND);
            gl.pfnDisable(GL_POLYGON_OFFSET_FILL);
            gl.pfnDepthMask(GL_TRUE);
        }
        gl.pfnFinish();
    };
    Bench::WarmUp(frame);
    for (auto _ : state)
        frame();
    Bench::CountFrameCalls(state, frame);
    gl.pfnUseProgram(0);
    gl.pfnDeleteBuffers(2, buffers);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoxes);
}

BENCHMARK_CAPTURE(RenderFrame, Batched, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RenderFrame, Unbatched, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PlainFrame, OnePass, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PlainFrame, PerPass, true)->Unit(benchmark::kMicrosecond);
}
