#pragma once

#include "Tools/Common/DocumentResourceFactory.h"

#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore
{
class TerrainHeightMap;
}

namespace Quorin::Tools
{
// A height map resource (".hmp") built from "--option value" pairs, in a factory of its own, and saved
// to a chosen path with the engine's own writer.
//
// Options: --image IMAGE (its samples, row after row from the bottom, each pixel's red channel times
// --height; unless --values is given, values 1 and 2 become the image's width and height),
// --height H (of white, default 1, wherever it is given), --samples S,S,... (appended),
// --values V1,V2,V3 (the three 16-bit header values), --bytes B1,B2 (the two header bytes). Values 1
// and 2 that are not both 0 are a grid's sides: the samples must fill it.
class HeightMapDocument
{
public:
    HeightMapDocument();
    ~HeightMapDocument();
    HeightMapDocument(const HeightMapDocument&) = delete;
    HeightMapDocument& operator=(const HeightMapDocument&) = delete;

    // False for an unknown option or a value it cannot take (refused with the reason).
    bool Apply(const std::string& option, const std::string& value);
    // False, with a warning, when the samples do not fill the grid values 1 and 2 give or the file
    // cannot be written.
    bool Save(const std::string& path);

private:
    bool AddImage(const std::string& path);
    bool AddSamples(const std::string& list);

    DocumentResourceFactory oFactory;
    EngineCore::TerrainHeightMap* pMap = nullptr;
    float fHeight = 1.0f;
    // Where each image's samples lie, scaled by the height when saved.
    std::vector<std::pair<uint32, uint32>> aImageRanges;
    bool bValuesGiven = false;
};
}
