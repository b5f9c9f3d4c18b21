#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveGLProgram.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RayBox.h"
#include "Tests/Support/RendererTestSupport.h"
#include "Tests/Support/ShadowPictureReference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LeakCheckPause;

constexpr uint32 kSkinBackground = 0x303030FF;
constexpr uint32 kSkinAmbient = 0x404040FF;
constexpr uint32 kSkinEmissive = 0x402010FF;
// More skin matrices than this are skinned on the processor.
constexpr uint32 kGPUMatrices = 18;

using Testing::ColorChannel;
uint32 SkinKey(const char* name) { return Crc32::Compute(uint32(std::strlen(name)), name, 0); }

const float kSkinHalf = std::sqrt(0.5f);
// The arm's pose: raised by 0.5 and turned a quarter about z around its joint at the origin.
const Vector3 kArmTranslation(0.0f, 0.5f, 0.0f);
const Quaternion kArmRotation(0.0f, 0.0f, kSkinHalf, kSkinHalf);

struct SkinVertex
{
    Vector3 oPosition;
    uint8 aWeights[4];
    uint8 aJoints[4];
};

// Two quads facing the camera: the left one on the hip (table entry 0), the right one on the arm
// (entry 1); the vertices of the seam between them are shared half and half.
std::vector<SkinVertex> SkinQuads()
{
    const auto vertex = [](float x, float y)
    {
        if (x < 0.0f)
            return SkinVertex{{x, y, 0.0f}, {255, 0, 0, 0}, {0, 0, 0, 0}};
        if (x > 0.0f)
            return SkinVertex{{x, y, 0.0f}, {255, 0, 0, 0}, {1, 0, 0, 0}};
        return SkinVertex{{x, y, 0.0f}, {128, 127, 0, 0}, {0, 1, 0, 0}};
    };
    std::vector<SkinVertex> vertices;
    for (float left : {-2.0f, 0.0f})
    {
        const float right = left + 2.0f;
        for (const auto& [x, y] : std::initializer_list<std::pair<float, float>>{{left, -1}, {right, -1}, {right, 1}, {left, -1}, {right, 1}, {left, 1}})
            vertices.push_back(vertex(x, y));
    }
    return vertices;
}

// Where the test itself puts a vertex in the pose: the hip stays, the arm moves (when `armPosed`).
Vector3 PosedPosition(const SkinVertex& vertex, bool armPosed = true)
{
    Vector3 sum;
    for (uint32 slot = 0; slot < 4 && vertex.aWeights[slot]; ++slot)
    {
        const Vector3 placed = armPosed && vertex.aJoints[slot] == 1 ? vertex.oPosition * kArmRotation + kArmTranslation : vertex.oPosition;
        sum += placed * (float(vertex.aWeights[slot]) / 255.0f);
    }
    return sum;
}

constexpr const char* kSkinReferenceVertex = R"(
attribute vec4 aPosition;
uniform mat4 uModelViewProjection;
void main()
{
    gl_Position = uModelViewProjection * aPosition;
}
)";
constexpr const char* kSkinReferenceFragment = R"(
precision mediump float;
uniform vec4 uColor;
void main()
{
    gl_FragColor = uColor;
}
)";

