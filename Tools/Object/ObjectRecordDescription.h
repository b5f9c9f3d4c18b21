#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectRecord.h"
#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "Tools/Common/GivenOnce.h"

#include <functional>

namespace Quorin::EngineCore
{
class File;
class ObjectAttributes;
}

namespace Quorin::Tools
{
// Everything an object record can say, as the writer takes it, in any version from 0 to the newest.
// The writer leaves out what the version does not hold. Controller and attribute sections other than
// groups are given as their content; a group's section is made of its children.
struct ObjectRecordDescription
{
    // The record versions from which the writer can say what each option gives.
    static constexpr uint8 kVersionOldestShapeBlock = 23;
    static constexpr uint8 kVersionLightExtraValues = 24;
    // Lights keep their clip mask from this version; they load active whatever their flags before
    // the other.
    static constexpr uint8 kVersionLightClipMask = 45;
    static constexpr uint8 kVersionLightActiveFlag = 18;
    static constexpr uint8 kVersionCameraLayout = 39;
    static constexpr uint8 kVersionSensorFilterBits = 50;
    // The state word's bits a body keeps.
    static constexpr uint16 kBodyStateBits = 0xFE;
    // A byte counts an AI instance's initial values.
    static constexpr uint32 kMostAIInitialValues = 255;
    // A byte counts an object's emitters, another its trails.
    static constexpr uint32 kMostSfxBlocks = 255;

    struct Section
    {
        // The state bit of a controller, or the type bit of an attribute.
        uint32 iBit = 0;
        EngineCore::Array<uint8> aContent;
    };

    // Projector attributes, by default as the engine makes them. Map kinds: 0 none, 1 texture, 2 texture
    // clip, 3 render map, 4 movie, 5 pixel map.
    struct Projector
    {
        uint32 iFlags = 0;
        float fMinClipDistance = 0.1f;
        float fMaxClipDistance = 50.0f;
        float fAspectRatio = 1.0f;
        float fFieldOfView = 0.5235988f;
        float fOrthographicSize = 2.0f;
        // 0xRRGGBBAA.
        uint32 iColor = 0x7F7F7FFF;
        uint8 iMode = 0;
        uint8 iMapKind = 0;
        EngineCore::String sMapName;
        uint16 iClipMask = 0x1;
    };

    // Reflector attributes, by default as the engine makes them; map names empty for none.
    struct Reflector
    {
        float fReflectionMaxDistance = 1000.0f;
        float fRefractionMaxDistance = 1000.0f;
        // 0xRRGGBBAA: reflection clear, refraction clear, reflection fog, refraction fog.
        uint32 aColors[4] = {0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF};
        float fReflectionFogDensity = 0.0f;
        float fRefractionFogDensity = 0.0f;
        EngineCore::String sReflectionMapName;
        EngineCore::String sRefractionMapName;
        uint32 iFlags = 0;
        float fReflectionHeightFogLevel = 0.0f;
        float fRefractionHeightFogLevel = 0.0f;
    };

    // Shape attributes: a mesh instance of the named mesh with per-subset materials (an empty name
    // leaves that subset without one), lightmap coordinates and vertex colours (0xRRGGBBAA, one per
    // vertex of the subset; none: that subset has none).
    struct Shape
    {
        EngineCore::String sMeshName;
        EngineCore::Array<EngineCore::String> aMaterialNames;
        EngineCore::Array<EngineCore::Array<EngineCore::Vector2>> aLightmapUVs;
        EngineCore::Array<EngineCore::Array<uint32>> aVertexColors;
        uint32 iOptions = 0;
        uint8 iOpacity = 255;
        uint16 iLightMask = 0x1;
        uint16 iProjectorMask = 0x1;
    };

