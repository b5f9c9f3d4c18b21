#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

#include <array>
#include <functional>
#include <vector>

namespace Quorin::Tools
{
// A terrain as its writer takes it: a grid of square chunks over a height field, and vegetation.
// Any stream version from 1 to the newest; the writer leaves out what the version does not hold.
struct TerrainDescription
{
    struct Instance
    {
        uint32 iChunk = 0;
        uint32 iLayer = 0;
        // From the chunk's centre.
        EngineCore::Vector3 vPosition;
        int8 aOrientation[9] = {127, 0, 0, 0, 127, 0, 0, 0, 127};
        // Its low byte is the instance's scale.
        uint32 iColor = 0xFFFFFFFFu;
    };

    struct VegetationLayer
    {
        // 0 a texture, 1 an object model (both named by `sResource`), any other kind neither.
        uint8 iKind = 2;
        uint8 iFlags = 0;
        uint32 iColor = 0x808080FFu;
        EngineCore::Vector2 vSize{1.0f, 1.0f};
        float fViewDistance = 100.0f;
        float aParameters[16] = {};
        EngineCore::String sResource;
        std::vector<uint16> aChunks;
        EngineCore::String sName;
    };

    // A geometry modifier record, for editors: the engine reads past the whole section and keeps none.
    struct GeometryModifier
    {
        struct Chunk
        {
            uint16 iIndex = 0;
            // Side S of the mask and its S × S coverage bytes; 0 covers the whole chunk.
            uint8 iMaskSize = 0;
            std::vector<uint8> aMask;
        };
        // Values a, b and c.
        uint8 aValues[3] = {};
        float aFloats[14] = {};
        // Height map resources (HeightMaps/); empty names none.
        EngineCore::String aHeightMaps[2];
        std::vector<Chunk> aChunks;
    };

    uint8 iVersion = 39;
    uint16 iChunksX = 1;
    uint16 iChunksZ = 1;
    // Units along a chunk's side, and vertices per side of its grid: (size / (vertices - 1)) must be
    // a whole number of units, the spacing of the vertices.
    uint32 iChunkSize = 32;
    uint8 iVertices = 33;
    // The terrain's corner of least x and z.
    EngineCore::Vector3 vOrigin;
    // World height at world (x, z); flat when empty.
    std::function<float(float x, float z)> fnHeight;
    // Cells along each side of every node mesh of the chunk tree.
    uint8 iNodeMeshResolution = 32;
    uint32 iFlags = 0;
    uint32 aColors[4] = {0x000000FFu, 0x404040FFu, 0x808080FFu, 0x000000FFu};
    std::vector<GeometryModifier> aGeometryModifiers;
    std::vector<VegetationLayer> aVegetationLayers;
    std::vector<Instance> aInstances;
    // Texture names 0 to 2 of the chunks (by chunk index) and of the chunk tree's interior nodes (by
    // node index: each root, then each child before the next, as the engine builds them); absent
    // entries name none.
    using TextureNames = std::array<EngineCore::String, 3>;
    std::vector<TextureNames> aChunkTextures;
    std::vector<TextureNames> aNodeTextures;
};
}
