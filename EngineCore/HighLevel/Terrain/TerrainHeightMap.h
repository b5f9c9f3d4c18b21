#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
class ResourceSupport;

// The height map resource (kind 23): a named array of float samples behind five header values that
// are kept and written as they are.
class TerrainHeightMap : public Resource, public TaggedObject<kMemoryTagTerrain>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kHeightMap;
    static constexpr uint8 kVersion = 0;

    // The create function of kind 23: a saveable, empty height map with one reference.
    static bool Create(Resource*& resource);

    void Release() override
    {
        if (DropReference())
            delete this;
    }

    // False, the samples unchanged, when the file cannot be opened or has no valid tag. A count
    // past the file's bytes keeps the samples that are there.
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

    [[nodiscard]] uint16 GetValue(uint32 index) const { return aValues[index]; }
    void SetValue(uint32 index, uint16 value) { aValues[index] = value; }
    [[nodiscard]] uint8 GetByte(uint32 index) const { return aBytes[index]; }
    void SetByte(uint32 index, uint8 value) { aBytes[index] = value; }
    [[nodiscard]] Array<float, kMemoryTagTerrain>& GetSamples() { return aSamples; }
    [[nodiscard]] const Array<float, kMemoryTagTerrain>& GetSamples() const { return aSamples; }

private:
    friend class ResourceSupport;
    TerrainHeightMap() : Resource(kResourceType) {}
    ~TerrainHeightMap() override = default;

    uint16 aValues[3] = {0, 0, 1};
    uint8 aBytes[2] = {0, 0};
    Array<float, kMemoryTagTerrain> aSamples;
};
}
