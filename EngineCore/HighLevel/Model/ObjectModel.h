#pragma once

#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class AIModel;
class File;
class Object;
class ObjectModelFactory;

// The template object that objects are made from, with its attributes, its group children and its
// AI models. Shared by name through the object model factory, read from and written to "mdo" files.
class ObjectModel : public TaggedObject<kMemoryTagObjects>, public RefCounter
{
public:
    static constexpr uint8 kVersion = 6;
    // The version gates of model files.
    static constexpr uint8 kLastVersionWithReserved = 5;
    static constexpr uint8 kLastVersionWithBounds = 4;
    static constexpr uint8 kLastVersionWithName = 3;
    // The tags a file is written with: 1 "RwP", 2 "RwI", 3 "RwX".
    static constexpr uint8 kFormatPacked = 1;
    static constexpr uint8 kFormatIndexed = 2;
    static constexpr uint8 kFormatExtended = 3;
    // Instances of a model without it are never drawn.
    static constexpr uint32 kFlagEnabled = 0x1;

    // At 0 the model leaves its factory and is destroyed.
    void Release() override;

    [[nodiscard]] const String& GetName() const { return sName; }
    [[nodiscard]] uint32 GetFlags() const { return iFlags; }
    void SetFlags(uint32 flags) { iFlags = flags; }
    [[nodiscard]] uint8 GetFormatKind() const { return iFormatKind; }
    // Where the model was read from; empty for a model made in memory.
    [[nodiscard]] const String& GetFilePath() const { return sFilePath; }

    // Its ID is 0 and its model this one, without a reference.
    [[nodiscard]] Object* GetTemplateObject() const { return pTemplateObject; }
    // False only when there is no template and none can be made.
    bool CreateTemplateObject(uint32 typeFlags);

    // The template's attributes: those of the bits, and no others.
    [[nodiscard]] uint32 GetTypeFlags() const;
    void SetTypeFlags(uint32 typeFlags);
    // An instance of the model joins the template's group; false for null, this model, a template
    // that is not a group, or when the child cannot be made.
    bool AddChildModel(ObjectModel* model);
    // The template runs the AI model; false for null or when the controller cannot take it.
    bool AddAIModel(AIModel* model);

    [[nodiscard]] bool SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool filtered) const;
    [[nodiscard]] bool SearchReferencedObjectModels(uint32 type, Array<ObjectModel*>& models) const;

    // Reads a model file from its start; names inside resolve against the model's folder. Old
    // versions are taken up in memory: nothing is written back. False, with a log line, for a bad
    // tag, version 0 or a file cut short, the template then left empty.
    bool Load(File& file);
    // The whole file, newest version, at the file's position.
    bool Write(File& file);
    // To `path`; an empty path is the file the model was read from, or for a model made in memory
    // the one it would be read from.
    bool Save(const String& path);
    // Reads the model's file again; false, with the model as it was, when it cannot be opened.
    bool Reload();
    // A template must not hold an instance of its own model: with `fix` such children lose their
    // model, else the answer is false.
    bool FixLoopingReferences(bool fix, Object* group);

    // The referenced resources listed at the head of an opened model file, which is left as it was.
    // True when anything was appended.
    static bool ReadReferencedResources(const File& file, Array<ResourceRef>& refs);

private:
    friend class ObjectModelFactory;
    ObjectModel(ObjectModelFactory* factory, const String& name);
    ~ObjectModel() override;

    // The tag and version; false, with a log line, for a bad tag or version 0.
    static bool ReadHeader(File& file, uint8& formatKind, uint8& version);
    bool LoadContent(File& file);
    [[nodiscard]] bool FilePath(String& path) const;

    ObjectModelFactory* pFactory;
    uint8 iFormatKind;
    uint32 iFlags = 0;
    // The search this model was last walked in.
    mutable uint32 iResourceSearch = 0;
    String sName;
    String sFilePath;
    Object* pTemplateObject = nullptr;
};
}
