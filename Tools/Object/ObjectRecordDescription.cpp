/*
 * Turns an object's settings into the bytes of its record's attribute and controller sections,
 * kept as pairs of bit and content beside the flags that announce them. Some contents are written
 * field by field to a file in memory; others come from setting up the engine's own class and
 * saving it, with the leading size cut off. Sensors, emitters, trails, occluder triangles and AI
 * models are also kept as lists, from which their section is rebuilt after a change. The layouts
 * follow iVersion at the moment of the call, so it has to be set before content is added. Complete
 * comes last, filling in default sections and finding flags and content that disagree.
 */
#include "Tools/Object/ObjectRecordDescription.h"

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectOccluderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Core/File.h"

namespace Quorin::Tools
{
namespace
{
// The AI controller's section: its version, the instance count, then each model's name and its
// initial values.
constexpr uint8 kAISectionVersion = 3;

// AddSensor writes this kind for each sensor, whatever its shape.
constexpr uint8 kSensorKindDefault = 2;
constexpr uint8 kSensorShapeSphere = 1;
constexpr uint8 kSensorShapeBox = 2;

// With their flag, lights carry three extra values from this version (two before).
constexpr uint8 kVersionLightThirdExtraValue = 52;

// A section starts with its size.
constexpr uint32 kSectionSizeBytes = 4;

// The mesh instance's entries are tagged present or empty.
constexpr uint8 kEntryPresent = 255;
// An empty entry is this byte alone, with nothing after it.
constexpr uint8 kEntryEmpty = 0;

// A per-subset buffer entry of the mesh instance block: `count` vertices of `format`, each filled by
// `fill` (buffer, vertex) through a write lock. False, with nothing written, for no vertices.
template <typename Fill>
bool WriteBufferEntry(uint8 format, uint32 count, EngineCore::File& file, Fill fill)
{
    using EngineCore::GFXVertexBuffer;
    // Creation comes before the first byte is written, so after a failure the caller can still put
    // an empty entry in this place.
    GFXVertexBuffer* buffer = nullptr;
    if (!count || !GFXVertexBuffer::Create(format, GFXVertexBuffer::kDynamicStatic, 0, count, buffer, nullptr))
        return false;
    const bool locked = buffer->Lock(GFXVertexBuffer::kLockWrite, 0, 0, 0);
    for (uint32 i = 0; locked && i < count; ++i)
        fill(*buffer, i);
    if (locked)
        buffer->Unlock();
    file << kEntryPresent;
    // The buffer exists only to be saved in the engine's own form, and is released as soon as its
    // bytes are in the file.
    buffer->Save(file);
    buffer->Release();
    return true;
}

bool WriteLightmapUVs(const EngineCore::Array<EngineCore::Vector2>& coordinates, EngineCore::File& file)
{
    return WriteBufferEntry(EngineCore::GFXMeshInstance::kLightmapUVFormat, coordinates.GetCount(), file,
                            [&coordinates](EngineCore::GFXVertexBuffer& buffer, uint32 i)
                            { *buffer.GetLockedComponent<EngineCore::Vector2>(i, EngineCore::GFXVertexBuffer::kTexCoord0) = coordinates[i]; });
}

// Per-instance colours: red, green, blue and alpha bytes a vertex.
bool WriteVertexColors(const EngineCore::Array<uint32>& colors, EngineCore::File& file)
{
    return WriteBufferEntry(EngineCore::GFXMeshInstance::kColorFormat, colors.GetCount(), file,
                            [&colors](EngineCore::GFXVertexBuffer& buffer, uint32 i)
                            {
                                uint8* bytes = buffer.GetLockedComponent<uint8>(i, EngineCore::GFXVertexBuffer::kColor);
                                // Takes the highest byte first, so 0x11223344 is stored as 11 22
                                // 33 44 whatever the machine's byte order.
                                for (uint32 b = 0; b < 4; ++b)
                                    bytes[b] = uint8(colors[i] >> (24 - 8 * b));
                            });
}

// Presence is all that counts: a section with no bytes, such as the one Complete gives an old
// shape, is found too.
bool HasSection(const EngineCore::Array<ObjectRecordDescription::Section>& sections, uint32 bit)
{
    for (const ObjectRecordDescription::Section& section : sections)
        if (section.iBit == bit)
            return true;
    return false;
}

// Removes all sections with the bit, not just the first. After a removal another section stands at
// index i, so the index steps back to test it; at 0 the unsigned index wraps and the loop's
// increment brings it back to 0.
void RemoveSections(EngineCore::Array<ObjectRecordDescription::Section>& sections, uint32 bit)
{
    for (uint32 i = 0; i < sections.GetCount(); ++i)
        if (sections[i].iBit == bit)
            sections.RemoveAt(i--);
}

// Copies the bytes, so the caller's file in memory may go afterwards. A null pointer is fine with
// size 0. An earlier section with the same bit is left in place; callers that want one section
// remove the old one first.
void AddSection(EngineCore::Array<ObjectRecordDescription::Section>& sections, uint32 bit, const uint8* bytes, uint32 size)
{
    ObjectRecordDescription::Section section;
    section.iBit = bit;
    for (uint32 i = 0; i < size; ++i)
        section.aContent.Add(bytes[i]);
    sections.Add(section);
}
}

void ObjectRecordDescription::AddAttributeSection(uint32 typeBit, const uint8* bytes, uint32 size) { AddSection(aAttributeSections, typeBit, bytes, size); }

// The new section goes to the end of the list. `bytes` must not point into the section being
// replaced, because that one is removed before the copy is made.
void ObjectRecordDescription::ReplaceAttributeSection(uint32 typeBit, const uint8* bytes, uint32 size)
{
    RemoveSections(aAttributeSections, typeBit);
    AddAttributeSection(typeBit, bytes, size);
}

void ObjectRecordDescription::AddControllerSection(uint32 stateBit, const uint8* bytes, uint32 size) { AddSection(aControllerSections, stateBit, bytes, size); }

void ObjectRecordDescription::AddReferencedResource(uint8 type, const char* name)
{
    EngineCore::ResourceRef ref;
    ref.iType = type;
    ref.sName = name;
    aReferencedResources.Add(ref);
}

// Appends a model even if its name is there already. Initial values added from now on belong to
// this one.
void ObjectRecordDescription::AddAIModel(const char* name)
{
    AIModelInstance instance;
    instance.sName = name;
    aAIModels.Add(instance);
    WriteAISection();
}

// The value goes to the model added last, so models and values have to be given in turn. Without a
// model nothing is stored.
bool ObjectRecordDescription::AddAIInitialValue(const char* variable, const EngineCore::AIVariable& value)
{
    if (!aAIModels.GetCount())
        return false;
    AIInitialValue initial;
    initial.sVariable = variable;
    initial.oValue = value;
    aAIModels[aAIModels.GetCount() - 1].aValues.Add(initial);
    WriteAISection();
    return true;
}

// Writes the whole section anew from aAIModels, since the stored one is only bytes and cannot be
// extended in place.
void ObjectRecordDescription::WriteAISection()
{
    EngineCore::File file;
    file.OpenInMemory(true);
    file << kAISectionVersion << uint8(aAIModels.GetCount());
    for (const AIModelInstance& model : aAIModels)
    {
        file << model.sName;
        // Each model's values sit in a section of their own, which is written for a model without
        // values too, holding a count of 0.
        file.BeginWriteSection();
        file << uint8(model.aValues.GetCount());
        for (const AIInitialValue& initial : model.aValues)
        {
            file << initial.sVariable;
            initial.oValue.Save(file);
        }
        file.EndWriteSection();
    }
    // Without this removal a second model would leave two AI sections in the record. The file
    // holds no size in front here, so its data is passed on whole, unlike in AddSavedController.
    RemoveSections(aControllerSections, EngineCore::Object::kFlagHasAIController);
    AddControllerSection(EngineCore::Object::kFlagHasAIController, file.GetData(), file.GetDataSize());
    iStateFlags |= EngineCore::Object::kFlagHasAIController;
}

// Sets up a controller that has no object, checks that it kept what it was given, and saves it as
// the section. On failure the record and any earlier body stay as they were.
bool ObjectRecordDescription::AddBody(uint8 shape, const EngineCore::Vector3& size, float mass, uint16 state)
{
    using EngineCore::DYNController;
    // The switches a body's state word keeps, each set through the controller as a script sets it.
    struct Switch
    {
        uint16 iBit;
        void (DYNController::*pfnEnable)(bool);
    };
    static constexpr Switch kSwitches[] = {{DYNController::kStateDynamics, &DYNController::EnableDynamics},
                                           {DYNController::kStateCollisions, &DYNController::EnableCollisions},
                                           {DYNController::kStateRotations, &DYNController::EnableRotations},
                                           {DYNController::kStateGuardBox, &DYNController::EnableGuardBox},
                                           {DYNController::kStateGravity, &DYNController::EnableGravity},
                                           {DYNController::kStateAutoIdle, &DYNController::EnableAutoIdle},
                                           {DYNController::kStateIdle, &DYNController::SetIdle}};
    DYNController body(nullptr);
    // The shape decides how `size` is read: a sphere takes x alone, a box all three, and a capsule
    // x and y with z cut to a whole byte. Any other shape builds nothing and is refused below.
    const bool shaped = shape == DYNController::kShapeSphere    ? body.CreateSphereBody(size.x)
                        : shape == DYNController::kShapeBox     ? body.CreateBoxBody(size)
                        : shape == DYNController::kShapeCapsule ? body.CreateCapsuleBody(size.x, size.y, uint8(size.z))
                                                                : false;
    body.SetMass(mass);
    uint16 known = 0;
    // Goes through all the switches, so a bit missing from `state` is turned off rather than left
    // as the controller starts with it.
    for (const Switch& entry : kSwitches)
    {
        (body.*entry.pfnEnable)((state & entry.iBit) != 0);
        known |= entry.iBit;
    }
    // Ties the constant in the header to the table above: a new switch has to be added to the
    // table, to this list and to kBodyStateBits together.
    static_assert(kBodyStateBits == (DYNController::kStateDynamics | DYNController::kStateCollisions | DYNController::kStateRotations |
                                     DYNController::kStateGuardBox | DYNController::kStateGravity | DYNController::kStateAutoIdle |
                                     DYNController::kStateIdle));
    // A mass that reads back differently was changed by the controller, so it is refused instead
    // of being saved as another value. State bits outside the table are refused too, since no
    // switch would carry them.
    if (!shaped || body.GetMass() != mass || (state & ~known))
        return false;
    // One body per object: a later one replaces the earlier.
    RemoveSections(aControllerSections, EngineCore::Object::kFlagHasDYNController);
    AddSavedController(EngineCore::Object::kFlagHasDYNController, [&body](EngineCore::File& file) { body.Save(file); });
    return true;
}

bool ObjectRecordDescription::AddCollider(uint32 flags)
{
    using EngineCore::ObjectColliderAttributes;
    // Only these two flags have a setter below; any other bit would be lost without notice, so it
    // is refused.
    if (flags & ~(ObjectColliderAttributes::kFlagDisabledWhenObjectInactive | ObjectColliderAttributes::kFlagAlwaysDisabled))
        return false;
    ObjectColliderAttributes collider;
    collider.SetDisabledWhenObjectInactive((flags & ObjectColliderAttributes::kFlagDisabledWhenObjectInactive) != 0);
    collider.SetAlwaysDisabled((flags & ObjectColliderAttributes::kFlagAlwaysDisabled) != 0);
    return SetAttributeSection(EngineCore::Object::kTypeCollider, collider);
}

// Sets the flag alone. No section goes with it, and Complete does not ask for one.
void ObjectRecordDescription::AddNavigation() { iStateFlags |= EngineCore::Object::kFlagHasNAVController; }

// Starts from fresh settings, so what was set for an earlier animation is dropped. Changes to the
// settings have to follow this call and be written with UpdateAnimation.
void ObjectRecordDescription::AddAnimation(const char* bank, const char* channel)
{
    oAnimation = Animation();
    oAnimation.sBank = bank;
    oAnimation.sChannel = channel;
    WriteAnimationSection();
}

// Writes changed settings from oAnimation into the section. Without an animation section it
// returns false and adds none, so settings alone do not create an animation.
bool ObjectRecordDescription::UpdateAnimation()
{
    for (const Section& section : aControllerSections)
        if (section.iBit == EngineCore::Object::kFlagHasAnimController)
            return WriteAnimationSection(), true;
    return false;
}

void ObjectRecordDescription::WriteAnimationSection()
{
    // A bank resource is created here to carry the name. If that fails, the earlier section stays
    // as it is.
    EngineCore::Resource* resource = nullptr;
    if (!EngineCore::AnimBank::Create(resource))
        return;
    resource->SetName(oAnimation.sBank);
    EngineCore::AnimController controller(nullptr);
    controller.SetAnimBank(static_cast<EngineCore::AnimBank*>(resource));
    // Gives up this function's own reference once the controller has the bank; the controller
    // keeps it until the save.
    resource->Release();
    controller.SetObjectChannel(oAnimation.sChannel);
    // Setting flags to true only adds them, so the controller's initial ones are cleared first.
    // Otherwise a flag missing from oAnimation.iFlags could still be saved as set.
    controller.SetFlags(EngineCore::AnimController::kAllFlags, false);
    controller.SetFlags(oAnimation.iFlags, true);
    controller.SetUpdateIntervals(oAnimation.fNearUpdateInterval, oAnimation.fFarUpdateInterval);
    controller.SetUpdateScreenSizes(oAnimation.fNearScreenSize, oAnimation.fFarScreenSize);
    RemoveSections(aControllerSections, EngineCore::Object::kFlagHasAnimController);
    AddSavedController(EngineCore::Object::kFlagHasAnimController, [&controller](EngineCore::File& file) { controller.Save(file); });
}

// Adds its section without removing an earlier one, so it may be called once for a record. When no
// bank can be created, neither section nor flag is added.
void ObjectRecordDescription::AddSounds(const Sounds& sounds)
{
    EngineCore::Resource* resource = nullptr;
    if (!EngineCore::SoundBank::Create(resource))
        return;
    resource->SetName(sounds.sBank);
    EngineCore::SoundController controller(nullptr);
    controller.SetSoundBank(static_cast<EngineCore::SoundBank*>(resource));
    resource->Release();
    controller.EnableSpatialization(sounds.bSpatialization);
    controller.EnableDopplerEffect(sounds.bDopplerEffect);
    controller.SetSpatializationReferenceDistance(sounds.fReferenceDistance);
    controller.SetSpatializationRolloffFactor(sounds.fRolloffFactor);
    const bool settings = iVersion >= EngineCore::SoundController::kVersionSettings;
    // Both forms open a section because AddSavedController cuts the four-byte size off the front.
    // Without one, the older form would lose the first four bytes of what it wrote.
    AddSavedController(EngineCore::Object::kFlagHasSoundController, [&](EngineCore::File& file) {
        if (settings)
            controller.Save(file);
        else
        {
            // Older records hold the bank's name alone.
            file.BeginWriteSection();
            file << sounds.sBank;
            file.EndWriteSection();
        }
    });
}

// `save` has to write one whole section, size included. The state flag is set here, so callers
// need not do it.
void ObjectRecordDescription::AddSavedController(uint32 stateBit, const std::function<void(EngineCore::File&)>& save)
{
    EngineCore::File file;
    file.OpenInMemory(true);
    save(file);
    // The writer opens the section itself.
    constexpr uint32 kSizeField = 4;
    // A save of 20 bytes leaves 16 bytes of content.
    AddControllerSection(stateBit, file.GetData() + kSizeField, file.GetDataSize() - kSizeField);
    iStateFlags |= stateBit;
}

bool ObjectRecordDescription::AddSensor(const Sensor& sensor)
{
    // Checked before the sensor joins the list, because whatever is in the list is written again
    // with each later sensor.
    if (iVersion < kVersionSensorFilterBits || (sensor.iShape != kSensorShapeSphere && sensor.iShape != kSensorShapeBox))
        return false;
    aSensors.Add(sensor);
    EngineCore::File file;
    file.OpenInMemory(true);
    // The count covers the whole list: a third sensor makes a section that starts with 3 and
    // replaces the one that started with 2.
    file << aSensors.GetCount();
    // Spheres and boxes share one layout: both points and the radius are written whichever shape
    // is chosen.
    for (const Sensor& each : aSensors)
        file << uint8(0) << each.iID << kSensorKindDefault << each.iShape << each.oCenterOrMin << each.oMax << each.fRadius << each.iCategoryBits
             << each.iMaskBits;
    ReplaceAttributeSection(EngineCore::Object::kTypeSensor, file.GetData(), file.GetDataSize());
    iTypeFlags |= EngineCore::Object::kTypeSensor;
    return true;
}

// Writes the mesh instance block by hand in the layout of the record's version. The section is
// added without removing an earlier one, so this may be called once for a record.
bool ObjectRecordDescription::AddShape(const Shape& shape)
{
    using EngineCore::GFXMeshInstance;
    using EngineCore::ObjectShapeAttributes;
    if (iVersion < kVersionOldestShapeBlock)
        return false;
    EngineCore::File file;
    file.OpenInMemory(true);
    // The flags byte comes first where the version has it; older blocks start straight with the
    // options.
    if (iVersion >= ObjectShapeAttributes::kVersionFlags)
        file << ObjectShapeAttributes::kFlagMeshInstance;
    // Older blocks keep only the options that widen the box.
    file << (iVersion >= GFXMeshInstance::kVersionWholeOptions ? shape.iOptions : shape.iOptions & ObjectShapeAttributes::kOptionsWideBox) << shape.iOpacity;
    if (iVersion >= GFXMeshInstance::kVersionLightMask)
        file << shape.iLightMask;
    if (iVersion >= GFXMeshInstance::kVersionProjectorMask)
        file << shape.iProjectorMask;
    // Four sections follow in fixed order: mesh name, materials, vertex colours and lightmap
    // coordinates. Each is written even when its list is empty, and then holds a count of 0.
    file.BeginWriteSection();
    file << shape.sMeshName;
    file.EndWriteSection();
    file.BeginWriteSection();
    file << shape.aMaterialNames.GetCount();
    for (const EngineCore::String& name : shape.aMaterialNames)
    {
        // An empty name still takes up an entry, so the names after it keep their index.
        if (name.IsEmpty())
            file << kEntryEmpty;
        else
            file << kEntryPresent << name;
    }
    file.EndWriteSection();
    file.BeginWriteSection();
    file << shape.aVertexColors.GetCount();
    // A failed write has put nothing in the file, so the empty tag takes its place and the number
    // of entries still matches the count above.
    for (const EngineCore::Array<uint32>& colors : shape.aVertexColors)
        if (!WriteVertexColors(colors, file))
            file << kEntryEmpty;
    file.EndWriteSection();
    file.BeginWriteSection();
    file << shape.aLightmapUVs.GetCount();
    for (const EngineCore::Array<EngineCore::Vector2>& coordinates : shape.aLightmapUVs)
        if (!WriteLightmapUVs(coordinates, file))
            file << kEntryEmpty;
    file.EndWriteSection();
    AddAttributeSection(EngineCore::Object::kTypeShape, file.GetData(), file.GetDataSize());
    iTypeFlags |= EngineCore::Object::kTypeShape;
    return true;
}

void ObjectRecordDescription::AddLight(uint16 kind, uint32 color, uint32 flags, uint16 clipMask, const EngineCore::Vector3& extraValues)
{
    EngineCore::File file;
    file.OpenInMemory(true);
    // Both forms take four bytes, one 32-bit kind or a 16-bit kind and a 16-bit mask, so the
    // colour starts at the same offset in either.
    if (iVersion < kVersionLightClipMask)
        file << uint32(kind);
    else
        file << kind << clipMask;
    // The colour goes out highest byte first: 0xFF804020 is written as FF 80 40 20.
    file << uint8(color >> 24) << uint8(color >> 16) << uint8(color >> 8) << uint8(color) << flags;
    // The values are written only when the flag announces them and the version has them. With the
    // flag, a version 51 record holds x and y, and a version 52 record z as well.
    if ((flags & EngineCore::ObjectLightAttributes::kFlagExtraValues) && iVersion >= kVersionLightExtraValues)
    {
        file << extraValues.x << extraValues.y;
        if (iVersion >= kVersionLightThirdExtraValue)
            file << extraValues.z;
    }
    ReplaceAttributeSection(EngineCore::Object::kTypeLight, file.GetData(), file.GetDataSize());
    // Older records hold a kind number, which the writer leaves to the caller.
    if (iVersion >= EngineCore::ObjectRecord::kVersionTypeBits)
        iTypeFlags |= EngineCore::Object::kTypeLight;
}

// Writes the whole section from both lists. Emitters and trails share it, so a caller changing one
// list has to pass the other too, or its blocks would be dropped.
void ObjectRecordDescription::AddSfx(const EngineCore::Array<SfxEmitter>& emitters, const EngineCore::Array<SfxTrail>& trails)
{
    EngineCore::File file;
    file.OpenInMemory(true);
    // The counts are single bytes. AddSfxEmitter and AddSfxTrail hold their lists to
    // kMostSfxBlocks before they come here.
    file << uint8(emitters.GetCount());
    for (const SfxEmitter& emitter : emitters)
        EngineCore::GFXParticleSystemInstance::SaveBlock(file, emitter.sSystem, emitter.vTranslation, emitter.oRotation);
    // In older records the section ends with the emitters: no trail count is written, and trails
    // in the list are left out.
    if (iVersion >= EngineCore::ObjectSfxAttributes::kVersionTrails)
    {
        file << uint8(trails.GetCount());
        for (const SfxTrail& trail : trails)
            EngineCore::GFXPolygonTrailInstance::SaveBlock(file, trail.sTrail, trail.vAnchor0, trail.vAnchor1);
    }
    ReplaceAttributeSection(EngineCore::Object::kTypeSfx, file.GetData(), file.GetDataSize());
    // Older records hold a kind number, which the writer leaves to the caller.
    if (iVersion >= EngineCore::ObjectRecord::kVersionTypeBits)
        iTypeFlags |= EngineCore::Object::kTypeSfx;
}

bool ObjectRecordDescription::AddSfxEmitter(const SfxEmitter& emitter)
{
    // The limit is tested first, so a full list is not touched. The section is rewritten only
    // after the emitter is in the list.
    if (aSfxEmitters.GetCount() >= kMostSfxBlocks || aSfxEmitters.Add(emitter) == kNotFound)
        return false;
    AddSfx(aSfxEmitters, aSfxTrails);
    return true;
}

bool ObjectRecordDescription::SetLastSfxEmitterRotation(const EngineCore::Quaternion& rotation)
{
    if (!aSfxEmitters.GetCount())
        return false;
    // Changing the list is not enough, because the section holds bytes written earlier; the call
    // below writes them again.
    aSfxEmitters[aSfxEmitters.GetCount() - 1].oRotation = rotation;
    AddSfx(aSfxEmitters, aSfxTrails);
    return true;
}

bool ObjectRecordDescription::AddSfxTrail(const SfxTrail& trail)
{
    if (aSfxTrails.GetCount() >= kMostSfxBlocks || aSfxTrails.Add(trail) == kNotFound)
        return false;
    AddSfx(aSfxEmitters, aSfxTrails);
    return true;
}

// Keeps the corners in a flat list, three to a triangle, and rebuilds the section from all of
// them.
bool ObjectRecordDescription::AddOccluderTriangle(const EngineCore::Vector3& a, const EngineCore::Vector3& b, const EngineCore::Vector3& c)
{
    for (const EngineCore::Vector3& vertex : {a, b, c})
        if (aOccluderVertices.Add(vertex) == kNotFound)
            return false;
    EngineCore::ObjectOccluderAttributes occluder;
    // Six vertices give two triangles, starting at 0 and 3. Testing i + 2 keeps the last corner
    // read inside the list.
    for (uint32 i = 0; i + 2 < aOccluderVertices.GetCount(); i += 3)
        if (!occluder.AddTriangle(aOccluderVertices[i], aOccluderVertices[i + 1], aOccluderVertices[i + 2]))
            return false;
    return SetAttributeSection(EngineCore::Object::kTypeOccluder, occluder);
}

bool ObjectRecordDescription::AddProjector(const Projector& projector)
{
    using EngineCore::ObjectProjectorAttributes;
    if (iVersion < ObjectProjectorAttributes::kVersionSection)
        return false;
    EngineCore::File file;
    file.OpenInMemory(true);
    file << projector.iFlags << projector.fMinClipDistance << projector.fMaxClipDistance << projector.fAspectRatio << projector.fFieldOfView
         << projector.fOrthographicSize;
    EngineCore::ObjectAttributes::WriteColor(file, projector.iColor);
    file << projector.iMode << projector.iMapKind << projector.sMapName;
    // The mask comes last, so the layouts with and without it agree up to this point.
    if (iVersion >= ObjectProjectorAttributes::kVersionClipMask)
        file << projector.iClipMask;
    ReplaceAttributeSection(EngineCore::Object::kTypeProjector, file.GetData(), file.GetDataSize());
    iTypeFlags |= EngineCore::Object::kTypeProjector;
    return true;
}

// Adds its section without removing an earlier one, so it may be called once for a record.
void ObjectRecordDescription::AddReflector(const Reflector& reflector)
{
    using EngineCore::ObjectReflectorAttributes;
    EngineCore::File file;
    file.OpenInMemory(true);
    file << reflector.fReflectionMaxDistance;
    // These fields stand before the map's name, not at the end, so the name's offset depends on
    // the version. The order of the writes here must be kept.
    if (iVersion >= ObjectReflectorAttributes::kVersionColors)
    {
        file << reflector.fRefractionMaxDistance;
        for (uint32 color : reflector.aColors)
            EngineCore::ObjectAttributes::WriteColor(file, color);
        file << reflector.fReflectionFogDensity << reflector.fRefractionFogDensity;
    }
    file << reflector.sReflectionMapName;
    if (iVersion >= ObjectReflectorAttributes::kVersionRefractionMap)
        file << reflector.sRefractionMapName;
    if (iVersion >= ObjectReflectorAttributes::kVersionFlags)
        file << reflector.iFlags << reflector.fReflectionHeightFogLevel << reflector.fRefractionHeightFogLevel;
    AddAttributeSection(EngineCore::Object::kTypeReflector, file.GetData(), file.GetDataSize());
    iTypeFlags |= EngineCore::Object::kTypeReflector;
}

// Names the options that may come more than once for one record. An option that adds to a list
// belongs here. The two settings options are checked again by key in ObjectRecordBuilder::Apply.
GivenOnce::Names ObjectRecordDescription::GetRepeatingOptions()
{
    static constexpr const char* kRepeating[] = {"--sensor",   "--sensor-box", "--particles",   "--particles-rotation", "--trail",        "--occluder",
                                                 "--ai-model", "--ai-value",   "--resource",    "--body-geometry",      "--body-setting", "--animation-setting"};
    return kRepeating;
}

// The reference points into aChildren and may go stale when this record gets another child. The
// caller still has to set the child's version and mark this record as a group, as
// ObjectRecordBuilder does.
ObjectRecordDescription& ObjectRecordDescription::AddChild()
{
    aChildren.Add(ObjectRecordDescription());
    // Marked as the engine marks a child when it writes one; readers clear both marks.
    ObjectRecordDescription& child = aChildren[aChildren.GetCount() - 1];
    child.iStateFlags |= EngineCore::Object::kFlagHasParent;
    child.iTransformFlags |= EngineCore::Transform::kFlagHasParent;
    return child;
}

// Lets the engine's own attribute class write the content, then stores it and sets the type bit.
// On failure neither the section nor the bit changes.
bool ObjectRecordDescription::SetAttributeSection(uint32 typeBit, EngineCore::ObjectAttributes& attributes)
{
    EngineCore::File file;
    file.OpenInMemory(true);
    // Fewer than four bytes would make the unsigned subtraction below wrap to a huge size. Exactly
    // four is accepted and gives an empty content.
    if (!attributes.Save(file) || file.GetDataSize() < kSectionSizeBytes)
        return false;
    ReplaceAttributeSection(typeBit, file.GetData() + kSectionSizeBytes, file.GetDataSize() - kSectionSizeBytes);
    iTypeFlags |= typeBit;
    return true;
}

bool ObjectRecordDescription::AddCamera(const Camera& camera)
{
    if (iVersion < kVersionCameraLayout)
        return false;
    EngineCore::ObjectCameraAttributes attributes;
    attributes.SetFieldOfView(camera.fFieldOfView);
    attributes.SetNearDistance(camera.fNearDistance);
    attributes.SetFarDistance(camera.fFarDistance);
    // The camera saves its render map's name: a map that only carries it.
    EngineCore::Resource* map = nullptr;
    // Without a name no map is made. The local reference is released once the attributes have the
    // map.
    if (!camera.sRenderMapName.IsEmpty() && EngineCore::GFXRenderMap::Allocate(map))
    {
        map->SetName(camera.sRenderMapName);
        attributes.SetRenderMap(map);
        map->Release();
    }
    attributes.fMotionBlurFactor = camera.fMotionBlurFactor;
    attributes.fDepthBlurFactor = camera.fDepthBlurFactor;
    attributes.fDepthBlurFocusRangeMin = camera.fDepthBlurFocusRangeMin;
    attributes.fDepthBlurFocusRangeMax = camera.fDepthBlurFocusRangeMax;
    attributes.fDistortionFactor = camera.fDistortionFactor;
    attributes.fDistortionAmplitude = camera.fDistortionAmplitude;
    attributes.fDistortionFrequency = camera.fDistortionFrequency;
    attributes.fDistortionTiling = camera.fDistortionTiling;
    attributes.fVelocityBlurFactor = camera.fVelocityBlurFactor;
    if (!SetAttributeSection(EngineCore::Object::kTypeCamera, attributes))
        return false;
    // Remembered only after the section is stored, so oCamera matches what the record holds.
    oCamera = camera;
    return true;
}

// An old kind number must not be tested as bits: kind 3 would read as bits 1 and 2, a camera and a
// group, whereas converted it is the group alone.
uint32 ObjectRecordDescription::GetTypeBits() const
{
    return iVersion < EngineCore::ObjectRecord::kVersionTypeBits ? EngineCore::ObjectRecord::ConvertOldKind(iTypeFlags) : iTypeFlags;
}

// Compares flags with content, kind by kind, and gives back the first type bit and the first state
// bit that disagree, or 0 for each. Some flagged kinds without content get a default section here,
// so this can change the record. Children are left to the caller.
bool ObjectRecordDescription::Complete(uint32& typeBit, uint32& stateBit)
{
    using EngineCore::Object;
    typeBit = stateBit = 0;
    const uint32 typeFlags = GetTypeBits();
    for (uint32 kind = 0; kind < Object::kAttributeKindCount && !typeBit; ++kind)
    {
        const uint32 bit = 1u << kind;
        // A group's content is its children, which are not kept as a section.
        const bool content = bit == Object::kTypeGroup ? aChildren.GetCount() != 0 : HasSection(aAttributeSections, bit);
        // Content without its bit is a mismatch. A bit without content passes for a group, and for
        // a kind that has no section in this version. Effects, occluders, shapes and sensors get
        // an empty form below; the remaining kinds have no default and are reported.
        if (!(typeFlags & bit))
            typeBit = content ? bit : 0;
        else if (content || bit == Object::kTypeGroup || !EngineCore::ObjectRecord::HasAttributeSection(kind, iVersion))
            continue;
        else if (bit == Object::kTypeSfx)
            AddSfx(aSfxEmitters, aSfxTrails);
        else if (bit == Object::kTypeOccluder)
        {
            // An occluder with no triangles; the bit is reported only if even that cannot be
            // saved.
            EngineCore::ObjectOccluderAttributes occluder;
            typeBit = SetAttributeSection(bit, occluder) ? 0 : bit;
        }
        else if (bit == Object::kTypeShape)
        {
            // A shape without a mesh, which scripts draw curves on; older records hold no flags byte.
            EngineCore::ObjectShapeAttributes shape;
            if (iVersion >= EngineCore::ObjectShapeAttributes::kVersionFlags)
                typeBit = SetAttributeSection(bit, shape) ? 0 : bit;
            else
                ReplaceAttributeSection(bit, nullptr, 0);
        }
        else if (bit == Object::kTypeSensor)
        {
            EngineCore::File file;
            file.OpenInMemory(true);
            // A count of 0 and nothing more, the same start that AddSensor writes for a filled
            // list.
            file << uint32(0);
            ReplaceAttributeSection(bit, file.GetData(), file.GetDataSize());
        }
        else
            typeBit = bit;
    }
    // The engine writes a navigation controller's section empty.
    constexpr uint32 kControllerBits[] = {Object::kFlagHasAIController, Object::kFlagHasAnimController, Object::kFlagHasDYNController,
                                          Object::kFlagHasSoundController};
    // Bit and section must agree both ways, so a flag without a section fails just as a section
    // without its flag does. Controllers get no default section.
    for (uint32 bit : kControllerBits)
        if (!stateBit && ((iStateFlags & bit) != 0) != HasSection(aControllerSections, bit))
            stateBit = bit;
    return !typeBit && !stateBit;
}
}
