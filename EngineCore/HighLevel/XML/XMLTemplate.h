#pragma once

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Resource.h"

namespace Quorin::EngineCore
{
// The XML resource (kind 6): a named XML text that scripts turn into `XMLObject`s. The file is plain
// XML without the resource header.
class XMLTemplate : public Resource, public TaggedObject<kMemoryTagAI>
{
public:
    static constexpr uint32 kResourceType = 6;

    // The create function of kind 6: one reference; null, with a logged error, when memory runs out.
    static XMLTemplate* Create();

    void Release() override
    {
        if (DropReference())
            delete this;
    }

    const String& GetText() const { return sText; }
    // Stands in for loading until resources read their files.
    void SetText(const String& text) { sText = text; }

private:
    XMLTemplate() : Resource(kResourceType) {}
    ~XMLTemplate() override = default;

    String sText;
};
}
