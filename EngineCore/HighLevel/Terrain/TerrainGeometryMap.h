#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
class File;
class TerrainStreamReader;

// A chunk's square grid of vertex heights and normals. Vertex (column c, row r) is element c + N·r;
// columns run along world z and rows along world x inside the chunk.
class TerrainGeometryMap
{
public:
    static constexpr uint8 kFlagHeightsAsBytes = 0x01;
    static constexpr uint8 kFlagHeightsAsWords = 0x02;
    static constexpr uint8 kFlagBorderNormalsOnly = 0x08;

    struct Element
    {
        float fHeight = 0.0f;
        int8 aNormal[3] = {0, 0, 0};
    };

    [[nodiscard]] uint8 GetSize() const { return iSize; }
    [[nodiscard]] uint8 GetFlags() const { return iFlags; }
    void SetBorderNormalsOnly(bool on);
    [[nodiscard]] uint8 GetNormalSpacing() const { return iNormalSpacing; }
    void SetNormalSpacing(uint8 spacing) { iNormalSpacing = spacing; }
    // N × N elements, flat (heights 0, normals up); false without memory, the map then empty.
    bool SetSize(uint8 size);
    [[nodiscard]] const Element& GetElement(uint32 column, uint32 row) const { return aElements[column + uint32(iSize) * row]; }
    void SetElement(uint32 column, uint32 row, const Element& element) { aElements[column + uint32(iSize) * row] = element; }

    void SetHeight(uint32 column, uint32 row, float height);
    void SetNormal(uint32 column, uint32 row, const Vector3& normal);
    [[nodiscard]] float GetStoredHeight(uint32 column, uint32 row) const { return GetElement(column, row).fHeight; }
    [[nodiscard]] Vector3 GetStoredNormal(uint32 column, uint32 row) const;
    // Bilinear, `u` along the columns and `v` along the rows, both 0 to 1.
    [[nodiscard]] float GetHeight(float u, float v) const;
    [[nodiscard]] Vector3 GetNormal(float u, float v) const;
    // Normals from the heights, for the vertices `first` or more away from the border.
    void ComputeNormals(uint32 first);

    // A record whose element count is not N × N, or whose elements cannot all be in the section, is
    // refused with the map left empty.
    bool Load(TerrainStreamReader& reader);
    // Rounds the heights to hundredths first and keeps them so.
    bool Save(File& file);

private:
    void RoundHeights(float& minimum, float& maximum);
    [[nodiscard]] bool IsBorder(uint32 column, uint32 row) const { return !column || !row || column + 1 == iSize || row + 1 == iSize; }
    [[nodiscard]] bool CarriesNormal(uint32 index) const { return !(iFlags & kFlagBorderNormalsOnly) || IsBorder(index % iSize, index / iSize); }

    uint8 iSize = 0;
    uint8 iNormalSpacing = 1;
    uint8 iFlags = 0;
    uint8 iExtra = 0;
    Array<Element, kMemoryTagTerrain> aElements;
};
}
