#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Waveform.h"
#include "EngineCore/LowLevel/Graphics/GFXMapKind.h"

namespace Quorin::EngineCore
{
class File;
class GFXRenderMap;
class GFXTexture;
class GFXTextureClip;

// How a mesh subset is drawn (resource kind 3, "mat" files): colours, opacity, depth and culling
// switches, two effect maps, a normal and a specular map, and per effect map an optional
// texture-coordinate modifier. Colours are packed with red in the top byte.
//
// A map slot holds one resource of one kind; the kind is told by the flag bits (exactly one set while
// the slot is filled). Pixel maps and movies are held as plain resources of their kinds.
class GFXMaterial : public Resource, public TaggedObject<kMemoryTagResources>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kMaterial;
    // Written; every older version is read.
    static constexpr uint8 kVersion = 23;

    enum Flag : uint32
    {
        kFlagEffectMap0Texture = 0x1,
        kFlagEffectMap1Texture = 0x2,
        kFlagNormalMapTexture = 0x4,
        kFlagSpecularMapTexture = 0x8,
        // The per-pixel program steps its diffuse and specular terms.
        kFlagCelShading = 0x10,
        kFlagDepthWrite = 0x20,
        kFlagAdditive = 0x40,
        kFlagTwoSided = 0x80,
        kFlagEffectMap0Modifier = 0x100,
        kFlagEffectMap1Modifier = 0x200,
        kFlagBit10 = 0x400,
        kFlagBakedLighting = 0x800,
        // Receives the scene's dynamic lights; the mesh-instance loader leaves such a material unbaked.
        kFlagDynamicLighting = 0x1000,
        kFlagBit13 = 0x2000,
        kFlagBit14 = 0x4000,
        kFlagBlendingLightmap = 0x10000,
        kFlagEffectMap0TextureClip = 0x20000,
        kFlagEffectMap1TextureClip = 0x40000,
        kFlagProgramLighting = 0x80000,
        kFlagNormalMapTextureClip = 0x100000,
        kFlagSpecularMapTextureClip = 0x200000,
        kFlagBit23 = 0x800000,
        kFlagBit24 = 0x1000000,
        kFlagEffectMap0RenderMap = 0x2000000,
        kFlagEffectMap1RenderMap = 0x4000000,
        kFlagEffectMap0Movie = 0x8000000,
        kFlagsAlphaMode = 0x30000000,
        kFlagAlwaysBlended = 0x40000000,
        kFlagBit31 = 0x80000000
    };
    static constexpr uint32 kAlphaModeShift = 28;
    enum Flag2 : uint32
    {
        kFlag2Bit0 = 0x1,
        kFlag2EffectMap0PixelMap = 0x2,
        kFlag2EffectMap1Movie = 0x4,
        kFlag2EffectMap1PixelMap = 0x8,
        kFlag2EffectMap0NoResource = 0x10,
        kFlag2AlwaysBlended = 0x20,
        kFlag2OpacityThreshold = 0x80,
        kFlag2DepthTest = 0x100,
        kFlag2BlendingVertexLightmap = 0x200
    };
    // The bits that tell what the slots and modifiers hold.
    static constexpr uint32 kHeldFlags = kFlagEffectMap0Texture | kFlagEffectMap1Texture | kFlagNormalMapTexture | kFlagSpecularMapTexture |
                                         kFlagEffectMap0Modifier | kFlagEffectMap1Modifier | kFlagEffectMap0TextureClip |
                                         kFlagEffectMap1TextureClip | kFlagNormalMapTextureClip | kFlagSpecularMapTextureClip |
                                         kFlagEffectMap0RenderMap | kFlagEffectMap1RenderMap | kFlagEffectMap0Movie;
    static constexpr uint32 kHeldFlags2 = kFlag2EffectMap0PixelMap | kFlag2EffectMap1Movie | kFlag2EffectMap1PixelMap;

    // The four map slots, in file order.
    enum Map : uint8
    {
        kEffectMap0,
        kEffectMap1,
        kNormalMap,
        kSpecularMap,
        kMapCount
    };

    // Texture addressing of the effect maps.
    enum AddressingMode : uint8
    {
        kAddressingWrap = 0,
        kAddressingClamp = 1,
        kAddressingMirroredRepeat = 2
    };
    enum FilteringMode : uint8
    {
        kFilteringNearest = 0,
        kFilteringBilinear = 1,
        kFilteringTrilinear = 2,
        kFilteringNearestNoMipmaps = 3,
        kFilteringBilinearNoMipmaps = 4
    };

    // A texture-coordinate modifier of one effect map; owned by the material.
    struct TexCoordModifier
    {
        enum Animated : uint8
        {
            kAnimatedOffsetU = 0x1,
            kAnimatedOffsetV = 0x2,
            kAnimatedScaleU = 0x4,
            kAnimatedScaleV = 0x8
        };

        TexCoordModifier()
        {
            oScaleU.fBase = 1.0f;
            oScaleV.fBase = 1.0f;
        }
        // No generation, no animation, constant scales of 1 and offsets and rotation of 0.
        [[nodiscard]] bool IsNeutral() const;

