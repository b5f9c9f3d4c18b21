#include "Tests/Support/LightmapTestSupport.h"

#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "Tests/Support/NativeValues.h"

#include <array>
#include <functional>
#include <string>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
using Light = ObjectLightAttributes;
using Color = std::array<uint8, 3>;

// Material emissive (10, 20, 30), ambient 100 and diffuse (200, 150, 100) under a scene ambient of
// (50, 100, 150): every vertex starts from (10 + 19, 20 + 39, 30 + 58). Lights of colour
// (240, 200, 160) give diffuse shares of (188, 117, 62).
constexpr uint32 kEmissive = 0x0A141EFF, kAmbient = 0x646464FF, kDiffuse = 0xC89664FF, kSceneAmbient = 0x326496FF;
constexpr uint32 kLightColor = 0xF0C8A0FF;
constexpr Color kBase = {29, 59, 88};
constexpr uint8 kAlpha = 77;

class SceneVertexColorBakingTest : public Testing::LightmapTest
{
protected:
    void SetUp() override
    {
        LightmapTest::SetUp();
        pMaterial->SetEmissive(kEmissive);
        pMaterial->SetAmbient(kAmbient);
        pMaterial->SetDiffuse(kDiffuse);
        pScene->SetAmbientColor(kSceneAmbient);
    }

    // A slab whose colour buffer holds (1, 2, 3, alpha 77) at every vertex.
    Object* NewColoredSlab(uint32 vertices = 4)
    {
        Object* slab = NewSlab(false);
        GFXVertexBuffer* colors = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(GFXMeshInstance::kColorFormat, GFXBufferData::kDynamicStatic, 0, vertices, colors, nullptr));
        EXPECT_TRUE(colors->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
        for (uint32 v = 0; v < vertices; ++v)
        {
            uint8* color = colors->GetLockedComponent<uint8>(v, GFXVertexBuffer::kColor);
            color[0] = 1, color[1] = 2, color[2] = 3, color[3] = kAlpha;
        }
        colors->Unlock();
        Instance(slab)->SetSubsetVertexColorBuffer(0, colors);
        colors->Release();
        return slab;
    }

    // A static light, switched on, with its flags added.
    Object* NewLight(uint16 kind, const Vector3& position, float range, uint32 flags, Object* parent = nullptr)
    {
        Object* object = New(Object::kTypeLight);
        object->SetFlags(Object::kFlagVisible, true);
        Light* light = object->GetLightAttributes();
        light->SetKind(kind);
        light->SetColor(uint8(kLightColor >> 24), uint8(kLightColor >> 16), uint8(kLightColor >> 8), 255);
        light->SetRange(range);
        light->SetFlags(Light::kFlagActive | flags);
        object->GetTransform().SetTranslation(position, kParentSpace);
        EXPECT_TRUE(pScene->AddObject(object));
        if (parent)
            Attach(parent, object);
        return object;
    }

    static std::vector<std::array<uint8, 4>> Colors(const Object* slab)
    {
        const GFXVertexBuffer* colors = Instance(slab)->GetSubsetVertexColorBuffer(0);
        std::vector<std::array<uint8, 4>> read;
        for (uint32 v = 0; v < colors->GetVertexCount(); ++v)
        {
            const uint8* color = colors->GetComponent<uint8>(v, GFXVertexBuffer::kColor);
            read.push_back({color[0], color[1], color[2], color[3]});
        }
        return read;
    }

    static void ExpectEveryVertex(const Object* slab, const Color& expected)
    {
        for (const std::array<uint8, 4>& color : Colors(slab))
        {
            EXPECT_EQ(color[0], expected[0]);
            EXPECT_EQ(color[1], expected[1]);
            EXPECT_EQ(color[2], expected[2]);
            EXPECT_EQ(color[3], kAlpha);
        }
    }
};

