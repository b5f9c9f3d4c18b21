/*
 * Feeds small meshes to the renderer's AddToBatch and reads back the vertices and indices it
 * gathered, without drawing them. The first subset added after a reset settles whether the batch
 * has an index buffer, and later subsets are converted to suit. The model matrix is device state
 * that ends up baked into the batched positions and normals, so a test sets it before each
 * addition that needs a different one. The fixture resets the batch around each test and owns the
 * source buffers until tear-down.
 */
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/EngineCore/LowLevel/Graphics/MeshFixtures.h"
#include "Tests/Support/RendererTestSupport.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::ExpectNear;
using Testing::MakeIndices;
using Testing::MakeVertices;
using Testing::MeshVertex;

// A triangle in the z = 0 plane facing +z, its corners with texture coordinates.
std::vector<MeshVertex> Triangle(float x)
{
    // x shifts the positions alone. The first corner's texture coordinates are both non-zero, so a
    // scale shows in either of them.
    return {MeshVertex{{x, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.25f, 0.5f}}, MeshVertex{{x + 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f}},
            MeshVertex{{x, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f}}};
}

class RendererBatchingTest : public Testing::RendererTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererTestBase::SetUp();
        OpenDevice(false, false);
        pRenderer->ResetBatch();
    }
    void TearDown() override
    {
        // The batch is dropped before the source buffers are released, and both happen before the
        // base tear-down because they still use the fixture's renderer.
        pRenderer->ResetBatch();
        for (RefCounter* buffer : aBuffers)
            buffer->Release();
        aBuffers.clear();
        RendererTestBase::TearDown();
    }

    // The buffer stays owned by the fixture, which releases it in TearDown; a test must not
    // release it itself.
    GFXVertexBuffer* Vertices(const std::vector<MeshVertex>& vertices, uint8 format = 1)
    {
        GFXVertexBuffer* buffer = MakeVertices(vertices, format);
        aBuffers.push_back(buffer);
        return buffer;
    }
    // `size` is the bytes per index, 2 or 4 in these tests. Ownership is as for Vertices.
    GFXIndexBuffer* Indices(const std::vector<uint32>& indices, uint8 size = 2)
    {
        GFXIndexBuffer* buffer = MakeIndices(indices, size);
        aBuffers.push_back(buffer);
        return buffer;
    }
    void SetModel(const Matrix44& model) { pKernel->GetGFXDevice()->SetModelMatrix(model, nullptr); }
    // Passes no separate colour source; the colour test calls AddToBatch directly for that reason.
    bool Add(GFXVertexBuffer* vertices, GFXIndexBuffer* indices, Vector2 offset = Vector2(0.0f, 0.0f), Vector2 scale = Vector2(1.0f, 1.0f))
    {
        return pRenderer->AddToBatch(vertices, indices, nullptr, offset, scale);
    }
    // `vertex` counts from the start of the batch, not of the subset. There must be a current
    // batch, as the buffer is dereferenced unchecked.
    Vector3 Position(uint32 vertex) const { return *pRenderer->GetCurrentBatchVertexBuffer()->GetComponent<Vector3>(vertex, GFXVertexBuffer::kPosition); }
    Vector3 Normal(uint32 vertex) const { return *pRenderer->GetCurrentBatchVertexBuffer()->GetComponent<Vector3>(vertex, GFXVertexBuffer::kNormal); }
    // Gives an empty list when the batch has no index buffer.
    std::vector<uint32> BatchIndices() const
    {
        std::vector<uint32> indices;
        const GFXIndexBuffer* buffer = pRenderer->GetCurrentBatchIndexBuffer();
        for (uint32 i = 0; buffer && i < buffer->GetDrawCount(); ++i)
            indices.push_back(buffer->ReadIndex(i));
        return indices;
    }

    // One entry for each reference to give back; the common base lets vertex and index buffers
    // share the list.
    std::vector<RefCounter*> aBuffers;
};

