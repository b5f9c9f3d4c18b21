#pragma once

#include "EngineCore/HighLevel/Dynamics/DYNJointTable.h"
#include "EngineCore/HighLevel/Dynamics/DYNOwner.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

struct dxBody;
struct dxGeom;
struct dxWorld;
struct dxSpace;
struct dMass;

namespace Quorin::EngineCore
{
class File;

// The rigid body of one object: what the body is (shape, mass, material, damping, limits, filter),
// the requests made between frames, and the steps its scene's dynamics manager drives it through.
class DYNController
{
public:
    // Change flags: pending work that the next stepped frame hands to the body.
    static constexpr uint32 kChangeMass = 0x1;
    static constexpr uint32 kChangeFriction = 0x2;
    static constexpr uint32 kChangeSoftness = 0x4;
    static constexpr uint32 kChangeBounce = 0x8;
    static constexpr uint32 kChangeBounceThreshold = 0x10;
    static constexpr uint32 kChangeLinearDamping = 0x20;
    static constexpr uint32 kChangeAngularDamping = 0x40;
    static constexpr uint32 kChangeLinearSpeedLimit = 0x80;
    static constexpr uint32 kChangeLinearVelocity = 0x100;
    static constexpr uint32 kChangeAngularSpeedLimit = 0x200;
    static constexpr uint32 kChangeAngularVelocity = 0x400;
    static constexpr uint32 kChangeGuardBox = 0x800;
    static constexpr uint32 kChangeDynamics = 0x1000;
    static constexpr uint32 kChangeCollisions = 0x2000;
    static constexpr uint32 kChangeRotations = 0x4000;
    static constexpr uint32 kChangeGuardBoxSwitch = 0x8000;
    static constexpr uint32 kChangeGravity = 0x10000;
    static constexpr uint32 kChangeAutoIdle = 0x20000;
    static constexpr uint32 kChangeAutoIdleLinearThreshold = 0x40000;
    static constexpr uint32 kChangeAutoIdleAngularThreshold = 0x80000;
    static constexpr uint32 kChangeAutoIdleTime = 0x100000;
    static constexpr uint32 kChangeIdle = 0x200000;
    static constexpr uint32 kChangeKinematic = 0x400000;
    static constexpr uint32 kChangeObjectMoved = 0x800000;
    static constexpr uint32 kChangeCollisionBits = 0x1000000;
    static constexpr uint32 kChangeRebuildBody = 0x2000000;
    static constexpr uint32 kChangeRebuildJoints = 0x4000000;
    static constexpr uint32 kChangeAll = 0xFFFFFFFF;
    static constexpr uint32 kChangeInitial = kChangeAll & ~(kChangeRebuildBody | kChangeRebuildJoints);

    // State switches.
    static constexpr uint16 kStateDynamics = 0x2;
    static constexpr uint16 kStateCollisions = 0x4;
    static constexpr uint16 kStateRotations = 0x8;
    static constexpr uint16 kStateGuardBox = 0x10;
    static constexpr uint16 kStateGravity = 0x20;
    static constexpr uint16 kStateAutoIdle = 0x40;
    static constexpr uint16 kStateIdle = 0x80;
    static constexpr uint16 kStateKinematic = 0x100;

    enum ShapeKind : uint8
    {
        kShapeNone,
        kShapeSphere,
        kShapeBox,
        kShapeCapsule,
        kShapeComposite
    };

    // The largest float as a mass means a kinematic body.
    static constexpr float kKinematicMass = 3.4028235e38f;
    // Limits at or above this are never applied.
    static constexpr float kNoLinearSpeedLimit = 9999.0f;

    // One geometry of a composite body.
    struct Geom
    {
        uint16 iValue = 0;
        uint8 iKind = kShapeNone;
        Vector3 oSize;
        Vector3 oOffset;
    };

    // A contact as this body saw it: the normal points away from the other geom.
    struct Contact
    {
        Vector3 oPosition;
        Vector3 oNormal;
        DYNOwner* pOther = nullptr;
    };

    explicit DYNController(DYNOwner* owner);
    ~DYNController();
    DYNController(const DYNController&) = delete;
    DYNController& operator=(const DYNController&) = delete;

