#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferObjectHost.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DLayer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXBufferObject.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDynamicVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXLight.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXShapeDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/Support/DeviceTextureServices.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RecordingGL.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Testing::RecordingGL;
using Testing::RecordingGLHost;
using Context = GFXDeviceContext;

// The fixture owns one reference to each buffer it makes, and the device takes its own while a
// buffer is current. TearDown runs before the members are destroyed, so the buffers are released
// while the device and its host still exist.
class GFXDeviceDrawTest : public ::testing::Test
{
protected:
    // The recorder is reached through static functions, so without this a test would meet what the
    // one before it had left there.
    void SetUp() override { RecordingGL::Reset(); }
    void TearDown() override
    {
        // Drops the reference the test got from Create. A buffer that is still current in the
        // device lives on through the device's reference.
        for (GFXVertexBuffer* buffer : aVertexBuffers)
            buffer->Release();
        for (GFXIndexBuffer* buffer : aIndexBuffers)
            buffer->Release();
    }

    // Picks the API and the target size, then clears the log so that a test sees no calls from
    // Init. The ASSERT returns from this helper alone: after a failed Init the calling test still
    // runs on. A test may start the device again with other settings once it has shut it down.
    void Start(uint32 api, uint16 width = 16, uint16 height = 16)
    {
        oHost.iContextAPI = api;
        oDevice.SetHost(&oHost);
        ASSERT_TRUE(oDevice.Init({.iWidth = width, .iHeight = height}));
        RecordingGL::Calls().clear();
    }

    // A buffer the test keeps until it ends; with `deviceBuffer` it is mirrored by a buffer object.
    GFXVertexBuffer* MakeVertices(uint8 format, uint32 count, bool deviceBuffer = true)
    {
        // The host is fetched from the device at the time of the call, so a buffer that is to be
        // mirrored has to be made after Start.
        const GFXBufferObjectHost host = oDevice.GetBufferObjectHost();
        GFXVertexBuffer* buffer = nullptr;
        // EXPECT and not ASSERT, because gtest's ASSERT macros contain a plain return and cannot
        // be used in a function that returns a value.
        EXPECT_TRUE(GFXVertexBuffer::Create(format, GFXBufferData::kDynamicStatic, 0, count, buffer, deviceBuffer ? &host : nullptr));
        aVertexBuffers.push_back(buffer);
        return buffer;
    }
    GFXIndexBuffer* MakeIndices(uint8 size, uint32 count, bool deviceBuffer = true)
    {
        const GFXBufferObjectHost host = oDevice.GetBufferObjectHost();
        GFXIndexBuffer* buffer = nullptr;
        EXPECT_TRUE(GFXIndexBuffer::Create(size, GFXBufferData::kDynamicStatic, 0, count, buffer, deviceBuffer ? &host : nullptr));
        aIndexBuffers.push_back(buffer);
        return buffer;
    }

    // Declared before the device, which is given its address in Start: members are destroyed in
    // reverse order, so the host outlives the device.
    RecordingGLHost oHost;
    GFXDevice oDevice;
    // The 2D draws sample the device's default texture, which is made through these.
    Testing::DeviceTextureServices oServices{oDevice};
    // Plain pointers with one counted reference each. Whoever releases them early must also clear
    // these lists, or TearDown releases them a second time.
    std::vector<GFXVertexBuffer*> aVertexBuffers;
    std::vector<GFXIndexBuffer*> aIndexBuffers;
};

// The tolerance is absolute, which suits the small values used here. A failure names the element,
// where 12 to 14 hold the translation.
void ExpectMatrixNear(const Matrix44& actual, const Matrix44& expected)
{
    for (uint32 i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5f) << "element " << i;
}

// Checks an inverse by multiplying it back: model times inverse has to give the identity, which is
// what a default Matrix44 is. For this model, with scale (2, 4, 1) and translation (3, -2, 5), the
// inverse has scale (0.5, 0.25, 1) and translation (-1.5, 0.5, -5).
TEST_F(GFXDeviceDrawTest, TheModelInverseIsComputedWhenNotGiven)
{
    const Matrix44 model(2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 3, -2, 5, 1);
    EXPECT_TRUE(oDevice.SetModelMatrix(model, nullptr));
    Matrix44 product;
    product.Multiply(model, oDevice.GetInverseModelMatrix());
    ExpectMatrixNear(product, Matrix44());
    // Deliberately not the inverse of the model, so that getting it back shows the device took the
    // caller's matrix as it is and did not work one out.
    const Matrix44 given(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 9, 9, 9, 1);
    oDevice.SetModelMatrix(model, &given);
    ExpectMatrixNear(oDevice.GetInverseModelMatrix(), given);
    // The same matrix again without an inverse: the given one is not kept, and then a repeat keeps the
    // worked-out one; another matrix gets its own.
    const Matrix44 moved(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1);
    // The first turn follows the given inverse, the second repeats the same matrix, the third
    // changes it and the fourth goes back. An inverse kept for the wrong matrix would fail in one
    // of these steps.
    for (const Matrix44* next : {&model, &model, &moved, &model})
    {
        oDevice.SetModelMatrix(*next, nullptr);
        product.Multiply(*next, oDevice.GetInverseModelMatrix());
        ExpectMatrixNear(product, Matrix44());
    }
}

TEST_F(GFXDeviceDrawTest, TheModelInverseReadLateIsTheLastModelsOwn)
{
    // Models set without a read in between: the first read answers for the last one only.
    const Matrix44 scaled(2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 3, -2, 5, 1);
    const Matrix44 moved(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1);
    const Matrix44 given(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 9, 9, 9, 1);
    // Reading once here gives the device a worked-out inverse for this model, which the following
    // calls must make stale. An inverse left over from it would show -1.5 in element 12 below, and
    // the given one 9, where the inverse of the last model has -1.
    oDevice.SetModelMatrix(scaled, nullptr);
    (void)oDevice.GetInverseModelMatrix();
    oDevice.SetModelMatrix(moved, &given);
    oDevice.SetModelMatrix(scaled, nullptr);
    oDevice.SetModelMatrix(moved, nullptr);
    Matrix44 product;
    product.Multiply(moved, oDevice.GetInverseModelMatrix());
    ExpectMatrixNear(product, Matrix44());
    EXPECT_FLOAT_EQ(oDevice.GetInverseModelMatrix().m[12], -1.0f);
}

