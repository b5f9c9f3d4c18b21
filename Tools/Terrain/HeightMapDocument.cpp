/*
 * Turns options into one height map resource and writes it out. Apply dispatches each option to a
 * parser that fills the map at once, except the height, which is only stored. Image samples go in
 * unscaled, with their index ranges noted, and Save checks the grid, scales those ranges in place
 * and writes the map. Save therefore belongs after the last option and runs once, since a second
 * run would multiply the same samples again.
 */
#include "Tools/Terrain/HeightMapDocument.h"

#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Terrain/TerrainHeightImage.h"

namespace Quorin::Tools
{
using namespace EngineCore;

namespace
{
// The whole numbers of a list "A,B,...", exactly `count` of them, each within the field's range.
template <typename Whole>
bool ParseWholes(const std::string& text, Whole* values, uint32 count)
{
    std::string rest = text, first;
    // Splits off all but the last number, so a surplus one stays in the rest with its comma and
    // reaches the final ParseNumber. A failure can leave earlier values written, which is why
    // callers parse into local arrays.
    for (uint32 i = 0; i + 1 < count; ++i)
        if (!ToolArguments::Split(rest, ',', first, rest) || !ToolArguments::ParseNumber(first, values[i]))
            return false;
    return ToolArguments::ParseNumber(rest, values[count - 1]);
}
}

HeightMapDocument::HeightMapDocument()
{
    // The factory needs the create function before it can make the map. The result may be null,
    // which Apply and Save test for.
    oFactory.SetCreateFunction(TerrainHeightMap::kResourceType, &TerrainHeightMap::Create);
    pMap = static_cast<TerrainHeightMap*>(oFactory.CreateResource(TerrainHeightMap::kResourceType, "map", String(), false));
}

HeightMapDocument::~HeightMapDocument()
{
    // Runs before the members are destroyed, so the factory still exists when the map is released.
    if (pMap)
        pMap->Release();
}

bool HeightMapDocument::AddImage(const std::string& path)
{
    TextureImage image;
    if (!TerrainHeightImage::Read("qelterrain", path, image))
        return false;
    const uint32 first = pMap->GetSamples().GetCount();
    if (!pMap->GetSamples().Reserve(uint64(first) + image.iWidth * image.iHeight))
        return ToolArguments::Refuse("not enough memory for %u x %u samples", image.iWidth, image.iHeight);
    for (uint32 y = 0; y < image.iHeight; ++y)
        for (uint32 x = 0; x < image.iWidth; ++x)
            pMap->GetSamples().Add(TerrainHeightImage::Level(image, x, y));
    // A half-open range: a 2 x 2 image added after 3 loose samples gives 3 to 7, and the loose
    // ones stay unscaled.
    aImageRanges.emplace_back(first, pMap->GetSamples().GetCount());
    // The header values hold no meaning for the engine: a grid's sides are what a reader wants there.
    if (!bValuesGiven && image.iWidth <= 0xFFFF && image.iHeight <= 0xFFFF)
    {
        // Each image overwrites these. Two 2 x 2 images leave a grid of 4 against 8 samples, which
        // Save refuses unless --values describes the whole.
        pMap->SetValue(0, uint16(image.iWidth));
        pMap->SetValue(1, uint16(image.iHeight));
    }
    return true;
}

bool HeightMapDocument::AddSamples(const std::string& list)
{
    std::string rest = list, first;
    while (ToolArguments::Split(rest, ',', first, rest))
    {
        float sample = 0.0f;
        // Samples before a bad entry stay in the map. The memory message is given only when no
        // refusal is recorded already.
        if (!ToolArguments::ParseNumber(first, sample) || pMap->GetSamples().Add(sample) == kNotFound)
            return ToolArguments::GetRefusal().empty() ? ToolArguments::Refuse("not enough memory for the samples") : false;
    }
    float sample = 0.0f;
    return ToolArguments::ParseNumber(rest, sample) && (pMap->GetSamples().Add(sample) != kNotFound || ToolArguments::Refuse("not enough memory for the samples"));
}

bool HeightMapDocument::Apply(const std::string& option, const std::string& value)
{
    if (!pMap)
        return ToolArguments::Refuse("not enough memory for a height map");
    if (option == "--height")
        return ToolArguments::ParseNumber(value, fHeight);
    if (option == "--image")
        return AddImage(value);
    if (option == "--samples")
        return AddSamples(value);
    if (option == "--values")
    {
        uint16 values[3] = {};
        if (!ParseWholes(value, values, 3))
            return false;
        for (uint32 i = 0; i < 3; ++i)
            pMap->SetValue(i, values[i]);
        // Assigns and returns true; later images then leave the values alone.
        return bValuesGiven = true;
    }
    uint8 bytes[2] = {};
    if (option != "--bytes" || !ParseWholes(value, bytes, 2))
        return false;
    pMap->SetByte(0, bytes[0]);
    pMap->SetByte(1, bytes[1]);
    return true;
}

bool HeightMapDocument::Save(const std::string& path)
{
    if (!pMap)
        return false;
    const uint64 count = pMap->GetSamples().GetCount(), grid = uint64(pMap->GetValue(0)) * pMap->GetValue(1);
    if ((pMap->GetValue(0) || pMap->GetValue(1)) && grid != count)
    {
        Log::WarningF(LogCategory::kLoadSave, "Cannot write height map file '%s': values 1 and 2 give a grid of %u x %u = %llu samples, but %llu are given",
                      path.c_str(), pMap->GetValue(0), pMap->GetValue(1), (unsigned long long)grid, (unsigned long long)count);
        return false;
    }
    // The height applies to every image, whichever order the options came in.
    for (const auto& [first, last] : aImageRanges)
        for (uint32 i = first; i < last; ++i)
            pMap->GetSamples()[i] *= fHeight;
    if (pMap->Save(path.c_str()))
        return true;
    Log::WarningF(LogCategory::kLoadSave, "Cannot write height map file '%s'", path.c_str());
    return false;
}
}