// The slab lies at the origin facing +z, its corners sqrt(4.5) from a point light 2 above (or below)
// its centre, where the light faces them by 2 / sqrt(4.5) = 0.94281. With range 4, t = 0.53033.
TEST_F(SceneVertexColorBakingTest, EachLightKindAndFalloffAddsItsShareToTheBase)
{
    struct Case
    {
        const char* pName;
        uint16 iKind;
        float fZ;
        float fRange;
        uint32 iFlags;
        Color oExpected;
    };
    const Case cases[] = {
        // Shining down on the slab, facing 1: the whole diffuse share.
        {"directional from above", Light::kKindDirectional, 2.0f, 1.0f, 0, {29 + 188, 59 + 117, 88 + 62}},
        // Turned over, it shines on the slab's back: nothing, unless the facing is ignored.
        {"directional from below", Light::kKindDirectional, -2.0f, 1.0f, 0, kBase},
        {"directional from below, facing ignored", Light::kKindDirectional, -2.0f, 1.0f, Light::kFlagIgnoreNormals, {29 + 188, 59 + 117, 88 + 62}},
        // f = 0.94281 x (1 - t^2) = 0.677645.
        {"point", Light::kKindPoint, 2.0f, 4.0f, 0, {29 + 127, 59 + 79, 88 + 42}},
        // f = 0.94281 x (1 - t)^2 = 0.207975.
        {"point, squared falloff", Light::kKindPoint, 2.0f, 4.0f, Light::kFlagSquaredFalloff, {29 + 39, 59 + 24, 88 + 12}},
        // w = 4 / (d (0.3 d + 1)) = 1.15231, f = 1.08641.
        {"point, attenuated", Light::kKindPoint, 2.0f, 4.0f, Light::kFlagExtraValues, {29 + 204, 59 + 127, 88 + 67}},
        // From below, only when the surface's facing is ignored: f = 1 - t^2 = 0.71875.
        {"point from below", Light::kKindPoint, -2.0f, 4.0f, 0, kBase},
        {"point from below, facing ignored", Light::kKindPoint, -2.0f, 4.0f, Light::kFlagIgnoreNormals, {29 + 135, 59 + 84, 88 + 44}},
        {"subtractive", Light::kKindDirectional, 2.0f, 1.0f, Light::kFlagSubtractive, {0, 0, 88 - 62}},
        // Out of the bake: dynamic, kept off objects, too short to reach the slab.
        {"dynamic", Light::kKindDirectional, 2.0f, 1.0f, Light::kFlagDynamic, kBase},
        {"no objects", Light::kKindDirectional, 2.0f, 1.0f, Light::kFlagNoObjects, kBase},
        {"out of reach", Light::kKindPoint, 2.0f, 1.0f, 0, kBase},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Object* slab = NewColoredSlab();
        Object* light = NewLight(c.iKind, Vector3(0.0f, 0.0f, c.fZ), c.fRange, c.iFlags);
        // A directional light shines down its -z: turned over, it shines up.
        if (c.iKind == Light::kKindDirectional && c.fZ < 0.0f)
        {
            Quaternion over;
            over.SetEuler(3.14159265f, 0.0f, 0.0f);
            light->GetTransform().SetRotation(over, kParentSpace);
        }
        ASSERT_TRUE(Lightmaps().ComputeMeshSubsetVertexColors(slab->GetID(), 0));
        ExpectEveryVertex(slab, c.oExpected);
        ASSERT_TRUE(pScene->RemoveObject(light, true));
        ASSERT_TRUE(pScene->RemoveObject(slab, true));
    }
}

TEST_F(SceneVertexColorBakingTest, APointLightAtItsReachOrBehindTheSurfaceAddsNothingThere)
{
    Object* slab = NewColoredSlab();
    // One unit above the corner (0.5, 0.5): exactly its reach there, farther from the others.
    NewLight(Light::kKindPoint, Vector3(0.5f, 0.5f, 1.0f), 1.0f, 0);
    // Level with the slab: every corner faces it at 0.
    NewLight(Light::kKindPoint, Vector3(3.0f, 0.0f, 0.0f), 10.0f, 0);
    ASSERT_TRUE(Lightmaps().ComputeMeshSubsetVertexColors(slab->GetID(), 0));
    ExpectEveryVertex(slab, kBase);
}