TEST_F(RendererBatchingTest, AnIndexedBatchOffsetsTheSecondSubsetAndMovesItByTheTranslation)
{
    GFXIndexBuffer* indices = Indices({0, 1, 2});
    SetModel(Matrix44());
    EXPECT_TRUE(Add(Vertices(Triangle(0.0f)), indices));
    Matrix44 moved;
    // Elements 12 and 13 hold the x and y translation.
    moved.m[12] = 5.0f;
    moved.m[13] = -1.0f;
    SetModel(moved);
    // A non-indexed subset in an indexed batch gets consecutive indices.
    EXPECT_TRUE(Add(Vertices(Triangle(0.0f)), nullptr));
    ASSERT_NE(pRenderer->GetCurrentBatchIndexBuffer(), nullptr);
    EXPECT_EQ(pRenderer->GetCurrentBatchVertexBuffer()->GetDrawCount(), 6u);
    EXPECT_EQ(BatchIndices(), (std::vector<uint32>{0, 1, 2, 3, 4, 5}));
    // Vertex 3 is the second triangle's first corner, (0, 0, 0) moved by (5, -1, 0); vertex 5 is
    // its third, (0, 1, 0) moved to (5, 0, 0). The normal must ignore the translation.
    ExpectNear(Position(3), Vector3(5.0f, -1.0f, 0.0f));
    ExpectNear(Position(5), Vector3(5.0f, 0.0f, 0.0f));
    ExpectNear(Normal(4), Vector3(0.0f, 0.0f, 1.0f));
}

TEST_F(RendererBatchingTest, AMirroredIndexedSubsetIsWrittenBackwards)
{
    SetModel(Matrix44());
    EXPECT_TRUE(Add(Vertices(Triangle(0.0f)), Indices({0, 1, 2})));
    Matrix44 mirror;
    // Negating x flips the winding, which the batch makes up for by reversing the subset's
    // indices: 0, 1, 2 plus the base of 3 become 5, 4, 3. The vertices keep their source order, so
    // vertex 4 is still corner 1, now at x = -1.
    mirror.m[0] = -1.0f;
    SetModel(mirror);
    EXPECT_TRUE(Add(Vertices(Triangle(0.0f)), Indices({0, 1, 2})));
    EXPECT_EQ(BatchIndices(), (std::vector<uint32>{0, 1, 2, 5, 4, 3}));
    ExpectNear(Position(4), Vector3(-1.0f, 0.0f, 0.0f));
    ExpectNear(Normal(4), Vector3(0.0f, 0.0f, 1.0f));
}

TEST_F(RendererBatchingTest, AScaledSubsetHasItsNormalsRenormalised)
{
    Quaternion turn;
    turn.SetEuler(0.0f, 1.5707964f, 0.0f);
    Matrix44 model;
    // The uniform scale of 2 would leave normals two units long if they were only transformed,
    // while positions must keep it.
    model.CreateTransfo(Vector3(0.0f, 0.0f, 0.0f), turn, Vector3(2.0f, 2.0f, 2.0f), Vector3(0.0f, 0.0f, 0.0f));
    SetModel(model);
    EXPECT_TRUE(Add(Vertices(Triangle(0.0f)), nullptr));
    const Vector3 normal = Normal(0);
    EXPECT_NEAR(normal.GetLength(), 1.0f, 1e-5f);
    // The expected direction comes from the model matrix itself, so the check doesn't depend on
    // which way the quarter turn goes.
    ExpectNear(normal, model.TransformVector(Vector3(0.0f, 0.0f, 1.0f)).GetNormalized(), 1e-5f);
    ExpectNear(Position(1), model.TransformPoint(Vector3(1.0f, 0.0f, 0.0f)), 1e-5f);
}

