/*
 * Checks how a mesh instance loads, saves, copies and caches its materials, baked vertex colours,
 * lightmap coordinates and overrides. Old file versions are imitated by OldInstanceBlock, which
 * writes bytes into a memory file that the instance then loads; SaveAndLoad passes an instance
 * through the newest format. The fixture supplies a two-subset mesh and two materials, and since
 * loading can change a material, tests that depend on its state set it first. Buffers made by the
 * helpers belong to the calling test, which releases them after handing them to an instance or
 * writing them to a file.
 */
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "Tests/EngineCore/LowLevel/Graphics/MaterialFixtures.h"
#include "Tests/EngineCore/LowLevel/Graphics/MeshFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Testing::MakeIndices;
using Testing::MakeVertices;
using Testing::MemoryFile;
using Testing::MeshVertex;
using Color = std::array<uint8, 4>;

// The caller owns the one reference returned and has to release it. An empty list gives a buffer
// of no vertices that is not locked at all.
GFXVertexBuffer* MakeColors(const std::vector<Color>& colors)
{
    GFXVertexBuffer* buffer = nullptr;
    EXPECT_TRUE(GFXVertexBuffer::Create(GFXMeshInstance::kColorFormat, GFXBufferData::kDynamicStatic, 0, uint32(colors.size()), buffer, nullptr));
    // Start 0 and count 0 lock the whole buffer, as the loop below writes from the first vertex to
    // the last.
    if (!colors.empty() && buffer->Lock(GFXBufferData::kLockWrite, 0, 0, 0))
    {
        for (uint32 v = 0; v < colors.size(); ++v)
            std::memcpy(buffer->GetLockedComponent<uint8>(v, GFXVertexBuffer::kColor), colors[v].data(), 4);
        buffer->Unlock();
    }
    return buffer;
}

// The first coordinate rises by `scale` per vertex while the second falls from 1, so swapped or
// shifted coordinates show up in a comparison. With scale 0.125, vertex 3 gets (0.375, 0.625). The
// caller owns the returned reference.
GFXVertexBuffer* MakeLightmapUVs(uint32 count, float scale)
{
    GFXVertexBuffer* buffer = nullptr;
    EXPECT_TRUE(GFXVertexBuffer::Create(GFXMeshInstance::kLightmapUVFormat, GFXBufferData::kDynamicStatic, 0, count, buffer, nullptr));
    if (count && buffer->Lock(GFXBufferData::kLockWrite, 0, 0, 0))
    {
        for (uint32 v = 0; v < count; ++v)
            *buffer->GetLockedComponent<Vector2>(v, GFXVertexBuffer::kTexCoord0) = Vector2(float(v) * scale, 1.0f - float(v) * scale);
        buffer->Unlock();
    }
    return buffer;
}

// A null buffer gives an empty list, so two missing buffers compare equal. A test that cares
// whether a buffer exists has to check the pointer as well.
std::vector<Color> ColorsOf(const GFXVertexBuffer* buffer)
{
    std::vector<Color> colors;
    for (uint32 v = 0; buffer && v < buffer->GetVertexCount(); ++v)
    {
        const uint8* c = buffer->GetComponent<uint8>(v, GFXVertexBuffer::kColor);
        colors.push_back({c[0], c[1], c[2], c[3]});
    }
    return colors;
}

// Flattens the chosen coordinate set to x, y, x, y, two floats per vertex, so that sets from
// different buffers and layouts can be compared as plain lists. Null gives an empty list here too.
std::vector<float> CoordinatesOf(const GFXVertexBuffer* buffer, GFXVertexBuffer::Component set)
{
    std::vector<float> values;
    for (uint32 v = 0; buffer && v < buffer->GetVertexCount(); ++v)
    {
        const Vector2& uv = *buffer->GetComponent<Vector2>(v, set);
        values.push_back(uv.x);
        values.push_back(uv.y);
    }
    return values;
}

// Places vertices in rows of seven with normals along +z: vertex 9 lies at (2, 1, 0) and has the
// first texture coordinate 0.9.
std::vector<MeshVertex> Grid(uint32 count)
{
    std::vector<MeshVertex> vertices;
    for (uint32 v = 0; v < count; ++v)
        vertices.push_back({Vector3(float(v % 7), float(v / 7), 0.0f), Vector3(0.0f, 0.0f, 1.0f), Vector2(float(v) * 0.1f, 0.5f)});
    return vertices;
}

// One item of an instance block, written as the file of a given version lays it out.
struct OldInstanceBlock
{
    uint8 iVersion = GFXMeshInstance::kVersion;
    uint32 iOptions = 0;
    // Reaches the file in versions 9 and 10, which store opacity as a float; from version 11 on
    // iOpacity is written in its place.
    float fOpacity = 1.0f;
    uint8 iOpacity = 255;
    uint16 iLightMask = 1;
    uint16 iProjectorMask = 1;
    std::string sMesh;
    std::vector<std::string> aMaterials;
    // Written in every version. A null entry becomes a single zero byte, so later buffers keep
    // their subset positions.
    std::vector<GFXVertexBuffer*> aColors;
    // Written from version 23 on, after the colours.
    std::vector<GFXVertexBuffer*> aLightmaps;