// A skinned mesh posed by its animation controller and drawn by the renderer on OpenGL ES 2.0:
// with two skin matrices the vertex program skins it, with nineteen the processor does; both must
// give the picture the test draws with plain GL calls from positions it skinned by hand.
class RendererSkinningLiveTest : public Testing::RendererTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererTestBase::SetUp();
        OpenDevice(true, IsGLES1());
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(kSkinBackground);
        pScene->SetAmbientColor(kSkinAmbient);
        pMaterial->SetEmissive(kSkinEmissive);
        pMaterial->SetAmbient(kSkinAmbient);
        pSkeleton = Temporary<GFXSkeleton>(GFXSkeleton::kResourceType);
        ASSERT_TRUE(pSkeleton->AddJoint(String("hip"), String(), Vector3(), Quaternion(), Quaternion()));
        ASSERT_TRUE(pSkeleton->AddJoint(String("arm"), String("hip"), Vector3(), Quaternion(), Quaternion()));
        pSkeleton->ComputeBindPose();
        AnimClip* clip = Temporary<AnimClip>(AnimClip::kResourceType);
        ASSERT_TRUE(clip->AddChannel(SkinKey("arm"), String("arm")));
        AnimChannel* channel = clip->GetChannel(SkinKey("arm"));
        ASSERT_TRUE(channel->AddTrack(AnimChannel::kTrackTranslation));
        ASSERT_TRUE(channel->AddTrack(AnimChannel::kTrackRotation));
        channel->GetTrack(AnimChannel::kTrackTranslation)->SetType(AnimCurve::kTypeVector3);
        channel->GetTrack(AnimChannel::kTrackRotation)->SetType(AnimCurve::kTypeQuaternion);
        ASSERT_TRUE(channel->GetTrack(AnimChannel::kTrackTranslation)->AddKey(0, kArmTranslation));
        ASSERT_TRUE(channel->GetTrack(AnimChannel::kTrackRotation)->AddKey(0, kArmRotation));
        clip->ComputeKeyFrameRange();
        pBank = Temporary<AnimBank>(AnimBank::kResourceType);
        ASSERT_TRUE(pBank->SetClip(0, clip));
    }

    // The quads with a joint table of `entries`: hip first, the arm's vertices on entry `armEntry`
    // whose key is `armName`'s, the other entries keys of no joint.
    Object* NewSkinned(uint32 entries, uint8 armEntry = 1, const char* armName = "arm")
    {
        GFXMesh* mesh = Temporary<GFXMesh>(GFXMesh::kResourceType);
        GFXMeshSubset* subset = mesh->AddSubset();
        const std::vector<SkinVertex> quads = SkinQuads();
        GFXVertexBuffer* vertices = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(2, GFXBufferData::kDynamicStatic, 0, uint32(quads.size()), vertices, GFXBufferData::GetDefaultHost()));
        EXPECT_TRUE(vertices->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
        for (uint32 v = 0; v < quads.size(); ++v)
        {
            *vertices->GetLockedComponent<Vector3>(v, GFXVertexBuffer::kPosition) = quads[v].oPosition;
            *vertices->GetLockedComponent<Vector3>(v, GFXVertexBuffer::kNormal) = Vector3(0.0f, 0.0f, 1.0f);
            std::memcpy(vertices->GetLockedComponent<uint8>(v, GFXVertexBuffer::kWeights), quads[v].aWeights, 4);
            uint8* joints = vertices->GetLockedComponent<uint8>(v, GFXVertexBuffer::kIndices);
            for (uint32 slot = 0; slot < 4; ++slot)
                joints[slot] = quads[v].aJoints[slot] == 1 ? armEntry : quads[v].aJoints[slot];
        }
        vertices->Unlock();
        vertices->ComputeSkinningInfluenceCount();
        subset->SetVertexBuffer(vertices);
        vertices->Release();
        subset->CreateSequentialIndexBuffer();
        subset->AddJointInfo(SkinKey("hip"));
        for (uint32 i = 1; i < entries; ++i)
            subset->AddJointInfo(SkinKey(i == armEntry ? armName : ("none" + std::to_string(i)).c_str()));
        mesh->SetSkeleton(pSkeleton);
        mesh->UpdateBoundingVolumes();
        Object* object = NewBox(Vector3(), pMaterial, mesh);
        EXPECT_TRUE(object->CreateAnimController());
        object->GetAnimController()->SetAnimBank(pBank);
        object->GetAnimController()->Update(0.0f, nullptr, true);
        return object;
    }

    // The posed quads in the flat colour of a lit material with no light: its emission and its share
    // of the scene's ambient colour, doubled through the device's half-scale white map.
    void DrawSkinReference(bool armPosed = true)
    {
        const GFXGLFunctions& gl = GL();
        const ObjectCameraAttributes* camera = pCamera->GetCameraAttributes();
        Matrix44 projection, view, viewProjection;
        projection.CreatePerspectiveProjection(camera->GetFieldOfView(), camera->GetFieldOfView(), camera->GetNearDistance(), camera->GetFarDistance(),
                                               false);
        view.m[14] = -10.0f;
        viewProjection.Multiply(projection, view);
        std::vector<Vector3> positions;
        for (const SkinVertex& vertex : SkinQuads())
            positions.push_back(PosedPosition(vertex, armPosed));
        float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (uint32 c = 0; c < 3; ++c)
            color[c] = std::fmin(1.0f, 2.0f * std::fmin(1.0f, ColorChannel(kSkinEmissive, c) + ColorChannel(kSkinAmbient, c) * ColorChannel(kSkinAmbient, c)));
        gl.pfnViewport(0, 0, kSize, kSize);
        gl.pfnDisable(GL_SCISSOR_TEST);
        gl.pfnDisable(GL_BLEND);
        gl.pfnDisable(GL_CULL_FACE);
        gl.pfnDisable(GL_DEPTH_TEST);
        gl.pfnColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.pfnClearColor(ColorChannel(kSkinBackground, 0), ColorChannel(kSkinBackground, 1), ColorChannel(kSkinBackground, 2), 1.0f);
        gl.pfnClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, 0);
        if (!oProgram.iProgram)
        {
            ASSERT_TRUE(oProgram.LinkSources(kSkinReferenceVertex, kSkinReferenceFragment, {{0, "aPosition"}}));
        }
        gl.pfnUseProgram(oProgram.iProgram);
        gl.pfnUniformMatrix4fv(gl.pfnGetUniformLocation(oProgram.iProgram, "uModelViewProjection"), 1, GL_FALSE, viewProjection.m);
        gl.pfnUniform4fv(gl.pfnGetUniformLocation(oProgram.iProgram, "uColor"), 1, color);
        gl.pfnEnableVertexAttribArray(0);
        gl.pfnVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vector3), positions.data());
        gl.pfnDrawArrays(GL_TRIANGLES, 0, GLsizei(positions.size()));
        gl.pfnDisableVertexAttribArray(0);
        gl.pfnUseProgram(0);
        gl.pfnFinish();
    }

    virtual bool IsGLES1() const { return false; }

    // The vertices' joint bytes index the subset's joint table: an entry at the end of a table of 256
    // or more is skinned like any other, and weights on an entry naming no joint of the skeleton keep
    // the bind pose, with a warning. Each case is drawn alone and compared with `reference` (arm posed
    // or not); tables up to 18 entries take the vertex program where there is one.
    void ExpectEveryJointCaseDrawnLike(const std::function<std::vector<uint8>(bool)>& reference)
    {
        struct Case
        {
            uint32 iEntries;
            uint8 iArmEntry;
            const char* pArmName;
        };
        const Case cases[] = {{kGPUMatrices, kGPUMatrices - 1, "arm"}, {2, 1, "tail"}, {201, 200, "arm"}, {256, 255, "arm"},
                              {300, 255, "arm"},                       {201, 200, "tail"}, {256, 255, "tail"}};
        Testing::LogRecorder log;
        for (const Case& test : cases)
        {
            const bool lacking = std::strcmp(test.pArmName, "arm") != 0;
            SCOPED_TRACE(std::to_string(test.iEntries) + " entries, arm on " + std::to_string(test.iArmEntry) + (lacking ? ", lacking" : ""));
            Testing::LogRecorder::Clear();
            Object* skinned = NewSkinned(test.iEntries, test.iArmEntry, test.pArmName);
            EXPECT_EQ(Testing::LogRecorder::CountBeginningWith("Mesh '"), lacking ? 1u : 0u);
            ASSERT_TRUE(DrawFrame());
            const std::vector<uint8> drawn = ReadTarget();
            skinned->SetFlags(Object::kFlagVisible, false);
            ExpectSamePicture(drawn, reference(!lacking), 0x30, test.iEntries <= kGPUMatrices ? "up to 18 entries" : "past 18 entries");
        }
    }

    GFXSkeleton* pSkeleton = nullptr;
    AnimBank* pBank = nullptr;
    Testing::LiveGLProgram oProgram;
};