TEST_F(RendererBatchingTest, ANonIndexedBatchExpandsIndexedSubsets)
{
    SetModel(Matrix44());
    EXPECT_TRUE(Add(Vertices(Triangle(0.0f)), nullptr));
    EXPECT_EQ(pRenderer->GetCurrentBatchIndexBuffer(), nullptr);
    // With no index buffer to write to, the subset is unrolled in index order: vertices 3, 4, 5
    // are corners 2, 1, 0, hence (3, 1, 0) first and (3, 0, 0) last.
    EXPECT_TRUE(Add(Vertices(Triangle(3.0f)), Indices({2, 1, 0})));
    EXPECT_EQ(pRenderer->GetCurrentBatchVertexBuffer()->GetDrawCount(), 6u);
    ExpectNear(Position(3), Vector3(3.0f, 1.0f, 0.0f));
    ExpectNear(Position(5), Vector3(3.0f, 0.0f, 0.0f));
}

TEST_F(RendererBatchingTest, TextureCoordinatesAreScaledThenOffset)
{
    SetModel(Matrix44());
    // u is 0.25 * 2 + 0.5 = 1; offsetting first would give (0.25 + 0.5) * 2 = 1.5.
    EXPECT_TRUE(Add(Vertices(Triangle(0.0f)), nullptr, Vector2(0.5f, 0.0f), Vector2(2.0f, 2.0f)));
    const Vector2& uv = *pRenderer->GetCurrentBatchVertexBuffer()->GetComponent<Vector2>(0, GFXVertexBuffer::kTexCoord0);
    EXPECT_FLOAT_EQ(uv.x, 1.0f);
    EXPECT_FLOAT_EQ(uv.y, 1.0f);
}

TEST_F(RendererBatchingTest, TheBatchFillsUpToItsMarginAndOpensAgainAfterAReset)
{
    SetModel(Matrix44());
    std::vector<MeshVertex> many(254, Triangle(0.0f)[0]);
    GFXVertexBuffer* chunk = Vertices(many);
    uint32 added = 0;
    // 32512 vertices leave 256, the margin: the batch must be drawn.
    while (Add(chunk, nullptr))
        ++added;
    // The call that returns false has still written its vertices: 127 calls return true and the
    // 128th fills the batch, 128 * 254 = 32512. False therefore means "draw now" here, not that
    // the subset was refused.
    EXPECT_EQ(added + 1, 32512u / 254u);
    EXPECT_EQ(pRenderer->GetCurrentBatchVertexBuffer()->GetDrawCount(), 32512u);
    pRenderer->ResetBatch();
    // A reset leaves no current buffer until the next addition, which starts counting from zero
    // again.
    EXPECT_EQ(pRenderer->GetCurrentBatchVertexBuffer(), nullptr);
    EXPECT_TRUE(Add(Vertices(Triangle(0.0f)), nullptr));
    EXPECT_EQ(pRenderer->GetCurrentBatchVertexBuffer()->GetDrawCount(), 3u);
}

