// The dynamic shadows of one view with 200 casting boxes over a receiving ground, under a casting sun:
// the shadow manager's work (sources, splits, culling, the casters' depth map, the receivers drawn
// again with it), which is the renderer's frame with shadows less the same frame without, against the
// same depth and receiver draws made with plain GL calls in one loop, in the same run, on llvmpipe. The
// OpenGL ES 2.0 back end keeps one split (a single cascade), so both sides draw one map. The figure is
// (Frame/WithShadows - Frame/WithoutShadows) over PlainShadowFrame (goal: 1.3 or less).
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Bench/GFXDevice/PlainGLProgram.h"
#include "Bench/Rendering/GLCallCounter.h"
#include "Bench/Rendering/HeadlessKernel.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

// Times the engine's frame with and without shadows, and a hand-written GL loop that does the
// shadow work alone. World builds the scene that both sides share. Frame repeats World's DrawFrame
// in its timed loop, while PlainShadowFrame draws one engine frame first, takes the light's
// matrices from it and the mesh and transforms from the scene, and from then on makes only its own
// GL calls. Since the shadows' cost on the engine's side is a difference of two frames, the plain
// loop leaves out the ordinary drawing of the boxes and the ground.
constexpr uint32 kCasters = 200;
constexpr uint16 kSize = 64;
constexpr uint32 kMapSize = 256;
// Red, green and blue are 0x70, 0x78 and 0x88. PlainShadowFrame spells the same bytes out for its
// uShadow uniform, so a change here has to be made there too.
constexpr uint32 kShadowColor = 0x707888FF;

// A grid of 20 x 10 boxes a unit above the ground, under a camera looking down at them.
Vector3 PlaceOf(uint32 caster) { return Vector3(-4.75f + 0.5f * float(caster % 20), 1.0f, -2.25f + 0.5f * float(caster / 20)); }

// Owns the scene and all that is in it. Callers must check IsReady before they draw, because a
// failed set-up leaves the pointers null.
class World : public Bench::HeadlessKernel
{
public:
    // Builds everything in the order it is needed and returns at the first failure. What was not
    // reached stays null or empty, which the destructor allows for.
    World() : HeadlessKernel(kSize)
    {
        if (!bReady)
            return;
        ResourceFactory* resources = pKernel->GetResourceFactory();
        pMesh = static_cast<GFXMesh*>(resources->CreateTemporaryResource(GFXMesh::kResourceType));
        pCasting = static_cast<GFXMaterial*>(resources->CreateTemporaryResource(GFXMaterial::kResourceType));
        pReceiving = static_cast<GFXMaterial*>(resources->CreateTemporaryResource(GFXMaterial::kResourceType));
        // The chain stops at the first null, so the box is generated only once the mesh and both
        // materials exist.
        bReady = pMesh && pCasting && pReceiving && GFXMeshGenerator::GetInstance().CreateBox(pMesh->AddSubset(), Vector3(1.0f, 1.0f, 1.0f), Vector3());
        if (!bReady)
            return;
        pMesh->UpdateBoundingVolumes();
        // The boxes' material gets one flag and the ground's the other. DrewShadows wants exactly
        // 200 casters, so the ground must not count as one.
        pCasting->SetFlags(GFXMaterial::kFlagBit13, true);
        pReceiving->SetFlags(GFXMaterial::kFlagBit14, true);
        pScene = pKernel->GetSceneFactory()->CreateScene("Bench");
        pScene->SetShadowAmbientColor(kShadowColor);
        pScene->SetShadowCasterMinScreenSize(0.0f);
        ObjectFactory* objects = Object::GetFactory();
        pCamera = Add(objects->CreateObject(Object::kTypeCamera, 0), Vector3(0.0f, 12.0f, 6.0f), Vector3(1.0f, 1.0f, 1.0f));
        // From (0, 12, 6) the line to the origin dips by atan(12 / 6), about 1.107 radians, which
        // the angle of 1.1 nearly matches.
        Quaternion down;
        down.SetEuler(1.1f, 0.0f, 0.0f);
        pCamera->GetTransform().SetRotation(down, kParentSpace);
        pScene->SetActiveCamera(pCamera);
        // Caster 45, for example, is in column 5 of row 2 and stands at (-2.25, 1, -1.25).
        for (uint32 caster = 0; caster < kCasters; ++caster)
            Add(Shape(pCasting), PlaceOf(caster), Vector3(0.2f, 0.2f, 0.2f));
        pGround = Add(Shape(pReceiving), Vector3(0.0f, -0.5f, 0.0f), Vector3(14.0f, 1.0f, 10.0f));
        Object* sun = Add(objects->CreateObject(Object::kTypeLight, 0), Vector3(0.0f, 50.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f));
        ObjectLightAttributes* light = sun->GetLightAttributes();
        light->SetKind(ObjectLightAttributes::kKindDirectional);
        light->SetColor(0xFF, 0xFF, 0xFF, 0xFF);
        light->SetFlags(ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive | ObjectLightAttributes::kFlagCastsShadows);
        Quaternion slanted;
        slanted.SetEuler(1.1f, 0.35f, 0.0f);
        sun->GetTransform().SetRotation(slanted, kParentSpace);
        // Comes after the last object is placed. Nothing moves afterwards, so PlainShadowFrame can
        // read the global matrices once, ahead of its loop.
        pScene->UpdateObjectTransforms();
        RendererShadowManager& shadows = pRenderer->GetShadowManager();
        // The plain side makes its map with the same kMapSize and its shader takes four taps as
        // well. Changing either setting on one side alone would make the comparison uneven.
        shadows.SetShadowBufferSize(kMapSize);
        shadows.SetPCFSampleCount(4);
    }
    // Runs before the base class is destroyed, so the kernel is still there while the scene's
    // contents are released.
    ~World()
    {
        for (Object* object : aObjects)
            object->Release();
        if (pScene)
            pScene->Release();
        for (GFXMaterial* material : {pCasting, pReceiving})
            if (material)
                material->Release();
        if (pMesh)
            pMesh->Release();
    }

