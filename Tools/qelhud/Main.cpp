// qelhud: writes HUD template files (".hud") from command-line options or files of them.

#include "Tools/Common/GivenOnce.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/HUD/HUDTemplateWriter.h"

#include <cstdio>

namespace
{
using Quorin::Tools::HUDTemplateDescription;
using Quorin::Tools::HUDTemplateWriter;
using Quorin::Tools::ToolArguments;

// Takes no arguments, as WriteOneFile receives it as a plain callback, so it can't tell which
// option was at fault and prints the help for all of them. It writes to stderr, which keeps
// standard output free.
int Usage()
{
    // The adjacent literals join into one format string passed without arguments, so a percent
    // sign in the text has to be doubled: "30 %%" prints as "30 %". A single one would start a
    // conversion with no argument to read, which is undefined behaviour. Nothing here ties the
    // text to HUDTemplateDescription, so a name, range or default changed there has to be changed
    // here by hand.
    std::fprintf(stderr, "usage: qelhud <template.hud> [option]... [@file]...\n"
                         "  A game finds a HUD template as Resources/HUD/NAME.hud.\n"
                         "  --version N                  format version, 0 to 12 (default 12)\n"
                         "  --tag TAG                    RwX (default), RwI or RwP\n"
                         "  --initial ACTION             the action an instance calls once built\n"
                         "  --element TAG:KIND[:PARENT]  starts a component (the parent one given too); KIND a number or\n"
                         "                               container 1, button 2, list 3, label 4, picture 5, edit 6, movie 7,\n"
                         "                               progress 8, videocapture 10, slider 11, rendermap 12, pixelmap 14,\n"
                         "                               check 15\n"
                         "    --flags N --origin 0-8 --position X,Y --size W,H --rotation R --opacity 0-255 --fill 0-2\n"
                         "    --blend 0-2 --shape 0-2 --zorder 0-255 --radius 0-1 --background C --foreground C --border C\n"
                         "    --image NAME --uv-offset U,V --uv-scale U,V --addressing 0-1,0-1 --on-gain-focus A\n"
                         "    --on-lose-focus A --on-mouse-enter A --on-mouse-leave A --kind-flags 0-1 --text T\n"
                         "    --text-height H --letter-spacing S --line-spacing S --case 0-1 --encoding 0-1\n"
                         "    --direction 0-1 --align 0-3,0|4 --font NAME --action-1 A --action-2 A --icon NAME\n"
                         "    --unchecked-icon NAME --progress 0-255 --progress-type 0-3 --slider-type 0-3 --range MIN,MAX\n"
                         "    --value N --media NAME --list-flags 0-0x7F --margins L,R --row-height H --rows-image NAME\n"
                         "    --selected-rows-image NAME --list-color 0-6:C --scroll-image 0-7:NAME\n"
                         "    --scroll-bar-width W --arrow-height H        fields of the current component; a field its\n"
                         "                               kind's record does not hold is refused (--kind-flags: edits and checks;\n"
                         "                               a script sets a container's clipping), as is one the --version does\n"
                         "                               not hold. --flags: 0x1 visible, 0x2 active, 0x8 aspect invariant,\n"
                         "                               0x10 antialiased text, 0x20 ignored by mouse, 0x40 nearest pixels.\n"
                         "                               --range MIN,MAX: -32768 to 32767, MIN below MAX (default 0,255);\n"
                         "                               --value within it. A parent is a container or a list, in no cycle.\n"
                         "                               A list: --list-color INDEX:C (C a number, 0xRRGGBBAA), INDEX 0 odd rows, 1 even rows,\n"
                         "                               2 selected rows, 3 selected rows' text, 4 the scroll bar's track, 5 its\n"
                         "                               thumb, 6 its arrows. --list-flags: 0x1 one row selected at most, 0x2\n"
                         "                               smooth scrolling, 0x4 no selection, 0x8 the mouse wheel scrolls, 0x10\n"
                         "                               a selected row stays selected when clicked again, 0x20 finger\n"
                         "                               scrolling, 0x40 the scroll bar fades. --row-height: a fraction of the\n"
                         "                               list's height (0.3 is 30 %%, as hud.getListItemsHeight reads it);\n"
                         "                               --scroll-bar-width a fraction of its width, --arrow-height of its\n"
                         "                               height. --scroll-image 0-7: 0 and 1 the top and bottom arrows, 2 to 4\n"
                         "                               the track's top, middle and bottom, 5 to 7 the thumb's.\n"
                         "  --action TAG                 starts an action\n"
                         "  --command TEXT               a command of the current action in the file's text form\n"
                         "  --do 'CODE ARG...'           the same, readable: n:number s:text b:flag c:component\n"
                         "                               t:timer a:action r:runtime value; CODE 2 to 70, a flag 0 or 1,\n"
                         "                               a text up to 1023 bytes\n"
                         "  --note TEXT                  the current action's note (version 9 and later)\n"
                         "  --timer TAG:PERIOD:ACTION    a timer, its period in milliseconds\n"
                         "Every action named (--initial, --on-*, --action-1, --action-2, timers) must be one of the\n"
                         "template's own --action tags.\n"
                         "An argument @file reads further options from the file, an option and its value a line; '#' starts a comment.\n");
    // The options listed come from the description's own kRepeating table, so this part of the
    // help follows a change to that table. The characters are read within the same statement, so
    // they stay valid even when the string is a temporary. fputs prints text as it stands, so a
    // percent sign needs no doubling here.
    std::fputs(Quorin::Tools::GivenOnce::DescribeRepeating(HUDTemplateDescription::kRepeating).c_str(), stderr);
    // Completes the generated list with the narrower limits, which count per action, per index or
    // per component instead of per template. This part is written by hand and has to be kept in
    // step with the rules the description applies.
    std::fputs("  (--note once an action, --list-color and --scroll-image once an index; a component's fields once\n"
               "  a component)\n", stderr);
    // Nonzero, so a calling script sees a failure; 2 is the customary status for wrong usage, and
    // qelmap and qelmat return the same.
    return 2;
}
}

// Control passes straight to WriteOneFile, whose result becomes the exit status. What is specific
// to HUD templates lies in the three callbacks: the help, the handling of one option with its
// value, and the final write.
int main(int argc, char** argv)
{
    // One object serves the whole run, because options build on earlier ones: a field belongs to
    // the component the last --element started, and a command to the last --action. It is declared
    // outside the callbacks so that it outlives the call that uses them.
    HUDTemplateDescription description;
    // Both lambdas capture the description by reference, so the one that writes sees what the one
    // that applies options has gathered. Check runs first and the && stops at its failure, so
    // WriteToFile isn't called for a description that fails as a whole, whatever its single
    // options passed.
    return ToolArguments::WriteOneFile(
        argc, argv, "qelhud", &Usage, [&description](const std::string& option, const std::string& value) { return description.Apply(option, value); },
        [&description](const char* path) { return description.Check() && HUDTemplateWriter::WriteToFile(description, path); });
}
