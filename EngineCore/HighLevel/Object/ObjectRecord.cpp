/*
 * Turns an object into a record in a file and back. Save writes the header, placement, model name,
 * controller sections, attribute sections and held resources in a fixed order, and loading reads
 * them in that order, with version checks deciding which fields an older record has. LoadSection
 * reads the header, recreates the attributes its type bits name and hands over to Load. Load
 * checks a section's stored size against the record's end before entering it, and failures go
 * through Fail, which empties the object. The kControllers table drives both directions, so its
 * order is part of the format.
 */
#include "EngineCore/HighLevel/Object/ObjectRecord.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstring>
#include <iterator>

namespace Quorin::EngineCore
{
namespace
{
// Gap added to the clip-in distance when a record holds no clip-out distance or one smaller than
// clip-in.
constexpr float kClipOutMargin = 5.0f;
// Type bits (4 bytes), version (1) and the two reserved fields (1 + 2) that LoadSection reads
// before Load takes over.
constexpr uint32 kHeaderSize = 8;
// A kind byte and a name length at least.
constexpr uint32 kSmallestReferenceSize = 5;
// Must equal the length of kImportPrefix, since StripImportPrefix compares and removes this many
// characters.
constexpr uint32 kImportPrefixLength = 10;

// Indexed by the kind number of an old record: 5 gives kTypeLight, while 0 and 4 give no type bit,
// so Load then expects no attribute section.
constexpr uint32 kOldKinds[] = {0, Object::kTypeCamera, Object::kTypeShape, Object::kTypeGroup, 0, Object::kTypeLight, Object::kTypeSfx, Object::kTypeSensor};

// A controller's section: how the object makes, reads, writes and drops the controller.
struct ControllerSection
{
    // Bit in the stored state word that says this section is present in the record.
    uint32 iFlag;
    const char* pName;
    // On false, Load skips the section and clears the flag, and the rest of the record is still
    // read.
    bool (*pfnCreate)(Object& object);
    // False when the record cannot be read on.
    bool (*pfnLoad)(Object& object, File& file, uint32 version);
    // Save sets the stored flag from this answer, not from the object's own flags.
    bool (*pfnHas)(const Object& object);
    bool (*pfnSave)(const Object& object, File& file);
    // DestroyControllers calls this without asking pfnHas, so it has to accept an object that
    // holds no such controller.
    void (*pfnDestroy)(Object& object);
};

// Builds the Has and Save callbacks from an accessor given as a template argument. Save uses the
// pointer unchecked, which holds because ObjectRecord::Save calls it just for controllers that Has
// has confirmed.
template <typename Controller, Controller* (Object::*Get)() const>
struct Stored
{
    static bool Has(const Object& object) { return (object.*Get)() != nullptr; }
    static bool Save(const Object& object, File& file) { return (object.*Get)()->Save(file); }
};
using StoredAI = Stored<AIController, &Object::GetAIController>;
using StoredAnim = Stored<AnimController, &Object::GetAnimController>;
using StoredNAV = Stored<NAVController, &Object::GetNAVController>;
using StoredDYN = Stored<DYNController, &Object::GetDYNController>;
using StoredSound = Stored<SoundController, &Object::GetSoundController>;

// Their sections follow in this order.
constexpr ControllerSection kControllers[] = {
    {Object::kFlagHasAIController, "AIController", [](Object& object) { return object.CreateAIController(); },
     [](Object& object, File& file, uint32) {
         // A failed read keeps what it made; an empty controller goes.
         if (object.GetAIController()->Load(file) && !object.GetAIController()->GetInstanceCount())
             object.DestroyAIController();
         // A failed read does not end the record here; Load still fails it if the cursor has
         // passed the record's end.
         return true;
     },
     &StoredAI::Has, &StoredAI::Save, [](Object& object) { object.DestroyAIController(); }},
    {Object::kFlagHasAnimController, "AnimController", [](Object& object) { return object.CreateAnimController(); },
     [](Object& object, File& file, uint32 version) {
         // A controller without a bank has nothing to play, whether its section named none or was
         // damaged (the section is passed over whole either way).
         object.GetAnimController()->Load(file, version);
         if (!object.GetAnimController()->GetAnimBank())
             object.DestroyAnimController();
         return true;
     },
     &StoredAnim::Has, &StoredAnim::Save, [](Object& object) { object.DestroyAnimController(); }},
    {Object::kFlagHasNAVController, "NAVController", [](Object& object) { return object.CreateNAVController(); },
     [](Object& object, File& file, uint32) { return object.GetNAVController()->Load(file); },
     &StoredNAV::Has, &StoredNAV::Save, [](Object& object) { object.DestroyNAVController(); }},
    {Object::kFlagHasDYNController, "DYNController", [](Object& object) { return object.CreateDYNController(); },
     [](Object& object, File& file, uint32 version) { return object.GetDYNController()->Load(file, version); },
     &StoredDYN::Has, &StoredDYN::Save, [](Object& object) { object.DestroyDYNController(); }},
    {Object::kFlagHasSoundController, "SoundController", [](Object& object) { return object.CreateSoundController(); },
     [](Object& object, File& file, uint32 version) {
         // A failed sound section fails the whole record, unlike the AI and animation sections
         // above, whose read results are not passed on to Load.
         if (!object.GetSoundController()->Load(file, version))
             return false;
         // Without a bank, whether none was named or it could not be loaded, it has nothing to play.
         if (!object.GetSoundController()->GetSoundBank())
             object.DestroySoundController();
         return true;
     },
     &StoredSound::Has, &StoredSound::Save, [](Object& object) { object.DestroySoundController(); }}};

// Save masks these bits out of the object's flags before setting them again for the controllers
// that exist.
constexpr uint32 AllControllerFlags()
{
    uint32 flags = 0;
    for (const ControllerSection& controller : kControllers)
        flags |= controller.iFlag;
    return flags;
}

void DestroyControllers(Object& object)
{
    for (const ControllerSection& controller : kControllers)
        controller.pfnDestroy(object);
}

// Opening and closing a section passes over its content, leaving the cursor at whatever follows.
// Callers check IsSectionWithin first, because the stored size decides where the cursor lands.
void SkipSection(File& file)
{
    file.BeginReadSection();
    file.EndReadSection();
}

// What a failed read leaves: an object with nothing in it, rather than part of a record.
bool Fail(Object& object, uint32 version)
{
    // The version is 0 when LoadSection refuses the section before the version byte has been read.
    Log::WarningF(LogCategory::kLoadSave, "Object record (version %u) is cut short or damaged : object left empty", version);
    object.DestroyAttributes(Object::kTypeAll, false);
    DestroyControllers(object);
    object.RemoveAllReferencedResources();
    // An object that is the template of its own model keeps that model; another one loses it, even
    // if the record had already set it.
    if (!object.IsTemplateOf(object.GetModel()))
        object.SetModel(nullptr);
    return false;
}

void LoadModel(Object& object, const String& name)
{
    // Save writes an empty name for an object without a model; loading it leaves the object's
    // current model as it is.
    if (name.IsEmpty())
        return;
    Kernel* kernel = Kernel::GetInstance();
    String lookup = kernel->GetResourcePathPrefix();
    lookup += name;
    ObjectModelFactory* factory = kernel->GetObjectModelFactory();
    if (!factory)
        return;
    ObjectModel* model = factory->GetObjectModel(lookup, String());
    // The name survives in a placeholder, so that saving the object again keeps it.
    if (!model && FileUtils::IsConfinedPath(lookup))
        model = factory->CreateObjectModel(lookup);
    // When no model was found and the path is not a confined one, this clears the object's model.
    object.SetModel(model);
    if (model)
        model->Release();
}

void LoadReferencedResources(Object& object, const Array<ResourceRef>& refs)
{
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel->GetResourceFactory();
    if (!factory)
        return;
    for (const ResourceRef& ref : refs)
    {
        String name = kernel->GetResourcePathPrefix();
        name += ref.sName;
        // A resource the factory does not deliver is left out without failing the load, so a later
        // Save does not list it.
        if (Resource* resource = factory->GetResource(ref.iType, name, String(), false))
        {
            object.AddReferencedResource(resource);
            resource->Release();
        }
    }
}
}

// Other numbers stay as they are.
uint32 ObjectRecord::ConvertOldKind(uint32 kind) { return kind < std::size(kOldKinds) ? kOldKinds[kind] : kind; }

uint32 ObjectRecord::GetDataEnd(const File& file) { return file.GetDataSize(); }

// Projector attributes keep their defaults in records older than their section.
bool ObjectRecord::HasAttributeSection(uint32 kind, uint32 version)
{
    // The kind is a bit position, so it is shifted before the comparison. For the projector,
    // version 37 gives false and 38 true; other kinds give true whatever the version.
    return (1u << kind) != Object::kTypeProjector || version >= ObjectProjectorAttributes::kVersionSection;
}

bool ObjectRecord::IsSectionWithin(const File& file, uint32 end)
{
    const uint32 cursor = file.GetCursor();
    // The tests run in this order so that end - cursor cannot wrap below zero and the four size
    // bytes read next lie within the data.
    if (end > file.GetDataSize() || cursor > end || end - cursor < sizeof(uint32))
        return false;
    const uint8* bytes = file.GetData() + cursor;
    // Peeks at the size without moving the cursor, lowest byte first: the bytes 0x10, 0x01, 0, 0
    // give 0x110, which is 272.
    const uint32 size = uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24;
    // The sum is 64 bits wide so that a huge stored size cannot wrap round and pass. With the
    // cursor at 90 and end at 100, size 6 passes (90 + 4 + 6 = 100) and size 7 does not.
    return uint64(cursor) + sizeof(uint32) + size <= end;
}

void ObjectRecord::StripImportPrefix(String& name)
{
    // The length test comes first to keep memcmp within a short name. A name that is just the
    // prefix becomes empty.
    if (name.GetCharCount() >= kImportPrefixLength && std::memcmp(name.GetBuffer(), kImportPrefix, kImportPrefixLength) == 0)
        name.RemoveData(0, kImportPrefixLength);
}

void ObjectRecord::WriteReferencedResources(File& file, const Array<ResourceRef>& refs)
{
    file.BeginWriteSection();
    file << refs.GetCount();
    for (const ResourceRef& ref : refs)
    {
        // The prefix is stripped from a copy, so the caller's entries keep theirs.
        String name = ref.sName;
        StripImportPrefix(name);
        file << ref.iType << name;
    }
    file.EndWriteSection();
}

bool ObjectRecord::BeginCountedSection(File& file, uint32 entrySize, const char* what, uint32& count, uint32& end)
{
    // Zeroed before the first test, so a caller sees no stale count on failure; `end` is set only
    // once the section is open.
    count = 0;
    if (!IsSectionWithin(file, GetDataEnd(file)))
    {
        Log::WarningF(LogCategory::kLoadSave, "%s section runs past the data", what);
        return false;
    }
    file.BeginReadSection();
    // Taken after opening, when the cursor is past the size field. IsSectionWithin has already
    // shown that this sum stays within the data.
    end = file.GetCursor() + file.GetCurrentSectionSize();
    file >> count;
    // The product is 64 bits wide: a count of 0x33333334 with 5-byte entries needs 0x100000004
    // bytes, which 32 bits would cut down to 4 and let through.
    if (file.GetCursor() <= end && uint64(count) * entrySize <= end - file.GetCursor())
        return true;
    Log::WarningF(LogCategory::kLoadSave, "%s section too short for %u entries", what, count);
    file.EndReadSection();
    return false;
}

bool ObjectRecord::ReadReferencedResources(File& file, Array<ResourceRef>& refs)
{
    uint32 count = 0, end = 0;
    if (!BeginCountedSection(file, kSmallestReferenceSize, "Referenced resources", count, end))
        return false;
    bool read = true;
    for (uint32 i = 0; read && i < count; ++i)
    {
        ResourceRef ref;
        file >> ref.iType >> ref.sName;
        // The count was checked against the smallest entry size, so longer names can still overrun
        // the section and the cursor is tested after each entry. Entries appended before a failure
        // stay in refs; Load drops them when this returns false.
        read = !file.HasReadPastEnd() && file.GetCursor() <= end;
        // Empty entries keep their place in the file and nothing else.
        if (read && ref.iType && !ref.sName.IsEmpty() && refs.Find(ref) == kNotFound)
            refs.Add(ref);
    }
    file.EndReadSection();
    return read;
}

// Expects the caller to have the record's section open, since LoadSection takes the record's size
// from the current section.
bool ObjectRecord::Save(Object& object, File& file)
{
    // The state bits say which controller sections follow: a bit without its controller would break the record.
    uint32 storedState = object.GetFlags() & ~AllControllerFlags();
    for (const ControllerSection& controller : kControllers)
        if (controller.pfnHas(object))
            storedState |= controller.iFlag;
    file << object.GetTypeFlags() << kVersion << uint8(0) << uint16(0) << object.GetID() << storedState;
    file << object.GetActivationInDistance() << object.GetClipInDistance() << object.GetClipOutDistance() << object.GetFadeTime();
    const Transform& transform = object.GetTransform();
    file << transform.GetFlags() << transform.GetTranslation() << transform.GetRotation() << transform.GetScale() << transform.GetShear();
    const ObjectModel* model = object.GetModel();
    file << (model ? model->GetName() : String());
    // Load passes over this empty section with SkipSection; without it the first controller
    // section would be skipped instead.
    file.BeginWriteSection();
    file.EndWriteSection();
    // The save calls stand left of the &&, so later sections are still written after one has
    // failed, and the result stays false.
    bool saved = true;
    for (const ControllerSection& controller : kControllers)
        if (storedState & controller.iFlag)
            saved = controller.pfnSave(object, file) && saved;
    // Ascending bit position, as in Load's attribute loop; a different order would hand sections
    // to the wrong attributes.
    for (uint32 kind = 0; kind < Object::kAttributeKindCount; ++kind)
        if (ObjectAttributes* attributes = object.GetAttributes(kind))
            saved = attributes->Save(file) && saved;
    Array<ResourceRef> refs;
    for (uint32 i = 0; i < object.GetReferencedResourceCount(); ++i)
    {
        const Resource* resource = object.GetReferencedResourceAt(i);
        ResourceRef ref;
        ref.iType = uint8(resource->GetType());
        ref.sName = resource->GetName();
        refs.Add(ref);
    }
    WriteReferencedResources(file, refs);
    return saved;
}

bool ObjectRecord::LoadSection(Object& object, File& file)
{
    // A record whose section runs past the data was cut short.
    const uint64 end = uint64(file.GetCursor()) + file.GetCurrentSectionSize();
    if (end > GetDataEnd(file) || end - file.GetCursor() < kHeaderSize)
        return Fail(object, 0);
    // Fits in 32 bits, because end was just checked against the data size.
    const uint32 recordEnd = uint32(end);
    uint32 typeFlags = 0;
    uint8 version = 0, reserved = 0;
    uint16 reservedWord = 0;
    file >> typeFlags >> version >> reserved >> reservedWord;
    if (version < kVersionTypeBits)
        typeFlags = ConvertOldKind(typeFlags);
    // The attributes are replaced before Load runs, because Load looks them up by kind and skips
    // the section of one it does not find.
    object.DestroyAttributes(Object::kTypeAll, false);
    object.CreateAttributes(typeFlags, false);
    return Load(object, file, version, typeFlags, recordEnd);
}

bool ObjectRecord::Load(Object& object, File& file, uint32 version, uint32 typeFlags, uint32 recordEnd)
{
    // Controllers and resources from before go first, so they do not mix with those of the record.
    DestroyControllers(object);
    object.RemoveAllReferencedResources();

    uint32 id = 0, state = 0;
    file >> id >> state;
    object.SetID(id);
    // Clears the old flags, then sets the stored ones. Both calls leave out the has-parent bit, so
    // the object's present state decides it and not the record.
    object.SetFlags(~Object::kFlagHasParent, false);
    object.SetFlags(state & ~Object::kFlagHasParent, true);
    if (version <= kLastVersionWithName)
    {
        // Read just to move the cursor past the name.
        String dropped;
        file >> dropped;
    }
    if (version >= kVersionActivationDistance)
    {
        float distance = 0.0f;
        // One stored number serves as both the in and the out distance.
        file >> distance;
        object.SetActivationDistances(distance, distance);
    }
    if (version >= kVersionClipInDistance)
    {
        // Fade starts from the object's present value, which versions 22 to 25 keep because they
        // store none.
        float in = 0.0f, out = 0.0f, fade = object.GetFadeTime();
        file >> in;
        // Stands for versions 22 to 25: a clip-in distance of 40 gives a clip-out distance of 45.
        out = in + kClipOutMargin;
        if (version >= kVersionClipOutDistance)
        {
            // A clip-out distance below clip-in is replaced: stored values of 60 and 50 end as 60
            // and 65.
            file >> out >> fade;
            if (in > out)
                out = in + kClipOutMargin;
        }
        object.SetClipDistances(in, out);
        object.SetFadeTime(fade);
    }

    Transform& transform = object.GetTransform();
    // Records before version 10 store no flags word, so the object's present flags are the
    // starting point.
    uint32 transformFlags = transform.GetFlags();
    if (version >= kVersionTransformFlags)
        file >> transformFlags;
    Vector3 translation, scale, shear = transform.GetShear();
    Quaternion rotation;
    file >> translation >> rotation >> scale;
    if (version >= kVersionShear)
        file >> shear;
    transform.SetTranslation(translation, kParentSpace);
    transform.SetRotation(rotation, kParentSpace);
    transform.SetScale(scale);
    transform.SetShear(shear);
    // The stored word last, so that the setters' marks do not change it.
    if (version <= kLastVersionWithoutParentOptions)
    {
        // Up to version 19 both translation bits follow from the inherit bits: a record that
        // inherits the parent's rotation but not its scale ends with the rotation bit alone.
        transformFlags &= ~(Transform::kFlagTranslationAffectedByParentRotation | Transform::kFlagTranslationAffectedByParentScale);
        if (transformFlags & Transform::kFlagInheritsParentRotation)
            transformFlags |= Transform::kFlagTranslationAffectedByParentRotation;
        if (transformFlags & Transform::kFlagInheritsParentScale)
            transformFlags |= Transform::kFlagTranslationAffectedByParentScale;
    }
    transform.RestoreFlags(transformFlags);

    String modelName;
    file >> modelName;
    // The plain fields above are read unchecked; this one test catches a record cut short among
    // them before the model is looked up.
    if (file.HasReadPastEnd() || !IsSectionWithin(file, recordEnd))
        return Fail(object, version);
    LoadModel(object, modelName);
    SkipSection(file);

    for (const ControllerSection& controller : kControllers)
    {
        // Goes by the word read from the file, because that word tells which sections follow.
        if (!(state & controller.iFlag))
            continue;
        if (!IsSectionWithin(file, recordEnd))
            return Fail(object, version);
        if (controller.pfnCreate(object))
        {
            if (!controller.pfnLoad(object, file, version) || file.GetCursor() > recordEnd)
                return Fail(object, version);
            continue;
        }
        // The section stays readable past a controller that cannot be made.
        Log::WarningF(LogCategory::kLoadSave, "Unable to create %s when loading object '%s'", controller.pName, "");
        SkipSection(file);
        // Keeps the state from claiming a controller the object does not have.
        object.SetFlags(controller.iFlag, false);
    }
    transform.Invalidate();

    for (uint32 kind = 0; kind < Object::kAttributeKindCount; ++kind)
    {
        if (!(typeFlags & (1u << kind)) || !HasAttributeSection(kind, version))
            continue;
        if (!IsSectionWithin(file, recordEnd))
            return Fail(object, version);
        ObjectAttributes* attributes = object.GetAttributes(kind);
        if (!attributes)
        {
            Log::WarningF(LogCategory::kLoadSave, "Object attributes of type 0x%x are not supported : section skipped", 1u << kind);
            SkipSection(file);
        }
        else if (!attributes->Load(file, version) || file.GetCursor() > recordEnd)
            return Fail(object, version);
    }

    // A record may end before this section: it is there only when it opens.
    if (version >= kVersionReferencedResources && recordEnd - file.GetCursor() >= sizeof(uint32))
    {
        // The cursor cannot be past recordEnd here, since the steps above fail on that, so the
        // subtraction in the condition does not wrap.
        Array<ResourceRef> refs;
        if (!IsSectionWithin(file, recordEnd) || !ReadReferencedResources(file, refs))
            return Fail(object, version);
        // The factory is asked after the whole list has been read, so a damaged list loads
        // nothing.
        LoadReferencedResources(object, refs);
    }
    if (file.HasReadPastEnd() || file.GetCursor() > recordEnd)
        return Fail(object, version);
    return true;
}
}
