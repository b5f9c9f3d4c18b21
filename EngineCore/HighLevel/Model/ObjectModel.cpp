/*
 * Keeps a template object for a named model and moves it to and from a versioned file. Load reads
 * the header, steps over what older versions carried and fills the template; Write puts out the
 * newest layout in the order LoadContent expects, so the two must change together. The model owns
 * one reference on its template, while the template points back without owning the model. Both
 * directions cut children that are instances of this same model. The resource search counters are
 * shared by all models without a lock, so searches must run on one thread.
 */
#include "EngineCore/HighLevel/Model/ObjectModel.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectRecord.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kModelTagLength = 3;
// By format kind, 1 to 3.
constexpr const char* kTags[] = {"", "RwP", "RwI", "RwX"};
constexpr uint32 kModelSaveSizeHint = 1u << 20;
// The search a model was last walked in, and how deep the walk through models now is.
uint32 gResourceSearch = 0;
uint32 gResourceSearchDepth = 0;
}

// The kernel must exist by now, as its default save format becomes the model's until a load
// replaces it with the file's own kind.
ObjectModel::ObjectModel(ObjectModelFactory* factory, const String& name)
    : pFactory(factory), iFormatKind(uint8(Kernel::GetInstance()->GetDefaultSaveFormat())), sName(name)
{
}

ObjectModel::~ObjectModel()
{
    // The factory is told first, while the name and template are still whole.
    if (pFactory)
        pFactory->RemoveObjectModel(this);
    // The template still names this model while it goes, so that it drops no reference on it.
    if (pTemplateObject)
        pTemplateObject->Release();
}

void ObjectModel::Release()
{
    if (DropReference())
        delete this;
}

bool ObjectModel::CreateTemplateObject(uint32 typeFlags)
{
    // An existing template is kept as it is and the flags are ignored; SetTypeFlags is what
    // changes its attributes.
    if (pTemplateObject)
        return true;
    ObjectFactory* factory = Object::GetFactory();
    Object* object = factory ? factory->CreateObject(typeFlags, 0) : nullptr;
    if (!object)
        return false;
    // The reference that came with creation becomes the model's own, given up in the destructor.
    pTemplateObject = object;
    object->SetModel(this);
    object->SetID(0);
    return true;
}

uint32 ObjectModel::GetTypeFlags() const { return pTemplateObject ? pTemplateObject->GetTypeFlags() : 0; }

void ObjectModel::SetTypeFlags(uint32 typeFlags)
{
    if (!CreateTemplateObject(typeFlags))
        return;
    // The mask is every attribute bit not asked for. A template made by the call above has none of
    // those to lose, but an older one may.
    pTemplateObject->DestroyAttributes(Object::kTypeAll & ~typeFlags, false);
    pTemplateObject->CreateAttributes(typeFlags, true);
}

bool ObjectModel::AddChildModel(ObjectModel* model)
{
    ObjectGroupAttributes* group = pTemplateObject ? pTemplateObject->GetGroupAttributes() : nullptr;
    ObjectFactory* factory = Object::GetFactory();
    // A template that held its own model would contain itself, which FixLoopingReferences would
    // cut again at the next load or write.
    if (!model || model == this || !group || !factory)
        return false;
    Object* child = factory->CreateObjectFromModel(model, 0);
    if (!child)
        return false;
    const bool added = group->AddChild(child, false, ObjectGroupAttributes::kAppend);
    // Drops the creator's reference on both outcomes: a child that joined lives on through the
    // group, and one that was refused goes here.
    child->Release();
    return added;
}

bool ObjectModel::AddAIModel(AIModel* model)
{
    // Flags of 0 are enough here: a model without a template gets a bare one just to carry the
    // controller.
    if (!model || !CreateTemplateObject(0) || !pTemplateObject->CreateAIController())
        return false;
    return pTemplateObject->GetAIController()->AddAIModel(model);
}