TEST_F(GFXDeviceDrawTest, TheViewIsTakenApartIntoEyeAndCameraAxes)
{
    // A camera at (1, 2, 3) turned a quarter about y: the view is its inverse.
    const Matrix44 camera(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1);
    // The camera matrix is the wanted answer and the view is made from it, so the eye position and
    // the axes can be compared with the camera's own rows.
    Matrix44 view;
    ASSERT_TRUE(view.Invert(camera));
    oDevice.SetViewMatrix(view, nullptr);
    // A reference into the device, not a copy: the checks after the second SetViewMatrix read the
    // new values through it.
    const GFXDevice::InputDatas& inputs = oDevice.GetInputDatas();
    EXPECT_NEAR(inputs.vEyePosition.x, 1.0f, 1e-5f);
    EXPECT_NEAR(inputs.vEyePosition.y, 2.0f, 1e-5f);
    EXPECT_NEAR(inputs.vEyePosition.z, 3.0f, 1e-5f);
    ExpectMatrixNear(inputs.mInverseView, camera);
    // The axes of the camera, as rows.
    const float expected[3][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    for (uint32 row = 0; row < 3; ++row)
        for (uint32 column = 0; column < 3; ++column)
            EXPECT_NEAR(inputs.mCameraAxes[row][column], expected[row][column], 1e-5f) << row << ", " << column;

    // A view that cannot be taken apart leaves the axes at identity.
    const Matrix44 flat(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1e-8f);
    // The matrix is handed over as its own inverse too, so the device is given one and need not
    // invert a matrix whose last element is 1e-8. The axes were those of the turned camera before,
    // so stale ones would show: row 0 would still be (0, 0, -1). The comparison is exact because
    // an identity that is written and not computed has no rounding.
    oDevice.SetViewMatrix(flat, &flat);
    for (uint32 row = 0; row < 3; ++row)
        for (uint32 column = 0; column < 3; ++column)
            EXPECT_EQ(inputs.mCameraAxes[row][column], row == column ? 1.0f : 0.0f);
}

// Each of the four values has a bit: 1 for the U offset, 2 for the V offset, 4 for the U scale,
// and 8 for the V scale, which shows up as part of 15. An offset of 0 and a scale of 1 change
// nothing and leave their bit clear. The cases run on one device, so the flags must be replaced
// and not gathered: after 0.25 gives 1, the V offset of -0.5 gives 2 and not 3.
TEST_F(GFXDeviceDrawTest, TextureOverridesAreSetOnlyWhereTheyChangeSomething)
{
    struct OverrideCase
    {
        float aValues[4];
        uint8 iFlags;
    };
    // Negative zero compares equal to zero, so the second case must not raise a flag. A comparison
    // of the bits would get this wrong.
    const OverrideCase cases[] = {{{0.0f, 0.0f, 1.0f, 1.0f}, 0},
                                  {{-0.0f, 0.0f, 1.0f, 1.0f}, 0},
                                  {{0.25f, 0.0f, 1.0f, 1.0f}, 1},
                                  {{0.0f, -0.5f, 1.0f, 1.0f}, 2},
                                  {{0.0f, 0.0f, 2.0f, 1.0f}, 4},
                                  {{0.1f, 0.2f, 3.0f, 4.0f}, 15}};
    for (const OverrideCase& test : cases)
    {
        oDevice.SetTextureOffsetAndScale(test.aValues[0], test.aValues[1], test.aValues[2], test.aValues[3]);
        const GFXDevice::InputDatas& inputs = oDevice.GetInputDatas();
        EXPECT_EQ(inputs.iTexCoordOverrideFlags, test.iFlags);
        // With the four flags set, the four records hold the values as constant waveforms. They
        // are stored unchanged, so exact comparison is right.
        if (test.iFlags == 15)
        {
            using I = GFXDevice::InputDatas;
            EXPECT_EQ(inputs.aTexCoordOverrides[I::kRecordOffsetU].fBase, 0.1f);
            EXPECT_EQ(inputs.aTexCoordOverrides[I::kRecordOffsetV].fBase, 0.2f);
            EXPECT_EQ(inputs.aTexCoordOverrides[I::kRecordScaleU].fBase, 3.0f);
            EXPECT_EQ(inputs.aTexCoordOverrides[I::kRecordScaleV].fBase, 4.0f);
            EXPECT_EQ(inputs.aTexCoordOverrides[I::kRecordScaleV].iKind, Waveform::kKindConstant);
        }
    }
}

TEST_F(GFXDeviceDrawTest, LightsAreFiledByGroupKindAndFlags)
{
    using I = GFXDevice::InputDatas;
    // The lists hold the addresses passed to AddLight, as the comparisons below show, so a light
    // has to stay alive as long as the device may read it.
    const GFXLight sun = {GFXLight::kKindDirectional, 0, {0, 0, 1}, 0.0f, 0xFFFFFFFF};
    const GFXLight lamp = {1, 0, {1, 2, 3}, 0.5f, 0x808080FF};
    const GFXLight first = {1, GFXLight::kFlagFirst, {0, 0, 0}, 0.5f, 0x808080FF};
    const GFXLight later = {1, GFXLight::kFlagFirst, {0, 0, 0}, 0.5f, 0x808080FF};
    const GFXLight unshaded = {1, GFXLight::kFlagUnshaded, {0, 0, 0}, 0.5f, 0x808080FF};
    const GFXLight second = {GFXLight::kKindDirectional, GFXLight::kFlagSecondGroup, {0, 0, 1}, 0.0f, 0x10203040};
    const GFXLight secondPoint = {1, GFXLight::kFlagSecondGroup | GFXLight::kFlagUnshaded, {0, 0, 1}, 0.0f, 0x10203040};
    // The upper three bytes carry the colour and the lowest the alpha. This light has no colour
    // and is dropped in spite of its alpha of 0xFF, while the next has a red of 1 and an alpha of
    // 0 and is kept.
    const GFXLight black = {1, 0, {0, 0, 0}, 0.5f, 0x000000FF};
    const GFXLight faintRed = {1, 0, {0, 0, 0}, 0.5f, 0x01000000};
    // The order matters for the point lights. The lamp comes first, the two with the front flag
    // are put before it one after the other, and the faint red one is appended, which gives later,
    // first, lamp, faintRed.
    for (const GFXLight* light : {&sun, &lamp, &first, &later, &unshaded, &second, &secondPoint, &black, &faintRed})
        oDevice.AddLight(light);

    const I& inputs = oDevice.GetInputDatas();
    // Copies a list into a vector of addresses, so that one comparison checks both its members and
    // their order.
    const auto list = [&inputs](uint32 index)
    {
        std::vector<const GFXLight*> lights;
        for (const GFXLight* light : inputs.aLights[index])
            lights.push_back(light);
        return lights;
    };
    EXPECT_EQ(list(I::kDirectionalLights), (std::vector<const GFXLight*>{&sun}));
    // The later light with the front flag ends up first.
    EXPECT_EQ(list(I::kPointLights), (std::vector<const GFXLight*>{&later, &first, &lamp, &faintRed}));
    EXPECT_EQ(list(I::kUnshadedLights), (std::vector<const GFXLight*>{&unshaded}));
    EXPECT_EQ(list(I::kSecondDirectionalLights), (std::vector<const GFXLight*>{&second}));
    // The group and the unshaded flag combine: this point light goes to the unshaded list of the
    // second group and not to its point lights, which stay empty.
    EXPECT_EQ(list(I::kSecondUnshadedLights), (std::vector<const GFXLight*>{&secondPoint}));
    EXPECT_TRUE(list(I::kSecondPointLights).empty());
    EXPECT_TRUE(list(I::kPassPointLights).empty());
}

// The near clip distance of 0.5 is larger than the far one of 0.25, so sorting or clamping the
// pair on the way in would be noticed.
TEST_F(GFXDeviceDrawTest, ProjectorsAreStoredAsTheyCome)
{
    const uint32 block[6] = {1, 2, 3, 4, 5, 6};
    const Matrix44 matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1);
    const Matrix44 projection(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    GFXProjector projector = {.mMatrix = matrix,
                              .mProjection = projection,
                              .fMinClipDistance = 0.5f,
                              .fMaxClipDistance = 0.25f,
                              .iColor = 0xFF00FF80,
                              .iMode = 22,
                              .iMapKind = 11,
                              .iWord = 0xABCD};
    // The projector is filled before it is added, and the block is compared as raw bytes
    // afterwards, so its six words have to arrive in the same order.
    std::memcpy(projector.aBlock, block, sizeof block);
    oDevice.AddProjector(projector);
    ASSERT_EQ(oDevice.GetInputDatas().aProjectors.GetCount(), 1u);
    const GFXProjector& stored = oDevice.GetInputDatas().aProjectors[0];
    EXPECT_EQ(std::memcmp(stored.aBlock, block, sizeof block), 0);
    ExpectMatrixNear(stored.mMatrix, matrix);
    ExpectMatrixNear(stored.mProjection, projection);
    EXPECT_EQ(stored.fMinClipDistance, 0.5f);
    EXPECT_EQ(stored.fMaxClipDistance, 0.25f);
    EXPECT_EQ(stored.iColor, 0xFF00FF80u);
    EXPECT_EQ(stored.iMode, 22);
    EXPECT_EQ(stored.iMapKind, 11);
    EXPECT_EQ(stored.iWord, 0xABCDu);
}

TEST_F(GFXDeviceDrawTest, EachPrimitiveKindDrawsItsModeAndCountsItsTriangles)
{
    // Ten indices make 10 / 3 = 3 triangles in a list, with one index left over, and 10 - 2 = 8 in
    // a strip or fan. The counts of 2 and 0 are the edges: 0 - 2 in unsigned arithmetic would wrap
    // to a huge number, so the device has to report 0 there. Even an empty draw is sent to GL and
    // counted as a draw call.
    struct KindCase
    {
        uint32 iKind;
        uint32 iIndices;
        GLenum eMode;
        uint32 iTriangles;
    };
    // Lists three indices a triangle; strips and fans one past the second index; lines none.
    const KindCase cases[] = {{GFXDevice::kPrimitiveTriangles, 9, GL_TRIANGLES, 3},   {GFXDevice::kPrimitiveTriangles, 10, GL_TRIANGLES, 3},
                              {GFXDevice::kPrimitiveTriangleStrip, 10, GL_TRIANGLE_STRIP, 8}, {GFXDevice::kPrimitiveTriangleFan, 10, GL_TRIANGLE_FAN, 8},
                              {GFXDevice::kPrimitiveTriangleStrip, 2, GL_TRIANGLE_STRIP, 0}, {GFXDevice::kPrimitiveTriangleFan, 0, GL_TRIANGLE_FAN, 0},
                              {GFXDevice::kPrimitiveTriangles, 2, GL_TRIANGLES, 0},   {GFXDevice::kPrimitiveLines, 10, GL_LINES, 0},
                              {GFXDevice::kPrimitiveLineStrip, 10, GL_LINE_STRIP, 0}};
    Start(GFXDeviceHost::kContextAPIGLES1);
    GFXVertexBuffer* vertices = MakeVertices(5, 12);
    for (const bool deviceIndices : {true, false})
        for (const KindCase& test : cases)
        {
            SCOPED_TRACE(std::to_string(test.iKind) + " of " + std::to_string(test.iIndices) + (deviceIndices ? " from a buffer" : " from memory"));
            // Two bytes an index, hence GL_UNSIGNED_SHORT in the expected call. The buffer has
            // room for ten, and the draw count set next decides how many of them are drawn.
            GFXIndexBuffer* indices = MakeIndices(2, 10, deviceIndices);
            indices->SetDrawCount(test.iIndices);
            oDevice.SetVertexBuffer(0, vertices);
            oDevice.SetIndexBuffer(indices);
            oDevice.SetPrimitiveKind(test.iKind);
            oDevice.SetupVertexStreams();
            // A copy, because the device goes on counting in the object this getter refers to. The
            // counters run on across the cases, so the checks compare differences.
            const GFXDevice::FrameStatistics before = oDevice.GetFrameStatistics();
            RecordingGL::Calls().clear();
            oDevice.DrawCurrentPrimitives();
            // With an index buffer object bound, GL reads the last argument of glDrawElements as a
            // byte offset into it, so null means its start. Without one it is the address of the
            // indices in client memory.
            const void* offset = deviceIndices ? nullptr : indices->GetData();
            EXPECT_EQ(RecordingGL::CallsOf("glDrawElements"),
                      (std::vector<std::string>{RecordingGL::Call("glDrawElements", test.eMode, test.iIndices, GL_UNSIGNED_SHORT, offset)}));
            const GFXDevice::FrameStatistics& after = oDevice.GetFrameStatistics();
            EXPECT_EQ(after.iDrawCalls - before.iDrawCalls, 1u);
            EXPECT_EQ(after.iTriangles - before.iTriangles, test.iTriangles);
            // The vertex statistic grows by the size of the vertex buffer, 12, however many
            // indices are drawn.
            EXPECT_EQ(after.iVertices - before.iVertices, 12u);
        }
}

TEST_F(GFXDeviceDrawTest, ABadIndexSizeOrKindDrawsNothingAndCountsNothing)
{
    Start(GFXDeviceHost::kContextAPIGLES1);
    LogRecorder log;
    oDevice.SetVertexBuffer(0, MakeVertices(5, 3));
    // Four-byte indices can be created but not drawn: the refusal comes with the draw, as a
    // warning.
    oDevice.SetIndexBuffer(MakeIndices(4, 3));
    oDevice.DrawCurrentPrimitives();
    // Without the index buffer the bad size can no longer stop the draw, so the second warning can
    // come from the primitive kind alone.
    oDevice.SetIndexBuffer(nullptr);
    oDevice.SetPrimitiveKind(5);
    oDevice.DrawCurrentPrimitives();
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Bad Index Size", "Unknown Primitive Type"}));
    EXPECT_TRUE(RecordingGL::CallsOf("glDrawElements").empty());
    EXPECT_TRUE(RecordingGL::CallsOf("glDrawArrays").empty());
    EXPECT_EQ(oDevice.GetFrameStatistics().iDrawCalls, 0u);
    // Without a vertex buffer nothing happens at all.
    oDevice.SetVertexBuffer(0, nullptr);
    // A valid kind again, so that the missing vertex buffer is the one reason left for drawing
    // nothing. The whole log has to stay empty here, not just the draw calls.
    oDevice.SetPrimitiveKind(GFXDevice::kPrimitiveTriangles);
    RecordingGL::Calls().clear();
    oDevice.DrawCurrentPrimitives();
    EXPECT_TRUE(RecordingGL::Calls().empty());
}

TEST_F(GFXDeviceDrawTest, IndicesPastTheVerticesAreRefused)
{
    Start(GFXDeviceHost::kContextAPIGLES1);
    // Locks the whole buffer, writes the indices and unlocks it. The values must not outnumber the
    // indices of the buffer, since they are copied by their own size. The smallest and largest
    // index can be read once it is unlocked.
    const auto fill = [](GFXIndexBuffer& buffer, std::initializer_list<uint16> values)
    {
        ASSERT_TRUE(buffer.Lock(GFXBufferData::kLockWrite, 0, 0, GFXBufferData::kUploadRestart));
        std::memcpy(buffer.GetLockedPointer(), values.begin(), values.size() * sizeof(uint16));
        buffer.Unlock();
    };
    // The largest index here is 4, the last of the five vertices drawn below, so this draw passes.
    // The other buffer holds 5, one past the end, and is refused. The 5 stands second so that a
    // draw count of 2 still includes it.
    GFXIndexBuffer* inside = MakeIndices(2, 3);
    fill(*inside, {4, 1, 2});
    EXPECT_EQ(inside->GetMinIndex(), 1u);
    EXPECT_EQ(inside->GetMaxIndex(), 4u);
    // Kept in client memory, which shows that the index range is known without a buffer object
    // too.
    GFXIndexBuffer* outside = MakeIndices(2, 3, false);
    fill(*outside, {0, 5, 2});
    EXPECT_EQ(outside->GetMaxIndex(), 5u);

    LogRecorder log;
    oDevice.SetVertexBuffer(0, MakeVertices(5, 5, false));
    oDevice.SetupVertexStreams();
    oDevice.SetIndexBuffer(inside);
    oDevice.DrawCurrentPrimitives();
    oDevice.SetIndexBuffer(outside);
    oDevice.DrawCurrentPrimitives();
    // Drawing fewer indices still reaches the one past the end.
    outside->SetDrawCount(2);
    oDevice.DrawCurrentPrimitives();
    // Three draws were asked for: the first went through, and each of the other two left one
    // warning and was not counted.
    EXPECT_EQ(RecordingGL::CallsOf("glDrawElements").size(), 1u);
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>(2, "Index past the end of the vertex buffer")));
    EXPECT_EQ(oDevice.GetFrameStatistics().iDrawCalls, 1u);
}

