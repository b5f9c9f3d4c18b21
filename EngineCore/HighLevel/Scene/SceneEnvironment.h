/*
 * Holds the visual settings of a scene as floats, colours, bytes and referenced resources, each
 * kind in an array indexed by its own enum. One macro list per kind generates the enum, the named
 * accessors and, in the source file, the default tables, so a setting is added by adding one row.
 * Named float and resource setters end in `SetValue` and `SetResource`, where the rules and the
 * reference counting live; colours and bytes are written straight to their arrays. Construction
 * and Clear share `ResetEnvironment`, which also restores the two background texture vectors that
 * stand outside the lists.
 */
#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"

namespace Quorin::EngineCore
{
// A declaration is enough here because the class only stores and passes pointers; code that reads
// a resource's name needs the full type.
class Resource;

// Flags of the float settings' table.
enum SceneValueRule : uint8
{
    // The limit is applied before storing, so the number given is lost: `BloomIntensity` set to 5
    // stores 3, and reads as 3 from then on.
    kSceneValueClampOnSet = 0x1,
    // The limit is applied to the result only, so the array may hold a number outside it. Code
    // that reads the array directly has to apply the limit itself.
    kSceneValueClampOnRead = 0x2,
    // Clear leaves the value as it is.
    kSceneValueKeptByClear = 0x4,
    // Snapped to 8, 16, 24 or 32 samples.
    kSceneValueSampleCount = 0x8
};

// The float settings: name, value after construction, value after Clear, lower and upper limit, rules.
#define QUORIN_SCENE_FLOAT_VALUES(X)                                                                               \
    X(FogDensity, 0.0f, 0.0f, 0.0f, 0.0f, 0)                                                                       \
    X(HeightFogLevel, 0.0f, 0.0f, 0.0f, 0.0f, 0)                                                                   \
    X(HeightFogDensityFactor, 1.0f, 1.0f, 0.0f, 0.0f, 0)                                                           \
    X(DistanceFogStart, 0.0f, 0.0f, 0.0f, 0.0f, 0)                                                                 \
    X(ColorLevelsAlpha, 0.0f, 0.0f, 0.0f, 1.0f, kSceneValueClampOnSet)                                             \
    X(ColorLevelsRed, 1.0f, 1.0f, 0.0f, 2.0f, kSceneValueClampOnSet)                                               \
    X(ColorLevelsGreen, 1.0f, 1.0f, 0.0f, 2.0f, kSceneValueClampOnSet)                                             \
    X(ColorLevelsBlue, 1.0f, 1.0f, 0.0f, 2.0f, kSceneValueClampOnSet)                                              \
    X(ColorSaturationAlpha, 0.0f, 0.0f, 0.0f, 1.0f, kSceneValueClampOnSet)                                         \
    X(ColorSaturationRed, 0.0f, 0.0f, 0.0f, 1.0f, kSceneValueClampOnSet)                                           \
    X(ColorSaturationGreen, 0.0f, 0.0f, 0.0f, 1.0f, kSceneValueClampOnSet)                                         \
    X(ColorSaturationBlue, 0.0f, 0.0f, 0.0f, 1.0f, kSceneValueClampOnSet)                                          \
    X(ColorContrast, 0.0f, 0.0f, -1.0f, 100.0f, kSceneValueClampOnSet | kSceneValueKeptByClear)                    \
    X(GammaCorrection, 1.0f, 1.0f, 0.0f, 100.0f, kSceneValueClampOnSet | kSceneValueKeptByClear)                   \
    X(BloomIntensity, 0.0f, 0.0f, 0.0f, 3.0f, kSceneValueClampOnSet)                                               \
    X(BloomThreshold, 0.7f, 0.7f, 0.0f, 1.0f, kSceneValueClampOnSet)                                               \
    X(BloomEffectParameter2, 1.0f, 1.0f, 0.0f, 0.0f, 0)                                                            \
    X(BloomColoring, 0.5f, 0.5f, 0.0f, 1.0f, kSceneValueClampOnSet)                                                \
    X(BloomMotionBlurFactor, 0.25f, 0.25f, 0.0f, 1.0f, kSceneValueClampOnSet | kSceneValueClampOnRead)             \
    X(MonochromeFilterAlpha, 0.0f, 0.0f, 0.0f, 1.0f, kSceneValueClampOnSet)                                        \
    X(MonochromeFilterRed, 1.0f, 1.0f, 0.0f, 1.0f, kSceneValueClampOnSet)                                          \
    X(MonochromeFilterGreen, 1.0f, 1.0f, 0.0f, 1.0f, kSceneValueClampOnSet)                                        \
    X(MonochromeFilterBlue, 1.0f, 1.0f, 0.0f, 1.0f, kSceneValueClampOnSet)                                         \
    X(AmbientOcclusionIntensity, 0.0f, 0.0f, 0.0f, 8.0f, kSceneValueClampOnSet)                                    \
    X(AmbientOcclusionDistance, 0.75f, 0.75f, 0.0f, 100.0f, kSceneValueClampOnSet)                                 \
    X(AmbientOcclusionSampleCount, 16.0f, 16.0f, 0.0f, 0.0f, kSceneValueSampleCount)                               \
    X(AmbientOcclusionDepthBias, 0.01f, 0.01f, 0.0f, 1.0f, kSceneValueClampOnSet)                                  \
    X(AmbientOcclusionColorRed, 0.0f, 0.0f, 0.0f, 1.0f, kSceneValueClampOnSet)                                     \
    X(AmbientOcclusionColorGreen, 0.0f, 0.0f, 0.0f, 1.0f, kSceneValueClampOnSet)                                   \
    X(AmbientOcclusionColorBlue, 0.0f, 0.0f, 0.0f, 1.0f, kSceneValueClampOnSet)                                    \
    X(AmbientOcclusionNearRange, 900.0f, 900.0f, 0.0f, 10000.0f, kSceneValueClampOnRead)                           \
    X(AmbientOcclusionFarRange, 1000.0f, 1000.0f, 0.0f, 10000.0f, kSceneValueClampOnRead)                          \
    X(ColorGradingIntensity, 0.0f, 0.0f, 0.0f, 1.0f, kSceneValueClampOnSet)                                        \
    X(ColorGradingFadeTime, 1.0f, 1.0f, 0.0f, 8.0f, kSceneValueClampOnSet)                                         \
    X(ColorGradingFadeTimer, 0.0f, 0.0f, 0.0f, 0.0f, 0)                                                            \
    X(OffsetBlurStrength, 0.0f, 0.0f, 0.0f, 0.0f, 0)                                                               \
    X(OffsetBlurColorRed, 0.0f, 0.0f, 0.0f, 0.0f, 0)                                                               \
    X(OffsetBlurColorGreen, 0.0f, 0.0f, 0.0f, 0.0f, 0)                                                             \
    X(OffsetBlurColorBlue, 0.0f, 0.0f, 0.0f, 0.0f, 0)                                                              \
    X(OffsetBlurValue1, 0.1f, 0.1f, 0.0f, 0.0f, 0)                                                                 \
    X(OffsetBlurValue2, 1.0f, 1.0f, 0.0f, 0.0f, 0)                                                                 \
    X(OffsetBlurValue3, 900.0f, 900.0f, 0.0f, 0.0f, 0)                                                             \
    X(OffsetBlurValue4, 1000.0f, 1000.0f, 0.0f, 0.0f, 0)                                                           \
    X(PerPixelLightingMinScreenSize, 0.03f, 0.03f, 0.0f, 0.0f, 0)                                                  \
    X(SpecularLightingMinScreenSize, 0.02f, 0.02f, 0.0f, 0.0f, 0)                                                  \
    X(SpecularLightingFadeScreenSize, 0.05f, 0.05f, 0.0f, 0.0f, 0)                                                 \
    X(NormalMappingMinScreenSize, 0.03f, 0.03f, 0.0f, 0.0f, 0)                                                     \
    X(NormalMappingFadeScreenSize, 0.05f, 0.05f, 0.0f, 0.0f, 0)                                                    \
    X(DynamicShadowsFadeDistance, 900.0f, 900.0f, 0.0f, 0.0f, 0)                                                   \
    X(DynamicShadowsMaxDistance, 1000.0f, 1000.0f, 0.0f, 0.0f, 0)                                                  \
    X(ShadowCasterMinScreenSize, 0.05f, 0.05f, 0.0f, 0.0f, 0)                                                      \
    X(PotentiallyOccludedObjectMaxSize, 9999.0f, 9999.0f, 0.0f, 0.0f, 0)                                           \
    X(ReservedThreshold1, 0.2f, 0.2f, 0.0f, 0.0f, 0)                                                               \
    X(ReservedThreshold2, 0.05f, 0.05f, 0.0f, 0.0f, 0)                                                             \
    X(ReservedThreshold3, 0.025f, 0.025f, 0.0f, 0.0f, 0)

// Colours 0xRRGGBBAA: name, value after construction, value after Clear.
#define QUORIN_SCENE_COLOR_VALUES(X)                                                                               \
    X(BackgroundColor, 0x303030FFu, 0x8C808CFFu)                                                                   \
    X(SkyBoxColor, 0x7F7F7FFFu, 0x7F7F7FFFu)                                                                       \
    X(AmbientColor, 0x808080FFu, 0x808080FFu)                                                                      \
    X(ShadowAmbientColor, 0x7F7F7FFFu, 0x808080FFu)                                                                \
    X(FogColor, 0x7F7F7FFFu, 0x808080FFu)

// Byte settings: name, value after construction and after Clear.
#define QUORIN_SCENE_BYTE_VALUES(X)                                                                                \
    X(FogFlags, 1)                                                                                                 \
    X(ShadowSwitch, 0)                                                                                             \
    X(BloomEffectParameter3, 0)                                                                                    \
    X(BackgroundTextureAddressingModeU, 1)                                                                         \
    X(BackgroundTextureAddressingModeV, 1)                                                                         \
    X(BackgroundTextureFilteringMode, 1)                                                                           \
    X(ColorGradingFilteringMode, 1)

// Settings that name a graphics resource; the sky-box faces in face order (front, right, back, left,
// top, bottom). All are empty after construction and after Clear.
#define QUORIN_SCENE_RESOURCE_VALUES(X)                                                                            \
    X(BackgroundTexture)                                                                                           \
    X(BackgroundPixelMap)                                                                                          \
    X(SkyBoxFrontMap)                                                                                              \
    X(SkyBoxRightMap)                                                                                              \
    X(SkyBoxBackMap)                                                                                               \
    X(SkyBoxLeftMap)                                                                                               \
    X(SkyBoxTopMap)                                                                                                \
    X(SkyBoxBottomMap)                                                                                             \
    X(ColorGradingTexture)                                                                                         \
    X(PreviousColorGradingTexture)

// How a scene looks: background, sky box, ambient colours, fog, post effects and the renderer's
// thresholds, each clamped as it is set. Resources are held with one reference and keep their name,
// so that a setting survives for the scene file before the resource can be drawn.
class SceneEnvironment
{
public:
// Takes the first column and drops the rest, so the same macro serves lists with different numbers
// of columns. `FogDensity` becomes `kFogDensity`.
#define QUORIN_SCENE_ENUM(Name, ...) k##Name,
    // Numbered from 0 in list order, with the count last. Each value indexes both `afValues` and
    // the rule table, so inserting a row in the middle shifts the numbers of all rows after it.
    // The count has to fit in a `uint8` as well, or the enum does not compile.
    enum FloatValue : uint8 { QUORIN_SCENE_FLOAT_VALUES(QUORIN_SCENE_ENUM) kFloatValueCount };
    // Indexes `aiColors` and the rows of the colour defaults, where the construction and Clear
    // values may differ, as they do for `BackgroundColor`.
    enum ColorValue : uint8 { QUORIN_SCENE_COLOR_VALUES(QUORIN_SCENE_ENUM) kColorValueCount };
    // Indexes `aiBytes`. The byte list has a single default column, so construction and Clear give
    // the same bytes.
    enum ByteValue : uint8 { QUORIN_SCENE_BYTE_VALUES(QUORIN_SCENE_ENUM) kByteValueCount };
    // Indexes `apResources` and `asResourceNames` alike. The destructor and the reset loop up to
    // the count, so a new row is released without further code. The sky-box faces are looked up by
    // name through a separate table, so their face numbers do not depend on the order here.
    enum ResourceValue : uint8 { QUORIN_SCENE_RESOURCE_VALUES(QUORIN_SCENE_ENUM) kResourceValueCount };
#undef QUORIN_SCENE_ENUM