bool ObjectModel::SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool filtered) const
{
    // Each model is walked once per search, whether its templates name one another or many of them
    // name the same ones at every depth: walked once per path, a chain of groups of models would take
    // time that doubles with each level.
    if (!gResourceSearchDepth && !++gResourceSearch)
        ++gResourceSearch; // 0 is the search no model was walked in
    // If A holds B and C, and both hold D, then D is walked under B and answers false under C, its
    // resources being listed already.
    if (!pTemplateObject || iResourceSearch == gResourceSearch)
        return false;
    // Marked before going down, so that a chain leading back to this model ends at the test above.
    iResourceSearch = gResourceSearch;
    // While the depth is not 0, models reached from this template join the current search instead
    // of starting a new one.
    ++gResourceSearchDepth;
    const bool added = pTemplateObject->SearchReferencedResources(type, refs, filtered, false);
    --gResourceSearchDepth;
    return added;
}

bool ObjectModel::SearchReferencedObjectModels(uint32 type, Array<ObjectModel*>& models) const
{
    return pTemplateObject && pTemplateObject->SearchReferencedObjectModels(type, models);
}

bool ObjectModel::ReadHeader(File& file, uint8& formatKind, uint8& version)
{
    String tag;
    file.ReadString(tag, kModelTagLength);
    formatKind = 0;
    // Kind 0 stands for no match, so the loop starts at 1.
    for (uint8 kind = kFormatPacked; kind <= kFormatExtended; ++kind)
        if (tag == kTags[kind])
            formatKind = kind;
    if (!formatKind)
    {
        Log::Warning(LogCategory::kLoadSave, "Trying to load a model file with a bad magic number");
        return false;
    }
    uint32 reserved = 0;
    uint8 reservedByte = 0;
    uint16 reservedWord = 0;
    // Same fields and widths as Write puts after the tag; only the version is used.
    file >> reserved >> version >> reservedByte >> reservedWord;
    if (version == 0)
    {
        Log::Warning(LogCategory::kLoadSave, "Trying to load a model with an unknown file version number");
        return false;
    }
    return true;
}

bool ObjectModel::Load(File& file)
{
    Kernel* kernel = Kernel::GetInstance();
    // The reading sits in LoadContent so that each of its early returns still comes back here to
    // take the prefix off.
    kernel->PushResourcePathPrefix(sName.GetDirectory(false, true));
    const bool loaded = LoadContent(file);
    kernel->PopResourcePathPrefix();
    return loaded;
}

bool ObjectModel::LoadContent(File& file)
{
    uint8 formatKind = 0, version = 0;
    if (!ReadHeader(file, formatKind, version))
        return false;
    iFormatKind = formatKind;
    const uint32 end = ObjectRecord::GetDataEnd(file);
    // Up to version 5 a single 32-bit value stands here; version 6 has the section of referenced
    // resources, which is passed over because the template's own record is what gets loaded.
    if (version <= kLastVersionWithReserved)
    {
        uint32 dropped = 0;
        file >> dropped;
    }
    else if (ObjectRecord::IsSectionWithin(file, end))
    {
        file.BeginReadSection();
        file.EndReadSection();
    }
    file >> iFlags;
    // The gates add up: a version 3 file has both name and bounds, version 4 only the bounds,
    // version 5 neither. The values are read just to reach the next field.
    if (version <= kLastVersionWithName)
    {
        String dropped;
        file >> dropped;
    }
    if (version <= kLastVersionWithBounds)
    {
        Vector3 center;
        float radius = 0.0f;
        file >> center >> radius;
    }
    // Checked before a template is made or touched, so a file cut short cannot leave one half
    // read.
    if (file.HasReadPastEnd() || !ObjectRecord::IsSectionWithin(file, end))
    {
        Log::WarningF(LogCategory::kLoadSave, "Model file of '%s' is cut short : no template read", sName.GetBuffer());
        return false;
    }
    bool loaded = true;
    file.BeginReadSection();
    // An empty section, as Write leaves for a model without a template, counts as loaded. On a
    // reload the existing template is read into, so pointers to it stay good.
    if (file.GetCurrentSectionSize() && CreateTemplateObject(0))
    {
        loaded = pTemplateObject->LoadSection(file);
        pTemplateObject->SetID(0);
        // The record names no model, or another: the template's is this one.
        pTemplateObject->SetModel(this);
    }
    file.EndReadSection();
    // The file may hold children that name this model, so they are cut as soon as the template is
    // in.
    FixLoopingReferences(true, pTemplateObject);
    return loaded;
}