TEST_F(RendererSkinningLiveTest, ProgramAndProcessorSkinningDrawThePictureSkinnedByHand)
{
    [[maybe_unused]] const LeakCheckPause pause;
    pRenderer->SetUseAutomaticRuntimeBatching(false);
    Object* onGPU = NewSkinned(2);
    Object* onCPU = NewSkinned(kGPUMatrices + 1);
    // The arm's skin matrix carries its quad where the test put it.
    const GFXSkinningData* skinning = onGPU->GetShapeAttributes()->GetMeshInstance()->GetSkinningData();
    ASSERT_NE(skinning, nullptr);
    const Matrix44& arm = skinning->GetJoint(pSkeleton->GetJointIndex(SkinKey("arm"))).oSkinMatrix;
    const Vector3 corner = arm.TransformPoint(Vector3(2.0f, 1.0f, 0.0f));
    const Vector3 expected = Vector3(2.0f, 1.0f, 0.0f) * kArmRotation + kArmTranslation;
    EXPECT_NEAR(corner.x, expected.x, 1e-5f);
    EXPECT_NEAR(corner.y, expected.y, 1e-5f);

    onCPU->SetFlags(Object::kFlagVisible, false);
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> programSkinned = ReadTarget();
    onGPU->SetFlags(Object::kFlagVisible, false);
    onCPU->SetFlags(Object::kFlagVisible, true);
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> processorSkinned = ReadTarget();
    DrawSkinReference();
    const std::vector<uint8> reference = ReadTarget();
    ExpectSamePicture(programSkinned, reference, 0x30, "vertex program");
    ExpectSamePicture(processorSkinned, reference, 0x30, "processor");
}