    [[nodiscard]] DYNOwner* GetOwner() const { return pOwner; }
    [[nodiscard]] uint32 GetChangeFlags() const { return iChangeFlags; }
    [[nodiscard]] uint16 GetState() const { return iState; }
    [[nodiscard]] bool IsStateSet(uint16 bit) const { return (iState & bit) != 0; }
    [[nodiscard]] uint8 GetShapeKind() const { return iShapeKind; }
    [[nodiscard]] const Vector3& GetShapeSize() const { return oShapeSize; }
    [[nodiscard]] dxBody* GetBody() const { return pBody; }
    [[nodiscard]] uint8 GetSkippedSteps() const { return iSkippedSteps; }

    // Shape --------------------------------------------------------------------------------------------
    // Why the library cannot take a geometry of this kind and size (a capsule's axis in z: 0, 1 or 2),
    // or, with `whole`, a body of that geometry alone, which needs inertia; nullptr when it can. Every
    // shape a script, a record or a tool gives passes here: the library ends the process on the rest.
    [[nodiscard]] static const char* FindShapeFault(uint8 kind, const Vector3& size, bool whole);
    // The same for a geometry of a composite body, whose offset must also lie in the world.
    [[nodiscard]] static const char* FindGeometryFault(uint8 kind, const Vector3& size, const Vector3& offset);
    // A refused shape leaves the body as it was, with a line naming the object.
    bool CreateSphereBody(float radius);
    bool CreateBoxBody(const Vector3& size);
    bool CreateCapsuleBody(float radius, float length, uint8 axis);
    bool CreateCompositeBody();
    bool AddCompositeBodySphereGeometry(float radius, const Vector3& offset);
    bool AddCompositeBodyBoxGeometry(const Vector3& size, const Vector3& offset);
    bool AddCompositeBodyCapsuleGeometry(float radius, float length, uint8 axis, const Vector3& offset);
    bool FinalizeCompositeBody();
    void DestroyBody(bool clearShape, bool destroyJoints, bool clearGeometries);
    [[nodiscard]] uint32 GetCompositeGeometryCount() const { return aGeometries.GetCount(); }
    [[nodiscard]] const Vector3& GetCompositeCenter() const { return oCompositeCenter; }

