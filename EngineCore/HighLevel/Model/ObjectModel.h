#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Quorin::EngineCore
{
class AIModel;
class Object;
class ObjectModelFactory;

// The template object that objects are made from, with its attributes, its group children and its
// AI models. Shared by name through the object model factory.
class ObjectModel : public TaggedObject<kMemoryTagObjects>, public RefCounter
{
public:
    // At 0 the model leaves its factory and is destroyed.
    void Release() override;

    const String& GetName() const { return sName; }

    // Its ID is 0 and its model this one, without a reference.
    Object* GetTemplateObject() const { return pTemplateObject; }
    // False only when there is no template and none can be made.
    bool CreateTemplateObject(uint32 typeFlags);

    // The template's attributes: those of the bits, and no others.
    uint32 GetTypeFlags() const;
    void SetTypeFlags(uint32 typeFlags);
    // An instance of the model joins the template's group; false for null, this model, a template
    // that is not a group, or when the child cannot be made.
    bool AddChildModel(ObjectModel* model);
    // The template runs the AI model; false for null or when the controller cannot take it.
    bool AddAIModel(AIModel* model);

    bool SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool filtered) const;

    // Reads the model again from its file. A model made in memory has no file and stays as it is.
    bool Reload() { return true; }

private:
    friend class ObjectModelFactory;
    ObjectModel(ObjectModelFactory* factory, const String& name) : pFactory(factory), sName(name) {}
    ~ObjectModel() override;

    ObjectModelFactory* pFactory;
    String sName;
    Object* pTemplateObject = nullptr;
};
}
