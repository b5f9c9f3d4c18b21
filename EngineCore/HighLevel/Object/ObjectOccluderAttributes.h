#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Foundation/Box.h"

namespace Quorin::EngineCore
{
// Gives its object an occluder shape: triangles in the object's local space that hide what lies
// behind them, and the local box that holds them.
class ObjectOccluderAttributes : public ObjectAttributes
{
public:
    struct Triangle
    {
        Vector3 aVertices[3];
    };

    ObjectOccluderAttributes() = default;

    // Triangles are added to those present; an object loads into fresh attributes.
    bool Load(File& file, uint32 version) override;
    bool Save(File& file) override;
    bool Copy(const Object* source) override;
    // The local box carried to world space; false, with a zero box, while the local box is all zero.
    [[nodiscard]] bool ComputeBoundingBox(Box& box) const override;

    // False when the list cannot grow.
    bool AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c);
    void ComputeLocalBox();
    [[nodiscard]] uint32 GetTriangleCount() const { return aTriangles.GetCount(); }
    [[nodiscard]] const Triangle& GetTriangleAt(uint32 index) const { return aTriangles[index]; }
    [[nodiscard]] const Box& GetLocalBox() const { return oLocalBox; }

private:
    Array<Triangle> aTriangles;
    Box oLocalBox;
};
}