TEST_F(GFXDeviceDrawTest, AColourBufferShorterThanTheVerticesIsNotStreamed)
{
    Start(GFXDeviceHost::kContextAPIGLES1);
    // Client memory on purpose: there GL would read colours beyond the end of a shorter array. Six
    // vertices accept six colours, and with five the colour stream is left off while the draw goes
    // on.
    oDevice.SetVertexBuffer(0, MakeVertices(20, 6, false));
    for (const uint32 colours : {6u, 5u})
    {
        SCOPED_TRACE(colours);
        oDevice.SetVertexBuffer(1, MakeVertices(3, colours, false));
        oDevice.SetupVertexStreams();
        // Cleared after the stream setup, so the colour pointer looked for below is one that is
        // set during the draw itself.
        RecordingGL::Calls().clear();
        oDevice.DrawCurrentPrimitives();
        EXPECT_EQ(RecordingGL::CallsOf("glColorPointer").size(), colours == 6 ? 1u : 0u);
    }
}

TEST_F(GFXDeviceDrawTest, DrawsWithoutIndicesTakeTheRangeOfTheirRing)
{
    Start(GFXDeviceHost::kContextAPIGLES1);
    // Room for 30 vertices but a draw count of 24, so that the cases show which of the two a draw
    // uses.
    GFXVertexBuffer* whole = MakeVertices(20, 30);
    whole->SetDrawCount(24);
    // Each ring's last range: the 2D one [8, 12), the trail's [40, 63) (one more would reach the end and start again).
    const auto advance = [this](GFXDevice::DynamicBuffer which, std::initializer_list<uint32> counts)
    {
        // The ring holds 64 vertices, and a range starts where the one before it ended: 8 and then
        // 4 leave [8, 12) as the last one. Each successful lock is paired with an Unlock, which
        // needs the device.
        GFXDynamicVertexBuffer* buffer = oDevice.CheckCreateDynamicBuffer(which, 64);
        ASSERT_NE(buffer, nullptr);
        for (const uint32 count : counts)
        {
            ASSERT_NE(buffer->LockNextRange(count), nullptr);
            buffer->Unlock(oDevice);
        }
    };
    advance(GFXDevice::kDynamicBuffer2D, {8, 4});
    advance(GFXDevice::kDynamicBufferTrail, {40, 23});

    // The two flags differ. The 2D flag counts only while the 2D ring is the current buffer and is
    // ignored for another one, while the trail flag applies its range to whatever buffer is
    // current. The trail's range [40, 63) lies beyond the 30 vertices of the plain buffer, so its
    // start is cut to 30 and its count to 0. The cut uses the 30 vertices and not the draw count
    // of 24, and the empty draw is still sent.
    struct RangeCase
    {
        const char* pName;
        int32 iDynamic;
        uint8 iFlags;
        uint32 iFirst;
        uint32 iCount;
    };
    // -1: the vertex buffer resource is current.
    const RangeCase cases[] = {{"plain buffer", -1, 0, 0, 24},
                               {"2D flag on another buffer", -1, GFXDevice::kDrawSource2D, 0, 24},
                               {"2D ring", GFXDevice::kDynamicBuffer2D, GFXDevice::kDrawSource2D, 8, 4},
                               {"2D buffer without its flag", GFXDevice::kDynamicBuffer2D, 0, 0, 64},
                               {"trail ring", GFXDevice::kDynamicBufferTrail, GFXDevice::kDrawSourceTrail, 40, 23},
                               // The trail's range is cut to the smaller buffer that is current.
                               {"trail ring on another buffer", -1, GFXDevice::kDrawSourceTrail, 30, 0}};
    oDevice.SetPrimitiveKind(GFXDevice::kPrimitiveTriangleStrip);
    for (const RangeCase& test : cases)
    {
        SCOPED_TRACE(test.pName);
        if (test.iDynamic < 0)
            oDevice.SetVertexBuffer(0, whole);
        else
            oDevice.SetDynamicVertexBuffer(0, GFXDevice::DynamicBuffer(test.iDynamic));
        oDevice.SetDrawSourceFlags(test.iFlags);
        oDevice.SetupVertexStreams();
        const uint32 vertices = oDevice.GetFrameStatistics().iVertices;
        RecordingGL::Calls().clear();
        oDevice.DrawCurrentPrimitives();
        EXPECT_EQ(RecordingGL::CallsOf("glDrawArrays"),
                  (std::vector<std::string>{RecordingGL::Call("glDrawArrays", GL_TRIANGLE_STRIP, test.iFirst, test.iCount)}));
        EXPECT_EQ(oDevice.GetFrameStatistics().iVertices - vertices, test.iCount);
    }
    // The rest of the test looks at the slots alone: the two are independent, and the same ring
    // may be current in both. Replacing slot 0 leaves slot 1 as it was, and setting no buffer in
    // slot 1 clears its dynamic buffer too.
    oDevice.SetDrawSourceFlags(0);
    // A resource (or none) made current again replaces the dynamic buffer in its slot.
    oDevice.SetDynamicVertexBuffer(0, GFXDevice::kDynamicBuffer2D);
    oDevice.SetDynamicVertexBuffer(1, GFXDevice::kDynamicBuffer2D);
    EXPECT_EQ(oDevice.GetInputDatas().pDynamicVertexBuffer2, oDevice.GetDynamicBuffer(GFXDevice::kDynamicBuffer2D));
    oDevice.SetVertexBuffer(0, whole);
    EXPECT_EQ(oDevice.GetInputDatas().pDynamicVertexBuffer, nullptr);
    EXPECT_NE(oDevice.GetInputDatas().pDynamicVertexBuffer2, nullptr);
    oDevice.SetVertexBuffer(1, nullptr);
    EXPECT_EQ(oDevice.GetInputDatas().pDynamicVertexBuffer2, nullptr);
}