    // The object options that add one more each time; an object holds one of each other.
    static GivenOnce::Names GetRepeatingOptions();
    // Whether a geometry of its composite body has some volume: without, the engine builds no body.
    bool bBodyHasVolume = false;
    // The options given for this object (ObjectRecordBuilder takes them).
    GivenOnce oGiven{GetRepeatingOptions(), "the object"};
    // Before version 8 the old kind number (1 camera, 2 shape, 3 group, 5 light, 6 sfx, 7 sensor).
    uint32 iTypeFlags = 0;
    uint8 iVersion = EngineCore::ObjectRecord::kVersion;
    uint32 iID = 0;
    // Shown unless the writer says otherwise: the engine keeps a loaded object's bits as they are.
    uint32 iStateFlags = EngineCore::Object::kFlagVisible;
    // Up to version 16.
    EngineCore::String sName;
    float fActivationDistance = 100.0f;
    float fClipInDistance = 100.0f;
    float fClipOutDistance = 125.0f;
    float fFadeTime = 0.5f;
    uint32 iTransformFlags = EngineCore::Transform::kFlagAllOptions;
    EngineCore::Vector3 oTranslation{0.0f, 0.0f, 0.0f};
    EngineCore::Quaternion oRotation;
    EngineCore::Vector3 oScale{1.0f, 1.0f, 1.0f};
    EngineCore::Vector3 oShear{0.0f, 0.0f, 0.0f};
    EngineCore::String sModelName;
    EngineCore::Array<uint8> aReservedContent;
    // Written for the bits set, in bit order; a bit without content gets an empty section.
    EngineCore::Array<Section> aControllerSections;
    EngineCore::Array<Section> aAttributeSections;
    // The group's section, when the group bit is set.
    EngineCore::Array<ObjectRecordDescription> aChildren;
    // When not negative, written in place of the number of children: the engine's tests of damaged
    // records set it, no tool does.
    int64 iChildCount = -1;
    // From version 44.
    EngineCore::Array<EngineCore::ResourceRef> aReferencedResources;
    // The AI controller's models, in order, each with the initial values of its instance; each change
    // rewrites the controller's section.
    struct AIInitialValue
    {
        EngineCore::String sVariable;
        EngineCore::AIVariable oValue;
    };
    struct AIModelInstance
    {
        EngineCore::String sName;
        EngineCore::Array<AIInitialValue> aValues;
    };
    EngineCore::Array<AIModelInstance> aAIModels;
    // Sensors, in order; each added one rewrites the sensor section. A sphere (shape 1) has its centre
    // and radius, a box (shape 2) its minimum and maximum corners, in the object's space.
    struct Sensor
    {
        uint8 iID = 0;
        uint8 iShape = 1;
        EngineCore::Vector3 oCenterOrMin{0.0f, 0.0f, 0.0f};
        EngineCore::Vector3 oMax{0.0f, 0.0f, 0.0f};
        float fRadius = 1.0f;
        uint16 iCategoryBits = 1;
        uint16 iMaskBits = 1;
    };
    EngineCore::Array<Sensor> aSensors;

    // Camera attributes, by default as the engine makes them; the field of view in radians, the render
    // map's name empty for none.
    struct Camera
    {
        float fFieldOfView = 0.3839724f;
        float fNearDistance = 0.1f;
        float fFarDistance = 1000.0f;
        EngineCore::String sRenderMapName;
        float fMotionBlurFactor = 0.0f;
        float fDepthBlurFactor = 0.0f;
        float fDepthBlurFocusRangeMin = 0.0f;
        float fDepthBlurFocusRangeMax = 9999.0f;
        float fDistortionFactor = 0.0f;
        float fDistortionAmplitude = 0.01f;
        float fDistortionFrequency = 0.15f;
        float fDistortionTiling = 1.0f;
        float fVelocityBlurFactor = 0.0f;
    };
    // The camera last added, which later settings change.
    Camera oCamera;