TEST_F(SceneVertexColorBakingTest, ScopesMasksAndVisibilityChooseTheLitObjects)
{
    Object* parent = NewColoredSlab();
    Object* other = NewColoredSlab();
    Object* child = NewColoredSlab();
    Attach(parent, child);
    // A light shows only while it and every ancestor are visible.
    parent->SetFlags(Object::kFlagVisible, true);
    // Lights 2 above each slab's centre; the parent's light shines on its parent only.
    NewLight(Light::kKindPoint, Vector3(0.0f, 0.0f, 2.0f), 4.0f, Light::kFlagScopeParent, parent);
    const Color lit = {29 + 127, 59 + 79, 88 + 42};
    for (Object* slab : {parent, other, child})
        ASSERT_TRUE(Lightmaps().ComputeMeshSubsetVertexColors(slab->GetID(), 0));
    ExpectEveryVertex(parent, lit);
    ExpectEveryVertex(other, kBase);
    ExpectEveryVertex(child, kBase);

    // A directional light on another mask bit, and one hidden with its parent, add nothing.
    Object* masked = NewLight(Light::kKindDirectional, Vector3(), 1.0f, 0);
    masked->GetLightAttributes()->SetClipMask(0x2);
    Object* hider = New();
    hider->SetFlags(Object::kFlagVisible, false);
    ASSERT_TRUE(pScene->AddObject(hider));
    NewLight(Light::kKindDirectional, Vector3(), 1.0f, 0, hider);
    ASSERT_TRUE(Lightmaps().ComputeMeshSubsetVertexColors(other->GetID(), 0));
    ExpectEveryVertex(other, kBase);
    Instance(other)->SetLightMask(0x3);
    ASSERT_TRUE(Lightmaps().ComputeMeshSubsetVertexColors(other->GetID(), 0));
    ExpectEveryVertex(other, {29 + 188, 59 + 117, 88 + 62});
}

TEST_F(SceneVertexColorBakingTest, NothingIsWrittenWhenTheSubsetCannotTakeBakedColors)
{
    NewLight(Light::kKindDirectional, Vector3(), 1.0f, 0);
    Object* slab = NewColoredSlab();
    const auto unchanged = Colors(slab);
    EXPECT_FALSE(Lightmaps().ComputeMeshSubsetVertexColors(999, 0));
    EXPECT_FALSE(Lightmaps().ComputeMeshSubsetVertexColors(slab->GetID(), 1));
    pMaterial->SetFlagBit11(false);
    EXPECT_FALSE(Lightmaps().ComputeMeshSubsetVertexColors(slab->GetID(), 0));
    EXPECT_EQ(Colors(slab), unchanged);
    pMaterial->SetFlagBit11(true);
    // A colour buffer of another size, none at all, or one the caller holds for reading (modes 1 and
    // 3), or a vertex buffer the caller holds for writing (modes 2 and 3).
    EXPECT_FALSE(Lightmaps().ComputeMeshSubsetVertexColors(NewColoredSlab(3)->GetID(), 0));
    EXPECT_FALSE(Lightmaps().ComputeMeshSubsetVertexColors(NewSlab()->GetID(), 0));
    GFXVertexBuffer* colors = Instance(slab)->GetSubsetVertexColorBuffer(0);
    GFXVertexBuffer* vertices = Instance(slab)->GetMesh()->GetSubset(0)->GetVertexBuffer();
    for (GFXVertexBuffer* buffer : {colors, vertices})
        for (const uint8 mode : {GFXBufferData::kLockRead, GFXBufferData::kLockWrite, GFXBufferData::kLockReadWrite})
        {
            if (mode == (buffer == colors ? GFXBufferData::kLockWrite : GFXBufferData::kLockRead))
                continue;
            SCOPED_TRACE(std::string(buffer == colors ? "colours" : "vertices") + " locked in mode " + std::to_string(mode));
            ASSERT_TRUE(buffer->Lock(mode, 0, 0, 0));
            EXPECT_FALSE(Lightmaps().ComputeMeshSubsetVertexColors(slab->GetID(), 0));
            buffer->Unlock();
        }
    EXPECT_EQ(Colors(slab), unchanged);

    // Read inside the caller's own read lock of the vertices, which stays.
    ASSERT_TRUE(vertices->Lock(GFXBufferData::kLockRead, 0, 0, 0));
    EXPECT_TRUE(Lightmaps().ComputeMeshSubsetVertexColors(slab->GetID(), 0));
    EXPECT_EQ(vertices->GetLockMode(), GFXBufferData::kLockRead);
    EXPECT_NE(vertices->GetLockedPointer(), nullptr);
    vertices->Unlock();
    ExpectEveryVertex(slab, {29 + 188, 59 + 117, 88 + 62});

    // Written inside the caller's own lock, which stays: a write lock, or one of a mode byte past 3,
    // which the lock takes as it is and which is no read lock.
    for (const uint8 mode : {GFXBufferData::kLockWrite, uint8(4)})
    {
        ASSERT_TRUE(colors->Lock(mode, 0, 0, 0));
        EXPECT_TRUE(Lightmaps().ComputeMeshSubsetVertexColors(slab->GetID(), 0)) << int(mode);
        EXPECT_EQ(colors->GetLockMode(), mode);
        colors->Unlock();
        ExpectEveryVertex(slab, {29 + 188, 59 + 117, 88 + 62});
    }
}