// On ES 2.0 the drawing is compared with the test's own hand-skinned quads.
TEST_F(RendererSkinningLiveTest, EveryReachableJointEntryIsSkinnedAndEntriesTheSkeletonLacksKeepTheBindPose)
{
    [[maybe_unused]] const LeakCheckPause pause;
    pRenderer->SetUseAutomaticRuntimeBatching(false);
    ExpectEveryJointCaseDrawnLike(
        [this](bool armPosed)
        {
            DrawSkinReference(armPosed);
            return ReadTarget();
        });
}

// ES 1.1 skins on the processor only; with no program of its own to draw a reference, it is compared
// with a valid two-entry table, whose arm is posed, or whose arm's vertices are on the hip.
class RendererSkinningGLES1LiveTest : public RendererSkinningLiveTest
{
protected:
    bool IsGLES1() const override { return true; }
};

TEST_F(RendererSkinningGLES1LiveTest, EveryReachableJointEntryIsSkinnedAndEntriesTheSkeletonLacksKeepTheBindPose)
{
    [[maybe_unused]] const LeakCheckPause pause;
    pRenderer->SetUseAutomaticRuntimeBatching(false);
    ExpectEveryJointCaseDrawnLike(
        [this](bool armPosed)
        {
            Object* valid = NewSkinned(2, armPosed ? 1 : 0);
            EXPECT_TRUE(DrawFrame());
            valid->SetFlags(Object::kFlagVisible, false);
            return ReadTarget();
        });
}