    void AddAttributeSection(uint32 typeBit, const uint8* bytes, uint32 size);
    void AddControllerSection(uint32 stateBit, const uint8* bytes, uint32 size);
    // The section a controller saves (it opens the section itself), with its state bit.
    void AddSavedController(uint32 stateBit, const std::function<void(EngineCore::File&)>& save);
    void AddReferencedResource(uint8 type, const char* name);
    // An instance of the model, without initial values, in the AI controller's section.
    void AddAIModel(const char* name);
    // An initial value of a variable of the last model added; false when there is none.
    bool AddAIInitialValue(const char* variable, const EngineCore::AIVariable& value);
    // An active sensor, in the sensor attributes' section as records from version 50 hold it; false for
    // an older record or a shape other than a sphere or a box.
    bool AddSensor(const Sensor& sensor);
    // A rigid body of shape 1 sphere (size x the radius), 2 box or 3 capsule (radius, length, axis)
    // with its mass and state word (DYNController::kState* bits), in the dynamics controller's section
    // as the engine's own controller writes it; false for another shape, a mass the controller refuses
    // or a state bit it does not keep.
    bool AddBody(uint8 shape, const EngineCore::Vector3& size, float mass, uint16 state);
    // A collider made from the object's shape, its flags 1 (off while the object is inactive) and 2
    // (always off); false for other bits.
    bool AddCollider(uint32 flags);
    // A navigation controller, whose section the engine writes empty.
    void AddNavigation();
    // An animation controller: the bank it plays, the channel that poses the object (empty: none), its
    // flags (AnimController::Flag) and thinning, by default as the engine makes them.
    struct Animation
    {
        EngineCore::String sBank;
        EngineCore::String sChannel;
        uint32 iFlags = EngineCore::AnimController::kDefaultFlags;
        float fNearUpdateInterval = EngineCore::AnimController::kDefaultNearUpdateInterval;
        float fFarUpdateInterval = EngineCore::AnimController::kDefaultFarUpdateInterval;
        float fNearScreenSize = EngineCore::AnimController::kDefaultScreenSize;
        float fFarScreenSize = EngineCore::AnimController::kDefaultScreenSize;
    };
    // The controller last added, which later settings change (then `UpdateAnimation`).
    Animation oAnimation;
    // An animation controller playing the bank `bank`, posing the object through `channel` when not
    // empty, with the engine's default settings, in place of any earlier one.
    void AddAnimation(const char* bank, const char* channel);
    // The controller's section rewritten from `oAnimation` as the engine's own controller writes it;
    // false when the object has no animation controller.
    bool UpdateAnimation();
    // A sound controller playing the sound bank `sBank` (an "snb" resource), its flags (spatialization,
    // Doppler) and distances from record version 42 on, in its section as the engine's own controller
    // writes it.
    struct Sounds
    {
        EngineCore::String sBank;
        bool bSpatialization = false;
        bool bDopplerEffect = false;
        float fReferenceDistance = 1.0f;
        float fRolloffFactor = 1.0f;
    };
    void AddSounds(const Sounds& sounds);
    // Light attributes in the form of the record's version: kind, colour 0xRRGGBBAA, flags, the clip
    // mask (from version 45) and, with flag 0x20, the extra values (two from version 24, three from 52).
    // Sets the light's type bit in records that hold type bits.
    static constexpr uint16 kDefaultLightClipMask = 0x1;
    static inline const EngineCore::Vector3 kDefaultLightExtraValues{1.0f, 0.3f, 0.01f};
    void AddLight(uint16 kind, uint32 color, uint32 flags, uint16 clipMask = kDefaultLightClipMask,
                  const EngineCore::Vector3& extraValues = kDefaultLightExtraValues);
    // Sfx attributes: emitters playing the particle systems named, and (from version 25) trails.
    struct SfxEmitter
    {
        EngineCore::String sSystem;
        EngineCore::Vector3 vTranslation{0.0f, 0.0f, 0.0f};
        EngineCore::Quaternion oRotation;
    };
    struct SfxTrail
    {
        EngineCore::String sTrail;
        EngineCore::Vector3 vAnchor0{0.0f, 0.0f, 0.0f};
        EngineCore::Vector3 vAnchor1{0.0f, 0.0f, -1.0f};
    };
    // The sfx section of these emitters and trails, in place of any earlier one; sets the type bit.
    void AddSfx(const EngineCore::Array<SfxEmitter>& emitters, const EngineCore::Array<SfxTrail>& trails);
    // One more emitter or trail; each rewrites the sfx section with all those added so far. False past
    // `kMostSfxBlocks` of either.
    bool AddSfxEmitter(const SfxEmitter& emitter);
    bool AddSfxTrail(const SfxTrail& trail);
    // The rotation of the emitter added last (it emits along its -z); false when there is none.
    bool SetLastSfxEmitterRotation(const EngineCore::Quaternion& rotation);
    // One more occluder triangle, in the object's space; each rewrites the occluder section.
    bool AddOccluderTriangle(const EngineCore::Vector3& a, const EngineCore::Vector3& b, const EngineCore::Vector3& c);
    // Projector attributes in the form of the record's version: none before 38, no clip mask before 47.
    // Sets the projector's type bit with its section; false for a record older than the section.
    bool AddProjector(const Projector& projector);
    // Reflector attributes in the form of the record's version: the refraction map from 28, the
    // refraction distance, colours and fog densities from 32, the flags and fog levels from 34.
    void AddReflector(const Reflector& reflector);
    // Shape attributes in the form of the record's version; false before version 23, whose mesh
    // instance blocks the tools do not write.
    bool AddShape(const Shape& shape);
    ObjectRecordDescription& AddChild();
    // Camera attributes as the engine saves them (field of view in radians); false for a record older
    // than that layout. The camera becomes `oCamera`.
    bool AddCamera(const Camera& camera);
    // Before writing, the record (not its children) made whole: each kind whose empty form the engine
    // reads (a shape without a mesh, sfx, sensors, occluders) gets it when its type bit is set without content. False, with the
    // bit, when a type bit (`typeBit`) or a controller's state bit (`stateBit`) is set without content
    // or leaves out content the record has; the other bit 0.
    bool Complete(uint32& typeBit, uint32& stateBit);
    // The type bits the engine reads from `iTypeFlags`, an old kind number before version 8.
    uint32 GetTypeBits() const;

private:
    EngineCore::Array<SfxEmitter> aSfxEmitters;
    EngineCore::Array<SfxTrail> aSfxTrails;
    EngineCore::Array<EngineCore::Vector3> aOccluderVertices;

    void WriteAISection();
    // The animation controller's section from `oAnimation`, in place of any earlier one.
    void WriteAnimationSection();
    // The section of attributes `typeBit`, in place of any earlier one.
    void ReplaceAttributeSection(uint32 typeBit, const uint8* bytes, uint32 size);
    // The section of attributes `typeBit` as the engine's own attributes save it, in place of any
    // earlier one; sets the type bit. False when the attributes cannot save.
    bool SetAttributeSection(uint32 typeBit, EngineCore::ObjectAttributes& attributes);
};
}
