/*
 * Builds and edits the rigid body in an object's record through the engine's own controller. The
 * body lives in the record as the bytes of a section. A change loads them into a DYNController,
 * calls its setters and saves the result over the old bytes, so the options can follow one another
 * with no state but the record and `bBodyHasVolume`. `--body-composite` has to come before
 * `--body-geometry`, and some body before `--body-setting`. `CheckComplete` belongs after the last
 * option, since a composite body has no geometry when it is first made.
 */
#include "Tools/Object/ObjectBodyOptions.h"

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Dynamics/DYNInputCheck.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Object/ObjectRecordOptions.h"

#include <functional>

namespace Quorin::Tools
{
namespace
{
using EngineCore::DYNController;
using EngineCore::Vector3;

constexpr uint32 kBodyBit = EngineCore::Object::kFlagHasDYNController;
// Records up to this version keep no body; collision bits come after version 49.
constexpr uint32 kLastBodylessVersion = 30, kLastVersionWithoutBits = 49;
// The size in bytes that stands before a section in the controller's stream. The record keeps the
// content without it, so ReadBody puts it in front and ChangeBody takes it off again.
constexpr uint32 kSectionSizeField = 4;

// A template so that a const object gives a const section and a changeable one a changeable
// section. The search runs from the end and gives the last body section, or null. The loop tests
// `i` before lowering it, so an empty array ends it at once. The pointer leads into the array, so
// no section may be added or removed while it is in use.
template <typename Description>
auto* FindBody(Description& object)
{
    for (uint32 i = object.aControllerSections.GetCount(); i-- > 0;)
        if (object.aControllerSections[i].iBit == kBodyBit)
            return &object.aControllerSections[i];
    return decltype(&object.aControllerSections[0])(nullptr);
}

// Rebuilds the stream the controller loads from: for a content of 100 bytes, the number 100 in
// four bytes and then the 100 bytes. The version goes along because the content is read as a
// record of that version.
bool ReadBody(const ObjectRecordDescription::Section& section, uint32 version, DYNController& body)
{
    EngineCore::File in;
    in.OpenInMemory(true);
    const uint32 size = section.aContent.GetCount();
    in.AddData(kSectionSizeField, &size);
    in.AddData(size, section.aContent.GetData());
    return body.Load(in, version);
}

// The record's body read into a controller, changed by `change` and saved back in its place.
bool ChangeBody(ObjectRecordDescription& object, const std::function<bool(DYNController&)>& change)
{
    // The missing body is tested before the version, so an object without one is told to add it
    // whatever its version.
    ObjectRecordDescription::Section* section = FindBody(object);
    if (!section)
        return ToolArguments::Refuse("the object has no body yet: give --body or --body-composite first");
    if (object.iVersion <= kLastBodylessVersion)
        return ToolArguments::Refuse("records before version 31 keep no body settings");
    DYNController body(nullptr);
    if (!ReadBody(*section, object.iVersion, body) || !change(body))
        return false;
    EngineCore::File out;
    out.OpenInMemory(true);
    body.Save(out);
    // The old content goes only now, after the load and the change have both succeeded, so a
    // refused change leaves the section as it was. The copy starts past the size field: of 104
    // saved bytes, the last 104 - 4 = 100 are kept.
    section->aContent.RemoveAll();
    for (uint32 i = kSectionSizeField; i < out.GetDataSize(); ++i)
        section->aContent.Add(out.GetData()[i]);
    return true;
}

bool ParseAtLeastZero(const std::string& text, float& value)
{
    // The controller keeps no negative value: it would store 0.
    return ToolArguments::ParseNumber(text, value) && (value >= 0.0f || ToolArguments::Refuse("'%s' is below 0", text.c_str()));
}

// The signs are tested as "not below 0" on all three values together, so a NaN in one of them is
// refused as well, and 0 is accepted.
bool ParseVectorAtLeastZero(const std::string& text, Vector3& value)
{
    if (!ObjectRecordOptions::ParseVector(text, value))
        return ToolArguments::Refuse("'%s' is not X,Y,Z", text.c_str());
    return (value.x >= 0.0f && value.y >= 0.0f && value.z >= 0.0f) || ToolArguments::Refuse("'%s' has a value below 0", text.c_str());
}

bool ParseSwitch(const std::string& text, bool& on)
{
    static constexpr ToolArguments::NamedValue kSwitch[] = {{"off", 0}, {"on", 1}};
    uint32 value = 0;
    // The comma makes the result true once the name is found. Without it, "off" would set the
    // value and then return false, as if it had been refused.
    return ToolArguments::FindNamed(kSwitch, text, value) && (on = value != 0, true);
}

// "MASS[:STATE]": a composite body in place of any body the object has.
bool AddComposite(const std::string& value, ObjectRecordDescription& object)
{
    std::string massText = value, stateText;
    // "12:6" gives a mass of 12 and a state of 6. With "12" alone the state text is not parsed,
    // and the body keeps the default of rotations and gravity.
    const bool stated = ToolArguments::Split(value, ':', massText, stateText);
    float mass = 0.0f;
    uint16 state = DYNController::kStateRotations | DYNController::kStateGravity;
    if (!ToolArguments::ParseNumber(massText, mass) || (stated && !ToolArguments::ParseNumber(stateText, state)))
        return false;
    // The mass and state go in as --body takes them, in place of any body; the shape then becomes
    // composite.
    object.bBodyHasVolume = false;
    // The sphere of radius 1 is there so that AddBody has a valid shape to take. The call below
    // turns it into a composite body, which starts without geometries.
    if (!object.AddBody(DYNController::kShapeSphere, Vector3(1.0f, 0.0f, 0.0f), mass, state))
        return ToolArguments::Refuse("a mass the engine keeps and state bits among 0x2, 0x4, 0x8, 0x10, 0x20, 0x40 and 0x80");
    return ChangeBody(object, [](DYNController& body) { return body.CreateCompositeBody(); });
}

// "SHAPE:X,Y,Z[:X,Y,Z]": a geometry of the composite body, its size and its offset.
bool AddGeometry(const std::string& value, ObjectRecordDescription& object)
{
    std::string shapeText, rest, sizeText, offsetText;
    if (!ToolArguments::Split(value, ':', shapeText, rest))
        return ToolArguments::Refuse("takes SHAPE:X,Y,Z[:X,Y,Z]");
    // "2:1,2,3:0,1,0" is cut twice: shape 2 with the rest "1,2,3:0,1,0", then size 1,2,3 and
    // offset 0,1,0. Without a second colon the whole rest is the size, and the offset stays as
    // constructed.
    if (!ToolArguments::Split(rest, ':', sizeText, offsetText))
        sizeText = rest;
    uint8 shape = 0;
    Vector3 size, offset;
    if (!ToolArguments::ParseNumber(shapeText, shape, uint8(DYNController::kShapeSphere), uint8(DYNController::kShapeCapsule)) ||
        !ParseVectorAtLeastZero(sizeText, size))
        return false;
    if (!offsetText.empty() && !ObjectRecordOptions::ParseVector(offsetText, offset))
        return ToolArguments::Refuse("'%s' is not X,Y,Z", offsetText.c_str());
    // The engine's own check runs before the record is touched, and the text it returns is the
    // reason shown. CheckSize then adds the limit on distance.
    if (const char* fault = DYNController::FindGeometryFault(shape, size, offset))
        return ToolArguments::Refuse("not a geometry the engine takes: %s", fault);
    if (!ObjectBodyOptions::CheckSize(sizeText, shape, size))
        return false;
    // The engine weighs each geometry by its volume, and builds no body whose geometries weigh nothing.
    object.bBodyHasVolume |= size.x > 0.0f && (shape != DYNController::kShapeBox || (size.y > 0.0f && size.z > 0.0f));
    // By now the geometry has been counted towards the volume. One geometry with volume is enough,
    // and a later flat one does not undo it: a box of 1,0,1 adds nothing, while a capsule of
    // radius 0.5 and length 0 counts because of its round ends.
    return ChangeBody(object,
                      [&](DYNController& body)
                      {
                          // The kind can be asked only of the loaded controller, so this test sits
                          // inside the change. Returning false here keeps ChangeBody from saving.
                          if (body.GetShapeKind() != DYNController::kShapeComposite)
                              return ToolArguments::Refuse("the object's body is not composite: give --body-composite first");
                          // The three numbers mean different things by shape: a sphere takes x as
                          // its radius, a box all three as sizes, and a capsule x as radius, y as
                          // length and z as the number of its axis. So "3:0.5,2,1" is a capsule of
                          // radius 0.5 and length 2 on axis 1.
                          const bool added = shape == DYNController::kShapeSphere ? body.AddCompositeBodySphereGeometry(size.x, offset)
                                             : shape == DYNController::kShapeBox  ? body.AddCompositeBodyBoxGeometry(size, offset)
                                                                                  : body.AddCompositeBodyCapsuleGeometry(size.x, size.y, uint8(size.z), offset);
                          // The body is finalized after each geometry, not once at the end,
                          // because every option saves the body back and no later step is told
                          // which geometry was the last.
                          return added && body.FinalizeCompositeBody();
                      });
}

// "KEY=VALUE".
bool ApplySetting(const std::string& value, ObjectRecordDescription& object)
{
    std::string key, text;
    if (!ToolArguments::Split(value, '=', key, text))
        return ToolArguments::Refuse("takes KEY=VALUE");
    using FloatSetter = void (DYNController::*)(float);
    // Settings that are one number not below 0 share this table of setters. A new one needs a row
    // here and its name in the refusal at the end and in the usage text.
    static constexpr struct
    {
        const char* pKey;
        FloatSetter pfnSet;
    } kFloats[] = {{"friction", &DYNController::SetFriction},
                   {"softness", &DYNController::SetSoftness},
                   {"bounce", &DYNController::SetBounce},
                   {"bounce-threshold", &DYNController::SetBounceThreshold},
                   {"speed-limit", &DYNController::SetLinearSpeedLimit}};
    for (const auto& entry : kFloats)
    {
        float number = 0.0f;
        // The lambda holds references to locals, which is sound because ChangeBody runs it before
        // returning. The setter's result is not used: `, true` reports success.
        if (key == entry.pKey)
            return ParseAtLeastZero(text, number) &&
                   // Past 1 each contact sends the body off faster than it came: it gains energy until it leaves the world.
                   (key != "bounce" || number <= 1.0f ||
                    ToolArguments::Refuse("a bounce of %s is above 1: each contact would send the body off faster than it came (1 bounces back as "
                                          "fast, 0 not at all)", text.c_str())) &&
                   ChangeBody(object, [&](DYNController& body) { return (body.*entry.pfnSet)(number), true; });
    }
    Vector3 vector, other;
    if (key == "linear-damping" || key == "angular-damping")
        return ParseVectorAtLeastZero(text, vector) &&
               ChangeBody(object,
                          [&](DYNController& body)
                          {
                              key == "linear-damping" ? body.SetLinearDamping(vector) : body.SetAngularDamping(vector);
                              return true;
                          });
    // The text is parsed, then the point is tested against the world's limits, and the record
    // changes last, so a refusal at either test leaves the body alone.
    if (key == "offset")
        return (ObjectRecordOptions::ParseVector(text, vector) || ToolArguments::Refuse("'%s' is not X,Y,Z", text.c_str())) &&
               (EngineCore::DYNInputCheck::IsInWorld(vector) || ToolArguments::Refuse("the offset lies outside the world")) &&
               ChangeBody(object, [&](DYNController& body) { return body.SetOffset(vector), true; });
    bool on = false;
    if (key == "kinematic")
        return ParseSwitch(text, on) && ChangeBody(object, [&](DYNController& body) { return body.SetKinematic(on), true; });
    float values[3] = {};
    if (key == "auto-idle")
    {
        // Exactly three numbers are needed: "0.1,0.2,3" sets the linear threshold to 0.1, the
        // angular one to 0.2 and the time to 3.
        if (!ToolArguments::ParseExactNumbers(text, ',', values, 3))
            return false;
        // A threshold below 0 keeps the body from ever idling, a time below 0 idles it at once.
        if (values[0] < 0.0f || values[1] < 0.0f || values[2] < 0.0f)
            return ToolArguments::Refuse("'%s' has a value below 0", text.c_str());
        return ChangeBody(object,
                          [&](DYNController& body)
                          {
                              body.SetAutoIdleLinearThreshold(values[0]);
                              body.SetAutoIdleAngularThreshold(values[1]);
                              body.SetAutoIdleTime(values[2]);
                              return true;
                          });
    }
    std::string low, high;
    if (key == "guard-box")
    {
        // The corners are parted by '/' since commas already part the coordinates.
        // "-1,-1,-1/1,1,1" gives the minimum corner first, and FindBoxFault judges the pair before
        // anything is stored.
        if (!ToolArguments::Split(text, '/', low, high) || !ObjectRecordOptions::ParseVector(low, vector) ||
            !ObjectRecordOptions::ParseVector(high, other))
            return ToolArguments::Refuse("takes X,Y,Z/X,Y,Z, the box's minimum and maximum corners");
        if (const char* fault = EngineCore::DYNInputCheck::FindBoxFault(vector, other))
            return ToolArguments::Refuse("the box is %s", fault);
        return ChangeBody(object, [&](DYNController& body) { return body.SetGuardBox(vector, other), true; });
    }
    uint16 bits = 0;
    if (key == "category" || key == "mask")
    {
        if (!ToolArguments::ParseNumber(text, bits))
            return false;
        if (object.iVersion <= kLastVersionWithoutBits)
            return ToolArguments::Refuse("records before version 50 keep no collision bits");
        return ChangeBody(object,
                          [&](DYNController& body)
                          {
                              // All 16 bits are set one by one, so the value replaces the old bits
                              // and is not added to them. With 5, bits 0 and 2 are turned on and
                              // the other 14 off.
                              for (uint32 bit = 0; bit < 16; ++bit)
                                  key == "category" ? body.SetCollisionCategoryBit(bit, (bits >> bit) & 1) : body.SetCollisionMaskBit(bit, (bits >> bit) & 1);
                              return true;
                          });
    }
    return ToolArguments::Refuse("'%s' is none of: friction, softness, bounce, bounce-threshold, speed-limit, linear-damping, "
                                 "angular-damping, offset, kinematic, auto-idle, guard-box, category, mask",
                                 key.c_str());
}
}

bool ObjectBodyOptions::Handles(const std::string& option)
{
    return option == "--body-composite" || option == "--body-geometry" || option == "--body-setting";
}

// Whatever is not one of the first two options is taken as a setting, so callers have to ask
// Handles first.
bool ObjectBodyOptions::Apply(const std::string& option, const std::string& value, ObjectRecordDescription& object)
{
    if (option == "--body-composite")
        return AddComposite(value, object);
    if (option == "--body-geometry")
        return AddGeometry(value, object);
    return ApplySetting(value, object);
}

// Refuses a composite body that would weigh nothing, which can be told only when all its
// geometries are in. The geometry count picks the message: some geometries without volume, or none
// at all. Bodies of another shape pass.
bool ObjectBodyOptions::CheckComplete(const ObjectRecordDescription& object)
{
    const ObjectRecordDescription::Section* section = FindBody(object);
    DYNController body(nullptr);
    // The order of these tests matters: the section is used only once it is known not to be null,
    // and the shape kind is asked only after the body has loaded.
    if (!section || object.iVersion <= kLastBodylessVersion || !ReadBody(*section, object.iVersion, body) ||
        body.GetShapeKind() != DYNController::kShapeComposite || object.bBodyHasVolume)
        return true;
    // The engine builds no body of no mass.
    if (body.GetCompositeGeometryCount())
        return EngineCore::Log::ErrorF(EngineCore::LogCategory::kExport, "Object %u: the --body-geometry of its composite body have no volume (a radius "
                                       "of 0, or a box flat on a side), and the engine builds no body of no volume: give one of some volume",
                                       object.iID),
               false;
    return EngineCore::Log::ErrorF(EngineCore::LogCategory::kExport, "Object %u: --body-composite makes a body of no geometry, which the engine "
                                   "refuses: give --body-geometry after it", object.iID),
           false;
}

// Tests just the numbers that are lengths for the shape, so a capsule's third value, its axis, is
// left out. The text serves the message alone and does not affect the result.
bool ObjectBodyOptions::CheckSize(const std::string& text, uint8 shape, const Vector3& size)
{
    // A sphere reads its radius alone, a capsule its radius and length.
    const uint32 sizes = shape == DYNController::kShapeSphere ? 1 : shape == DYNController::kShapeCapsule ? 2 : 3;
    // Steps from x to y and z by index, which relies on Vector3 holding them one after another as
    // floats.
    for (uint32 i = 0; i < sizes; ++i)
        if (!EngineCore::DYNInputCheck::IsInWorld((&size.x)[i]))
            return ToolArguments::Refuse("'%s' has a size past %g units, the farthest from 0 the physics keeps working at: every body of the "
                                         "scene would stop",
                                         text.c_str(), EngineCore::DYNInputCheck::kMaxCoordinate);
    return true;
}

const char* ObjectBodyOptions::GetUsage()
{
    // The ranges and versions are plain text here, so they have to be kept in step with the checks
    // above.
    return "  --body-composite MASS[:STATE]  a composite rigid body (in place of any body), its mass and state\n"
           "                           word as --body takes them; its geometries follow\n"
           "  --body-geometry SHAPE:X,Y,Z[:X,Y,Z]  a geometry of the composite body: shape 1 sphere (X the\n"
           "                           radius), 2 box (sizes) or 3 capsule (radius, length, axis 0-2), sizes\n"
           "                           0 to 1e8, then its offset in the object's space (repeatable)\n"
           "  --body-setting KEY=VALUE  a setting of the current body (repeatable): friction, softness,\n"
           "                           bounce (0 to 1), bounce-threshold, speed-limit (not below 0), linear-damping and\n"
           "                           angular-damping X,Y,Z (not below 0), offset X,Y,Z, kinematic on|off,\n"
           "                           auto-idle LINEAR,ANGULAR,SECONDS (not below 0), guard-box X,Y,Z/X,Y,Z\n"
           "                           (minimum and maximum corners), category BITS and mask BITS (0-0xFFFF; records of\n"
           "                           version 50 and later)\n";
}
}
