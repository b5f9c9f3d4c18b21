/*
 * Reads and writes material files. Load opens the file and hands it to LoadBody, which takes the
 * fields in file order, uses the version to tell which are present and fills in values for older
 * files; LoadMaps turns the stored names into resources. Save writes the newest layout through
 * SaveBody. Nothing in the stream marks a field, so reads and writes must agree in order and size.
 * HasName, asked by both sides, decides from the flags which map names exist.
 */
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterialMaps.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"

namespace Quorin::EngineCore
{
namespace
{
// These two bits are never taken over as they stand: loading sets them again from the records
// read, saving from the modifiers that exist.
constexpr uint32 kModifierFlags = GFXMaterial::kFlagEffectMap0Modifier | GFXMaterial::kFlagEffectMap1Modifier;

// Versions from which a part of the file is present.
constexpr uint8 kVersionAddressing = 4;
constexpr uint8 kVersionCombineByte = 6;
constexpr uint8 kVersionModifiers = 7;
constexpr uint8 kVersionGenerationMode = 9;
constexpr uint8 kVersionAnimated = 10;
constexpr uint8 kVersionExtraByte1 = 11;
constexpr uint8 kVersionByteLevels = 12;
constexpr uint8 kVersionFactors = 14;
constexpr uint8 kVersionThreshold = 15;
constexpr uint8 kVersionIgnoredFloat = 16;
constexpr uint8 kVersionExtraByte3 = 17;
constexpr uint8 kVersionFresnel = 18;
constexpr uint8 kVersionFlags2 = 20;
constexpr uint8 kVersionThresholdFlag = 21;
constexpr uint8 kVersionDepthTestFlag = 22;
constexpr uint8 kVersionBlendingMode = 23;
// The combine mode whose files keep the effect intensity before version 19.
constexpr uint8 kIntensityCombineMode = 5;

uint32 ReadColor(File& file)
{
    uint8 bytes[4] = {};
    for (uint8& byte : bytes)
        file >> byte;
    // The first byte in the file is the highest: 0x11, 0x22, 0x33, 0x44 give 0x11223344 on any
    // machine.
    return (uint32(bytes[0]) << 24) | (uint32(bytes[1]) << 16) | (uint32(bytes[2]) << 8) | bytes[3];
}

void WriteColor(File& file, uint32 color)
{
    // The shift is signed because the loop ends at -8; an unsigned one would never fall below 0.
    for (int shift = 24; shift >= 0; shift -= 8)
        file << uint8(color >> shift);
}

// Old files keep levels as floats of 0..1.
uint8 ReadLevel(File& file)
{
    float value = 0.0f;
    file >> value;
    // The negated test also catches NaN, which fails every comparison, so it gives 0 and never
    // reaches the conversion. The fraction is cut off: 0.5 becomes 127.5 and then 127.
    if (!(value > 0.0f))
        return 0;
    return value >= 1.0f ? 255 : uint8(value * 255.0f);
}

// What the device can draw, as far as LoadMaps needs it. Without a device host both stay false,
// and then LoadMaps fetches maps for slot 0 only.
struct Capabilities
{
    bool bMultiTexture = false;
    bool bNormalMaps = false;
};

Capabilities GetCapabilities()
{
    Capabilities capabilities;
    const GFXTextureHost* host = GFXTexture::GetDeviceHost();
    if (host && host->pfnGetCaps)
    {
        const GFXDeviceCaps& caps = host->pfnGetCaps(host->pDevice);
        capabilities.bMultiTexture = caps.bMultiTexture;
        // Normal and specular maps are drawn by programs only.
        capabilities.bNormalMaps = caps.iAPIVersion >= 20;
    }
    return capabilities;
}

// Whether the file holds a name for this kind of the slot, as the flags tell it.
bool HasName(uint32 map, const GFXMaterialMaps::KindBit& kind, uint32 flags, uint32 flags2)
{
    if (!kind.iBit || !((kind.iWord ? flags2 : flags) & kind.iBit))
        return false;
    // Everywhere but for the texture of effect map 0, the kind's own bit settles the matter.
    if (map != GFXMaterial::kEffectMap0 || kind.eKind != GFXMapKind::kTexture)
        return true;
    if (flags2 & GFXMaterial::kFlag2EffectMap0NoResource)
        return false;
    // The texture bit of effect map 0 may be set beside another kind's bit, and then only the
    // other kind has a name in the file: flags 0x20001 mean one name, that of the texture clip.
    for (const GFXMaterialMaps::KindBit& other : GFXMaterialMaps::kKinds[map])
        if (&other != &kind && ((other.iWord ? flags2 : flags) & other.iBit))
            return false;
    return true;
}

void ReadModifier(File& file, uint8 version, GFXMaterial::TexCoordModifier& modifier)
{
    // Versions 7 and 8 hold just the five transform fields, version 9 adds the generation mode and
    // version 10 the animated components. What the file lacks keeps the value `modifier` came
    // with.
    if (version >= kVersionGenerationMode)
        file >> modifier.iGenerationMode;
    if (version >= kVersionAnimated)
        file >> modifier.iAnimatedComponents;
    file >> modifier.oOffsetU >> modifier.oOffsetV >> modifier.oScaleU >> modifier.oScaleV >> modifier.oRotation;
}

void WriteModifier(File& file, const GFXMaterial::TexCoordModifier& modifier)
{
    file << modifier.iGenerationMode << modifier.iAnimatedComponents;
    file << modifier.oOffsetU << modifier.oOffsetV << modifier.oScaleU << modifier.oScaleV << modifier.oRotation;
}
}

bool GFXMaterial::Load()
{
    // Every way out of Load has to pair this with SetModifying(false), the failed open included.
    SetModifying(true);
    File file;
    uint8 version = 0;
    if (!ResourceSupport::OpenForLoad(*this, file, version, kVersion))
    {
        SetModifying(false);
        return false;
    }
    LoadBody(file, version);
    const bool whole = !file.HasReadPastEnd();
    file.Close();
    SetModifying(false);
    // A truncated file makes Load return false, but the fields set up to then are not rolled back.
    if (!whole)
        Log::WarningF(LogCategory::kLoadSave, "Material file is truncated: '%s'", GetName().GetBuffer());
    return whole;
}

void GFXMaterial::LoadBody(File& file, uint8 version)
{
    // Before version 6 a 32-bit value stood here; it is read only to move past it, and the mode is
    // fixed at 1.
    if (version < kVersionCombineByte)
    {
        uint32 ignored = 0;
        file >> ignored;
        iCombineMode = 1;
    }
    else
    {
        file >> iCombineMode;
        // Versions 6 and 7 number the modes one lower: a stored 4 becomes 5.
        if (version < kVersionModifiers + 1)
            ++iCombineMode;
    }
    if (version >= kVersionFactors)
        file >> fEffectIntensity >> afExtraFactors[0] >> afExtraFactors[1] >> afExtraFactors[2];
    // Has to follow the read above, since it replaces what was read: in versions 14 to 18 a stored
    // intensity survives only with combine mode 5. Files older than 14 hold none and get 1 here
    // too, unless they use that mode.
    if (version <= kVersionFresnel && iCombineMode != kIntensityCombineMode)
        fEffectIntensity = 1.0f;

    file >> iFlags;
    if (version >= kVersionFlags2)
        file >> iFlags2;
    iEmissive = ReadColor(file);
    iAmbient = ReadColor(file);
    iDiffuse = ReadColor(file);
    iSpecular = ReadColor(file);
    if (version < kVersionByteLevels)
    {
        iShininess = ReadLevel(file);
        iOpacity = ReadLevel(file);
    }
    else
        file >> iShininess >> iOpacity;
    if (version >= kVersionExtraByte1)
        file >> aExtraBytes[0];
    if (version >= kVersionByteLevels)
        file >> aExtraBytes[1];
    if (version >= kVersionThreshold)
        file >> iOpacityThreshold;
    if (version >= kVersionExtraByte3)
        file >> aExtraBytes[2];
    // Read only to reach the next field; SaveBody writes 0 in its place.
    if (version >= kVersionIgnoredFloat)
    {
        float ignored = 0.0f;
        file >> ignored;
    }
    if (version >= kVersionAddressing)
        file >> iAddressingMode >> iFilteringMode;

    // Needs both flags words, which tell what names follow, and has to stay between the addressing
    // bytes and the modifier records.
    LoadMaps(file);

    // The modifier bits follow the records present, so that no reader meets a bit without its record.
    const uint32 fileFlags = iFlags;
    iFlags &= ~kModifierFlags;
    for (uint32 index = 0; index < 2 && version >= kVersionModifiers; ++index)
    {
        if (!(fileFlags & (index ? kFlagEffectMap1Modifier : kFlagEffectMap0Modifier)))
            continue;
        TexCoordModifier modifier;
        // Read into a local, so that the record is consumed even when CreateModifier fails;
        // otherwise the Fresnel colour would be read from the modifier's bytes.
        ReadModifier(file, version, modifier);
        if (CreateModifier(index))
            *apModifiers[index] = modifier;
    }
    if (version >= kVersionFresnel)
        iFresnel = ReadColor(file);
    if (version >= kVersionBlendingMode)
    {
        uint8 mode = 0;
        file >> mode;
        SetBlendingMode(mode);
    }

    // Sets bits that older files do not carry: a version 11 file gets all three, a version 20 file
    // the threshold and the depth test, a version 21 file the depth test alone.
    if (version <= kVersionExtraByte1)
        iFlags |= kFlagDepthWrite;
    if (version < kVersionThresholdFlag)
        iFlags2 |= kFlag2OpacityThreshold;
    if (version < kVersionDepthTestFlag)
        iFlags2 |= kFlag2DepthTest;
    // Older files keep the mode in its derived bits. It is derived with or without baked lighting, so
    // that the mode a save writes gives the same bits back.
    if (version < kVersionBlendingMode)
        SetBlendingMode((iFlags & kFlagBlendingLightmap) ? 3 : (iFlags2 & kFlag2BlendingVertexLightmap) ? 2 : 1);
}

void GFXMaterial::LoadMaps(File& file)
{
    // Copies, so that whatever SetMap does to the members cannot change which names are expected
    // further on.
    const uint32 flags = iFlags;
    const uint32 flags2 = iFlags2;
    const Capabilities capabilities = GetCapabilities();
    for (uint8 map = 0; map < kMapCount; ++map)
    {
        for (const GFXMaterialMaps::KindBit& kind : GFXMaterialMaps::kKinds[map])
        {
            if (!HasName(map, kind, flags, flags2))
                continue;
            String name;
            file >> name;
            // A name cut off by the end of the file is not looked up; Load reports the truncation.
            if (file.HasReadPastEnd())
                return;
            Resource* resource = nullptr;
            // Missing normal and specular maps go unreported: the device cannot draw them anyway.
            const bool drawable = map < kNormalMap || capabilities.bNormalMaps;
            // The name has been read by now whether or not the map can be used, which keeps the
            // stream in step for the next one.
            if (map == kEffectMap1 && !capabilities.bMultiTexture)
                Log::WarningF(LogCategory::kLoadSave, "Did not load %s '%s' (multitexture not supported)", kind.pWhat, name.GetBuffer());
            else if (drawable)
            {
                resource = GFXMaterialMaps::FetchByName(kind.iType, name);
                if (!resource)
                    Log::WarningF(LogCategory::kLoadSave, "Could not load %s : '%s'", kind.pWhat, name.GetBuffer());
            }
            SetMap(Map(map), kind.eKind, resource);
            // Gives back the reference FetchByName returned; from here on the material's slot has
            // to keep the resource alive.
            if (resource)
                resource->Release();
        }
    }
}

bool GFXMaterial::Save(const String& path)
{
    // Both calls come before SaveBody, which writes a bit and a record for each modifier still
    // there.
    DropNeutralEffectMap0Modifier();
    DropNeutralEffectMap1Modifier();
    return ResourceSupport::Save(*this, kVersion, path, [this](File& file) { SaveBody(file); });
}

void GFXMaterial::SaveBody(File& file) const
{
    // The bits are taken from the pointers, not from iFlags, so they match the records written
    // below: with only the second modifier present, only the bit of effect map 1 is set.
    const uint32 flags = (iFlags & ~kModifierFlags) | (apModifiers[0] ? uint32(kFlagEffectMap0Modifier) : 0u) | (apModifiers[1] ? uint32(kFlagEffectMap1Modifier) : 0u);
    file << iCombineMode << fEffectIntensity << afExtraFactors[0] << afExtraFactors[1] << afExtraFactors[2];
    file << flags << iFlags2;
    for (uint32 color : {iEmissive, iAmbient, iDiffuse, iSpecular})
        WriteColor(file, color);
    file << iShininess << iOpacity << aExtraBytes[0] << aExtraBytes[1] << iOpacityThreshold << aExtraBytes[2] << 0.0f;
    file << iAddressingMode << iFilteringMode;
    for (uint8 map = 0; map < kMapCount; ++map)
        for (const GFXMaterialMaps::KindBit& kind : GFXMaterialMaps::kKinds[map])
        {
            if (!HasName(map, kind, flags, iFlags2))
                continue;
            // Once the flags announce a name, one must be written, if only an empty one when the
            // slot holds another kind. Leaving it out would shift everything the reader takes
            // after it.
            file << GFXMaterialMaps::GetNameForFile(GetMapKind(Map(map)) == kind.eKind ? apMaps[map] : nullptr);
        }
    for (const TexCoordModifier* modifier : apModifiers)
        if (modifier)
            WriteModifier(file, *modifier);
    WriteColor(file, iFresnel);
    file << iBlendingMode;
}
}