TEST_F(GFXDeviceDrawTest, StreamsComeFromTheBufferObjectOrFromClientMemory)
{
    Start(GFXDeviceHost::kContextAPIGLES1);
    GFXVertexBuffer* mirrored = MakeVertices(6, 3);
    GFXVertexBuffer* client = MakeVertices(6, 3, false);
    ASSERT_NE(mirrored->GetDeviceBuffer(), nullptr);
    ASSERT_EQ(client->GetDeviceBuffer(), nullptr);
    // The mirrored buffer goes first, so the second turn also shows that its binding is undone:
    // with a buffer object still bound, GL would take the client address as an offset into it.
    for (GFXVertexBuffer* buffer : {mirrored, client})
    {
        oDevice.SetVertexBuffer(0, buffer);
        oDevice.SetupVertexStreams();
        RecordingGL::Calls().clear();
        oDevice.DrawCurrentPrimitives();
        // Name 0 unbinds the buffer object, which is what makes GL read the stream pointers as
        // addresses. The stride is 24 bytes for this format in both cases, and only the base
        // differs.
        const uint32 name = buffer->GetDeviceBuffer() ? buffer->GetDeviceBuffer()->iName : 0;
        const void* base = buffer->GetDeviceBuffer() ? nullptr : buffer->GetData();
        // Position at 0, colour at 12, texture coordinates at 16 (the last only with a texture bound).
        EXPECT_EQ(RecordingGL::CallsOf("glVertexPointer"), (std::vector<std::string>{RecordingGL::Call("glVertexPointer", 3, GL_FLOAT, 24, base)}));
        EXPECT_EQ(RecordingGL::CallsOf("glColorPointer").size(), 1u);
        EXPECT_EQ(RecordingGL::CallsOf("glBindBuffer").front(), RecordingGL::Call("glBindBuffer", GL_ARRAY_BUFFER, name));
    }
}

