#pragma once

#include "EngineCore/HighLevel/HUD/HUDTemplate.h"

#include <string>

namespace Quorin::Tools
{
// A HUD template as the writer takes it: the engine's own descriptions, filled from readable options,
// with the header of any version from 0 to 12. Resources are names only; nothing is loaded.
class HUDTemplateDescription
{
public:
    HUDTemplateDescription();
    ~HUDTemplateDescription();
    HUDTemplateDescription(const HUDTemplateDescription&) = delete;
    HUDTemplateDescription& operator=(const HUDTemplateDescription&) = delete;

    // One "--option value" pair (see qelhud's usage); false when it is refused.
    bool Apply(const std::string& option, const std::string& value);
    // Before the save: every parent and action named is one of the template's; false, with an error
    // naming the first that is not.
    bool Check() const;

    // The readable command "CODE ARG..." (args n:number s:text b:flag c:component t:timer a:action
    // r:runtime) in the text form of template files; false when an argument is malformed.
    static bool ComposeCommand(const std::string& readable, std::string& text);

    EngineCore::HUDTemplate* GetTemplate() const { return pTemplate; }

    EngineCore::String sTag = "RwX";
    uint8 iVersion = EngineCore::HUDTemplate::kVersion;

private:
    bool ApplyField(const std::string& field, const std::string& value);

    EngineCore::HUDTemplate* pTemplate = nullptr;
    EngineCore::HUDTemplate::ElementDesc* pElement = nullptr;
    EngineCore::HUDTemplate::ActionDesc* pAction = nullptr;
};
}