TEST_F(RendererBatchingTest, ColoursComeFromTheColourSourceAndAreWhiteWhereItHasNone)
{
    constexpr uint32 kWhite = 0xFFFFFFFFu;
    struct Case
    {
        const char* pName;
        uint8 iFormat;
        // Colours of a separate colour buffer (format 15), none for the source's own.
        std::vector<uint32> aSeparate;
        // One colour per batch vertex. Where aSeparate is empty these are also painted into the
        // source itself.
        std::vector<uint32> aExpected;
    };
    const Case cases[] = {
        {"own colours", 15, {}, {0x11223344u, 0x55667788u, 0x99AABBCCu}},
        {"a colour buffer beside a plain subset", 1, {0x01020304u, 0x05060708u, 0x090A0B0Cu}, {0x01020304u, 0x05060708u, 0x090A0B0Cu}},
        {"a colour buffer shorter than the subset", 1, {0x01020304u, 0x05060708u}, {0x01020304u, 0x05060708u, kWhite}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        // A failed assertion in here leaves only the lambda, so the test itself carries on with
        // the case.
        const auto paint = [](GFXVertexBuffer* buffer, const std::vector<uint32>& colors)
        {
            ASSERT_TRUE(buffer->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
            for (uint32 v = 0; v < colors.size(); ++v)
                *buffer->GetLockedComponent<uint32>(v, GFXVertexBuffer::kColor) = colors[v];
            buffer->Unlock();
        };
        GFXVertexBuffer* source = Vertices(Triangle(0.0f), c.iFormat);
        GFXVertexBuffer* colors = source;
        if (c.aSeparate.empty())
            paint(source, c.aExpected);
        else
        {
            // Has one vertex per colour, so two colours make a two-vertex buffer and the subset's
            // third vertex has nothing to read. Its vertices all sit at the first corner, which
            // lets the position check below show that geometry comes from `source` alone.
            colors = Vertices(std::vector<MeshVertex>(c.aSeparate.size(), Triangle(0.0f)[0]), 15);
            paint(colors, c.aSeparate);
        }
        pRenderer->ResetBatch();
        SetModel(Matrix44());
        EXPECT_TRUE(pRenderer->AddToBatch(source, Indices({0, 1, 2}), colors, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f)));
        const GFXVertexBuffer* batch = pRenderer->GetCurrentBatchVertexBuffer();
        ASSERT_NE(batch, nullptr);
        // The batch carries colours even when the subset's own format is the plain one.
        ASSERT_TRUE(batch->HasComponent(GFXVertexBuffer::kColor));
        for (uint32 v = 0; v < 3; ++v)
            EXPECT_EQ(*batch->GetComponent<uint32>(v, GFXVertexBuffer::kColor), c.aExpected[v]) << v;
        ExpectNear(Position(2), Vector3(0.0f, 1.0f, 0.0f));
    }
}

TEST_F(RendererBatchingTest, FourByteSourceIndicesAreReadWhole)
{
    SetModel(Matrix44());
    // Read as two-byte values on a little-endian machine, these indices would come out as 2, 0, 1
    // instead of 2, 1, 0.
    EXPECT_TRUE(Add(Vertices(Triangle(0.0f)), Indices({2, 1, 0}, 4)));
    // A two-byte subset can follow in the same batch; its 0, 2, 1 become 3, 5, 4 after the three
    // vertices already there.
    EXPECT_TRUE(Add(Vertices(Triangle(3.0f)), Indices({0, 2, 1})));
    EXPECT_EQ(BatchIndices(), (std::vector<uint32>{2, 1, 0, 3, 5, 4}));
    // Expanded into a batch without indices, one vertex per index.
    pRenderer->ResetBatch();
    EXPECT_TRUE(Add(Vertices(Triangle(0.0f)), nullptr));
    // Corners 2, 0, 1 of the triangle at x = 3 land in vertices 3, 4, 5.
    EXPECT_TRUE(Add(Vertices(Triangle(3.0f)), Indices({2, 0, 1}, 4)));
    EXPECT_EQ(pRenderer->GetCurrentBatchVertexBuffer()->GetDrawCount(), 6u);
    ExpectNear(Position(3), Vector3(3.0f, 1.0f, 0.0f));
    ExpectNear(Position(4), Vector3(3.0f, 0.0f, 0.0f));
    ExpectNear(Position(5), Vector3(4.0f, 0.0f, 0.0f));
}

TEST_F(RendererBatchingTest, OtherVertexFormatsAreNeverBatched)
{
    SetModel(Matrix44());
    GFXVertexBuffer* other = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(8, GFXBufferData::kDynamicStatic, 0, 3, other, nullptr));
    // Created without the Vertices helper, so it has to be listed here to be released in TearDown.
    aBuffers.push_back(other);
    // Unlike a full batch, a refused subset writes nothing: no batch buffer is even opened. A null
    // vertex buffer is refused too.
    EXPECT_FALSE(Add(other, nullptr));
    EXPECT_EQ(pRenderer->GetCurrentBatchVertexBuffer(), nullptr);
    EXPECT_FALSE(Add(nullptr, nullptr));
}
}
}