    // One row of the float table. The list's columns fill it by position, so the order of these
    // fields has to match the order of the columns.
    struct FloatRule
    {
        // The setting's name without the `k`, such as "FogDensity". It points to a string literal
        // and is never to be freed.
        const char* pName;
        float fConstructed;
        // Not used for a setting with `kSceneValueKeptByClear`, which keeps its current value
        // instead.
        float fCleared;
        // Meaningful only when a clamp flag is set. Rows without one carry 0 and 0, which is not a
        // range: clamping `FogDensity` to it would always give 0. Test `iRules` before using the
        // limits.
        float fMin;
        float fMax;
        // A combination of `SceneValueRule` bits. `SetValue` tests the clamp before the sample
        // count, so a row with both flags would be clamped and not snapped.
        uint8 iRules;
    };
    // The row lives in a constant table, so the reference stays valid for the whole run. The index
    // is not checked and must be below `kFloatValueCount`.
    [[nodiscard]] static const FloatRule& GetFloatRule(FloatValue value);

    // Fills the arrays through `ResetEnvironment(false)`; the scalar arrays have no initial values
    // of their own.
    SceneEnvironment();
    // Releases the held resources. It is not virtual, so an object of a derived class must not be
    // deleted through a pointer to this class.
    ~SceneEnvironment();
    // A member-wise copy would duplicate the resource pointers without taking references, and both
    // destructors would then release the same one.
    SceneEnvironment(const SceneEnvironment&) = delete;
    SceneEnvironment& operator=(const SceneEnvironment&) = delete;

