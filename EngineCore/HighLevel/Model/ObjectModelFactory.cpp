/*
 * Keeps one object model per name and reads missing ones from disk. GetObjectModel first shares a
 * listed model; on a miss LoadObjectModel builds the path, opens the file, has CreateObjectModel
 * enter an empty model in the list and then fills it. Reading a model can lead back into the
 * factory for the models it names, so depth and count are kept across those calls.
 */
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kMaxLoadDepth = 64;
// A name that misses in its folder is looked for in the folders above, so one file can answer every
// name a model tree makes up.
constexpr uint32 kMaxNestedLoads = 1024;
// BuildFilePath is static and so reads this constant; sFolder, which GetFolder returns, is set to
// the same text on its own, and the two must change together.
constexpr const char* kModelFolder = "Models/";
}

// Models still alive outlive the factory: they must not call back into it.
ObjectModelFactory::~ObjectModelFactory()
{
    for (ObjectModel* model : aModels)
        model->pFactory = nullptr;
}

bool ObjectModelFactory::BuildFilePath(const String& name, String& path)
{
    if (!FileUtils::IsConfinedPath(name))
    {
        Log::WarningF(LogCategory::kLoadSave, "Bad object model name: '%s'", name.GetBuffer());
        return false;
    }
    String folder, base;
    if (!name.SplitPath(folder, base, false) || base.IsEmpty())
    {
        folder.Empty();
        base = name;
    }
    path = Kernel::GetInstance()->GetRootPath();
    path += folder;
    path += kModelFolder;
    path += base;
    path += ".";
    path += kExtension;
    return true;
}

ObjectModel* ObjectModelFactory::SearchObjectModel(const String& name) const { return aModels.Find(name); }

ObjectModel* ObjectModelFactory::GetObjectModel(const String& name, const String& packPath)
{
    if (name.IsEmpty())
        return nullptr;
    if (ObjectModel* model = aModels.Share(name))
        return model;
    ObjectModel* model = LoadObjectModel(name, packPath);
    if (!model)
        Log::WarningF(LogCategory::kNone, "Cannot load object model '%s'", name.GetBuffer());
    return model;
}

ObjectModel* ObjectModelFactory::LoadObjectModel(const String& name, const String&)
{
    if (Kernel::GetInstance()->IsShutdownRequested())
    {
        Log::Warning(LogCategory::kLoadSave, "Cancelled model loading because engine will shutdown");
        return nullptr;
    }
    if (name.IsEmpty())
    {
        Log::Warning(LogCategory::kNone, "Trying to load a model with an empty name");
        return nullptr;
    }
    String path;
    if (!BuildFilePath(name, path))
        return nullptr;
    if (iLoadDepth == 0)
        iNestedLoadCount = 0;
    // The depth is 0 for the outermost load, so 64 levels may be reading at once, each with its
    // file still open, and a model at the next level is refused.
    if (iLoadDepth >= kMaxLoadDepth)
    {
        Log::WarningF(LogCategory::kLoadSave, "Object models nested deeper than %u levels : '%s' not loaded", kMaxLoadDepth, name.GetBuffer());
        return nullptr;
    }
    // The outermost load is not counted. Nested attempts 1 to 1024 pass, number 1025 writes the
    // warning, and later ones are refused in silence, so that one large tree does not flood the
    // log.
    if (iLoadDepth && ++iNestedLoadCount > kMaxNestedLoads)
    {
        if (iNestedLoadCount == kMaxNestedLoads + 1)
            Log::WarningF(LogCategory::kLoadSave, "Object models name more than %u others : '%s' and those after it not loaded", kMaxNestedLoads, name.GetBuffer());
        return nullptr;
    }
    File file;
    // Opened before the model is created, so that a missing file leaves no empty entry in the
    // list.
    if (!file.OpenForLoad(path.GetBuffer(), true))
        return nullptr;
    ObjectModel* model = CreateObjectModel(name);
    if (!model)
        return nullptr;
    model->sFilePath = path;
    // The model is already listed here, so a request for its own name while it is being read
    // shares it instead of loading it again.
    ++iLoadDepth;
    model->Load(file);
    --iLoadDepth;
    file.Close();
    return model;
}

ObjectModel* ObjectModelFactory::CreateObjectModel(const String& name)
{
    if (name.IsEmpty() || aModels.Find(name))
    {
        Log::WarningF(LogCategory::kLoadSave, "Could not create object model '%s' : empty or taken name", name.GetBuffer());
        return nullptr;
    }
    ObjectModel* model = new (QUORIN_HERE) ObjectModel(this, name);
    if (!model)
    {
        Log::Warning(LogCategory::kNone, "Cannot allocate memory for a model object");
        return nullptr;
    }
    model->CreateTemplateObject(0);
    if (!aModels.Add(model))
    {
        // Detached first, so that letting go of it does not call back into a list that never took
        // it.
        model->pFactory = nullptr;
        model->Release();
        return nullptr;
    }
    return model;
}

void ObjectModelFactory::Dump() const
{
    constexpr const char* kRule = "============================================================";
    Log::MessageHeading(LogCategory::kNone, kRule, "Dumping Object Model Factory :");
    int index = 0;
    for (const ObjectModel* model : aModels)
        Log::MessageF(LogCategory::kNone, "    [%.3d] '%s' (ref:%d)", index++, model->GetName().IsEmpty() ? "Unknown" : model->GetName().GetBuffer(),
                      int(model->GetReferenceCount()));
    Log::Message(LogCategory::kNone, kRule);
}
}