    // Every shape shares the one mesh and differs only in the material of subset 0, the single
    // subset the constructor added. The caller passes the result to Add, which records it for
    // release.
    Object* Shape(GFXMaterial* material)
    {
        Object* object = Object::GetFactory()->CreateObject(Object::kTypeShape, 0);
        object->GetShapeAttributes()->SetMesh(pMesh);
        object->GetShapeAttributes()->GetMeshInstance()->SetSubsetMaterial(0, material);
        return object;
    }
    // Places the object, puts it in the scene and records it in aObjects, from which the
    // destructor releases it. The scene must exist by then, and the order of the calls matters to
    // PlainShadowFrame.
    Object* Add(Object* object, const Vector3& place, const Vector3& scale)
    {
        object->GetTransform().SetTranslation(place, kParentSpace);
        object->GetTransform().SetScale(scale);
        pScene->AddObject(object);
        aObjects.push_back(object);
        return object;
    }

    // One frame of the view, with or without its shadows.
    void DrawFrame(bool shadows)
    {
        GFXDevice* device = pKernel->GetGFXDevice();
        // Set for each frame, so the two variants run the same code and differ only in this
        // switch.
        pRenderer->GetShadowManager().SetShadowsEnabled(shadows);
        device->BeginFrame();
        pRenderer->Render(pScene, true);
        device->EndFrame();
        // Waits until the drawing is done. Without it the timer could stop while the rasteriser
        // still had work queued.
        GL().pfnFinish();
    }
    // Whether the last frame drew the sun's shadows of every caster.
    bool DrewShadows() const
    {
        const RendererShadowManager& shadows = pRenderer->GetShadowManager();
        // The count is tested first, so source 0 is read only when it exists.
        return shadows.GetSourceCount() == 1 && shadows.GetSource(0).aCasters.GetCount() == kCasters;
    }

    Scene* pScene = nullptr;
    GFXMesh* pMesh = nullptr;
    GFXMaterial* pCasting = nullptr;
    GFXMaterial* pReceiving = nullptr;
    // The camera and the ground are also in aObjects and are released there, so these two pointers
    // must not be released again.
    Object* pCamera = nullptr;
    Object* pGround = nullptr;
    // In the order of the Add calls: the camera at 0, the boxes at 1 to 200, the ground at 201 and
    // the sun at 202.
    std::vector<Object*> aObjects;
};

