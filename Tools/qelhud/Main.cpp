// qelhud: writes HUD template files (".hud") from command-line options or files of them.

#include "Tools/Common/ToolArguments.h"
#include "Tools/HUD/HUDTemplateWriter.h"

#include <cstdio>

namespace
{
using Quorin::Tools::HUDTemplateDescription;
using Quorin::Tools::HUDTemplateWriter;
using Quorin::Tools::ToolArguments;

int Usage()
{
    std::fprintf(stderr, "usage: qelhud <template.hud> [option]... [@file]...\n"
                         "  --version N                  format version, 0 to 12 (default 12)\n"
                         "  --tag TAG                    RwX (default), RwI or RwP\n"
                         "  --initial ACTION             the action an instance calls once built\n"
                         "  --element TAG:KIND[:PARENT]  starts a component (the parent one given too); KIND a number or\n"
                         "                               container 1, button 2, list 3, label 4, picture 5, edit 6, movie 7,\n"
                         "                               progress 8, videocapture 10, slider 11, rendermap 12, pixelmap 14,\n"
                         "                               check 15\n"
                         "    --flags N --origin N --position X,Y --size W,H --rotation R --opacity N --fill N\n"
                         "    --blend N --shape N --zorder N --radius R --background C --foreground C --border C\n"
                         "    --image NAME --uv-offset U,V --uv-scale U,V --addressing U,V --on-gain-focus A\n"
                         "    --on-lose-focus A --on-mouse-enter A --on-mouse-leave A --kind-flags N --text T\n"
                         "    --text-height H --letter-spacing S --line-spacing S --case N --encoding N\n"
                         "    --direction N --align H,V --font NAME --action-1 A --action-2 A --icon NAME\n"
                         "    --unchecked-icon NAME --progress N --progress-type N --slider-type N --range MIN,MAX\n"
                         "    --value N --media NAME --list-flags N --margins L,R --row-height H --rows-image NAME\n"
                         "    --selected-rows-image NAME --list-color I:C --scroll-image I:NAME\n"
                         "    --scroll-bar-width W --arrow-height H        fields of the current component; a field its\n"
                         "                               kind's record does not hold is refused (--kind-flags: edits and checks;\n"
                         "                               a script sets a container's clipping)\n"
                         "  --action TAG                 starts an action\n"
                         "  --command TEXT               a command of the current action in the file's text form\n"
                         "  --do 'CODE ARG...'           the same, readable: n:number s:text b:flag c:component\n"
                         "                               t:timer a:action r:runtime value\n"
                         "  --note TEXT                  the current action's note\n"
                         "  --timer TAG:PERIOD:ACTION    a timer, its period in milliseconds\n"
                         "Every action named (--initial, --on-*, --action-1, --action-2, timers) must be one of the\n"
                         "template's own --action tags.\n"
                         "An argument @file reads further options from the file, one per line; '#' starts a comment.\n");
    return 2;
}
}

int main(int argc, char** argv)
{
    HUDTemplateDescription description;
    return ToolArguments::WriteOneFile(
        argc, argv, "qelhud", &Usage, [&description](const std::string& option, const std::string& value) { return description.Apply(option, value); },
        [&description](const char* path) { return description.Check() && HUDTemplateWriter::WriteToFile(description, path); });
}
