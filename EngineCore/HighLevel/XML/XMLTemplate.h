#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
// The XML resource (kind 6): a named XML text that scripts turn into `XMLObject`s. The file is the
// plain XML text, without the resource header.
class XMLTemplate : public Resource, public TaggedObject<kMemoryTagAI>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kXMLTemplate;

    // The create function of kind 6: a saveable, empty template with one reference.
    static bool Create(Resource*& resource);

    void Release() override
    {
        if (DropReference())
            delete this;
    }

    // False when the file is missing or empty: an empty text gives no document, and a template
    // registered without one would hide the file once it arrives.
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

    [[nodiscard]] const String& GetText() const { return sText; }
    // Content made in memory, written by `Save`.
    void SetText(const String& text) { sText = text; }

private:
    XMLTemplate() : Resource(kResourceType) {}
    ~XMLTemplate() override = default;

    String sText;
};
}
