#!/usr/bin/env bash
# qelhud writes a template from its options; a field the component's kind does not hold, a kind the
# engine does not know, a tag given twice and a parent or action the template does not have are
# refused, each with its reason.
# usage: Commands.sh <qelhud>
set -euo pipefail
qelhud=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$qelhud" "$work/menu.hud" --initial Show --action Show --do "1 c:Panel b:true" --element Panel:container \
    --element Play:button:Panel --text Play --action-1 Show --timer Blink:500:Show --element Name:edit:Panel --kind-flags 1
test -s "$work/menu.hud"

source "$(dirname "$0")/../ExpectStatus.sh"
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
ROWS
echo "qelhud: all commands behaved"
