/*
 * Takes values from a file while holding them to the end of the current section. Read and
 * ReadString first ask GetBytesLeft, then let the file advance its cursor. A nested reader shares
 * that file and cursor and differs in its end, so CloseSection has to be called before the outer
 * reader goes on.
 */
#include "EngineCore/HighLevel/Terrain/TerrainStreamReader.h"

#include "EngineCore/HighLevel/Object/ObjectRecord.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

#include <cmath>
#include <type_traits>

namespace Quorin::EngineCore
{
uint32 TerrainStreamReader::GetBytesLeft() const
{
    const uint32 cursor = oFile.GetCursor();
    // Zero once the cursor is at or past the end, where the unsigned subtraction would wrap to a
    // huge count.
    return cursor < iEnd && !oFile.HasReadPastEnd() ? iEnd - cursor : 0;
}

namespace
{
bool IsFinite(float value) { return std::isfinite(value); }
bool IsFinite(const Vector2& value) { return std::isfinite(value.x) && std::isfinite(value.y); }
bool IsFinite(const Vector3& value) { return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z); }
}

// A value that is not a finite number is refused, its bytes passed over: distances, sizes and
// positions computed from it would be NaN, which no comparison keeps out.
template <typename T>
bool TerrainStreamReader::Read(T& value)
{
    if (GetBytesLeft() < sizeof(T))
        return false;
    if constexpr (std::is_integral_v<T>)
        oFile >> value;
    else
    {
        // Read aside, so a refused value leaves the caller's own in place.
        T read;
        oFile >> read;
        if (!IsFinite(read))
        {
            Log::Warning(LogCategory::kLoadSave, "Terrain value that is not a finite number : refused");
            return false;
        }
        value = read;
    }
    return true;
}

// The template's body is in this source, so a further type needs a line here before other sources
// can link to it.
template bool TerrainStreamReader::Read(uint8&);
template bool TerrainStreamReader::Read(uint16&);
template bool TerrainStreamReader::Read(uint32&);
template bool TerrainStreamReader::Read(float&);
template bool TerrainStreamReader::Read(Vector2&);
template bool TerrainStreamReader::Read(Vector3&);

bool TerrainStreamReader::ReadString(String& value)
{
    value.Empty();
    if (GetBytesLeft() < sizeof(uint32))
        return false;
    // The length prefix takes four of the bytes left: with 20 left, the text may take 16.
    oFile.ReadString(value, GetBytesLeft() - sizeof(uint32));
    return true;
}

bool TerrainStreamReader::OpenSection(TerrainStreamReader& inner)
{
    if (!ObjectRecord::IsSectionWithin(oFile, iEnd))
        return false;
    oFile.BeginReadSection();
    // Only the end is set; `inner` must already be built on the same file and version.
    inner.iEnd = oFile.GetCursor() + oFile.GetCurrentSectionSize();
    return true;
}

void TerrainStreamReader::CloseSection() { oFile.EndReadSection(); }
}