// Scripts and plug-ins reach the bake through the shape package: an object in the scene is lit, one
// that is not, or a subset without colours, answers false.
TEST_F(SceneVertexColorBakingTest, TheShapePackagesBakeCallLightsTheSubsetThroughBothFaces)
{
    ScriptHandleTable handles;
    ScriptHandleTable::SetCurrent(&handles);
    const ScriptAPIPackage& package = AIScriptAPI_Shape::GetInstance();
    const ScriptAPIFunction* bake = nullptr;
    for (uint32 i = 0; i < package.GetFunctionCount(); ++i)
        if (std::string(package.GetFunctionAt(i)->pName) == "computeMeshSubsetVertexColors")
            bake = package.GetFunctionAt(i);
    ASSERT_NE(bake, nullptr);
    lua_State* state = luaL_newstate();
    const auto viaLua = [&](Object* object, float subset) {
        lua_pushcfunction(state, bake->pCallback);
        lua_pushlightuserdata(state, reinterpret_cast<void*>(uintptr_t(handles.AddHandle(ScriptHandleTable::kKindObject, object))));
        lua_pushnumber(state, subset);
        EXPECT_EQ(lua_pcall(state, 2, 1, 0), 0);
        const bool lit = lua_toboolean(state, -1);
        lua_settop(state, 0);
        return lit;
    };
    const auto viaNative = [&](Object* object, float subset) {
        const QelX::AIVariable inputs[] = {Testing::Handle(handles.AddHandle(ScriptHandleTable::kKindObject, object)), Testing::Number(subset)};
        QelX::AIVariable output;
        EXPECT_EQ(bake->pNativeCallback(2, inputs, &output), 1);
        return output.iType == QelX::AIVariable::kTypeBoolean && output.iBoolean;
    };
    Object* outside = New(Object::kTypeShape);
    for (const auto& call : {std::function<bool(Object*, float)>(viaLua), std::function<bool(Object*, float)>(viaNative)})
    {
        Object* slab = NewColoredSlab();
        EXPECT_TRUE(call(slab, 0));
        ExpectEveryVertex(slab, kBase);
        EXPECT_FALSE(call(slab, 1));
        EXPECT_FALSE(call(outside, 0));
    }
    lua_close(state);
    ScriptHandleTable::SetCurrent(nullptr);
}
}
}
