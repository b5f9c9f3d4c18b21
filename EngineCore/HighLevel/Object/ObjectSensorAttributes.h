#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/Sphere.h"

namespace Quorin::EngineCore
{
class Matrix44;

// Gives its object sensor volumes, spheres and boxes in the object's frame, each with an ID and
// filter bits; the scene sends the objects' AI models an event when two of them touch, and its ray
// queries can hit them. Indices given to the row operations must be below the count.
class ObjectSensorAttributes : public ObjectAttributes
{
public:
    static constexpr uint32 kFlagHasActiveSensor = 0x1;
    static constexpr uint8 kSensorFlagActive = 0x1;
    // The only kind the engine makes, and the only one the scene tests.
    static constexpr uint8 kSensorKindDefault = 2;
    static constexpr uint8 kShapeSphere = 1;
    static constexpr uint8 kShapeBox = 2;

    struct Sensor
    {
        uint8 iFlags = kSensorFlagActive;
        uint8 iID = 0;
        uint8 iKind = kSensorKindDefault;
        uint8 iShape = kShapeSphere;
        uint16 iCategoryBits = 1;
        uint16 iMaskBits = 1;
        // The sphere's centre, or the box's minimum corner.
        Vector3 oCenterOrMin;
        Vector3 oMax;
        float fRadius = 1.0f;

        [[nodiscard]] bool IsActive() const { return (iFlags & kSensorFlagActive) != 0; }
    };

    ObjectSensorAttributes() = default;

    // Every sensor read comes back active, whatever it was when saved.
    bool Load(File& file, uint32 version) override;
    bool Save(File& file) override;
    bool Copy(const Object* source) override;
    // The world box of every sphere and box sensor; false when there is none.
    [[nodiscard]] bool ComputeBoundingBox(Box& box) const override;

    [[nodiscard]] uint32 GetFlags() const { return iFlags; }
    [[nodiscard]] bool HasActiveSensor() const { return (iFlags & kFlagHasActiveSensor) != 0; }
    [[nodiscard]] uint32 GetSensorCount() const { return aSensors.GetCount(); }
    [[nodiscard]] const Sensor& GetSensorAt(uint32 index) const { return aSensors[index]; }
    [[nodiscard]] Sensor& GetSensorAt(uint32 index) { return aSensors[index]; }

    // A new active sphere of radius 1; index -1 and false when the list cannot grow.
    bool AddSensor(int32& index);
    void RemoveSensorAt(uint32 index);
    void RemoveAllSensors();
    void SetSensorIDAt(uint32 index, uint8 id) { aSensors[index].iID = id; }
    void SetSensorShapeAt(uint32 index, uint8 shape);
    void SetSensorActiveAt(uint32 index, bool active);
    void SetSensorSphereAt(uint32 index, const Sphere& sphere);
    void SetSensorBoxAt(uint32 index, const Box& box);
    [[nodiscard]] Sphere GetSensorSphereAt(uint32 index) const;
    // The sphere scaled by the object's own scale, turned and moved to its global placement; the
    // radius takes the mean of the three scale factors.
    [[nodiscard]] Sphere GetSensorWorldSphereAt(uint32 index) const;
    // The box scaled by the object's own scale, in the object's frame.
    [[nodiscard]] Box GetSensorBoxAt(uint32 index) const;
    // Appends a copy of the source object's sensor. A matrix carries the sphere's centre, or the
    // whole box, whose new corners enclose the eight carried ones.
    bool CopySensorFrom(const Object* source, uint32 index, const Matrix44* matrix);

private:
    void UpdateActiveFlag();
    void InvalidateOwnerBounds() const;
    [[nodiscard]] Vector3 GetOwnerScale() const;

    uint32 iFlags = 0;
    Array<Sensor> aSensors;
};
}