TEST_F(GFXDeviceDrawTest, OcclusionQueriesAreRefusedWithoutTheExtension)
{
    Start(GFXDeviceHost::kContextAPIGLES2);
    ASSERT_FALSE(oDevice.GetCaps().bOcclusionQueries);
    EXPECT_EQ(oDevice.CreateOcclusionQuery(), 0u);
    // Starts at a value other than 0, so that the check below shows the failed call writing 0 to
    // it.
    uint32 samples = 7;
    EXPECT_FALSE(oDevice.GetOcclusionQueryResult(3, samples));
    EXPECT_EQ(samples, 0u);
    oDevice.DestroyOcclusionQuery(3);
    const Matrix44 box;
    // An id other than 0, since 0 stands for no query. The refusal then comes from the missing
    // extension and not from a box that is skipped.
    const uint32 id = 5;
    oDevice.SetVertexBuffer(0, MakeVertices(6, 3));
    EXPECT_FALSE(oDevice.DrawOcclusionQuery(1, &box, &id));
    EXPECT_TRUE(RecordingGL::CallsOf("glGenQueriesEXT").empty());
    EXPECT_EQ(oDevice.GetFrameStatistics().iOcclusionQueryDraws, 0u);
}

// What the queries find is seen live, by the renderer's occlusion test.
TEST_F(GFXDeviceDrawTest, TheExtensionGivesAQueryAroundEachBox)
{
    // Set before the start, because the capabilities are already decided when Start returns.
    RecordingGL::Strings()[GL_EXTENSIONS] = "GL_EXT_occlusion_query_boolean";
    Start(GFXDeviceHost::kContextAPIGLES2);
    ASSERT_TRUE(oDevice.GetCaps().bOcclusionQueries);
    // The two created ids must differ and not be 0. The 0 between them tests a gap in the middle:
    // the boxes around it still get their own queries, and the call still returns true.
    const uint32 ids[3] = {oDevice.CreateOcclusionQuery(), 0, oDevice.CreateOcclusionQuery()};
    ASSERT_NE(ids[0], 0u);
    ASSERT_NE(ids[2], ids[0]);
    const Matrix44 boxes[3];
    RecordingGL::Calls().clear();
    EXPECT_TRUE(oDevice.DrawOcclusionQuery(3, boxes, ids));
    std::vector<std::string> queries;
    for (const std::string& call : RecordingGL::Calls())
        if (call.starts_with("glBeginQueryEXT") || call.starts_with("glEndQueryEXT"))
            queries.push_back(call);
    // A query of id 0 is none: its box is skipped.
    EXPECT_EQ(queries, (std::vector<std::string>{RecordingGL::Call("glBeginQueryEXT", GL_ANY_SAMPLES_PASSED_EXT, ids[0]),
                                                 RecordingGL::Call("glEndQueryEXT", GL_ANY_SAMPLES_PASSED_EXT),
                                                 RecordingGL::Call("glBeginQueryEXT", GL_ANY_SAMPLES_PASSED_EXT, ids[2]),
                                                 RecordingGL::Call("glEndQueryEXT", GL_ANY_SAMPLES_PASSED_EXT)}));
    // The last query has been ended, so the context must not go on naming it as the running one.
    EXPECT_EQ(Context::GetCurrent()->GetOcclusionQueryId(), 0u);
    oDevice.DestroyOcclusionQuery(ids[0]);
    EXPECT_EQ(RecordingGL::CallsOf("glDeleteQueriesEXT").size(), 1u);
}