    // Parameters: each stores its value and raises its change flag ----------------------------------
    // A value that is not finite is refused with a log line, as is a mass of 0 or below: the body
    // keeps the value it has.
    void SetMass(float mass);
    [[nodiscard]] float GetMass() const { return fMass; }
    void SetKinematic(bool kinematic);
    void SetFriction(float v);
    [[nodiscard]] float GetFriction() const { return fFriction; }
    void SetSoftness(float v) { StoreAtLeastZero(fSoftness, v, kChangeSoftness, "softness"); }
    [[nodiscard]] float GetSoftness() const { return fSoftness; }
    void SetBounce(float v) { StoreAtLeastZero(fBounce, v, kChangeBounce, "bounce"); }
    [[nodiscard]] float GetBounce() const { return fBounce; }
    void SetBounceThreshold(float v) { StoreAtLeastZero(fBounceThreshold, v, kChangeBounceThreshold, "bounce threshold"); }
    [[nodiscard]] float GetBounceThreshold() const { return fBounceThreshold; }
    void SetLinearDamping(const Vector3& v);
    [[nodiscard]] const Vector3& GetLinearDamping() const { return oLinearDamping; }
    void SetAngularDamping(const Vector3& v);
    [[nodiscard]] const Vector3& GetAngularDamping() const { return oAngularDamping; }
    void SetLinearSpeedLimit(float v) { StoreAtLeastZero(fLinearSpeedLimit, v, kChangeLinearSpeedLimit, "linear speed limit"); }
    [[nodiscard]] float GetLinearSpeedLimit() const { return fLinearSpeedLimit; }
    void SetAngularSpeedLimit(float v) { StoreAtLeastZero(fAngularSpeedLimit, v, kChangeAngularSpeedLimit, "angular speed limit"); }
    [[nodiscard]] float GetAngularSpeedLimit() const { return fAngularSpeedLimit; }
    void SetLinearVelocity(const Vector3& v);
    [[nodiscard]] const Vector3& GetLinearVelocity() const { return oLinearVelocity; }
    // Past a float's range, the largest float.
    [[nodiscard]] float GetLinearSpeed() const;
    void SetAngularVelocity(const Vector3& v);
    [[nodiscard]] const Vector3& GetAngularVelocity() const { return oAngularVelocity; }
    void SetGuardBox(const Vector3& min, const Vector3& max);
    void EnableDynamics(bool on) { Switch(kStateDynamics, on, kChangeDynamics); }
    void EnableCollisions(bool on) { Switch(kStateCollisions, on, kChangeCollisions); }
    void EnableRotations(bool on) { Switch(kStateRotations, on, kChangeRotations); }
    void EnableGuardBox(bool on) { Switch(kStateGuardBox, on, kChangeGuardBoxSwitch); }
    void EnableGravity(bool on) { Switch(kStateGravity, on, kChangeGravity); }
    void EnableAutoIdle(bool on) { Switch(kStateAutoIdle, on, kChangeAutoIdle); }
    void SetIdle(bool on) { Switch(kStateIdle, on, kChangeIdle); }
    void SetCollisionCategoryBit(uint32 bit, bool on) { SetFilterBit(iCategoryBits, bit, on); }
    void SetCollisionMaskBit(uint32 bit, bool on) { SetFilterBit(iMaskBits, bit, on); }
    [[nodiscard]] uint16 GetCategoryBits() const { return iCategoryBits; }
    [[nodiscard]] uint16 GetMaskBits() const { return iMaskBits; }
    void SetAutoIdleLinearThreshold(float v);
    void SetAutoIdleAngularThreshold(float v);
    void SetAutoIdleTime(float v);
    void SetOffset(const Vector3& offset);
    [[nodiscard]] const Vector3& GetOffset() const { return oBodyOffset; }

    // Requests, in global space, summed until the body takes them; one that would leave the sum
    // without a finite value is refused.
    void AddForce(const Vector3& v) { AddRequest(oForce, v, "force"); }
    void AddTorque(const Vector3& v) { AddRequest(oTorque, v, "torque"); }
    void AddLinearImpulse(const Vector3& v) { AddRequest(oLinearImpulse, v, "linear impulse"); }
    void AddAngularImpulse(const Vector3& v) { AddRequest(oAngularImpulse, v, "angular impulse"); }

    // Contacts of the last step that had any.
    [[nodiscard]] uint32 GetContactCount() const { return aLastContacts.GetCount(); }
    [[nodiscard]] const Contact& GetContactAt(uint32 index) const { return aLastContacts[index]; }
    [[nodiscard]] float GetTimeSinceLastCollision() const { return fTimeSinceLastCollision; }
    // The scene's near callback records a contact of the step running.
    void AddStepContact(const Contact& contact);

    // Joints, by the CRC-32 of their name ------------------------------------------------------------
    // Each holds a reference on its other object (null: the world). False without a shape or when the
    // key is taken.
    using Joint = DYNJoint;
    bool CreateBallJoint(uint32 key, DYNOwner* other) { return CreateJoint(key, DYNJoint::kTypeBall, other); }
    bool CreateHingeJoint(uint32 key, DYNOwner* other) { return CreateJoint(key, DYNJoint::kTypeHinge, other); }
    bool CreateHinge2Joint(uint32 key, DYNOwner* other) { return CreateJoint(key, DYNJoint::kTypeHinge2, other); }
    bool CreateSliderJoint(uint32 key, DYNOwner* other) { return CreateJoint(key, DYNJoint::kTypeSlider, other); }
    bool CreateUniversalJoint(uint32 key, DYNOwner* other) { return CreateJoint(key, DYNJoint::kTypeUniversal, other); }
    void DestroyJoint(uint32 key) { oJoints.Destroy(key); }
    void DestroyAllJoints() { oJoints.DestroyAll(); }
    [[nodiscard]] uint32 GetJointCount() const { return oJoints.GetCount(); }
    [[nodiscard]] const DYNJoint* GetJoint(uint32 key) const { return oJoints.Get(key); }