        uint8 iGenerationMode = 0;
        uint8 iAnimatedComponents = 0;
        Waveform oScaleU;
        Waveform oScaleV;
        Waveform oOffsetU;
        Waveform oOffsetV;
        Waveform oRotation;
    };

    // The factory's create function of kind 3.
    static bool Create(Resource*& resource);
    void Release() override;

    // Flags and their switches.
    [[nodiscard]] uint32 GetFlags() const { return iFlags; }
    [[nodiscard]] uint32 GetFlags2() const { return iFlags2; }
    void SetFlagBit5(bool on) { SetFlag(iFlags, kFlagDepthWrite, on); }
    void SetFlagBit7(bool on) { SetFlag(iFlags, kFlagTwoSided, on); }
    void SetFlagBit10(bool on) { SetFlag(iFlags, kFlagBit10, on); }
    void SetFlagBit11(bool on) { SetFlag(iFlags, kFlagBakedLighting, on); }
    void SetFlagBit13(bool on) { SetFlag(iFlags, kFlagBit13, on); }
    void SetFlagBit14(bool on) { SetFlag(iFlags, kFlagBit14, on); }
    void SetFlagBit19(bool on) { SetFlag(iFlags, kFlagProgramLighting, on); }
    void SetFlagBit23(bool on) { SetFlag(iFlags, kFlagBit23, on); }
    void SetFlag2Bit7(bool on) { SetFlag(iFlags2, kFlag2OpacityThreshold, on); }
    // 0..3 in bits 28-29; larger values keep their two low bits.
    void SetFlagBits28To29(uint8 value) { iFlags = (iFlags & ~uint32(kFlagsAlphaMode)) | (uint32(value & 3) << kAlphaModeShift); }
    [[nodiscard]] uint8 GetFlagBits28To29() const { return uint8((iFlags & kFlagsAlphaMode) >> kAlphaModeShift); }
    // The switches of the flags that have no setter of their own (lighting, additive, always blended...).
    // The map kind and modifier bits follow what the material holds: they are left to the setters.
    void SetFlags(uint32 flags, bool on) { SetFlag(iFlags, flags & ~kHeldFlags, on); }
    void SetFlags2(uint32 flags, bool on) { SetFlag(iFlags2, flags & ~kHeldFlags2, on); }

    // Modes.
    [[nodiscard]] uint8 GetAddressingMode() const { return iAddressingMode; }
    [[nodiscard]] uint8 GetFilteringMode() const { return iFilteringMode; }
    [[nodiscard]] uint8 GetEffectMap1CombineMode() const { return iCombineMode; }
    [[nodiscard]] uint8 GetBlendingMode() const { return iBlendingMode; }
    void SetModeByte1(uint8 mode) { iAddressingMode = mode; }
    void SetModeByte2(uint8 mode) { iFilteringMode = mode; }
    void SetEffectMap1CombineMode(uint8 mode) { iCombineMode = mode; }
    // Stores the mode and derives the lightmap bits: 2, 5, 7 vertex lightmap; 3, 6 lightmap only.
    void SetBlendingMode(uint8 mode);
    // Whether the drawing reads the red, green and blue of vertex colours (baked lighting of a mode
    // that bakes them), and their alpha (vertex alpha, or combine mode 3).
    [[nodiscard]] bool UsesVertexColorRGB() const;
    [[nodiscard]] bool UsesVertexColorAlpha() const { return (iFlags2 & kFlag2AlwaysBlended) || iCombineMode == 3; }

    // Colours and levels.
    [[nodiscard]] uint32 GetEmissive() const { return iEmissive; }
    [[nodiscard]] uint32 GetAmbient() const { return iAmbient; }
    [[nodiscard]] uint32 GetDiffuse() const { return iDiffuse; }
    [[nodiscard]] uint32 GetSpecular() const { return iSpecular; }
    [[nodiscard]] uint32 GetFresnel() const { return iFresnel; }
    void SetEmissive(uint32 color) { iEmissive = color; }
    void SetAmbient(uint32 color) { iAmbient = color; }
    void SetDiffuse(uint32 color) { iDiffuse = color; }
    void SetSpecular(uint32 color) { iSpecular = color; }
    void SetFresnel(uint32 color) { iFresnel = color; }
    [[nodiscard]] uint8 GetShininess() const { return iShininess; }
    [[nodiscard]] uint8 GetOpacity() const { return iOpacity; }
    [[nodiscard]] uint8 GetOpacityThreshold() const { return iOpacityThreshold; }
    void SetShininess(uint8 value) { iShininess = value; }
    void SetOpacity(uint8 value) { iOpacity = value; }
    void SetOpacityThreshold(uint8 value) { iOpacityThreshold = value; }
    [[nodiscard]] float GetEffectIntensity() const { return fEffectIntensity; }
    void SetEffectIntensity(float value) { fEffectIntensity = value; }

