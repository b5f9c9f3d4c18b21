#pragma once

#include "EngineCore/LowLevel/Core/NamedList.h"

namespace Quorin::EngineCore
{
class ObjectModel;

// Shares object models by name; one, owned by the kernel.
class ObjectModelFactory
{
public:
    ObjectModelFactory() : sFolder("Models/") {}
    ~ObjectModelFactory();
    ObjectModelFactory(const ObjectModelFactory&) = delete;
    ObjectModelFactory& operator=(const ObjectModelFactory&) = delete;

    // The loaded model of that name with a new reference. Model files (folder "Models/", extension
    // "mdo") are read once their reader exists; until then a model that was not made is not found.
    ObjectModel* GetObjectModel(const String& name, const String& packPath);
    // A new, empty model of that name with one reference for the caller; null when the name is taken.
    ObjectModel* CreateObjectModel(const String& name);
    uint32 GetObjectModelCount() const { return aModels.GetCount(); }

    const String& GetFolder() const { return sFolder; }
    void Dump() const;

private:
    friend class ObjectModel;
    void RemoveObjectModel(ObjectModel* model) { aModels.Remove(model); }

    NamedList<ObjectModel, kMemoryTagObjects> aModels;
    String sFolder;
};
}