    // The order of the writes is the file layout: options, opacity and masks, mesh name,
    // materials, colours, lightmaps. Version 1 has nothing but the colour list, and versions 2 to
    // 8 have options but no opacity. A change to one branch shifts the bytes that follow it for
    // those versions.
    void Write(File& file) const
    {
        const uint8 v = iVersion;
        if (v >= 2)
        {
            file << iOptions;
            if (v >= 33)
            {
                file << iOpacity;
                if (v >= 46)
                    file << iLightMask;
                if (v >= 48)
                    file << iProjectorMask;
            }
            else if (v == 9 || v == 10)
                file << fOpacity << 0.0f;
            else if (v >= 11)
            {
                file << iOpacity;
                // Filler bytes after the opacity: two for versions 11 to 13, one for version 14
                // and none for 15 to 32. A loader that skips the wrong number misreads the mesh
                // section that follows.
                for (int i = v <= 13 ? 2 : (v == 14 ? 1 : 0); i > 0; --i)
                    file << uint8(0xEE);
            }
            if (v >= 5)
            {
                // A section is preceded by its size, which lets a loader go on behind it even when
                // the content is bad. The mesh name gets a section of its own from version 5.
                file.BeginWriteSection();
                file << String(sMesh.c_str());
                file.EndWriteSection();
            }
        }
        if (v >= 4)
        {
            file.BeginWriteSection();
            // The list is a count followed by entries of one marker byte and a name. An empty name
            // is still written as an entry, so the positions of the others hold.
            file << uint32(aMaterials.size());
            for (const std::string& name : aMaterials)
                file << uint8(255) << String(name.c_str());
            file.EndWriteSection();
        }
        // Before version 4 the colour list stands bare, without a section around it.
        WriteBuffers(file, aColors, v >= 4);
        if (v >= 23)
            WriteBuffers(file, aLightmaps, true);
    }
    static void WriteBuffers(File& file, const std::vector<GFXVertexBuffer*>& buffers, bool section)
    {
        if (section)
            file.BeginWriteSection();
        file << uint32(buffers.size());
        for (GFXVertexBuffer* buffer : buffers)
        {
            // The marker says whether buffer data follows: 255 for a buffer, 0 for a null entry
            // that ends right there.
            file << uint8(buffer ? 255 : 0);
            if (buffer)
            {
                EXPECT_TRUE(buffer->Save(file));
            }
        }
        if (section)
            file.EndWriteSection();
    }
};

// A mesh "Box" of two subsets (12 and 4 vertices, the first indexed), materials that keep baked
// lighting and one that keeps nothing, on a device with multitexturing.
class GFXMeshInstanceTest : public Testing::MaterialResourceTest
{
protected:
    GFXMeshInstanceTest()
    {
        // Registered before the first mesh is asked for by name, so that the factory knows how to
        // create one.
        oHost.oFactory.SetCreateFunction(GFXMesh::kResourceType, &GFXMesh::Create);
        pMesh = Named<GFXMesh>("Box");
        AddSubset(12, true);
        AddSubset(4, false);
        pLit = Named<GFXMaterial>("Lit");
        // These settings make "Lit" keep colours and lightmap coordinates when an instance is
        // cleaned up for saving. "Plain" stays at its defaults and keeps neither.
        pLit->SetFlagBit11(true);
        pLit->SetBlendingMode(2);
        pLit->SetFlags2(GFXMaterial::kFlag2AlwaysBlended, true);
        pPlain = Named<GFXMaterial>("Plain");
    }

    // With `indexed`, triangle i uses vertices i, i + 1 and i + 2, so 12 vertices give 10
    // triangles and 30 indices. Most vertices are thereby shared, which the flat colour test
    // relies on.
    void AddSubset(uint32 vertices, bool indexed)
    {
        GFXMeshSubset* subset = pMesh->AddSubset();
        GFXVertexBuffer* buffer = MakeVertices(Grid(vertices));
        subset->SetVertexBuffer(buffer);
        // The subset holds its own reference after the setter, so the one from MakeVertices is
        // given back here.
        buffer->Release();
        if (indexed)
        {
            std::vector<uint32> indices;
            for (uint32 i = 0; i + 2 < vertices; ++i)
                indices.insert(indices.end(), {i, i + 1, i + 2});
            GFXIndexBuffer* index = MakeIndices(indices);
            subset->SetIndexBuffer(index);
            index->Release();
        }
    }

