/*
 * Holds an occluder's triangles in local space together with the box around them, and moves both
 * to and from files. Load checks the stored count against the bytes present, appends the triangles
 * and then recomputes the box. ComputeBoundingBox only carries that kept box to world space and
 * never looks at the triangles.
 */
#include "EngineCore/HighLevel/Object/ObjectOccluderAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <algorithm>

namespace Quorin::EngineCore
{
namespace
{
// Three vertices of three floats, 36 bytes in the file.
constexpr uint32 kTriangleSize = 3 * 3 * sizeof(float);
}

// Leaves the local box as it was: call ComputeLocalBox after the last triangle, as Load does.
bool ObjectOccluderAttributes::AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c)
{
    Triangle triangle;
    triangle.aVertices[0] = a;
    triangle.aVertices[1] = b;
    triangle.aVertices[2] = c;
    return aTriangles.Add(triangle) != kNotFound;
}

void ObjectOccluderAttributes::ComputeLocalBox()
{
    if (!aTriangles.GetCount())
    {
        oLocalBox = Box();
        return;
    }
    // Starts as a point on the first vertex, so the origin is not drawn into a box that lies away
    // from it.
    oLocalBox = Box(aTriangles[0].aVertices[0], aTriangles[0].aVertices[0]);
    for (const Triangle& triangle : aTriangles)
        for (const Vector3& vertex : triangle.aVertices)
            oLocalBox.Merge(Box(vertex, vertex));
}

bool ObjectOccluderAttributes::Load(File& file, uint32)
{
    if (!file.BeginReadSection())
        return false;
    // A section's size comes from the data too: only the bytes really there count.
    const uint32 remaining = file.GetDataSize() - file.GetCursor();
    const uint32 sectionSize = std::min(file.GetCurrentSectionSize(), remaining);
    uint32 count = 0;
    file >> count;
    // The count comes from the data: it must fit in the section before any room is made for it.
    const uint64 needed = uint64(count) * kTriangleSize + sizeof(uint32);
    // Two triangles need 2 * 36 + 4 = 76 bytes. The sum is made in 64 bits because a count of
    // 119304648 would wrap to 36 bytes in 32 and pass.
    if (needed > sectionSize)
    {
        Log::WarningF(LogCategory::kLoadSave, "Occluder section holds %u bytes, too few for %u triangles : ignored", sectionSize, count);
        // Loading goes on with no triangles, so the section is still closed and the object's other
        // data can be read.
        count = 0;
    }
    aTriangles.Reserve(aTriangles.GetCount() + count);
    for (uint32 i = 0; i < count; ++i)
    {
        Vector3 vertices[3];
        file >> vertices[0] >> vertices[1] >> vertices[2];
        AddTriangle(vertices[0], vertices[1], vertices[2]);
    }
    file.EndReadSection();
    ComputeLocalBox();
    return true;
}

bool ObjectOccluderAttributes::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    file << aTriangles.GetCount();
    for (const Triangle& triangle : aTriangles)
        file << triangle.aVertices[0] << triangle.aVertices[1] << triangle.aVertices[2];
    return file.EndWriteSection();
}

bool ObjectOccluderAttributes::Copy(const Object* source)
{
    const ObjectOccluderAttributes* other = source ? source->GetOccluderAttributes() : nullptr;
    // Copying from itself must stop here, before RemoveAll empties the very list to be copied.
    if (other == this)
        return true;
    aTriangles.RemoveAll();
    if (other)
    {
        aTriangles = other->aTriangles;
        oLocalBox = other->oLocalBox;
    }
    return true;
}

bool ObjectOccluderAttributes::ComputeBoundingBox(Box& box) const
{
    const Object* owner = GetOwner();
    if (oLocalBox.IsZero() || !owner)
    {
        box = Box();
        return false;
    }
    box = CarryToWorld(oLocalBox);
    return true;
}
}