    // The stored value, clamped when the setting is clamped on reading.
    [[nodiscard]] float GetValue(FloatValue value) const;
    // Clamped or snapped as the setting's rule says, then stored.
    void SetValue(FloatValue value, float number);
    [[nodiscard]] uint32 GetColor(ColorValue value) const { return aiColors[value]; }
    // Replaces the whole word, alpha included. To change only the background's alpha, use
    // `SetBackgroundOpacity`.
    void SetColor(ColorValue value, uint32 color) { aiColors[value] = color; }
    [[nodiscard]] uint8 GetByte(ByteValue value) const { return aiBytes[value]; }
    // Stored as given: byte settings have no limits or rules, so the caller has to pass a value
    // that means something for the setting.
    void SetByte(ByteValue value, uint8 byte) { aiBytes[value] = byte; }
    // Null when nothing is set. The pointer is lent: the reference belongs to this object and is
    // given up when the slot is changed or reset, so a caller that keeps the pointer longer needs
    // a reference of its own.
    [[nodiscard]] Resource* GetResource(ResourceValue value) const { return apResources[value]; }
    // Empty when no resource is set. The reference is to the slot's own string, so its text
    // changes with the next `SetResource` on that slot.
    [[nodiscard]] const String& GetResourceName(ResourceValue value) const { return asResourceNames[value]; }
    // Nothing when unchanged; else the previous one is released and the new one held and named.
    void SetResource(ResourceValue value, Resource* resource);

// The extra columns are swallowed by the variadic part. `FogDensity` yields `GetFogDensity` and
// `SetFogDensity`, which go through `GetValue` and `SetValue`, so the rules hold for named access
// too.
#define QUORIN_SCENE_FLOAT_ACCESSORS(Name, ...)                                                                    \
    [[nodiscard]] float Get##Name() const { return GetValue(k##Name); }                                            \
    void Set##Name(float number) { SetValue(k##Name, number); }
    // The accessors generated below differ by kind: colours and bytes touch their arrays directly
    // because they have no rules, while resource setters call `SetResource` so that references and
    // names stay right.
    QUORIN_SCENE_FLOAT_VALUES(QUORIN_SCENE_FLOAT_ACCESSORS)
#undef QUORIN_SCENE_FLOAT_ACCESSORS
#define QUORIN_SCENE_COLOR_ACCESSORS(Name, ...)                                                                    \
    [[nodiscard]] uint32 Get##Name() const { return aiColors[k##Name]; }                                           \
    void Set##Name(uint32 color) { aiColors[k##Name] = color; }
    QUORIN_SCENE_COLOR_VALUES(QUORIN_SCENE_COLOR_ACCESSORS)
#undef QUORIN_SCENE_COLOR_ACCESSORS
#define QUORIN_SCENE_BYTE_ACCESSORS(Name, ...)                                                                     \
    [[nodiscard]] uint8 Get##Name() const { return aiBytes[k##Name]; }                                             \
    void Set##Name(uint8 byte) { aiBytes[k##Name] = byte; }
    QUORIN_SCENE_BYTE_VALUES(QUORIN_SCENE_BYTE_ACCESSORS)
#undef QUORIN_SCENE_BYTE_ACCESSORS
#define QUORIN_SCENE_RESOURCE_ACCESSORS(Name)                                                                      \
    [[nodiscard]] Resource* Get##Name() const { return apResources[k##Name]; }                                     \
    void Set##Name(Resource* resource) { SetResource(k##Name, resource); }
    QUORIN_SCENE_RESOURCE_VALUES(QUORIN_SCENE_RESOURCE_ACCESSORS)
#undef QUORIN_SCENE_RESOURCE_ACCESSORS