bool ObjectModel::Write(File& file)
{
    // A kind outside 1 to 3 is written as "RwX", since ReadHeader would refuse any other tag.
    file << String(kTags[iFormatKind >= kFormatPacked && iFormatKind <= kFormatExtended ? iFormatKind : kFormatExtended]);
    file << uint32(0) << kVersion << uint8(0) << uint16(0);
    // Done before the resources are gathered and the template is saved, so neither sees a child of
    // this model.
    FixLoopingReferences(true, pTemplateObject);
    Array<ResourceRef> refs;
    if (pTemplateObject)
        // The list is what is written; whether the search added to it does not matter.
        (void)pTemplateObject->SearchReferencedResources(ResourceKind::kAny, refs, false, false);
    // Placed ahead of the flags so that ReadReferencedResources can list them from the head
    // without building a template.
    ObjectRecord::WriteReferencedResources(file, refs);
    file << iFlags;
    // Opened and closed even without a template, so the layout stays readable although the result
    // is then false.
    file.BeginWriteSection();
    bool saved = false;
    if (!pTemplateObject)
        Log::WarningF(LogCategory::kLoadSave, "Trying to save model '%s' without default object", sName.GetBuffer());
    else
    {
        Object* object = pTemplateObject;
        object->SetID(0);
        // Holds the template while its model link is taken away and put back.
        object->AddRef();
        // The template's record names no model: the file is the model.
        object->SetModel(nullptr);
        saved = object->Save(file);
        // Put back even when the save failed, as the template must name its model at all other
        // times.
        object->SetModel(this);
        object->Release();
    }
    file.EndWriteSection();
    return saved;
}

bool ObjectModel::FilePath(String& path) const
{
    // The file the model came from wins over the path built from its name.
    if (!sFilePath.IsEmpty())
    {
        path = sFilePath;
        return true;
    }
    return ObjectModelFactory::BuildFilePath(sName, path);
}

bool ObjectModel::Save(const String& path)
{
    String target = path;
    if (target.IsEmpty() && !FilePath(target))
        return false;
    File file;
    if (!file.OpenForSave(target.GetBuffer(), true, kModelSaveSizeHint))
    {
        Log::WarningF(LogCategory::kLoadSave, "Cannot open model file '%s' for save", target.GetBuffer());
        return false;
    }
    const bool written = Write(file);
    // Close comes first in the test so that it runs even after a failed write; both must succeed.
    return file.Close() && written;
}

bool ObjectModel::Reload()
{
    String path;
    File file;
    if (!FilePath(path) || !file.OpenForLoad(path.GetBuffer(), true))
        return false;
    // Goes through Load, not LoadContent, so that names inside resolve against the model's folder
    // again.
    const bool loaded = Load(file);
    file.Close();
    return loaded;
}

bool ObjectModel::FixLoopingReferences(bool fix, Object* group)
{
    // A null object or one that is not a group ends the descent and counts as free of loops.
    const ObjectGroupAttributes* attributes = group ? group->GetGroupAttributes() : nullptr;
    if (!attributes)
        return true;
    for (uint32 i = 0; i < attributes->GetChildCount(); ++i)
    {
        Object* child = attributes->GetChildAt(i);
        if (child->GetModel() == this)
        {
            if (!fix)
                return false;
            Log::WarningF(LogCategory::kLoadSave, "Model '%s' had an integrity problem (looping references): fixed.", sName.GetBuffer());
            // The child stays in the group and only loses its link, so the count and the index of
            // this loop still hold.
            child->SetModel(nullptr);
        }
        // The child's own group is searched too, even after a cut. With `fix` this never fails;
        // without it the first loop found ends the whole walk.
        if (!FixLoopingReferences(fix, child))
            return false;
    }
    return true;
}

bool ObjectModel::ReadReferencedResources(const File& file, Array<ResourceRef>& refs)
{
    // Read from a copy: the caller's position and state stay as they are.
    File head;
    head.OpenInMemory(true);
    if (!head.AddData(file.GetDataSize(), file.GetData()))
        return false;
    // The list may already hold entries, so the answer comes from its growth, not from its being
    // filled.
    const uint32 before = refs.GetCount();
    uint8 formatKind = 0, version = 0;
    // Before version 6 a plain value stands where the list would be, so older files add nothing.
    if (ReadHeader(head, formatKind, version) && version >= kVersion)
        ObjectRecord::ReadReferencedResources(head, refs);
    return refs.GetCount() != before;
}
}