// The view's frame with its shadows, and without: the difference is the manager's work.
void Frame(benchmark::State& state, bool shadows)
{
    World world;
    if (!world.IsReady())
    {
        state.SkipWithError("no headless GL context");
        return;
    }
    const auto frame = [&] { world.DrawFrame(shadows); };
    Bench::WarmUp(frame);
    // Checked after the warm-up, since the manager's sources tell of a frame already drawn. A run
    // that lost its casters is reported as an error instead of a flattering time.
    if (shadows && !world.DrewShadows())
    {
        state.SkipWithError("the shadows were not drawn");
        return;
    }
    for (auto _ : state)
        frame();
    Bench::CountFrameCalls(state, frame);
    // Counts casters, not frames: 1000 iterations make 200,000 items, on the plain side as well.
    state.SetItemsProcessed(int64_t(state.iterations()) * kCasters);
}

constexpr const char* kDepthVertex = R"(
attribute highp vec4 aPosition;
uniform highp mat4 uModelViewProjection;
void main()
{
    gl_Position = uModelViewProjection * aPosition;
}
)";
// The colour has no effect, because the frame masks colour writes while this program draws. Only
// the depth is kept.
constexpr const char* kDepthFragment = R"(
precision mediump float;
void main()
{
    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
}
)";
// The receiver: its place in the map, four taps a texel apart compared with the stored depth, the
// shadow colour mixed in by the share of taps in the shadow.
constexpr const char* kReceiverVertex = R"(
attribute highp vec4 aPosition;
uniform highp mat4 uModelViewProjection;
uniform highp mat4 uToMap;
varying highp vec4 vMap;
void main()
{
    gl_Position = uModelViewProjection * aPosition;
    vMap = uToMap * aPosition;
}
)";
// uOffset is (t, -t) with t one texel, so the taps fall at (t, t), (-t, t), (-t, -t) and (t, -t).
// Three taps in shadow give 0.75, and red becomes 1 - 0.75 * (1 - 0.439), about 0.58. vMap is not
// divided by w, which suits a directional light's map but not a perspective one.
constexpr const char* kReceiverFragment = R"(
precision highp float;
uniform highp sampler2D uMap;
uniform vec4 uShadow;
uniform vec2 uOffset;
varying highp vec4 vMap;
void main()
{
    float shadowed = 0.0;
    shadowed += texture2D(uMap, vMap.xy + vec2(uOffset.x, uOffset.x)).r < vMap.z ? 0.25 : 0.0;
    shadowed += texture2D(uMap, vMap.xy + vec2(uOffset.y, uOffset.x)).r < vMap.z ? 0.25 : 0.0;
    shadowed += texture2D(uMap, vMap.xy - vec2(uOffset.x, uOffset.x)).r < vMap.z ? 0.25 : 0.0;
    shadowed += texture2D(uMap, vMap.xy - vec2(uOffset.y, uOffset.x)).r < vMap.z ? 0.25 : 0.0;
    gl_FragColor = mix(vec4(1.0, 1.0, 1.0, 0.0), uShadow, shadowed);
}
)";