    // Loads `block` into `instance` from a file of its version.
    void LoadBlock(const OldInstanceBlock& block, GFXMeshInstance& instance)
    {
        // The version goes to Load separately, since the block itself does not contain it. A wrong
        // number would make the loader read another layout.
        MemoryFile memory;
        block.Write(memory.Writer());
        EXPECT_TRUE(instance.Load(memory.Reader(), block.iVersion));
    }
    void SaveAndLoad(GFXMeshInstance& instance, GFXMeshInstance& loaded)
    {
        MemoryFile memory;
        // A failed assertion leaves this helper but not the calling test, which then goes on with
        // `loaded` unfilled.
        ASSERT_TRUE(instance.Save(memory.Writer()));
        File& reader = memory.Reader();
        EXPECT_TRUE(loaded.Load(reader, GFXMeshInstance::kVersion));
        // The cursor has to stand at the end of the data: bytes left over would mean that saving
        // and loading disagree about the layout.
        EXPECT_EQ(reader.GetCursor(), reader.GetDataSize());
    }

    GFXMesh* pMesh = nullptr;
    GFXMaterial* pLit = nullptr;
    GFXMaterial* pPlain = nullptr;
};

TEST_F(GFXMeshInstanceTest, OldBlocksKeepOnlyWhatTheyCarried)
{
    struct Case
    {
        uint8 iVersion;
        uint32 iOptions;
        float fOpacity;
        uint32 iExpectedOptions;
        uint8 iExpectedOpacity;
    };
    // Up to version 30 the options are expected to be cut to the bits 0x12: 0xFF gives 0x12 and
    // 0x3 gives 0x2, while version 48 keeps 0xFF whole. Float opacity is clamped to 0..1 and
    // scaled with truncation: 0.5 * 255 = 127.5 becomes 127, 7.0 becomes 255 and -1.0 becomes 0.
    for (const Case& c : {Case{30, 0xFF, 1.0f, 0x12, 200}, Case{10, 0x3, 0.5f, 0x2, 127}, Case{9, 0, 7.0f, 0, 255}, Case{10, 0, -1.0f, 0, 0},
                          Case{48, 0xFF, 1.0f, 0xFF, 200}})
    {
        SCOPED_TRACE(int(c.iVersion));
        OldInstanceBlock block;
        block.iVersion = c.iVersion;
        block.iOptions = c.iOptions;
        block.fOpacity = c.fOpacity;
        // Set for every case but written only for versions 30 and 48. Versions 9 and 10 carry
        // fOpacity, so 200 must not appear there.
        block.iOpacity = 200;
        block.sMesh = "Box";
        GFXMeshInstance instance;
        LoadBlock(block, instance);
        EXPECT_EQ(instance.GetOptions(), c.iExpectedOptions);
        EXPECT_EQ(instance.GetOpacity(), c.iExpectedOpacity);
        EXPECT_EQ(instance.GetMesh(), pMesh);
    }
}

// Blocks of every version with what they can carry load, save at the newest and load back the same.
TEST_F(GFXMeshInstanceTest, BlocksOfEveryVersionRoundTrip)
{
    // Twelve colours match the first subset's vertex count, so the list needs no fitting when the
    // mesh is present.
    const std::vector<Color> colors(12, Color{10, 20, 30, 40});
    for (uint8 version = 1; version <= GFXMeshInstance::kVersion; ++version)
    {
        SCOPED_TRACE(int(version));
        // Old blocks with colours switch their materials to mode 1, which drops lightmaps.
        pLit->SetBlendingMode(2);
        OldInstanceBlock block;
        block.iVersion = version;
        block.iOptions = 0x65;
        block.iOpacity = 99;
        block.iLightMask = 6;
        block.iProjectorMask = 9;
        block.sMesh = "Box";
        block.aMaterials = {"Lit", "Plain"};
        GFXVertexBuffer* color = MakeColors(colors);
        GFXVertexBuffer* lightmap = MakeLightmapUVs(12, 0.125f);
        // The null entry leaves the second subset without colours and has to survive the round
        // trip as a missing buffer.
        block.aColors = {color, nullptr};
        block.aLightmaps = {lightmap};
        GFXMeshInstance first;
        LoadBlock(block, first);
        // The buffers were written into the file and the instance made its own from those bytes,
        // so these can go before the checks.
        color->Release();
        lightmap->Release();

        // The mesh name is in the block from version 5 on and the materials from version 4, hence
        // the different limits in the two checks.
        const bool hasMesh = version >= 5;
        EXPECT_EQ(first.GetMesh(), hasMesh ? pMesh : nullptr);
        EXPECT_EQ(first.GetSubsetMaterial(0), version >= 4 ? pLit : nullptr);
        EXPECT_EQ(ColorsOf(first.GetSubsetVertexColorBuffer(0)), colors);
        // Version 23 already writes the lightmap list, yet the buffer is expected to remain only
        // from version 24 on.
        EXPECT_EQ(first.GetSubsetLightmapUVBuffer(0) != nullptr, version > 23);

        GFXMeshInstance again;
        // The comparisons below read `first` as it stands after being saved, not as it was right
        // after loading.
        SaveAndLoad(first, again);
        EXPECT_EQ(std::make_tuple(again.GetOptions(), again.GetOpacity(), again.GetLightMask(), again.GetProjectorMask(), again.GetMesh()),
                  std::make_tuple(first.GetOptions(), first.GetOpacity(), first.GetLightMask(), first.GetProjectorMask(), first.GetMesh()));
        ASSERT_EQ(again.GetSubsetMaterialCount(), first.GetSubsetMaterialCount());
        // Subsets without a buffer compare as empty lists, so the same loop covers present and
        // missing buffers.
        for (uint32 i = 0; i < 2; ++i)
        {
            EXPECT_EQ(again.GetSubsetMaterial(i), first.GetSubsetMaterial(i));
            EXPECT_EQ(ColorsOf(again.GetSubsetVertexColorBuffer(i)), ColorsOf(first.GetSubsetVertexColorBuffer(i)));
            EXPECT_EQ(CoordinatesOf(again.GetSubsetLightmapUVBuffer(i), GFXVertexBuffer::kTexCoord0),
                      CoordinatesOf(first.GetSubsetLightmapUVBuffer(i), GFXVertexBuffer::kTexCoord0));
        }
        // Emptying the lightmaps sets the lightmap texture to none, which counts as set.
        const uint8 kept = uint8(~GFXMeshInstance::kStateLightmapTexture);
        EXPECT_EQ(again.GetState() & kept, first.GetState() & kept);
    }
}

