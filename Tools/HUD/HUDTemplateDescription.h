#pragma once

#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "Tools/Common/GivenOnce.h"
#include "Tools/Common/NeededVersion.h"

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
    // Before the save: the version holds every field given, every parent and action named is one of the
    // template's, parents are containers or lists and form no cycle, a slider's value is in its range;
    // false, with an error naming the first that is not.
    bool Check() const;

    // The readable command "CODE ARG..." (args n:number s:text b:flag c:component t:timer a:action
    // r:runtime) in the text form of template files; false when an argument is malformed.
    static bool ComposeCommand(const std::string& readable, std::string& text);
    // A command text as an instance reads it: a code the interpreter runs and well-formed arguments of
    // kinds it reads; false, refused with why, otherwise.
    static bool CheckCommandText(const std::string& text);

    EngineCore::HUDTemplate* GetTemplate() const { return pTemplate; }

    EngineCore::String sTag = "RwX";
    uint8 iVersion = EngineCore::HUDTemplate::kVersion;

    // The options that add one more each time; the others the template or its current component holds once.
    static constexpr const char* kRepeating[] = {"--element", "--action", "--command", "--do", "--timer", "--note", "--list-color", "--scroll-image"};

private:
    bool ApplyField(const std::string& field, const std::string& value);

    EngineCore::HUDTemplate* pTemplate = nullptr;
    EngineCore::HUDTemplate::ElementDesc* pElement = nullptr;
    EngineCore::HUDTemplate::ActionDesc* pAction = nullptr;
    std::string sActionTag;
    NeededVersion oNeeded;
    static constexpr const char* kOfTemplate[] = {"--version", "--tag", "--initial"};
    GivenOnce oGiven{kRepeating, "the component", kOfTemplate};
};
}
