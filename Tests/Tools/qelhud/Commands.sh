#!/usr/bin/env bash
# qelhud writes a template from its options; a field the component's kind or the file's version does
# not hold, a value outside what the engine reads, a kind the engine does not know, a tag given twice,
# a parent or action the template does not have, parents in a cycle and command texts the interpreter
# would misread are refused, each with its reason.
# usage: Commands.sh <qelhud>
set -euo pipefail
qelhud=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$qelhud" "$work/menu.hud" --initial Show --action Show --do "4 c:Panel b:1" --element Panel:container \
    --element Play:button:Panel --text Play --action-1 Show --timer Blink:500:Show --element Name:edit:Panel --kind-flags 1
test -s "$work/menu.hud"

source "$(dirname "$0")/../ExpectStatus.sh"
# Values at their limits are written.
long=$(head -c 1023 /dev/zero | tr '\0' x)
expect_status 0 "$qelhud" "$work/limits.hud" --version 5 --element Box:container --origin 8 --flags 0x7B --radius 1 --fill 2 --shape 2 \
    --element Title:label:Box --align 3,4 --case 1 --element Bar:slider:Box --value 255 --slider-type 3 --element Rows:list:Box --list-flags 0x7F \
    --action A --do "2 a:A" --do "70 c:Box n:1 n:1 n:1" --do "29 c:Title s:$long" --command "<13><7,3>500"