// Saving reduces baked data to what the subset's material needs. With the settings of "AlphaOnly"
// the colours keep just their alpha and the lightmap coordinates stay; the subset with "Plain"
// loses both buffers.
TEST_F(GFXMeshInstanceTest, SavingKeepsOnlyWhatTheMaterialsUse)
{
    GFXMaterial* alphaOnly = Named<GFXMaterial>("AlphaOnly");
    alphaOnly->SetFlagBit11(true);
    alphaOnly->SetBlendingMode(3);
    alphaOnly->SetEffectMap1CombineMode(3);

    GFXMeshInstance instance;
    instance.SetMesh(pMesh);
    instance.SetSubsetMaterial(0, alphaOnly);
    instance.SetSubsetMaterial(1, pPlain);
    for (uint32 i = 0; i < 2; ++i)
    {
        // The counts equal the vertex counts of the two subsets, so any change in the loaded
        // buffers comes from the materials and not from fitting.
        const uint32 count = i ? 4 : 12;
        GFXVertexBuffer* colors = MakeColors(std::vector<Color>(count, Color{1, 2, 3, 4}));
        GFXVertexBuffer* lightmap = MakeLightmapUVs(count, 0.5f);
        instance.SetSubsetVertexColorBuffer(i, colors);
        instance.SetSubsetLightmapUVBuffer(i, lightmap);
        colors->Release();
        lightmap->Release();
    }
    GFXMeshInstance loaded;
    SaveAndLoad(instance, loaded);
    // Colour {1, 2, 3, 4} comes back as {0, 0, 0, 4}: red, green and blue are cleared and the
    // buffer keeps its twelve vertices.
    EXPECT_EQ(ColorsOf(loaded.GetSubsetVertexColorBuffer(0)), std::vector<Color>(12, Color{0, 0, 0, 4}));
    EXPECT_EQ(loaded.GetSubsetVertexColorBuffer(1), nullptr);
    EXPECT_NE(loaded.GetSubsetLightmapUVBuffer(0), nullptr);
    EXPECT_EQ(loaded.GetSubsetLightmapUVBuffer(1), nullptr);

    // Nothing used at all: both lists go, and the lightmap texture with them.
    instance.SetSubsetMaterial(0, pPlain);
    // Called directly on the instance this time, so the effect is seen without a file in between.
    instance.CleanUpBakedLighting();
    EXPECT_EQ(instance.GetVertexColorBufferCount(), 0u);
    EXPECT_EQ(instance.GetLightmapUVBufferCount(), 0u);
    EXPECT_EQ(instance.GetState() & (GFXMeshInstance::kStateVertexColors | GFXMeshInstance::kStateLightmapUVs), 0);
}

// Version 20 holds colours but no lightmaps. Loading such a block changes the material itself,
// which is shared by name: it gains the baked lighting flag and blending mode 1 although the test
// set neither.
TEST_F(GFXMeshInstanceTest, OldColoursTurnBakedLightingOn)
{
    GFXMaterial* old = Named<GFXMaterial>("Old");
    OldInstanceBlock block;
    block.iVersion = 20;
    block.sMesh = "Box";
    block.aMaterials = {"Old"};
    GFXVertexBuffer* colors = MakeColors(std::vector<Color>(12, Color{0, 0, 9, 255}));
    block.aColors = {colors};
    GFXMeshInstance instance;
    LoadBlock(block, instance);
    colors->Release();
    EXPECT_TRUE(old->GetFlags() & GFXMaterial::kFlagBakedLighting);
    EXPECT_EQ(old->GetBlendingMode(), 1);
    EXPECT_EQ(ColorsOf(instance.GetSubsetVertexColorBuffer(0)), std::vector<Color>(12, Color{0, 0, 9, 255}));
}