TEST_F(GFXDeviceDrawTest, TheInterlaceMaskInvertsTheStencilOfEveryOtherRow)
{
    struct MaskCase
    {
        bool bRows;
        uint32 iFirst;
        uint32 iVertices;
    };
    // 768 rows make 384 lines; 1023 columns round down to 1022 vertices, 511 lines, appended in the ring.
    const MaskCase cases[] = {{true, 0, 768}, {false, 768, 1022}};
    // An odd width on purpose, to test the rounding down. The second mask starts at vertex 768,
    // right behind the first, which holds only while the ring has room for both: 768 + 1022 = 1790
    // vertices.
    Start(GFXDeviceHost::kContextAPIGLES1, 1023, 768);
    for (const MaskCase& test : cases)
    {
        RecordingGL::Calls().clear();
        const uint32 vertices = oDevice.GetFrameStatistics().iVertices;
        EXPECT_TRUE(oDevice.DrawStereoscopicInterlaceMask(test.bRows));
        EXPECT_EQ(RecordingGL::CallsOf("glDrawArrays"),
                  (std::vector<std::string>{RecordingGL::Call("glDrawArrays", GL_LINES, test.iFirst, test.iVertices)}));
        EXPECT_EQ(oDevice.GetFrameStatistics().iVertices - vertices, test.iVertices);
        // GL_NEVER fails the stencil test for every fragment, so the first operation, GL_INVERT,
        // is the one applied: the stencil bits under the lines are flipped and nothing reaches the
        // colour buffer.
        EXPECT_EQ(RecordingGL::CallsOf("glStencilFunc"), (std::vector<std::string>{RecordingGL::Call("glStencilFunc", GL_NEVER, 1, 1)}));
        EXPECT_EQ(RecordingGL::CallsOf("glStencilOp"), (std::vector<std::string>{RecordingGL::Call("glStencilOp", GL_INVERT, GL_KEEP, GL_KEEP)}));
        EXPECT_EQ(RecordingGL::CallsOf("glColorMask"), (std::vector<std::string>{RecordingGL::Call("glColorMask", 0, 0, 0, 0)}));
        // The mask takes its ring out of slot 0 again, so a later draw does not pick it up by
        // mistake.
        EXPECT_EQ(oDevice.GetInputDatas().pDynamicVertexBuffer, nullptr);
    }
    // The test never asks for this ring; drawing the mask is enough to have it, at the size the 2D
    // layer needs.
    const GFXDynamicVertexBuffer* ring = oDevice.GetDynamicBuffer(GFXDevice::kDynamicBuffer2D);
    ASSERT_NE(ring, nullptr);
    EXPECT_GE(ring->GetVertexCount(), GFX2DLayer::k2DBufferVertices);
}

// The three calls report the failure differently. The mask and the start of a 2D section return
// false, while the fade returns true although it draws nothing, so its result does not tell a
// caller whether something was drawn.
TEST_F(GFXDeviceDrawTest, WhenTheProgramsCannotBeMadeTheMaskRefusesAndTheFadeDrawsNothing)
{
    Start(GFXDeviceHost::kContextAPIGLES2);
    EXPECT_FALSE(oDevice.DrawStereoscopicInterlaceMask(true));
    EXPECT_FALSE(oDevice.Get2DLayer().Begin2D(false, 1.0f));
    RecordingGL::Calls().clear();
    EXPECT_TRUE(GFXShapeDrawer(oDevice).DrawFadeQuad(0xFF0000FF, 1.0f));
    EXPECT_TRUE(RecordingGL::CallsOf("glDrawArrays").empty());
}

TEST_F(GFXDeviceDrawTest, TheFadeHalvesItsColourAndTakesItsOpacityAsAlpha)
{
    struct FadeCase
    {
        const char* pVersion;
        uint32 iColor;
        float fOpacity;
        uint32 iSent;
    };
    // The quad's colour is half-scale. Texture combiners double it back over the white texture; a
    // driver without them is sent it doubled (0x7F stays 0xFE, 0x80 and more saturate).
    const FadeCase cases[] = {{"OpenGL ES-CM 1.1", 0xFF8000FF, 0.5f, 0x7F40007F},
                              {"OpenGL ES-CM 1.1", 0xFFFFFFFF, 2.0f, 0x7F7F7FFF},
                              {"OpenGL ES-CM 1.1", 0x20406000, -1.0f, 0x10203000},
                              {"OpenGL ES-CM 1.0", 0xFF8000FF, 0.5f, 0xFE80007F},
                              {"OpenGL ES-CM 1.0", 0x20406000, 0.25f, 0x2040603F}};
    for (const FadeCase& test : cases)
    {
        SCOPED_TRACE(test.pVersion);
        // The version string is what tells the two kinds of driver apart here, so it has to be in
        // place before the device starts.
        RecordingGL::Strings()[GL_VERSION] = test.pVersion;
        Start(GFXDeviceHost::kContextAPIGLES1);
        EXPECT_TRUE(GFXShapeDrawer(oDevice).DrawFadeQuad(test.iColor, test.fOpacity));
        const Context& context = *Context::GetCurrent();
        // The colour goes to both states, the vertex colour and the texture environment colour,
        // and the two must agree.
        EXPECT_EQ(context.GetState(Context::kColor), test.iSent);
        EXPECT_EQ(context.GetState(Context::kTextureEnvColor), test.iSent);
        // An untextured whole-view quad is the cached unit quad: its five vertices as a fan.
        EXPECT_EQ(RecordingGL::CallsOf("glDrawArrays"), (std::vector<std::string>{RecordingGL::Call("glDrawArrays", GL_TRIANGLE_FAN, 0, 5)}));
        EXPECT_EQ(oDevice.GetDrawSourceFlags() & GFXDevice::kDrawSource2D, 0);
        // Shut down in each turn so that the next Start begins with the new version string.
        oDevice.Shutdown();
    }
}

