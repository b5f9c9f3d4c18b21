// A frame of 1,000 lit, textured meshes of 10 materials through the device's mesh draw, against the
// same draws issued with plain GL calls, on llvmpipe, in the same run. The meshes are small (a few
// pixels each), so that the figure measures the cost of issuing a draw rather than rasterising it; the
// draws come sorted by material, as the renderer sends them. The figure that matters is the ratio of
// each mesh-draw benchmark to its plain baseline. On ES 2.0, `PlainFrame/GLES2SameShading` adds the
// specular term the device's program computes; `PlainFrame/GLES2SameUniforms` also takes its matrices
// as the device's programs do, four rows of the clip transform and three of the inverse as separate
// vec4 uniforms (seven uniform calls a draw against two matrix calls): the like-for-like baseline of
// `MeshDrawFrame/GLES2`, since the device's program interface is fixed by its program texts.
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferObjectHost.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXLight.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Bench/GFXDevice/PlainGLProgram.h"
#include "Platform/Headless/HeadlessGLHost.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr uint32 kDraws = 1000;
constexpr uint32 kMaterials = 10;
constexpr uint16 kSize = 64;
constexpr uint32 kTextureSize = 4;

// Interleaved, 32 bytes a vertex, with the normal at byte 12 and the texture coordinates at byte
// 24. The array is copied as raw bytes into the engine's vertex buffer and uploaded as it is by
// the plain side, so a change of layout affects both.
struct Vertex
{
    float aPosition[3];
    float aNormal[3];
    float aTexCoord[2];
};
// Two triangles a mesh.
constexpr Vertex kVertices[4] = {{{-1.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f}},
                                 {{1.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f}},
                                 {{1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 1.0f}},
                                 {{-1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f}}};
constexpr uint16 kIndices[6] = {0, 1, 2, 0, 2, 3};

const GFXLight kLight = {GFXLight::kKindDirectional, 0, {0.2f, -0.3f, -1.0f}, 0.0f, 0xC0B0A0FF};

// Packs red in the top byte and alpha in the lowest. Red rises by 0x0C a material, which keeps all
// ten colours distinct without spilling over: material 0 gives 0x306000FF and material 9 gives
// 0x9CF000FF.
uint32 MaterialColor(uint32 material) { return (0x30000000u + material * 0x0C000000u) | (0x200000u + material * 0x100000u) | 0x4000FF; }

// Each mesh's place: a grid over the view, a little in front of the eye.
Matrix44 ModelOf(uint32 draw)
{
    Quaternion turn;
    turn.SetEuler(0.0f, 0.01f * float(draw % 17), 0.0f);
    Matrix44 model;
    // 40 columns by 25 rows hold the 1000 draws. After the factor of 4 below, neighbours are 0.18
    // apart in x and 0.288 in y, more than the 0.1 width of a scaled mesh, so the meshes do not
    // cover one another.
    const float x = -0.9f + 1.8f * float(draw % 40) / 40.0f, y = -0.9f + 1.8f * float(draw / 40) / 25.0f;
    model.CreateTranslationRotation(Vector3(x * 4.0f, y * 4.0f, -4.0f), turn);
    // The matrix is stored by columns, so the first 12 entries are the three axes, and entries 3,
    // 7 and 11 are their bottom row, which must stay as it is. Scaling the rest by 0.05 leaves the
    // translation in entries 12 to 14 alone. A mesh 2 units wide becomes 0.1 wide, about 1.6
    // pixels at distance 4 on the 64-pixel target.
    for (uint32 i = 0; i < 12; ++i)
        model.m[i] *= i % 4 == 3 ? 1.0f : 0.05f;
    return model;
}