// The colour list is matched to the mesh by position. Ten colours for the 12 vertices of subset 0
// are resized to 12, the null entry passes without a warning, and the third entry is discarded
// because the mesh has two subsets.
TEST_F(GFXMeshInstanceTest, ColourListsAreFittedToTheMesh)
{
    OldInstanceBlock block;
    block.sMesh = "Box";
    block.aMaterials = {"Lit", "Lit", "Lit"};
    GFXVertexBuffer* shorter = MakeColors(std::vector<Color>(10, Color{5, 6, 7, 8}));
    // Four colours would suit subset 1, but the entry stands at position 2, and the position
    // decides.
    GFXVertexBuffer* extra = MakeColors(std::vector<Color>(4, Color{5, 6, 7, 8}));
    block.aColors = {shorter, nullptr, extra};
    // The whole list of warnings is compared below, so messages from earlier work have to be gone
    // before the load.
    LogRecorder::Clear();
    GFXMeshInstance instance;
    LoadBlock(block, instance);
    shorter->Release();
    extra->Release();
    ASSERT_NE(instance.GetSubsetVertexColorBuffer(0), nullptr);
    EXPECT_EQ(instance.GetSubsetVertexColorBuffer(0)->GetVertexCount(), 12u);
    EXPECT_EQ(instance.GetSubsetVertexColorBuffer(2), nullptr);
    EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>({"Invalid mesh instance vertex colors : fixed (Box.msh)",
                                                                 "Invalid mesh instance vertex colors : discarded (Box.msh)"}));
}

// Bad names do not make the load fail. Unusable materials leave their slots empty instead of
// closing the gap, so the list stays three long and "Lit" is still found at position 2.
TEST_F(GFXMeshInstanceTest, MissingNamesAreWarnedAbout)
{
    OldInstanceBlock block;
    block.sMesh = "Nowhere";
    block.aMaterials = {"", "../Escape", "Lit"};
    LogRecorder::Clear();
    GFXMeshInstance instance;
    LoadBlock(block, instance);
    EXPECT_EQ(instance.GetMesh(), nullptr);
    EXPECT_EQ(instance.GetSubsetMaterialCount(), 3u);
    EXPECT_EQ(instance.GetSubsetMaterial(2), pLit);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Trying to load a mesh instance with unknown mesh name"), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Null material name, discarding it."), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Invalid material '../Escape', discarding it."), 1u);

    // The second load writes the same material list again, so the material messages had to be
    // counted before it. An empty mesh name has a message of its own, apart from that for an
    // unknown name.
    block.sMesh = "";
    GFXMeshInstance empty;
    LoadBlock(block, empty);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Trying to load a mesh instance with empty mesh name"), 1u);
}

// Damages the colour section of a good block and expects the load to succeed all the same: the
// materials read earlier stay, and the damage does not spread past the section's size.
TEST_F(GFXMeshInstanceTest, CorruptListsStopAtTheirSection)
{
    OldInstanceBlock block;
    block.sMesh = "Box";
    MemoryFile memory;
    File& writer = memory.Writer();
    block.aMaterials = {"Lit"};
    block.Write(writer);
    // A count far past the bytes present, then a broken buffer block.
    File& reader = memory.Reader();
    std::vector<uint8> bytes(reader.GetData(), reader.GetData() + reader.GetDataSize());
    // The block ends with two empty lists, colours and lightmaps, each a 4-byte section size and a
    // 4-byte count. The colour section therefore starts 16 bytes before the end.
    const uint32 colorsAt = uint32(bytes.size()) - 4 - 4 - 4 - 4;
    const uint32 huge = 0x7FFFFFFF;
    // Skips the section size and overwrites the count, which follows it.
    std::memcpy(&bytes[colorsAt + 4], &huge, 4);
    // Inserted right behind the count: 255 announces a buffer and the next three bytes are too few
    // to be one.
    bytes.insert(bytes.begin() + colorsAt + 8, {255, 3, 9, 9});
    // The count and the four inserted bytes make 8. Without the corrected size the section would
    // end before the broken buffer, and the lightmap section would be looked for in the wrong
    // place.
    const uint32 size = 4 + 4;
    std::memcpy(&bytes[colorsAt], &size, 4);
    File broken;
    broken.OpenInMemory(true);
    broken.AddData(uint32(bytes.size()), bytes.data());
    GFXMeshInstance instance;
    EXPECT_TRUE(instance.Load(broken, block.iVersion));
    EXPECT_EQ(instance.GetSubsetMaterial(0), pLit);
    // The huge count must not size the list; at most the one entry whose marker could be read may
    // exist.
    EXPECT_LE(instance.GetVertexColorBufferCount(), 1u);
    EXPECT_EQ(instance.GetSubsetVertexColorBuffer(0), nullptr);
}