    // Stored and kept for their users.
    [[nodiscard]] uint8 GetExtraByte(uint32 index) const { return index < 3 ? aExtraBytes[index] : 0; }
    void SetExtraByte(uint32 index, uint8 value)
    {
        if (index < 3)
            aExtraBytes[index] = value;
    }
    // The third extra byte: the surface ID that ray queries report for colliders drawn with it.
    [[nodiscard]] uint8 GetCollisionSurfaceID() const { return aExtraBytes[2]; }
    void SetCollisionSurfaceID(uint8 id) { aExtraBytes[2] = id; }
    [[nodiscard]] float GetExtraFactor(uint32 index) const { return index < 3 ? afExtraFactors[index] : 0.0f; }
    void SetExtraFactor(uint32 index, float value)
    {
        if (index < 3)
            afExtraFactors[index] = value;
    }

    // Map setters: each takes the resource or none, empties the slot of any other kind, keeps a
    // reference and sets the kind's bit. Pixel maps (kind 24) and movies (kind 16) of another kind
    // than asked are refused as none.
    void SetEffectMap0Texture(GFXTexture* texture);
    void SetEffectMap0TextureClip(GFXTextureClip* clip);
    void SetEffectMap0RenderMap(GFXRenderMap* renderMap);
    void SetEffectMap0PixelMap(Resource* pixelMap);
    void SetEffectMap0Movie(Resource* movie);
    void SetEffectMap1Texture(GFXTexture* texture);
    void SetEffectMap1TextureClip(GFXTextureClip* clip);
    void SetEffectMap1RenderMap(GFXRenderMap* renderMap);
    void SetEffectMap1PixelMap(Resource* pixelMap);
    void SetEffectMap1Movie(Resource* movie);
    void SetNormalMapTexture(GFXTexture* texture);
    void SetNormalMapTextureClip(GFXTextureClip* clip);
    void SetSpecularMapTexture(GFXTexture* texture);
    void SetSpecularMapTextureClip(GFXTextureClip* clip);
    // The one setter they all go through; a kind the slot cannot take is ignored.
    void SetMap(Map map, GFXMapKind kind, Resource* resource);

    // What a slot holds and of which kind (none when empty).
    [[nodiscard]] Resource* GetMap(Map map) const { return map < kMapCount ? apMaps[map] : nullptr; }
    [[nodiscard]] GFXMapKind GetMapKind(Map map) const;

    // The image each map shows at `time` (seconds, for clips); none when empty. Pixel maps and
    // movies show none until their textures can be asked for.
    [[nodiscard]] GFXTexture* GetEffectMap0Texture(float time) const;
    [[nodiscard]] GFXTexture* GetEffectMap1Texture(float time) const;
    // The texture, or a clip's first frame.
    [[nodiscard]] GFXTexture* GetNormalMapTexture() const;
    [[nodiscard]] GFXTexture* GetSpecularMapTexture() const;

    // Modifiers; callers write their members directly.
    [[nodiscard]] TexCoordModifier* GetEffectMap0Modifier() const { return apModifiers[0]; }
    [[nodiscard]] TexCoordModifier* GetEffectMap1Modifier() const { return apModifiers[1]; }
    bool CreateEffectMap0Modifier() { return CreateModifier(0); }
    bool CreateEffectMap1Modifier() { return CreateModifier(1); }
    void DestroyEffectMap0Modifier() { DestroyModifier(0); }
    void DestroyEffectMap1Modifier() { DestroyModifier(1); }
    void DropNeutralEffectMap0Modifier() { DropNeutralModifier(0); }
    void DropNeutralEffectMap1Modifier() { DropNeutralModifier(1); }

    // The (kind, name) pairs of the held maps, each once, then theirs.
    bool CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const override;
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

private:
    friend class ResourceSupport;

    GFXMaterial();
    ~GFXMaterial() override;

    static void SetFlag(uint32& word, uint32 bits, bool on) { word = on ? (word | bits) : (word & ~bits); }
    void ClearMaps();
    bool CreateModifier(uint32 index);
    void DestroyModifier(uint32 index);
    void DropNeutralModifier(uint32 index);
    [[nodiscard]] GFXTexture* GetEffectMapTexture(Map map, float time) const;
    void LoadBody(File& file, uint8 version);
    void LoadMaps(File& file);
    void SaveBody(File& file) const;

    uint32 iFlags = kFlagDepthWrite;
    uint32 iFlags2 = kFlag2Bit0 | kFlag2DepthTest;
    uint8 iAddressingMode = kAddressingWrap;
    uint8 iFilteringMode = kFilteringBilinear;
    uint8 iCombineMode = 1;
    // Extra bytes 1, 2 and 3 of the file: stored and kept.
    uint8 aExtraBytes[3] = {127, 0, 0};
    uint8 iShininess = 128;
    uint8 iOpacity = 255;
    uint8 iOpacityThreshold = 0;
    uint32 iEmissive = 0x000000FF;
    uint32 iAmbient = 0x3F3F3FFF;
    uint32 iDiffuse = 0x7F7F7FFF;
    uint32 iSpecular = 0x000000FF;
    uint32 iFresnel = 0;
    Resource* apMaps[kMapCount] = {};
    TexCoordModifier* apModifiers[2] = {};
    float fEffectIntensity = 1.0f;
    float afExtraFactors[3] = {1.0f, 1.0f, 1.0f};
    uint8 iBlendingMode = 1;
};
}