// The same map and receiver draws with plain GL: the light's matrices are the manager's, taken from
// a frame it drew, so that both sides fill the same texels.
void PlainShadowFrame(benchmark::State& state)
{
    World world;
    if (!world.IsReady())
    {
        state.SkipWithError("no headless GL context");
        return;
    }
    const RendererShadowManager& shadows = world.pRenderer->GetShadowManager();
    // The manager has matrices to copy only after it has drawn a shadowed frame. Both early
    // returns come before any GL object is made here, so they leave nothing to delete.
    world.DrawFrame(true);
    if (!world.DrewShadows())
    {
        state.SkipWithError("the shadows were not drawn");
        return;
    }
    const RendererShadowManager::ShadowSource& source = shadows.GetSource(0);
    Matrix44 lightViewProjection, cameraViewProjection = world.pCamera->GetCameraAttributes()->GetViewProjectionMatrix();
    // The right-hand matrix applies first: world to light space, then the projection. The products
    // in the frame below follow the same order.
    lightViewProjection.Multiply(source.aProjectionMatrices[0], source.aViewMatrices[0]);
    const Matrix44 toMap = source.aTextureMatrices[0];

    const GFXGLFunctions& gl = GL();
    const GFXMeshSubset* subset = world.pMesh->GetSubset(0);
    const GFXVertexBuffer* vertices = subset->GetVertexBuffer();
    const GFXIndexBuffer* indices = subset->GetIndexBuffer();
    GLuint buffers[2] = {}, textures[2] = {}, framebuffer = 0;
    gl.pfnGenBuffers(2, buffers);
    gl.pfnBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.pfnBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices->GetVertexCount()) * vertices->GetStride(), vertices->GetData(), GL_STATIC_DRAW);
    gl.pfnBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    // Two bytes an index, matching GL_UNSIGNED_SHORT in the draws. A mesh with 32-bit indices
    // would need both changed.
    gl.pfnBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices->GetIndexCount()) * 2, indices->GetData(), GL_STATIC_DRAW);
    // The map: a colour and a 16-bit depth texture, as the manager makes it.
    gl.pfnGenTextures(2, textures);
    gl.pfnBindTexture(GL_TEXTURE_2D, textures[0]);
    gl.pfnTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kMapSize, kMapSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.pfnBindTexture(GL_TEXTURE_2D, textures[1]);
    gl.pfnTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, kMapSize, kMapSize, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    // The default minifying filter expects mipmaps, and with level 0 alone the texture would be
    // incomplete. Nearest also hands the shader stored depths, not blends of neighbours, to
    // compare.
    for (const GLenum parameter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
        gl.pfnTexParameteri(GL_TEXTURE_2D, parameter, GL_NEAREST);
    // A tap past the edge reads the outermost texels. The casters are kept off those, so they hold
    // the cleared depth and no shadow is smeared outwards.
    for (const GLenum parameter : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T})
        gl.pfnTexParameteri(GL_TEXTURE_2D, parameter, GL_CLAMP_TO_EDGE);
    gl.pfnGenFramebuffers(1, &framebuffer);
    gl.pfnBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.pfnFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
    gl.pfnFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, textures[1], 0);
    gl.pfnBindFramebuffer(GL_FRAMEBUFFER, 0);
    const GLuint depthProgram = Bench::LinkPlainProgram(kDepthVertex, kDepthFragment);
    const GLuint receiverProgram = Bench::LinkPlainProgram(kReceiverVertex, kReceiverFragment);
    const GLint depthMatrix = gl.pfnGetUniformLocation(depthProgram, "uModelViewProjection");
    const GLint receiverMatrix = gl.pfnGetUniformLocation(receiverProgram, "uModelViewProjection");
    const GLint receiverToMap = gl.pfnGetUniformLocation(receiverProgram, "uToMap");
    // Uniforms go to the program in use and stay with it, so these three are set once, outside the
    // timed loop.
    gl.pfnUseProgram(receiverProgram);
    gl.pfnUniform1i(gl.pfnGetUniformLocation(receiverProgram, "uMap"), 0);
    gl.pfnUniform4f(gl.pfnGetUniformLocation(receiverProgram, "uShadow"), 0x70 / 255.0f, 0x78 / 255.0f, 0x88 / 255.0f, 1.0f);
    gl.pfnUniform2f(gl.pfnGetUniformLocation(receiverProgram, "uOffset"), 1.0f / kMapSize, -1.0f / kMapSize);
    std::vector<Matrix44> models(kCasters);
    std::vector<Matrix44> mapMatrices(kCasters);
    // Skips the camera at index 0: caster 0 reads aObjects[1] and caster 199 reads aObjects[200].
    for (uint32 caster = 0; caster < kCasters; ++caster)
        models[caster] = world.aObjects[1 + caster]->GetTransform().GetGlobalMatrix();
    const Matrix44 ground = world.pGround->GetTransform().GetGlobalMatrix();
    const GLsizei count = GLsizei(indices->GetIndexCount());
    const float inset = 1.0f;
    const auto frame = [&]
    {
        // Whatever scissor the engine's frame left would clip the map.
        gl.pfnDisable(GL_SCISSOR_TEST);
        gl.pfnViewport(0, 0, kSize, kSize);
        gl.pfnColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The receiver's draw at the end of the previous frame left depth writes off, and glClear
        // obeys the masks. Without this line neither the frame's depth nor the map's would be
        // cleared from the second frame on.
        gl.pfnDepthMask(GL_TRUE);
        gl.pfnClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        gl.pfnBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        // This one set-up serves both programs, so aPosition has to be at location 0 in each.
        gl.pfnEnableVertexAttribArray(0);
        gl.pfnVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, vertices->GetStride(),
                                  reinterpret_cast<const void*>(intptr_t(vertices->GetComponentOffset(GFXVertexBuffer::kPosition))));
        // The casters' depth seen from the light, off the map's outermost texels, pushed back by the
        // depth bias the device gives a directional split's casters.
        gl.pfnBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.pfnViewport(0, 0, kMapSize, kMapSize);
        gl.pfnClear(GL_DEPTH_BUFFER_BIT);
        // Gives 254 x 254 texels starting at (1, 1). The clear above is not bound by the viewport
        // and covers all 256 x 256.
        gl.pfnViewport(GLint(inset), GLint(inset), GLsizei(kMapSize - 2 * inset), GLsizei(kMapSize - 2 * inset));
        gl.pfnColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        // Needed for writing as well as testing: GL stores no depth while the depth test is off.
        gl.pfnEnable(GL_DEPTH_TEST);
        gl.pfnDepthFunc(GL_LEQUAL);
        gl.pfnEnable(GL_CULL_FACE);
        gl.pfnDisable(GL_BLEND);
        gl.pfnEnable(GL_POLYGON_OFFSET_FILL);
        gl.pfnPolygonOffset(2.0f, 2.0f);
        gl.pfnUseProgram(depthProgram);
        for (uint32 caster = 0; caster < kCasters; ++caster)
        {
            // Multiplied anew in each frame, so the per-caster matrix work is part of the plain
            // side's time. The vector was sized beforehand and the loop allocates nothing.
            mapMatrices[caster].Multiply(lightViewProjection, models[caster]);
            gl.pfnUniformMatrix4fv(depthMatrix, 1, GL_FALSE, mapMatrices[caster].m);
            gl.pfnDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, nullptr);
        }
        // The map must stop being the render target before the receiver samples it, as reading a
        // texture that is being drawn to gives undefined results.
        gl.pfnBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The ground again over the frame, multiplied by its shadow.
        gl.pfnViewport(0, 0, kSize, kSize);
        gl.pfnColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.pfnDepthMask(GL_FALSE);
        gl.pfnEnable(GL_BLEND);
        // The result is the frame's colour times the shader's. A lit fragment gives 1 and changes
        // nothing, and a fully shadowed one scales red by 0x70 / 255, about 0.44.
        gl.pfnBlendFunc(GL_ZERO, GL_SRC_COLOR);
        // A negative offset draws the ground slightly nearer, as a second draw of the same surface
        // needs to pass the depth test against the first.
        gl.pfnPolygonOffset(-1.0f, -1.0f);
        gl.pfnBindTexture(GL_TEXTURE_2D, textures[1]);
        gl.pfnUseProgram(receiverProgram);
        Matrix44 groundClip, groundMap;
        groundClip.Multiply(cameraViewProjection, ground);
        groundMap.Multiply(toMap, ground);
        gl.pfnUniformMatrix4fv(receiverMatrix, 1, GL_FALSE, groundClip.m);
        gl.pfnUniformMatrix4fv(receiverToMap, 1, GL_FALSE, groundMap.m);
        gl.pfnDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, nullptr);
        gl.pfnDisable(GL_BLEND);
        gl.pfnDisable(GL_POLYGON_OFFSET_FILL);
        gl.pfnFinish();
    };
    Bench::WarmUp(frame);
    for (auto _ : state)
        frame();
    Bench::CountFrameCalls(state, frame);
    // A program still in use is only marked for deletion, so it is unbound first. World is
    // destroyed after these calls, when the function returns, so the context is still there for
    // them.
    gl.pfnUseProgram(0);
    gl.pfnDeleteProgram(depthProgram);
    gl.pfnDeleteProgram(receiverProgram);
    gl.pfnDeleteFramebuffers(1, &framebuffer);
    gl.pfnDeleteTextures(2, textures);
    gl.pfnDeleteBuffers(2, buffers);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCasters);
}

// With 900 microseconds here, 400 without shadows and 400 for the plain loop, the figure would be
// (900 - 400) / 400 = 1.25. All three report in the same unit.
BENCHMARK_CAPTURE(Frame, WithShadows, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Frame, WithoutShadows, false)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainShadowFrame)->Unit(benchmark::kMicrosecond);
}