TEST_F(GFXMeshInstanceTest, OverridesStoreClampAndFlag)
{
    GFXMeshInstance instance;
    // Setting subset 1 also creates an entry for subset 0, hence a count of 2. The tiny factor is
    // stored as given but does not raise the opacity bit.
    instance.SetOverriddenOpacity(1, 0.5f, 1e-7f);
    ASSERT_EQ(instance.GetOverriddenParamsCount(), 2u);
    EXPECT_TRUE(instance.GetState() & GFXMeshInstance::kStateOverrides);
    // This pointer is read until the shininess checks. It stays good because the calls in between
    // address subset 1, whose entry already exists, so the list need not grow.
    const GFXMeshInstance::OverriddenParams* params = instance.FindOverriddenParams(1);
    EXPECT_EQ(params->fOpacityFactor, 1e-7f);
    EXPECT_EQ(params->iOverrideBits & GFXMeshInstance::OverriddenParams::kOpacity, 0);
    instance.SetOverriddenOpacity(1, 0.5f, 2.0f);
    EXPECT_EQ(params->fOpacityFactor, 1.0f);
    EXPECT_NE(params->iOverrideBits & GFXMeshInstance::OverriddenParams::kOpacity, 0);

    // Neutral values raise no bit: a specular colour of zero beneath its top byte, a scale of 1, 1
    // and a rotation whose last argument is 0. The diffuse colour, the scale of 1, 2 and the
    // offset of -0.5 do raise theirs.
    instance.SetOverriddenDiffuse(1, 0xFF000080);
    instance.SetOverriddenSpecular(1, 0xFF000000);
    instance.SetEffectMap0AdditionalUVScale(1, 1.0f, 1.0f);
    instance.SetEffectMap1AdditionalUVScale(1, 1.0f, 2.0f);
    instance.SetEffectMap0AdditionalUVOffset(1, 0.0f, -0.5f);
    instance.SetEffectMap0AdditionalUVRotation(1, 0.5f, 0.5f, 0.0f);
    instance.SetOverriddenShininess(1, 2.0f, 0.5f);
    using Bits = GFXMeshInstance::OverriddenParams;
    EXPECT_EQ(params->iOverrideBits, Bits::kOpacity | Bits::kDiffuse | Bits::kEffectMap1UVScale | Bits::kEffectMap0UVOffset);
    // Shininess is clamped and scaled to a byte: 2.0 becomes 255, and the factor 0.5 gives 127.5,
    // cut to 127. No bit for it is among those expected above.
    EXPECT_EQ(params->iShininess, 255);
    EXPECT_EQ(params->iShininessFactor, 127);
    // The entry for subset 0 was never set by a call, so it shows the neutral scale that new
    // entries start with.
    EXPECT_EQ(instance.FindOverriddenParams(0)->afUVScale[1][0], 1.0f);

    GFXTexture* texture = Named<GFXTexture>("Over");
    instance.SetOverriddenNormalMapTexture(0, texture);
    // One reference existed before the call and the override adds the second.
    EXPECT_EQ(texture->GetReferenceCount(), 2u);
    EXPECT_EQ(instance.GetOverriddenMapTexture(0, 2, 0.0f), texture);
    EXPECT_EQ(instance.FindOverriddenParams(0)->iOverrideBits, Bits::kNormalMap);
    // A clip's setter refuses a texture.
    instance.SetOverriddenNormalMapTextureClip(0, reinterpret_cast<GFXTextureClip*>(texture));
    EXPECT_EQ(instance.GetOverriddenMapTexture(0, 2, 0.0f), texture);
    // A null movie still empties the normal map slot, whatever kind of source was in it, and the
    // texture's reference is given back.
    instance.SetOverriddenNormalMapMovie(0, nullptr);
    EXPECT_EQ(instance.GetOverriddenMapTexture(0, 2, 0.0f), nullptr);
    EXPECT_EQ(texture->GetReferenceCount(), 1u);
    // Asking for a subset without an entry gives null.
    EXPECT_EQ(instance.GetOverriddenEffectMap0Texture(7, 0.0f), nullptr);
}