// The device on the software renderer, OpenGL ES 1.1 (`gles1`) or 2.0, with the meshes' buffers and the
// materials' textures.
class Scene
{
public:
    explicit Scene(bool gles1)
    {
        // Set before the context is created, since the driver reads it while starting up. With the
        // disk cache off, shaders left by an earlier run cannot change this one.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        bReady = oHost.Create(kSize, kSize, gles1);
        oDevice.SetHost(&oHost);
        bReady = bReady && oDevice.Init({.iWidth = kSize, .iHeight = kSize}) && oDevice.BeginFrame() && oDevice.BeginScene(true, true, 0);
        const GFXBufferObjectHost host = oDevice.GetBufferObjectHost();
        bReady = bReady && GFXVertexBuffer::Create(1, GFXBufferData::kDynamicStatic, 0, 4, pVertices, &host) &&
                 GFXIndexBuffer::Create(2, GFXBufferData::kDynamicStatic, 0, 6, pIndices, &host);
        if (!bReady || !pVertices->Lock(GFXBufferData::kLockWrite, 0, 0, GFXBufferData::kUploadRestart))
            return;
        std::memcpy(pVertices->GetLockedPointer(), kVertices, sizeof kVertices);
        pVertices->Unlock();
        bReady = pIndices->Lock(GFXBufferData::kLockWrite, 0, 0, GFXBufferData::kUploadRestart);
        if (!bReady)
            return;
        std::memcpy(pIndices->GetLockedPointer(), kIndices, sizeof kIndices);
        pIndices->Unlock();
        for (uint32 material = 0; material < kMaterials; ++material)
        {
            uint8 texels[kTextureSize * kTextureSize * 3];
            // 48 bytes, three a texel. The cast wraps modulo 256, giving a pattern that differs by
            // material: the last byte of material 9 is 40 + 153 + 517 = 710, stored as 198.
            for (uint32 i = 0; i < sizeof texels; ++i)
                texels[i] = uint8(40 + 17 * material + 11 * i);
            GFXTextureObject& texture = aTextures[material];
            bReady = bReady && oDevice.CreateTextureObject(texture.iName, {.iFormat = 1,
                                                                           .iWidth = kTextureSize,
                                                                           .iHeight = kTextureSize,
                                                                           .iLevelCount = 1,
                                                                           .pData = texels,
                                                                           .iDataSize = sizeof texels,
                                                                           .iSourceFormat = 1});
            // The right-hand side is built in full before the assignment, so the name set by
            // CreateTextureObject is carried over into the rewritten record.
            texture = {GFXTextureObject::kKindTexture, 1, 1, 0, kTextureSize, kTextureSize, texture.iName};
            GFXDrawMaterial& drawn = aMaterials[material];
            drawn.iFlags = GFXDrawMaterial::kFlagMap0 | GFXDrawMaterial::kFlagDepthWrite;
            drawn.iFiltering = 4;
            // The mask keeps the low six bits of each colour channel and the full alpha, so the
            // emissive colour is at most 0x3F a channel: 0x306000FF gives 0x302000FF for material
            // 0.
            drawn.iEmissive = MaterialColor(material) & 0x3F3F3FFF;
            drawn.iDiffuse = MaterialColor(material);
            // Points into this object's own aTextures, so a Scene has to stay at one address while
            // its materials are in use.
            drawn.aMaps[0] = &texture;
        }
        oProjection.CreateFrustumProjection(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 10.0f);
    }
    // Buffers and textures are given back while the device and its context still exist, then the
    // device is shut down, and the host that owns the context goes last. The null checks cover a
    // constructor that stopped before the buffers were made.
    ~Scene()
    {
        if (pVertices)
            pVertices->Release();
        if (pIndices)
            pIndices->Release();
        for (GFXTextureObject& texture : aTextures)
            oDevice.DestroyTextureObject(texture.iName);
        oDevice.Shutdown();
        oHost.Destroy();
    }
    bool IsReady() const { return bReady; }

    Platform::HeadlessGLHost oHost;
    GFXDevice oDevice;
    GFXVertexBuffer* pVertices = nullptr;
    GFXIndexBuffer* pIndices = nullptr;
    GFXTextureObject aTextures[kMaterials];
    GFXDrawMaterial aMaterials[kMaterials];
    Matrix44 oProjection;
    bool bReady = false;
};