expect_status 0 "$qelhud" "$work/check.hud" --element Sound:check --font Sans --element Next:button --action-2 A --version 1 --action A
expect_refusals "$qelhud" "$work/c.hud" <<'ROWS'
2|'13' is not a whole number from 0 to 12|--version 13
2|'RwQ' is none of: RwX, RwI, RwP|--tag RwQ
2|a container's record holds no flags: a script sets its clipping (hud.setContainerClipChildren)|--element Box:container --kind-flags 2
2|a label's record holds no --action-1|--element Title:label --action-1 Show
2|a picture's record holds no --text|--element Logo:picture --text Hello
2|a button's record holds no --media|--element Play:button --media Intro
2|'9' is no component kind|--element Box:9
2|'window' is no component kind|--element Box:window
2|there is a component 'Box' already|--element Box:container --element Box:label
2|a component's tag is not empty|--element :container
2|there is an action 'Show' already|--action Show --action Show
2|there is a timer 'Blink' already|--action Show --timer Blink:5:Show --timer Blink:6:Show
2|no component is current: give --element first|--text Hello
2|no action is current: give --action first|--do "1 c:Panel"
2|'../Logo' leads out of its folder|--element Logo:picture --image ../Logo
2|'/Sans' leads out of its folder|--element Title:label --font /Sans
2|'8' is not a whole number from 0 to 7|--element Rows:list --scroll-image 8:Bar
2|'1,2,3' holds more than 2 numbers|--element Box:container --position 1,2,3
1|Component 'Play' names the parent 'Panel', which the template does not have|--element Play:button:Panel
1|Component 'Play' names the action 'Show', which the template does not have|--element Play:button --action-1 Show
1|Component 'Play' names the action 'Hide', which the template does not have|--element Play:button --on-mouse-leave Hide
1|Timer 'Blink' names the action 'Show', which the template does not have|--timer Blink:500:Show
1|--initial names the action 'Start', which the template does not have|--initial Start
2|the command code 1 is none the interpreter runs (2 to 70)|--action A --do "1 c:Panel"
2|the command code 71 is none the interpreter runs (2 to 70)|--action A --command "<71>"
2|'13' does not start with <CODE>|--action A --command 13
2|'<13><1,9>5' has an argument that is not <KIND,LENGTH>PAYLOAD|--action A --command "<13><1,9>5"
2|the argument kind 9 is none an instance reads|--action A --command "<13><9,1>5"
2|'1-2' is not a finite number|--action A --command "<13><1,3>1-2"
2|'true' is not a whole number from 0 to 1|--action A --do "4 c:Box b:true"
2|'abc' is not a finite number|--action A --do "13 n:abc"
2|a text argument of 1024 bytes is cut to 1023|--action A --do "29 s:${long}x"
2|'4' sets bits a record does not keep|--element Box:container --flags 4
2|'0x80' sets bits a record does not keep|--element Box:container --flags 0x80
2|'9' is not a whole number from 0 to 8|--element Box:container --origin 9
2|'3' is not a whole number from 0 to 2|--element Box:container --fill 3
2|'3' is not a whole number from 0 to 2|--element Box:container --blend 3
2|'3' is not a whole number from 0 to 2|--element Box:container --shape 3
2|'1.5' is not a number from 0 to 1|--element Box:container --radius 1.5
2|'2' is not a whole number from 0 to 1|--element Box:container --addressing 1,2
2|'2' is not a whole number from 0 to 1|--element Name:edit --kind-flags 2
2|'2' is not a whole number from 0 to 1|--element Title:label --case 2
2|'2' is not a whole number from 0 to 1|--element Title:label --encoding 2
2|'2' is not a whole number from 0 to 1|--element Title:label --direction 2
2|'4' is not a whole number from 0 to 3|--element Title:label --align 4,0
2|the vertical alignment '1' is 0 (centre) or 4 (top)|--element Title:label --align 0,1
2|bad option '--text-height -1': '-1' is no height above 0: nothing of that height is drawn|--element Title:label --text-height -1
2|'0' is no height above 0|--element Title:label --text-height 0
2|'-0.1' is no height above 0|--element Rows:list --row-height -0.1
2|'4' is not a whole number from 0 to 3|--element Bar:progress --progress-type 4
2|'4' is not a whole number from 0 to 3|--element Bar:slider --slider-type 4
2|the range's minimum 5 is not below its maximum 5|--element Bar:slider --range 5,5
2|'32768' is not a whole number from -32768 to 32767|--element Bar:slider --range 0,32768
2|'128' is not a whole number from 0 to 127|--element Rows:list --list-flags 128
1|Option --font needs HUD template version 1 or later, not 0|--version 0 --element Title:label --font Sans
1|Option --on-gain-focus needs HUD template version 2 or later, not 1|--version 1 --action A --element Box:container --on-gain-focus A
1|Option --action-1 needs HUD template version 3 or later, not 2|--version 2 --action A --element Play:button --action-1 A
1|Option --radius needs HUD template version 4 or later, not 3|--version 3 --element Box:container --radius 0.5
1|Option --origin needs HUD template version 5 or later, not 4|--element Box:container --origin 1 --version 4
1|Option --list-color needs HUD template version 6 or later, not 5|--version 5 --element Rows:list --list-color 0:0xFF
1|Option --blend needs HUD template version 7 or later, not 6|--version 6 --element Box:container --blend 1
2|bad option '--version 11': --version is given already, as '12': the file holds one, and the last would win|--version 12 --element A:label --version 11
2|bad option '--text Bye': --text is given already, as 'Hi': the component holds one|--element A:label --text Hi --element B:label --text Hi --text Bye
2|--list-color 2 is given already, as '2:0xFF0000FF': the component holds one|--element Rows:list --list-color 2:0xFF0000FF --list-color 3:0xFF0000FF --list-color 2:0x00FF00FF
2|bad option '--note again': --note C is given already, as 'third': the action holds one|--action A --note first --action B --note other --action C --note third --note again
1|Option --line-spacing needs HUD template version 8 or later, not 7|--version 7 --element Rows:list --line-spacing 0.1
1|Option --note needs HUD template version 9 or later, not 8|--version 8 --action A --note hello
1|Option --arrow-height needs HUD template version 10 or later, not 9|--version 9 --element Rows:list --arrow-height 0.1
1|Option --uv-scale needs HUD template version 11 or later, not 10|--version 10 --element Box:container --uv-scale 2,2
1|Option --kind-flags needs HUD template version 12 or later, not 11|--version 11 --element Sound:check --kind-flags 1
1|Component parents form a cycle: 'A' under 'A'|--element A:container:A
1|Component parents form a cycle: 'A' under 'B' under 'A'|--element A:container:B --element B:list:A
1|Component 'B' names the parent 'A', a label, which takes no children (a container or a list does)|--element A:label --element B:button:A
1|Component 'Bar' has the value 300 outside its range 0 to 255|--element Bar:slider --value 300
1|Component 'Bar' has the value 50 outside its range 60 to 100|--element Bar:slider --value 50 --range 60,100
ROWS
# In an @file a line is one option and its value: an option with blanks alone after it has an empty
# value, and the next line is an option of its own; a refusal names the file and the line.
printf -- '--element A:label\n--text \n--text-height 0.6\n' > "$work/blank.txt"
expect_status 0 "$qelhud" "$work/blank.hud" "@$work/blank.txt"
printf -- '--element A:label\n# a comment\n--text-height 0\n' > "$work/zero.txt"
expect_status 2 "$qelhud" "$work/zero.hud" "@$work/zero.txt"
grep -qF "qelhud: $work/zero.txt:3: bad option '--text-height 0'" "$work/stderr" || { cat "$work/stderr"; exit 1; }
echo "qelhud: all commands behaved"