// The aspect factor of 2D items: the viewport's height over its width in pixels of the target, times
// the section's scale, inverted for a screen turned by a quarter; 1 where it would fall below 0.01.
// Clears and mesh draws set the viewport up again with scale 1.
TEST_F(GFXDeviceDrawTest, TheViewportAspectTakesTheScaleAndTheScreensTurn)
{
    struct AspectCase
    {
        uint16 iWidth;
        uint16 iHeight;
        float aViewport[4];
        float fScale;
        int16 iRotation;
        float fAspect;
    };
    // Traced: the left half of 200 by 100 is 100 by 100 pixels, so 1 times the scale 0.5 gives
    // 0.5. The half above is 200 by 50, so 0.25 times 2 gives 0.5. A quarter turn either way makes
    // 200 / 100 = 2 into 0.5, while a half turn leaves it at 2. The limit is tested before the
    // turn: 0.01 * 0.99 = 0.0099 becomes 1 even when turned, and not about 101.
    const AspectCase cases[] = {
        {200, 100, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0, 0.5f},
        // The two halves of side by side at their mode's scale, and unscaled.
        {200, 100, {0.0f, 0.0f, 0.5f, 1.0f}, 0.5f, 0, 0.5f},
        {200, 100, {0.5f, 0.0f, 0.5f, 1.0f}, 1.0f, 0, 1.0f},
        // One above the other, at its mode's scale.
        {200, 100, {0.0f, 0.5f, 1.0f, 0.5f}, 2.0f, 0, 0.5f},
        {100, 200, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 90, 0.5f},
        {100, 200, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, -90, 0.5f},
        {100, 200, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 180, 2.0f},
        // At the limit the factor stays, turned too; just below it, and without a scale or a width, 1.
        {1000, 10, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0, 0.01f},
        {1000, 10, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 90, 100.0f},
        {1000, 10, {0.0f, 0.0f, 1.0f, 1.0f}, 0.99f, 0, 1.0f},
        {1000, 10, {0.0f, 0.0f, 1.0f, 1.0f}, 0.99f, 90, 1.0f},
        {200, 100, {0.0f, 0.0f, 1.0f, 1.0f}, 0.0f, 0, 1.0f},
        {200, 100, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0, 1.0f},
    };
    for (const AspectCase& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.iWidth << "x" << test.iHeight << " scale " << test.fScale << " turned " << test.iRotation);
        Start(GFXDeviceHost::kContextAPIGLES1, test.iWidth, test.iHeight);
        // The viewport and the rotation are set before the section begins, because Begin2D is
        // where the aspect is worked out.
        oDevice.GetCurrentRenderTarget()->SetViewport(test.aViewport);
        oDevice.SetScreenRotation(test.iRotation);
        ASSERT_TRUE(oDevice.Get2DLayer().Begin2D(false, test.fScale));
        EXPECT_FLOAT_EQ(oDevice.GetViewportAspect(), test.fAspect);
        EXPECT_FLOAT_EQ(oDevice.Get2DLayer().Get2DAspect(), test.fAspect);
        EXPECT_TRUE(oDevice.Get2DLayer().End2D());
        // Scale 1 again after a clear that sets the viewport up.
        const float width = float(test.iWidth) * test.aViewport[2], height = float(test.iHeight) * test.aViewport[3];
        // The same rule without the scale. An empty width gives 0 instead of a division by zero,
        // and 0 falls under the limit and becomes 1. As above, the limit is applied before the
        // inversion.
        float unscaled = width > 0.0f ? height / width : 0.0f;
        unscaled = unscaled < 0.01f ? 1.0f : (test.iRotation == 90 || test.iRotation == -90 ? 1.0f / unscaled : unscaled);
        EXPECT_TRUE(oDevice.Clear({.bColor = true, .bRefreshViewport = true}));
        // The left half at scale 0.5 shows the difference: 0.5 inside the section, and 100 / 100 =
        // 1 after the clear.
        EXPECT_FLOAT_EQ(oDevice.GetViewportAspect(), unscaled);
        oDevice.Shutdown();
    }
}

// A material that reads the frame drawn so far takes its coordinates (0..1 over the viewport) to where
// the viewport lies in the frame: rows count from the bottom, as the frame's do.
TEST_F(GFXDeviceDrawTest, AFrameReadingMapAddressesTheViewportWhereItLiesInTheFrame)
{
    const struct
    {
        float aViewport[4];
        float aOffset[2];
        float aScale[2];
    } cases[] = {
        {{0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}},
        {{0.0f, 0.0f, 1.0f, 0.5f}, {0.0f, 0.0f}, {1.0f, 0.5f}},
        {{0.0f, 0.5f, 1.0f, 0.5f}, {0.0f, 0.5f}, {1.0f, 0.5f}},
        {{0.25f, 0.125f, 0.5f, 0.25f}, {0.25f, 0.125f}, {0.5f, 0.25f}},
    };
    Start(GFXDeviceHost::kContextAPIGLES2);
    for (const auto& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.aViewport[0] << " " << test.aViewport[1] << " " << test.aViewport[2] << " " << test.aViewport[3]);
        oDevice.GetCurrentRenderTarget()->SetViewport(test.aViewport);
        // The call changes both arrays in place. Starting from no offset and a scale of 1, the
        // result is the viewport's own corner and size. In the last case the coordinates 0 to 1
        // land on 0.25 to 0.75 across and 0.125 to 0.375 up.
        float offset[2] = {0.0f, 0.0f}, scale[2] = {1.0f, 1.0f};
        oDevice.AddressViewportOfFrame(offset, scale);
        for (uint32 axis = 0; axis < 2; ++axis)
        {
            EXPECT_FLOAT_EQ(offset[axis], test.aOffset[axis]) << "axis " << axis;
            EXPECT_FLOAT_EQ(scale[axis], test.aScale[axis]) << "axis " << axis;
        }
    }
}

