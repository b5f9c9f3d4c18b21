#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Quorin::EngineCore
{
class AIModel;
class ObjectModelFactory;

// The template that objects are made from: which attributes they have, the models of a group's
// children and the AI models the objects run. Shared by name through the object model factory.
class ObjectModel : public TaggedObject<kMemoryTagObjects>, public RefCounter
{
public:
    // At 0 the model leaves its factory and is destroyed.
    void Release() override;

    const String& GetName() const { return sName; }

    uint32 GetTypeFlags() const { return iTypeFlags; }
    void SetTypeFlags(uint32 typeFlags) { iTypeFlags = typeFlags; }

    // Both lists hold one reference on each entry; false for null or when the list cannot grow.
    bool AddChildModel(ObjectModel* model);
    uint32 GetChildModelCount() const { return aChildModels.GetCount(); }
    ObjectModel* GetChildModelAt(uint32 index) const { return aChildModels[index]; }
    bool AddAIModel(AIModel* model);
    uint32 GetAIModelCount() const { return aAIModels.GetCount(); }
    AIModel* GetAIModelAt(uint32 index) const { return aAIModels[index]; }

    // Reads the model again from its file. A model made in memory has no file and stays as it is.
    bool Reload() { return true; }

private:
    friend class ObjectModelFactory;
    ObjectModel(ObjectModelFactory* factory, const String& name) : pFactory(factory), sName(name) {}
    ~ObjectModel() override;

    ObjectModelFactory* pFactory;
    String sName;
    uint32 iTypeFlags = 0;
    Array<ObjectModel*, kMemoryTagObjects> aChildModels;
    Array<AIModel*, kMemoryTagAI> aAIModels;
};
}
