#pragma once

#include "EngineCore/LowLevel/Foundation/HashTable.h"

namespace Quorin::EngineCore
{
class GFXDevice;
class GFXDynamicVertexBuffer;
class GFXVertexBuffer;
class Matrix44;
class Vector2;
struct GFXQuadSettings;

// The 2D layer of a device: 2D sections over the 2D ring, the 2D programs and render state, and the
// unit shapes kept as static buffers. It draws through the device's public calls only; the device
// keeps one, as its post-process passes draw the same unit quad, and the shape and text drawers draw
// with it.
class GFX2DLayer
{
public:
    explicit GFX2DLayer(GFXDevice& device) : oDevice(device) {}
    GFX2DLayer(const GFX2DLayer&) = delete;
    GFX2DLayer& operator=(const GFX2DLayer&) = delete;

    static constexpr uint32 k2DBufferVertices = 4096;
    // The special programs of 2D drawing: a scaled coordinate with the material colour; texel times
    // colour, or (for alpha-only glyph pages) the colour with the texel's alpha; and their variants for
    // the multiply blend.
    static constexpr uint32 k2DVertexProgram = 7;
    static constexpr uint32 k2DFragmentProgram = 40;
    static constexpr uint32 k2DMultiplyFragmentProgram = 55;
    static constexpr uint32 k2DAlphaFragmentProgram = 99;
    static constexpr uint32 k2DAlphaMultiplyFragmentProgram = 100;

    // Left, right, bottom and top of a 2D item, in position and in texture coordinates.
    struct Corners2D
    {
        float aPosition[4];
        float aTexCoord[4];
    };
    // A texture rectangle of a 2D item: offset and span. Caches of unit shapes take only those inside
    // the unit square.
    struct TextureRect
    {
        float fU;
        float fV;
        float fScaleU;
        float fScaleV;
    };

    // A 2D section: the 2D ring, an orthographic view over [-1, 1] and the 2D render state, its items
    // shaped by the viewport's aspect times `viewportScale`. False when the ring cannot be made or,
    // without the fixed-function pipeline, the 2D programs.
    bool Begin2D(bool noOrientation, float viewportScale);
    bool End2D();

    // Writes `count` vertices at the 2D buffer's next free place in its ring (its start when they do
    // not fit) and draws them as `kind`. `write` gives vertex i its position (x, y, z) and, where the
    // format has one, its texture coordinate (null otherwise); the rest is zeroed. False when the ring
    // cannot be locked.
    using VertexWriter = void (*)(float* position, float* texCoord, uint32 index, const void* data);
    bool Draw2DVertices(uint32 count, uint32 kind, VertexWriter write, const void* data);
    // The two halves of it, for writers of many vertices: the locked range of `count` vertices (null
    // when the ring cannot be locked), then the unlock and the draw of that range as `kind`.
    uint8* Lock2DRing(uint32 count);
    void Draw2DRing(uint32 kind);
    // The 2D ring with room for `count` vertices, the vertex streams set again where it grew; null
    // when it cannot grow.
    GFXDynamicVertexBuffer* Reserve2DRing(uint32 count);

    // Whether the texture rectangle lies inside the unit square.
    [[nodiscard]] static bool IsInUnitSquare(const TextureRect& rect)
    {
        const float values[4] = {rect.fU, rect.fV, rect.fU + rect.fScaleU, rect.fV + rect.fScaleV};
        for (const float value : values)
            if (!(value >= 0.0f && value <= 1.0f))
                return false;
        return true;
    }
    // Without rotation and crops: what the unit-shape caches may draw.
    [[nodiscard]] static bool IsUntransformed2D(const GFXQuadSettings& settings);
    // The unit square's fan (and outline) corner `index` of five, with the texture rectangle `data`.
    static void WriteUnitQuadVertex(float* position, float* texCoord, uint32 index, const void* data);
    // Unit shapes kept as static buffers, one a texture rectangle inside the unit square: the
    // shape's `count` vertices that `write` fills (handed the rectangle), made once; null when it
    // cannot be made. Kept until `Release2DCaches`, which the device calls while it has buffer objects.
    enum UnitShape : uint8
    {
        kUnitQuad,
        kUnitEllipse,
        kUnitShapeCount
    };
    [[nodiscard]] GFXVertexBuffer* GetUnitShape(UnitShape shape, const TextureRect& rect, uint32 count, VertexWriter write);
    // Draws a unit shape over the rectangle from `min` to `max`, then goes back to the 2D ring.
    void DrawCached2DShape(GFXVertexBuffer* shape, const Vector2& min, const Vector2& max, uint32 kind);
    void Release2DCaches();

    // Model matrix, texture stage 0, blending, program and colour of a quad or a shape; false when the
    // program cannot be made current.
    bool Setup2DItem(const GFXQuadSettings& settings);
    // The aspect factor of 2D items (viewport height over width times the section's scale, turned
    // with the screen).
    [[nodiscard]] float Get2DAspect() const;
    // The width of one pixel column in 2D x units, through the projection and the viewport; 0 unknown.
    [[nodiscard]] float Get2DPixelWidth() const;
    // Identity, or the turn about `centre` that keeps the pixel shape.
    Matrix44 Build2DModelMatrix(float rotation, const Vector2& centre) const;
    // Blending on, with the factors of blend mode 0 alpha, 1 multiply, 2 add (others keep the last).
    void Set2DBlendFactors(int32 blendMode);
    // The combiner's second stage for the multiply blend and the program pair; false when the pair
    // cannot be made current.
    bool Setup2DProgram(int32 blendMode, uint32 fragment, uint32 multiplyFragment);
    // The half-scale colour into the colour state words, doubled where no combiner doubles it.
    void Set2DColor(uint32 color, bool textured);

private:
    // The four 2D programs, made once by `Begin2D`; with program binaries, the pairs are made by the draws.
    bool Create2DPrograms();
    [[nodiscard]] static uint64 Get2DCacheKey(const TextureRect& rect);

    GFXDevice& oDevice;
    using Cache2D = IntegerHashTable64<GFXVertexBuffer*, kMemoryTagBuffers>;
    Cache2D aUnitShapes[kUnitShapeCount];
};
}