TEST_F(GFXMeshInstanceTest, MaterialCountersFollowTheirFlags)
{
    pPlain->SetFlagBit13(true);
    pLit->SetFlagBit14(true);
    GFXMeshInstance instance;
    // Starting at position 3 makes the list four long at once. Position 2 is never filled and must
    // not disturb the counters.
    instance.SetSubsetMaterial(3, pPlain);
    instance.SetSubsetMaterial(1, pPlain);
    instance.SetSubsetMaterial(0, pLit);
    EXPECT_EQ(instance.GetSubsetMaterialCount(), 4u);
    EXPECT_EQ(instance.GetMaterialCountWithFlagBit13(), 2);
    EXPECT_EQ(instance.GetMaterialCountWithFlagBit14(), 1);
    // Replacing "Plain" by "Lit" has to take the old material out of its counter and add the new
    // one to the other: 2 and 1 become 1 and 2.
    instance.SetSubsetMaterial(3, pLit);
    EXPECT_EQ(instance.GetMaterialCountWithFlagBit13(), 1);
    EXPECT_EQ(instance.GetMaterialCountWithFlagBit14(), 2);
    // Positions 0 and 3 hold one reference each; the third is held outside the instance.
    EXPECT_EQ(pLit->GetReferenceCount(), 3u);
}

// GetSubsetVertexBuffer gives the mesh's own buffer until there is something to merge, then a
// combined one. Lightmap coordinates alone are not enough; a lightmap texture must have been set
// as well.
TEST_F(GFXMeshInstanceTest, CombinedBufferMergesColoursAndLightmap)
{
    GFXMeshInstance instance;
    instance.SetMesh(pMesh);
    std::vector<Color> colors;
    for (uint8 v = 0; v < 12; ++v)
        colors.push_back({v, uint8(v + 1), uint8(v + 2), 200});
    GFXVertexBuffer* colorBuffer = MakeColors(colors);
    GFXVertexBuffer* lightmap = MakeLightmapUVs(12, 0.25f);
    instance.SetSubsetLightmapUVBuffer(0, lightmap);
    EXPECT_EQ(instance.GetSubsetVertexBuffer(0), pMesh->GetSubset(0)->GetVertexBuffer()) << "no lightmap texture yet";
    // Setting null counts as setting a texture, which is enough to bring the lightmap coordinates
    // in.
    instance.SetLightmapTexture(nullptr);
    GFXVertexBuffer* combined = instance.GetSubsetVertexBuffer(0);
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(combined->GetFormat(), 8);
    EXPECT_EQ(combined->GetLightmapCoordinateSet(), 1);
    // The lightmap's first coordinate set becomes the second set of the combined buffer, while the
    // mesh keeps its own coordinates in the first.
    EXPECT_EQ(CoordinatesOf(combined, GFXVertexBuffer::kTexCoord1), CoordinatesOf(lightmap, GFXVertexBuffer::kTexCoord0));
    EXPECT_EQ(CoordinatesOf(combined, GFXVertexBuffer::kTexCoord0), CoordinatesOf(pMesh->GetSubset(0)->GetVertexBuffer(), GFXVertexBuffer::kTexCoord0));
    EXPECT_EQ(Testing::PositionOf(combined, 11), Testing::PositionOf(pMesh->GetSubset(0)->GetVertexBuffer(), 11));

    // Colours replace the cache; without multitexturing the lightmap stays out.
    oHost.oCaps.bMultiTexture = false;
    instance.SetSubsetVertexColorBuffer(0, colorBuffer);
    // Setting colours makes the earlier combined buffer obsolete, so the pointer has to be fetched
    // again before it is used.
    combined = instance.GetSubsetVertexBuffer(0);
    EXPECT_EQ(combined->GetFormat(), 15);
    EXPECT_EQ(ColorsOf(combined), colors);
    colorBuffer->Release();
    lightmap->Release();
}

// Flat colours hold one entry per index. The red value is the vertex number, so indices 0, 1, 2,
// 1, 2, 3 must give reds 0, 1, 2, 1, 2, 3.
TEST_F(GFXMeshInstanceTest, FlatColoursFollowTheIndices)
{
    GFXMeshInstance instance;
    instance.SetMesh(pMesh);
    std::vector<Color> colors;
    for (uint8 v = 0; v < 12; ++v)
        colors.push_back({v, 0, 0, 255});
    GFXVertexBuffer* colorBuffer = MakeColors(colors);
    instance.SetSubsetVertexColorBuffer(0, colorBuffer);
    GFXVertexBuffer* unindexed = MakeColors(std::vector<Color>(4, Color{1, 1, 1, 1}));
    instance.SetSubsetVertexColorBuffer(1, unindexed);
    EXPECT_FALSE(instance.BuildFlatVertexColorBuffer(2));
    ASSERT_TRUE(instance.BuildFlatVertexColorBuffer(0));
    ASSERT_TRUE(instance.BuildFlatVertexColorBuffer(1));
    // A subset without indices already has one colour per corner, so its colour buffer serves as
    // the flat one and no copy is made.
    EXPECT_EQ(instance.GetFlatVertexColorBuffer(1), unindexed);
    const std::vector<Color> flat = ColorsOf(instance.GetFlatVertexColorBuffer(0));
    const std::vector<uint32> indices = Testing::ReadIndices(pMesh->GetSubset(0)->GetIndexBuffer());
    // Has to stop the test on a mismatch, as the loop below reads `flat` at every index position.
    ASSERT_EQ(flat.size(), indices.size());
    for (uint32 i = 0; i < indices.size(); ++i)
        EXPECT_EQ(flat[i], colors[indices[i]]);
    EXPECT_TRUE(instance.GetState() & GFXMeshInstance::kStateFlatColors);
    colorBuffer->Release();
    unindexed->Release();
}