    // Face 0 front, 1 right, 2 back, 3 left, 4 top, 5 bottom; other faces are ignored.
    void SetSkyBoxFaceMap(uint32 face, Resource* resource);
    // A colour grading table must be a volume texture (depth above 1): any other is refused with a
    // warning. The current table becomes the previous one and the fade starts again. Until textures
    // come with the graphics resources, the caller passes the texture's depth.
    void SetColorGradingTexture(Resource* texture, uint32 depth);

    // Not part of any list, so a new member of this sort has to be restored by hand in
    // `ResetEnvironment`, as this one is to (0, 0).
    [[nodiscard]] const Vector2& GetBackgroundTextureUVOffset() const { return oBackgroundTextureUVOffset; }
    void SetBackgroundTextureUVOffset(const Vector2& offset) { oBackgroundTextureUVOffset = offset; }
    [[nodiscard]] const Vector2& GetBackgroundTextureUVScale() const { return oBackgroundTextureUVScale; }
    // Stored unchecked, zero and negative scales included; a reset gives (1, 1).
    void SetBackgroundTextureUVScale(const Vector2& scale) { oBackgroundTextureUVScale = scale; }

    // Script colours: channels in 0..1, scaled to bytes by the script colour rule (`MakeColorByte`).
    static uint32 MakeColor(float red, float green, float blue, uint8 alpha);
    // The product is truncated, not rounded: 0.5 x 255 = 127.5 gives 127. Channels above 1 usually
    // saturate to 255, as 2 does with 510, but very large ones can give 0.
    static uint8 MakeColorByte(float channel);
    // Channel 0 red, 1 green, 2 blue, 3 alpha, as byte / 255.
    [[nodiscard]] static float GetColorChannel(uint32 color, uint32 channel);
    // The alpha byte of the background colour; the other channels stay.
    void SetBackgroundOpacity(float opacity);

protected:
    // Back to the values after construction, or after Clear; resources are released either way.
    void ResetEnvironment(bool cleared);

private:
    // Holds the numbers as `SetValue` or a reset left them, so settings clamped only on reading
    // may be outside their limits here. Read through `GetValue` to get the limited number.
    float afValues[kFloatValueCount];
    // Packed as 0xRRGGBBAA, red in the highest byte, which is the layout `MakeColor` builds and
    // `GetColorChannel` takes apart.
    uint32 aiColors[kColorValueCount];
    // A reset copies the whole default table over this array; both get their size from the same
    // list, so the copy fits exactly.
    uint8 aiBytes[kByteValueCount];
    // Has to start as null: the constructor's reset calls `SetResource`, which compares with the
    // old pointer and would otherwise treat leftover memory as a held resource.
    Resource* apResources[kResourceValueCount] = {};
    // Runs parallel to `apResources`. `SetResource` updates the two together, so write neither
    // array directly or a name may no longer match its resource.
    String asResourceNames[kResourceValueCount];
    Vector2 oBackgroundTextureUVOffset;
    Vector2 oBackgroundTextureUVScale;
};
}