    // Setters do nothing for an unknown key or a joint of another type. Anchors and axes are in the
    // object's frame and reach only joints built afterwards; limits reach built joints at the next
    // stepped frame.
    void SetBallJointAnchor(uint32 key, const Vector3& v) { SetJointVector(key, DYNJoint::kTypeBall, DYNJoint::kAnchor, v); }
    void SetHingeJointAnchor(uint32 key, const Vector3& v) { SetJointVector(key, DYNJoint::kTypeHinge, DYNJoint::kAnchor, v); }
    void SetHingeJointAxis(uint32 key, const Vector3& v) { SetJointVector(key, DYNJoint::kTypeHinge, DYNJoint::kAxis1, v); }
    void SetHingeJointAxisAngleLimitMin(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeHinge, DYNJoint::kLowStop1, v, kClampAngle); }
    void SetHingeJointAxisAngleLimitMax(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeHinge, DYNJoint::kHighStop1, v, kClampAngle); }
    void SetHingeJointAxisAngleLimitERP(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeHinge, DYNJoint::kStopERP1, v, kClampUnit); }
    void SetHingeJointAxisAngleLimitCFM(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeHinge, DYNJoint::kStopCFM1, v, kClampUnit); }
    void SetHinge2JointAnchor(uint32 key, const Vector3& v) { SetJointVector(key, DYNJoint::kTypeHinge2, DYNJoint::kAnchor, v); }
    void SetHinge2JointAxis1(uint32 key, const Vector3& v) { SetJointVector(key, DYNJoint::kTypeHinge2, DYNJoint::kAxis1, v); }
    void SetHinge2JointAxis2(uint32 key, const Vector3& v) { SetJointVector(key, DYNJoint::kTypeHinge2, DYNJoint::kAxis2, v); }
    void SetHinge2JointAxis1AngleLimitMin(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeHinge2, DYNJoint::kLowStop1, v, kClampAngle); }
    void SetHinge2JointAxis1AngleLimitMax(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeHinge2, DYNJoint::kHighStop1, v, kClampAngle); }
    void SetHinge2JointAxis1AngleLimitERP(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeHinge2, DYNJoint::kStopERP1, v, kClampUnit); }
    void SetHinge2JointAxis1AngleLimitCFM(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeHinge2, DYNJoint::kStopCFM1, v, kClampUnit); }
    void SetHinge2JointAxis2MotorSpeedLimit(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeHinge2, DYNJoint::kMotorSpeed2, v, kClampNone); }
    void SetHinge2JointAxis2MotorAcceleration(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeHinge2, DYNJoint::kMotorForce2, v, kClampPositive); }
    void SetHinge2JointAxis1SuspensionERP(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeHinge2, DYNJoint::kSuspensionERP, v, kClampUnit); }
    void SetHinge2JointAxis1SuspensionCFM(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeHinge2, DYNJoint::kSuspensionCFM, v, kClampUnit); }
    void SetSliderJointAxis(uint32 key, const Vector3& v) { SetJointVector(key, DYNJoint::kTypeSlider, DYNJoint::kAxis1, v); }
    void SetSliderJointAxisExtensionLimitMin(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeSlider, DYNJoint::kLowStop1, v, kClampNone); }
    void SetSliderJointAxisExtensionLimitMax(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeSlider, DYNJoint::kHighStop1, v, kClampNone); }
    void SetSliderJointAxisExtensionLimitERP(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeSlider, DYNJoint::kStopERP1, v, kClampUnit); }
    void SetSliderJointAxisExtensionLimitCFM(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeSlider, DYNJoint::kStopCFM1, v, kClampUnit); }
    void SetSliderJointAxisExtensionLimitBounce(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeSlider, DYNJoint::kStopBounce, v, kClampUnit); }
    void SetUniversalJointAnchor(uint32 key, const Vector3& v) { SetJointVector(key, DYNJoint::kTypeUniversal, DYNJoint::kAnchor, v); }
    void SetUniversalJointAxis1(uint32 key, const Vector3& v) { SetJointVector(key, DYNJoint::kTypeUniversal, DYNJoint::kAxis1, v); }
    void SetUniversalJointAxis2(uint32 key, const Vector3& v) { SetJointVector(key, DYNJoint::kTypeUniversal, DYNJoint::kAxis2, v); }
    void SetUniversalJointAxis1AngleLimitMin(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeUniversal, DYNJoint::kLowStop1, v, kClampAngle); }
    void SetUniversalJointAxis1AngleLimitMax(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeUniversal, DYNJoint::kHighStop1, v, kClampAngle); }
    void SetUniversalJointAxis1AngleLimitERP(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeUniversal, DYNJoint::kStopERP1, v, kClampUnit); }
    void SetUniversalJointAxis1AngleLimitCFM(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeUniversal, DYNJoint::kStopCFM1, v, kClampUnit); }
    void SetUniversalJointAxis2AngleLimitMin(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeUniversal, DYNJoint::kLowStop2, v, kClampAngle); }
    void SetUniversalJointAxis2AngleLimitMax(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeUniversal, DYNJoint::kHighStop2, v, kClampAngle); }
    void SetUniversalJointAxis2AngleLimitERP(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeUniversal, DYNJoint::kStopERP2, v, kClampUnit); }
    void SetUniversalJointAxis2AngleLimitCFM(uint32 key, float v) { SetJointParameter(key, DYNJoint::kTypeUniversal, DYNJoint::kStopCFM2, v, kClampUnit); }

    // Frame, driven by the scene's dynamics manager ----------------------------------------------------
    void RebuildBody(dxWorld* world, dxSpace* space);
    void ApplyChanges(float dt);
    void PreStep(float step);
    void PostStep(float step);
    void Interpolate(float fraction);
    // A frame without a step: its time passes since the last contact all the same, which counts the
    // game's seconds however coarse the steps are beside the frames.
    void MarkSkippedStep(float frameTime)
    {
        ++iSkippedSteps;
        fTimeSinceLastCollision += frameTime;
    }
    // With `force` the body is placed even where the object has not moved since the last frame.
    void SyncBodyFromObject(bool force = false);
    void StorePose();
    void ApplyInterpolatedPose(float fraction);
    [[nodiscard]] const Vector3& GetInterpolatedPosition() const { return oInterpolatedPosition; }
    [[nodiscard]] const Quaternion& GetInterpolatedRotation() const { return oInterpolatedRotation; }

    void OnObjectUpdate() { iChangeFlags |= kChangeObjectMoved; }
    void Reinit();
    void Copy(const DYNController& other);
    // The controller's section of the object record; records up to version 30 leave it shapeless.
    bool Load(File& file, uint32 version);
    bool Save(File& file);