TEST_F(GFXMeshInstanceTest, CullingDataStopsAtTheVertexLimit)
{
    GFXMeshInstance instance;
    // Without a mesh there is nothing to build from. Building a second time, further down,
    // succeeds as well.
    EXPECT_FALSE(instance.BuildCullingData(0));
    instance.SetMesh(pMesh);
    EXPECT_TRUE(instance.BuildCullingData(0));
    EXPECT_TRUE(instance.BuildCullingData(0));
    ASSERT_NE(instance.GetCullingIndexBuffer(0), nullptr);
    // The culling output needs room for the case where nothing is culled, here all 30 indices.
    EXPECT_EQ(instance.GetCullingIndexBuffer(0)->GetIndexCount(), pMesh->GetSubset(0)->GetIndexBuffer()->GetIndexCount());
    EXPECT_TRUE(instance.GetState() & GFXMeshInstance::kStateCullingData);
    EXPECT_FALSE(instance.BuildCullingData(5));

    // The new subset gets number 2 and has exactly kMaxCullingVertices vertices, so the limit
    // itself is already too many.
    AddSubset(GFXMeshInstance::kMaxCullingVertices, false);
    LogRecorder::Clear();
    EXPECT_FALSE(instance.BuildCullingData(2));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Could not create culling tree (too much vertices)"), 1u);
    instance.DestroyCullingData();
    EXPECT_EQ(instance.GetCullingIndexBuffer(0), nullptr);
    EXPECT_FALSE(instance.GetState() & GFXMeshInstance::kStateCullingData);
}

TEST_F(GFXMeshInstanceTest, CopyTakesOverEverythingButOverrides)
{
    GFXMeshInstance source;
    source.SetMesh(pMesh);
    source.SetOptions(0x5);
    source.SetOpacity(17);
    source.SetLightMask(3);
    source.SetSubsetMaterial(0, pLit);
    source.SetSubsetMaterial(1, pPlain);
    GFXVertexBuffer* colors = MakeColors(std::vector<Color>(12, Color{1, 2, 3, 4}));
    source.SetSubsetVertexColorBuffer(0, colors);
    source.SetOverriddenOpacity(0, 0.5f, 1.0f);

    GFXMeshInstance copy;
    // Gives the copy a material at position 0 beforehand, to show that CopyFrom replaces what is
    // there.
    copy.SetSubsetMaterial(0, pPlain);
    copy.CopyFrom(source);
    EXPECT_EQ(std::make_tuple(copy.GetOptions(), copy.GetOpacity(), copy.GetLightMask(), copy.GetMesh()), std::make_tuple(0x5u, uint8(17), uint16(3), pMesh));
    EXPECT_EQ(copy.GetSubsetMaterial(0), pLit);
    EXPECT_EQ(copy.GetSubsetMaterial(1), pPlain);
    ASSERT_NE(copy.GetSubsetVertexColorBuffer(0), nullptr);
    // The colours are duplicated: another buffer with equal content, so that changing one
    // instance's colours leaves the other's alone.
    EXPECT_NE(copy.GetSubsetVertexColorBuffer(0), colors);
    EXPECT_EQ(ColorsOf(copy.GetSubsetVertexColorBuffer(0)), ColorsOf(colors));
    EXPECT_EQ(copy.GetOverriddenParamsCount(), 0u);
    colors->Release();
}

TEST_F(GFXMeshInstanceTest, ClockStartsAtCreationAndReset)
{
    Timer timer;
    uint64 now = 1000000;
    // The clock function captures nothing, so it reaches the local `now` through a static pointer.
    static uint64* clock = &now;
    Timer::SetClock([] { return *clock; });
    timer.Reset();
    CoreServices::SetFrameTimer(&timer);
    // Two seconds pass before the instance exists. They must not count, since its time runs from
    // its creation and not from the timer's start.
    now += 2000000;
    timer.Update();
    GFXMeshInstance instance;
    EXPECT_EQ(instance.GetElapsedTime(), 0.0f);
    // The clock counts microseconds, so 500000 more make 0.5 seconds once the timer is updated.
    now += 500000;
    timer.Update();
    EXPECT_FLOAT_EQ(instance.GetElapsedTime(), 0.5f);
    instance.ResetTime();
    EXPECT_EQ(instance.GetElapsedTime(), 0.0f);
    // `timer` and `now` are local to the test, so both global hooks have to be cleared before it
    // returns.
    CoreServices::SetFrameTimer(nullptr);
    Timer::SetClock(nullptr);
}
}
}