void MeshDrawFrame(benchmark::State& state, bool gles1)
{
    Scene scene(gles1);
    if (!scene.IsReady())
    {
        state.SkipWithError("no headless GL context");
        // Leaving here matters, as everything below issues device calls that need a working
        // context.
        return;
    }
    GFXDevice& device = scene.oDevice;
    // A reference into the device's own state: what is written through it is picked up by the next
    // DrawPrimitives. Projection, view, buffers, depth state and light are set once here, so a
    // draw changes just its model matrix and material.
    GFXDevice::InputDatas& inputs = device.EditInputDatas();
    inputs.mProjection = scene.oProjection;
    device.SetViewMatrix(Matrix44(), nullptr);
    device.SetVertexBuffer(0, scene.pVertices);
    device.SetIndexBuffer(scene.pIndices);
    device.SetDepthState(true, true);
    device.AddLight(&kLight);
    // Worked out before timing, so the trigonometry of ModelOf is not charged to the draws.
    // PlainFrame does the same.
    Matrix44 models[kDraws];
    for (uint32 draw = 0; draw < kDraws; ++draw)
        models[draw] = ModelOf(draw);
    const auto frame = [&]
    {
        for (uint32 draw = 0; draw < kDraws; ++draw)
        {
            device.SetModelMatrix(models[draw], nullptr);
            // Multiplying before dividing maps the draws in order onto the materials, 100 draws to
            // each: draws 0 to 99 use material 0, draw 100 starts material 1 and draw 999 uses
            // material 9. Dividing first would give 0 for every draw.
            inputs.pMaterial = &scene.aMaterials[draw * kMaterials / kDraws];
            device.DrawPrimitives({});
        }
        // Waits until the renderer has finished, so a frame's time includes its own rendering and
        // no queued work runs over into the next.
        GL().pfnFinish();
    };
    // The first frame links the program and has the driver compile its variants: not what is measured.
    frame();
    for (auto _ : state)
        frame();
    // The material pointer leads into the scene, which is destroyed on return; it is cleared and
    // the device's inputs are released before that.
    inputs.pMaterial = nullptr;
    device.ReleaseInputResources();
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

// ROWS takes the matrices as the device's programs do, a vec4 per row, and lights at full precision
// as they do.
constexpr const char* kVertexSource = R"(
attribute highp vec4 aPosition;
attribute mediump vec3 aNormal;
attribute highp vec2 aTexCoord0;
#ifdef ROWS
uniform highp vec4 uClipRow0;
uniform highp vec4 uClipRow1;
uniform highp vec4 uClipRow2;
uniform highp vec4 uClipRow3;
uniform highp vec4 uInverseRow0;
uniform highp vec4 uInverseRow1;
uniform highp vec4 uInverseRow2;
#define LIGHTING highp
#else
uniform highp mat4 uModelViewProjection;
uniform highp mat3 uNormalMatrix;
#define LIGHTING mediump
#endif
uniform mediump vec3 uToLight;
uniform mediump vec3 uLightColor;
uniform mediump vec3 uEmissive;
uniform mediump vec3 uSpecular;
uniform mediump vec3 uHalf;
uniform mediump float uShininess;
varying highp vec2 vTexCoord;
varying lowp vec4 vColor;
void main()
{
#ifdef ROWS
    gl_Position = vec4(dot(uClipRow0, aPosition), dot(uClipRow1, aPosition), dot(uClipRow2, aPosition), dot(uClipRow3, aPosition));
    LIGHTING vec3 n = normalize(vec3(dot(uInverseRow0.xyz, aNormal), dot(uInverseRow1.xyz, aNormal), dot(uInverseRow2.xyz, aNormal)));
#else
    gl_Position = uModelViewProjection * aPosition;
    LIGHTING vec3 n = normalize(uNormalMatrix * aNormal);
#endif
    LIGHTING vec3 lit = uEmissive + uLightColor * max(dot(n, uToLight), 0.0);
#ifdef SPECULAR
    lit += uSpecular * pow(max(dot(n, uHalf), 0.0), uShininess);
#endif
    vColor = vec4(lit, 1.0);
    vTexCoord = aTexCoord0;
}
)";