private:
    using Clamp = DYNJointTable::Clamp;
    static constexpr Clamp kClampNone = DYNJointTable::kClampNone;
    static constexpr Clamp kClampAngle = DYNJointTable::kClampAngle;
    static constexpr Clamp kClampUnit = DYNJointTable::kClampUnit;
    static constexpr Clamp kClampPositive = DYNJointTable::kClampPositive;
    bool CreateJoint(uint32 key, uint8 type, DYNOwner* other);
    void SetJointParameter(uint32 key, uint8 type, DYNJoint::Parameter parameter, float value, Clamp clamp)
    {
        oJoints.SetParameter(key, type, parameter, value, clamp);
    }
    void SetJointVector(uint32 key, uint8 type, DYNJoint::Vector vector, const Vector3& value) { oJoints.SetVector(key, type, vector, value); }
    // The record's fields after the shape, in their order, for reading and writing alike.
    template <typename Transfer>
    void TransferRecordBody(File& file, uint32 version, Transfer&& transfer);
    // Whether every number of the record's body settings at the cursor is finite; the cursor stays.
    bool RecordBodyIsFinite(File& file, uint32 version);
    // Stores a finite value and raises its change flag; one that is not finite is refused with a line.
    template <typename T>
    void StoreFinite(T& field, const T& value, uint32 change, const char* what);
    // max(0, value) into the field (a NaN gives 0); false, with the field kept, when that is not finite.
    static bool TakeAtLeastZero(float& field, float value, const char* what);
    void StoreAtLeastZero(float& field, float value, uint32 change, const char* what);
    void StoreDamping(Vector3& field, const Vector3& v, uint32 change, const char* what);
    static void AddRequest(Vector3& sum, const Vector3& v, const char* what);
    static constexpr uint8 kPlacementPosition = 0x1;
    static constexpr uint8 kPlacementRotation = 0x2;
    template <typename Value>
    bool AcceptPlacement(const char* what, const Value& value, uint8 part);
    void Switch(uint16 bit, bool on, uint32 change);
    void SetFilterBit(uint16& bits, uint32 bit, bool on);
    bool SetShape(uint8 kind, const Vector3& size, bool rebuild);
    // "Dynamics <what> of <object> refused (<why>)".
    void LogRefused(const char* what, const char* why) const;
    bool AddGeometry(uint8 kind, const Vector3& size, const Vector3& offset);
    void ComputeMass();
    bool CreateGeoms(dxSpace* space);
    // Whether the body's position, rotation and velocities are finite as the engine reads them (floats).
    [[nodiscard]] bool BodyStateIsFinite() const;
    // Back to the pose the body had before the step that left it without finite numbers, at rest.
    void RestoreStepStartPose();
    void ForEachGeom(void (*f)(dxGeom*, DYNController&));
    [[nodiscard]] Vector3 GetBodyCenterOffset() const;

    DYNOwner* pOwner;
    uint32 iChangeFlags = kChangeInitial;
    uint16 iState = kStateRotations | kStateGravity;
    uint8 iShapeKind = kShapeNone;
    uint8 iSkippedSteps = 0;
    uint8 iRefusedPlacement = 0;
    uint16 iCategoryBits = 1;
    uint16 iMaskBits = 1;
    float fAutoIdleLinearThreshold = 0.01f;
    float fAutoIdleAngularThreshold = 0.01f;
    float fAutoIdleTime = 0.1f;
    float fMass = 75.0f;
    float fFriction = 1.0f;
    float fSoftness = 1e-5f;
    float fBounce = 0.0f;
    float fBounceThreshold = 0.0f;
    Vector3 oLinearDamping = Vector3(0.01f, 0.01f, 0.01f);
    Vector3 oAngularDamping = Vector3(0.01f, 0.01f, 0.01f);
    Vector3 oShapeSize = Vector3(1.0f, 1.0f, 1.0f);
    Vector3 oLinearImpulse;
    Vector3 oAngularImpulse;
    Vector3 oForce;
    Vector3 oTorque;
    Vector3 oLinearVelocity;
    Vector3 oAngularVelocity;
    float fLinearSpeedLimit = kNoLinearSpeedLimit;
    float fAngularSpeedLimit = 999.0f;
    Vector3 oPreviousPosition;
    Quaternion oPreviousRotation;
    Vector3 oCurrentPosition;
    Quaternion oCurrentRotation;
    Vector3 oInterpolatedPosition;
    Quaternion oInterpolatedRotation;
    Vector3 oGuardBoxMin = Vector3(-9999.0f, -9999.0f, -9999.0f);
    Vector3 oGuardBoxMax = Vector3(9999.0f, 9999.0f, 9999.0f);
    Vector3 oBodyOffset;
    DYNJointTable oJoints;
    Array<Geom, kMemoryTagDynamics> aGeometries;
    Vector3 oCompositeCenter;
    Array<Contact, kMemoryTagDynamics> aStepContacts;
    Array<Contact, kMemoryTagDynamics> aLastContacts;
    float fTimeSinceLastCollision = 0.0f;
    dxBody* pBody = nullptr;
    dMass* pMass = nullptr;
    // The body's pose before the step running, in the library's numbers: finite, as every step ends so.
    double aStepStartPosition[3] = {};
    double aStepStartRotation[4] = {1.0, 0.0, 0.0, 0.0};
    // Set while steps one after another leave the body without finite numbers: the line is said once.
    bool bStepRestored = false;
};
}