// The order is read from the state left in the context. The fog colour and density can only have
// come from the draw state, and fog being off although the input data has it on shows that the 2D
// states were applied after it. The other way round, fog would be left on.
TEST_F(GFXDeviceDrawTest, A2DSectionSetsTheDrawStateUpBeforeItsOwnStates)
{
    using Context = GFXDeviceContext;
    Start(GFXDeviceHost::kContextAPIGLES1);
    // The fog the last mesh draw was given: the draw state takes its colour and density, and the 2D
    // states then turn it off.
    GFXDevice::InputDatas& inputs = oDevice.EditInputDatas();
    inputs.bFog = true;
    inputs.fFogDensity = 0.5f;
    inputs.iFogColor = 0xFF0000FF;
    ASSERT_TRUE(oDevice.Get2DLayer().Begin2D(false, 1.0f));
    const Context* context = oDevice.GetCurrentContext();
    EXPECT_EQ(context->GetState(Context::kFogColor), 0xFF0000FFu);
    EXPECT_FLOAT_EQ(context->GetStateFloat(Context::kFogDensity), 0.5f);
    EXPECT_EQ(context->GetState(Context::kFogEnabled), 0u);
    EXPECT_EQ(context->GetState(Context::kCullFaceEnabled), 0u);
    EXPECT_TRUE(oDevice.Get2DLayer().End2D());
}

TEST_F(GFXDeviceDrawTest, BuffersUploadWhatTheirLocksWroteAndRefuseRangesPastTheirEnd)
{
    Start(GFXDeviceHost::kContextAPIGLES1);
    GFXVertexBuffer* vertices = MakeVertices(5, 4);
    // Vertices 3 and 4 are asked for, but the buffer ends at 3. The next lock starts at 4, the
    // vertex count itself, and is refused even with a count of 0.
    EXPECT_FALSE(vertices->Lock(GFXBufferData::kLockWrite, 3, 2, GFXBufferData::kUploadAppend));
    EXPECT_FALSE(vertices->Lock(GFXBufferData::kLockWrite, 4, 0, GFXBufferData::kUploadAppend));
    RecordingGL::Calls().clear();
    // Format 5 takes 16 bytes a vertex, so one vertex skipped and two locked become an offset of
    // 16 and a size of 32 bytes.
    ASSERT_TRUE(vertices->Lock(GFXBufferData::kLockWrite, 1, 2, GFXBufferData::kUploadAppend));
    vertices->Unlock();
    const void* data = vertices->GetData();
    EXPECT_EQ(RecordingGL::CallsOf("glBufferSubData"), (std::vector<std::string>{RecordingGL::Call("glBufferSubData", GL_ARRAY_BUFFER, 16, 32, data)}));
    // A read-only lock uploads nothing.
    RecordingGL::Calls().clear();
    ASSERT_TRUE(vertices->Lock(GFXBufferData::kLockRead, 0, 0, 0));
    vertices->Unlock();
    EXPECT_TRUE(RecordingGL::CallsOf("glBufferSubData").empty());

    // Resizing keeps the first vertices.
    ASSERT_TRUE(vertices->Lock(GFXBufferData::kLockWrite, 0, 1, GFXBufferData::kUploadRestart));
    // Fills exactly the first vertex, 16 bytes. After the resize, byte 15 must still hold the
    // pattern and byte 16, the first one not written, must be 0.
    std::memset(vertices->GetLockedPointer(), 0x5A, 16);
    vertices->Unlock();
    ASSERT_TRUE(vertices->Resize(9));
    EXPECT_EQ(vertices->GetVertexCount(), 9u);
    // The draw count follows the new size, so a count set before a resize has to be set again.
    EXPECT_EQ(vertices->GetDrawCount(), 9u);
    EXPECT_EQ(vertices->GetData()[15], 0x5A);
    EXPECT_EQ(vertices->GetData()[16], 0);
    // Still one buffer object after growing, so the resize leaves no second one behind. Resizing
    // to 0 gives up the last one.
    EXPECT_EQ(oDevice.GetVertexBufferObjectCount(), 1u);
    ASSERT_TRUE(vertices->Resize(0));
    EXPECT_EQ(oDevice.GetVertexBufferObjectCount(), 0u);
    LogRecorder log;
    EXPECT_FALSE(vertices->Lock(GFXBufferData::kLockRead, 0, 0, 0));
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Locking an empty vertex buffer"}));
    // A format that is not known makes Create fail and leaves the pointer null, so there is
    // nothing to release.
    GFXVertexBuffer* unknown = nullptr;
    const GFXBufferObjectHost host = oDevice.GetBufferObjectHost();
    EXPECT_FALSE(GFXVertexBuffer::Create(22, 0, 0, 4, unknown, &host));
    EXPECT_EQ(unknown, nullptr);
}

TEST_F(GFXDeviceDrawTest, ReleasingAndShuttingDownTwiceIsHarmless)
{
    Start(GFXDeviceHost::kContextAPIGLES1);
    GFXVertexBuffer* vertices = MakeVertices(5, 3);
    GFXIndexBuffer* indices = MakeIndices(2, 3);
    oDevice.SetVertexBuffer(0, vertices);
    oDevice.SetIndexBuffer(indices);
    // One reference is the test's own and one the device's, taken when the buffer was made
    // current.
    EXPECT_EQ(vertices->GetReferenceCount(), 2u);
    oDevice.ReleaseInputResources();
    // The second call must find nothing left to release. If it released again, the count below
    // would be 0 and the buffer gone while the test still holds it.
    oDevice.ReleaseInputResources();
    EXPECT_EQ(vertices->GetReferenceCount(), 1u);
    EXPECT_EQ(indices->GetReferenceCount(), 1u);
    EXPECT_TRUE(oDevice.DrawStereoscopicInterlaceMask(true));
    // Buffers let go while the device runs give their buffer objects back.
    TearDown();
    // gtest calls TearDown again after the test, so the lists have to be emptied here, or the
    // buffers would be released twice.
    aVertexBuffers.clear();
    aIndexBuffers.clear();
    EXPECT_EQ(oDevice.GetVertexBufferObjectCount(), 0u);
    EXPECT_TRUE(oDevice.Shutdown());
    EXPECT_TRUE(oDevice.Shutdown());
    // The mask drawn above used this ring, so finding none here shows that the shutdown let it go.
    EXPECT_EQ(oDevice.GetDynamicBuffer(GFXDevice::kDynamicBuffer2D), nullptr);
    EXPECT_EQ(oDevice.GetVertexBufferObjectCount(), 0u);
}
}
}