// Each step adds one cost to the one before, the specular term first and then the row uniforms, so
// the difference between neighbouring results is the price of that one item.
enum class Shading
{
    kDiffuse,
    kSpecular,
    kSpecularRows,
};

// Takes one 8-bit channel as 0 to 1; red is at shift 24, green at 16 and blue at 8. The light's
// red, Channel(0xC0B0A0FF, 24), is 192 / 255, about 0.753.
float Channel(uint32 color, uint32 shift) { return float((color >> shift) & 0xFF) / 255.0f; }

// The same frame with plain GL: a material's texture and colours when the material changes, the
// mesh's matrices and its draw every time. With specular shading, the vertex stage also works out the
// specular term that the device's one-light program computes even for a black specular colour: the
// same shading work as the device's draws; with rows, the matrices go up as the device's do.
void PlainFrame(benchmark::State& state, bool gles1, Shading shading)
{
    // Supplies the context, textures, material colours and projection, so both sides draw the same
    // content. The vertex and index buffers are made afresh below with plain GL.
    Scene scene(gles1);
    if (!scene.IsReady())
    {
        state.SkipWithError("no headless GL context");
        return;
    }
    const GFXGLFunctions& gl = GL();
    GLuint buffers[2] = {};
    gl.pfnGenBuffers(2, buffers);
    gl.pfnBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.pfnBufferData(GL_ARRAY_BUFFER, sizeof kVertices, kVertices, GL_STATIC_DRAW);
    gl.pfnBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.pfnBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof kIndices, kIndices, GL_STATIC_DRAW);
    const bool rows = shading == Shading::kSpecularRows;
    // The defines have to come ahead of the source that tests them. kSpecularRows gets both ROWS
    // and SPECULAR, kSpecular just the latter, and kDiffuse neither.
    const std::string vertexSource = std::string(rows ? "#define ROWS\n" : "") + (shading != Shading::kDiffuse ? "#define SPECULAR\n" : "") + kVertexSource;
    // OpenGL ES 1.1 has no programs. The 0 kept here also makes the cleanup at the end skip the
    // delete.
    const GLuint program = gles1 ? 0 : Bench::LinkPlainProgram(vertexSource.c_str(), Bench::kPlainTexturedFragment);
    Matrix44 models[kDraws];
    for (uint32 draw = 0; draw < kDraws; ++draw)
        models[draw] = ModelOf(draw);
    gl.pfnEnable(GL_DEPTH_TEST);
    gl.pfnEnable(GL_CULL_FACE);
    gl.pfnViewport(0, 0, kSize, kSize);
    // The light's vector is the direction in which the light travels, while the lighting sum needs
    // the direction towards it, so it is negated. The result is about (-0.19, 0.28, 0.94).
    const Vector3 toLight = Vector3(-kLight.aVector[0], -kLight.aVector[1], -kLight.aVector[2]).GetNormalized();
    const auto at = [&](const char* name) { return gl.pfnGetUniformLocation(program, name); };
    // These change by draw or by material, so they are looked up once, outside the frame. The
    // gles1 tests keep the lookup, an ES 2.0 call, off the ES 1.1 path. With ROWS the two matrix
    // names are not in the program and come back as -1, but that branch does not use them.
    const GLint mvpAt = gles1 ? 0 : at("uModelViewProjection"), normalAt = gles1 ? 0 : at("uNormalMatrix"), emissiveAt = gles1 ? 0 : at("uEmissive");
    const GLint lightColorAt = gles1 ? 0 : at("uLightColor");
    GLint clipRowsAt[4] = {}, inverseRowsAt[3] = {};
    for (uint32 row = 0; rows && row < 4; ++row)
    {
        clipRowsAt[row] = at(("uClipRow" + std::to_string(row)).c_str());
        if (row < 3)
            inverseRowsAt[row] = at(("uInverseRow" + std::to_string(row)).c_str());
    }
    const auto frame = [&]
    {
        if (gles1)
        {
            gl.pfnEnable(GL_LIGHTING);
            gl.pfnEnable(GL_LIGHT0);
            gl.pfnEnable(GL_TEXTURE_2D);
            gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
            gl.pfnTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
            gl.pfnMatrixMode(GL_PROJECTION);
            gl.pfnLoadMatrixf(scene.oProjection.m);
            // The model-view stack stays selected from here on; the identity load and matrix
            // multiply of each draw depend on it.
            gl.pfnMatrixMode(GL_MODELVIEW);
            gl.pfnEnableClientState(GL_VERTEX_ARRAY);
            gl.pfnEnableClientState(GL_NORMAL_ARRAY);
            gl.pfnEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        else
        {
            gl.pfnUseProgram(program);
            gl.pfnUniform1i(at("uTexture"), 0);
            gl.pfnUniform3f(at("uToLight"), toLight.x, toLight.y, toLight.z);
            // The half vector between the direction to the light and the +z axis, which stands for
            // the direction to the eye. It is one constant for the whole frame, as if the viewer
            // were infinitely far away.
            const Vector3 half = Vector3(toLight.x, toLight.y, toLight.z + 1.0f).GetNormalized();
            gl.pfnUniform3f(at("uHalf"), half.x, half.y, half.z);
            // Black adds nothing to the picture, but as a uniform its value is unknown to the
            // shader compiler, so the specular term is still computed. In the diffuse program the
            // name is absent, and GL ignores a uniform set at location -1.
            gl.pfnUniform3f(at("uSpecular"), 0.0f, 0.0f, 0.0f);
            gl.pfnUniform1f(at("uShininess"), 1.0f);
            for (const GLuint location : {0u, 1u, 5u})
                gl.pfnEnableVertexAttribArray(location);
        }
        // Bound before the attribute pointers are set, because each pointer call records the array
        // buffer bound at that moment and reads its last argument as a byte offset into it: 0, 12
        // and 24 here.
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        gl.pfnBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        const auto* base = static_cast<const Vertex*>(nullptr);
        if (gles1)
        {
            gl.pfnVertexPointer(3, GL_FLOAT, sizeof(Vertex), base->aPosition);
            gl.pfnNormalPointer(GL_FLOAT, sizeof(Vertex), base->aNormal);
            gl.pfnTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), base->aTexCoord);
        }
        else
        {
            gl.pfnVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), base->aPosition);
            gl.pfnVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), base->aNormal);
            gl.pfnVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), base->aTexCoord);
        }
        // One past the last valid index, so the first draw of a frame differs from it and sets its
        // material. After that the sorted draws bring nine more changes, ten a frame in all.
        uint32 current = kMaterials;
        for (uint32 draw = 0; draw < kDraws; ++draw)
        {
            const uint32 material = draw * kMaterials / kDraws;
            const Matrix44& model = models[draw];
            if (material != current)
            {
                current = material;
                const GFXDrawMaterial& drawn = scene.aMaterials[material];
                gl.pfnBindTexture(GL_TEXTURE_2D, scene.aTextures[material].iName);
                // The texture has a single level, and GL's default minifying filter expects
                // mipmaps; without this the texture would count as incomplete and not be sampled.
                gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                const uint32 e = drawn.iEmissive, d = drawn.iDiffuse, l = kLight.iColor;
                // Light and diffuse colour are multiplied here once a material, which leaves the
                // vertex stage a single colour to scale. For material 0, red is 0.753 * 0.188,
                // about 0.14.
                const GLfloat lit[4] = {Channel(l, 24) * Channel(d, 24), Channel(l, 16) * Channel(d, 16), Channel(l, 8) * Channel(d, 8), 1.0f};
                if (gles1)
                {
                    const GLfloat emissive[4] = {Channel(e, 24), Channel(e, 16), Channel(e, 8), 1.0f};
                    gl.pfnMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emissive);
                    gl.pfnLightfv(GL_LIGHT0, GL_DIFFUSE, lit);
                }
                else
                {
                    gl.pfnUniform3f(emissiveAt, Channel(e, 24), Channel(e, 16), Channel(e, 8));
                    gl.pfnUniform3f(lightColorAt, lit[0], lit[1], lit[2]);
                }
            }
            if (gles1)
            {
                const GLfloat place[4] = {toLight.x, toLight.y, toLight.z, 0.0f};
                // GL transforms a light's position by the model-view matrix current at the time of
                // the call. Identity is loaded first so that the light stays fixed in eye space;
                // set after the model matrix, it would turn with each mesh. The w of 0 makes it
                // directional.
                gl.pfnLoadIdentity();
                gl.pfnLightfv(GL_LIGHT0, GL_POSITION, place);
                gl.pfnMultMatrixf(model.m);
            }
            else
            {
                Matrix44 modelViewProjection;
                // The view is the identity, so projection times model is the whole clip transform.
                modelViewProjection.Multiply(scene.oProjection, model);
                Matrix44 inverse;
                inverse.Invert(model);
                if (rows)
                {
                    for (uint32 row = 0; row < 4; ++row)
                    {
                        const float* m = modelViewProjection.m;
                        // Gathers one row out of the column-stored matrix, every fourth entry from
                        // row on. The shader's dot product of that row with the position gives one
                        // clip component.
                        const GLfloat column[4] = {m[row], m[4 + row], m[8 + row], m[12 + row]};
                        gl.pfnUniform4fv(clipRowsAt[row], 1, column);
                    }
                    for (uint32 row = 0; row < 3; ++row)
                        gl.pfnUniform4fv(inverseRowsAt[row], 1, inverse.m + 4 * row);
                }
                else
                {
                    // Normals need the inverse transpose of the model matrix. ES 2.0 accepts only
                    // GL_FALSE for the transpose argument, so the transposing is done here: each
                    // row of the inverse is written as a column of the 3 by 3 matrix.
                    const GLfloat normal[9] = {inverse.m[0], inverse.m[4], inverse.m[8], inverse.m[1], inverse.m[5], inverse.m[9], inverse.m[2], inverse.m[6], inverse.m[10]};
                    gl.pfnUniformMatrix4fv(mvpAt, 1, GL_FALSE, modelViewProjection.m);
                    gl.pfnUniformMatrix3fv(normalAt, 1, GL_FALSE, normal);
                }
            }
            gl.pfnDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        gl.pfnFinish();
    };
    // As the device's frame: the driver's variants are compiled before the measure.
    frame();
    for (auto _ : state)
        frame();
    if (program)
        gl.pfnDeleteProgram(program);
    // The scene, and with it the context, is still alive here and is torn down when the function
    // returns, so the names can still be deleted.
    gl.pfnDeleteBuffers(2, buffers);
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

BENCHMARK_CAPTURE(MeshDrawFrame, GLES2, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PlainFrame, GLES2, false, Shading::kDiffuse)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PlainFrame, GLES2SameShading, false, Shading::kSpecular)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PlainFrame, GLES2SameUniforms, false, Shading::kSpecularRows)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MeshDrawFrame, GLES1, true)->Unit(benchmark::kMicrosecond);
// Shading only picks the ES 2.0 vertex source and its uniforms, so it has no effect on this run.
BENCHMARK_CAPTURE(PlainFrame, GLES1, true, Shading::kDiffuse)->Unit(benchmark::kMicrosecond);
}
