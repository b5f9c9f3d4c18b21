#!/usr/bin/env bash
# qelgame writes a game file from its options; names that leave their folder or are given twice,
# resource kinds the engine does not have, options the file does not store and parts the chosen
# version does not hold are refused, each with its reason.
# usage: Commands.sh <qelgame>
set -euo pipefail
qelgame=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$qelgame" "$work/game.gam" --ai-model Main --scene Level1 --scene Level2:3 --resource 1:Sky --env level=2 --model Crate
test -s "$work/game.gam"

source "$(dirname "$0")/../ExpectStatus.sh"
expect_refusals "$qelgame" "$work/c.gam" <<'ROWS'
2|'19' is not a whole number from 1 to 18|--version 19
2|'0' is not a whole number from 1 to 18|--version 0
2|'RwQ' is none of: RwX, RwI, RwP|--tag RwQ
2|a name cannot be empty|--scene ""
2|'../Other' leads out of its folder|--scene ../Other
2|the scene 'Level1' is given twice|--scene Level1 --scene Level1:2
2|a name cannot be empty|--ai-model ""
2|'Main' is given twice|--ai-model Main --ai-model Main
2|'../../libGadget' leads out of its folder|--plugin ../../libGadget
2|kind 7 has no resources|--resource 7:Thing
2|'25' is not a whole number from 1 to 24|--resource 25:Thing
2|'/Sky' leads out of its folder|--resource 1:/Sky
2|no variable name before '='|--env =3
2|the variable 'level' is given twice|--env level=1 --env level=2
2|the game file stores no option 2|--option 2=1
2|'256' is not a whole number from 0 to 255|--shader 256:0:0:0:0
1|Option --env needs game version 9 or later, not 8|--version 8 --env level=1
1|Option --ai-model (a second) needs game version 8 or later, not 7|--version 7 --ai-model Main --ai-model Other
1|Option --scene NAME:WORD needs game version 10 or later, not 9|--version 9 --scene Level1:2
ROWS
echo "qelgame: all commands behaved"