TEST_F(RendererSkinningLiveTest, ASkinnedReceiverTakesItsShadowWhereItsPoseHasIt)
{
    [[maybe_unused]] const LeakCheckPause pause;
    pRenderer->SetUseAutomaticRuntimeBatching(false);
    // The quads receive, skinned by the vertex program; a small box in front of them casts, under a sun
    // slanted sideways, onto the arm's end, which lies there only in its pose (turned down below the hip).
    pMaterial->SetFlags(GFXMaterial::kFlagBit14, true);
    NewSkinned(2);
    GFXMaterial* casting = NewMaterial();
    casting->SetFlags(GFXMaterial::kFlagBit13, true);
    Object* box = NewBox(Vector3(-1.1f, -1.28f, 2.0f), casting);
    box->GetTransform().SetScale(Vector3(0.6f, 0.4f, 0.6f));
    Quaternion slanted;
    slanted.SetEuler(0.0f, 0.5235988f, 0.0f);
    Object* sun = NewLight(ObjectLightAttributes::kKindDirectional, 0xFFFFFFFF, Vector3(0.0f, 0.0f, 50.0f), 1.0f, slanted);
    sun->GetLightAttributes()->SetFlags(sun->GetLightAttributes()->GetFlags() | ObjectLightAttributes::kFlagCastsShadows);
    constexpr uint32 kShade = 0x6080A0FF;
    pScene->SetShadowAmbientColor(kShade);
    pScene->SetShadowCasterMinScreenSize(0.01f);
    // The camera turned a little: the quads then span a depth range, which the shadows' view range
    // follows (a receiver square to the view gives it no depth at all).
    Quaternion turned;
    turned.SetEuler(0.0f, 0.1f, 0.0f);
    pCamera->GetTransform().SetRotation(turned, kParentSpace);
    RendererShadowManager& shadows = pRenderer->GetShadowManager();

    shadows.SetShadowsEnabled(false);
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> plain = ReadTarget();
    shadows.SetShadowsEnabled(true);
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> shadowed = ReadTarget();
    ASSERT_EQ(shadows.GetSourceCount(), 1u);
    const Vector3 toLight = shadows.GetSource(0).vDirection * -1.0f;

    // The posed quads' triangles on z = 0, as the test skins them by hand.
    std::vector<Vector3> posed;
    for (const SkinVertex& vertex : SkinQuads())
        posed.push_back(PosedPosition(vertex));
    const auto onQuads = [&posed](const Vector3& p)
    {
        for (size_t t = 0; t < posed.size(); t += 3)
        {
            float sides[3];
            for (size_t i = 0; i < 3; ++i)
            {
                const Vector3& a = posed[t + i];
                const Vector3& b = posed[t + (i + 1) % 3];
                sides[i] = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            }
            if ((sides[0] >= 0.0f && sides[1] >= 0.0f && sides[2] >= 0.0f) || (sides[0] <= 0.0f && sides[1] <= 0.0f && sides[2] <= 0.0f))
                return true;
        }
        return false;
    };
    const auto look = [&](float x, float y)
    {
        Vector3 a, ray;
        Testing::CameraRay(pCamera->GetCameraAttributes()->GetViewProjectionMatrix(), x, y, kSize, a, ray);
        const float t = -a.z / ray.z;
        const Vector3 point = a + ray * t;
        float boxAt = 0.0f;
        if (!onQuads(point) || (Testing::HitBox(box->GetWorldBox(), a, ray, boxAt) && boxAt < t))
            return Testing::ShadowSeen::kOther;
        return Testing::HitBox(box->GetWorldBox(), point, toLight, boxAt) ? Testing::ShadowSeen::kShadow : Testing::ShadowSeen::kLit;
    };
    uint32 onArm = 0, lit = 0;
    const std::vector<uint8> expected = Testing::ShadowedReference(plain, shadowed, kSize, kShade, look, onArm, lit);
    // Where the shadow falls only the posed arm lies: the arm at rest is beside the hip, above it.
    EXPECT_GT(onArm, 10u);
    Testing::ExpectSamePixels(shadowed, expected, kSize, 4, "shadowed frame");
}
}
}
