#pragma once

#include "EngineCore/LowLevel/Foundation/NamedList.h"

namespace Quorin::EngineCore
{
class ObjectModel;

// Shares object models by name; one, owned by the kernel. Each name is read once from its "mdo" file
// while a reference on it exists.
class ObjectModelFactory
{
public:
    static constexpr const char* kExtension = "mdo";

    ObjectModelFactory() : sFolder("Models/") {}
    ~ObjectModelFactory();
    ObjectModelFactory(const ObjectModelFactory&) = delete;
    ObjectModelFactory& operator=(const ObjectModelFactory&) = delete;

    // The model of that name with a new reference, read from its file when not loaded; null for an
    // empty name, and with a warning when it cannot be loaded. The pack path takes no part in
    // finding the file: the file layer looks through the packs, then the disk.
    [[nodiscard]] ObjectModel* GetObjectModel(const String& name, const String& packPath);
    // Reads a model that is not in the list. A file that opens gives a model, kept in the list even
    // when its content cannot be read.
    ObjectModel* LoadObjectModel(const String& name, const String& packPath);
    // A new, empty model of that name with one reference for the caller; null when the name is taken.
    ObjectModel* CreateObjectModel(const String& name);
    [[nodiscard]] ObjectModel* SearchObjectModel(const String& name) const;
    [[nodiscard]] uint32 GetObjectModelCount() const { return aModels.GetCount(); }
    // In creation order.
    [[nodiscard]] ObjectModel* GetObjectModelAt(uint32 index) const { return index < aModels.GetCount() ? aModels.begin()[index] : nullptr; }

    [[nodiscard]] const String& GetFolder() const { return sFolder; }
    void Dump() const;

    // Root + the name's folder + "Models/" + its base name + ".mdo": Props/Chair is read from
    // Props/Models/Chair.mdo. False, with a warning, for a name that leaves the data folder.
    static bool BuildFilePath(const String& name, String& path);

private:
    friend class ObjectModel;
    void RemoveObjectModel(ObjectModel* model) { aModels.Remove(model); }

    NamedList<ObjectModel, kMemoryTagObjects> aModels;
    String sFolder;
    // Models that name models: neither a chain of files nor a tree of them may take the loader
    // further than the limits. The count runs while an outermost load lasts.
    uint32 iLoadDepth = 0;
    uint32 iNestedLoadCount = 0;
};
}
