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
# Options at the ends of what the engine applies; the mipmap bias as a real number, the network
# streams as a signed one.
"$qelgame" "$work/options.gam" --option 1=4 --option 4=0 --option 16=4 --option 17=4096 --option 19=8 --option 23=16 --option 24=-0.5 \
  --option 10=-1 --option 11=2 --option 12=3 --identifier 7 --version 14
"$qelgame" "$work/shader.gam" --shader 0:1:2:3:4
"$qelgame" "$work/bias.gam" --option 24=1
od -An -v -tx1 "$work/bias.gam" | tr -d ' \n' | grep -q "0000803f" || { echo "the mipmap bias 1 is not the float 1"; exit 1; }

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
2|kind 1 is not 0, the only kind the game prepares|--shader 1:0:0:0:0
2|'1:Sky' is given twice|--resource 1:Sky --resource 1:Sky
2|option 1 does not take 5: the engine keeps it without its effect|--option 1=5
2|option 4 does not take 5: the engine keeps it without its effect|--option 4=5
2|option 11 does not take 3: the engine keeps it without its effect|--option 11=3
2|option 12 does not take 4: the engine keeps it without its effect|--option 12=4
2|option 16 does not take 5: the engine keeps it without its effect|--option 16=5
2|option 17 does not take 1000: the engine keeps it without its effect|--option 17=1000
2|option 19 does not take 2: the engine keeps it without its effect|--option 19=2
2|option 23 does not take 3: the engine keeps it without its effect|--option 23=3
2|'x' is not a finite number|--option 24=x
2|'-2147483649' is not a whole number from -2147483648 to 2147483647|--option 10=-2147483649
2|'-1' is not a whole number from 0 to 4294967295|--option 13=-1
2|bad option '--version 17': --version is given already, as '18': the file holds one, and the last would win|--version 18 --scene Level1 --version 17
2|--user-object is given already, as 'Hero'|--user-object Hero --user-object Villain
2|bad option '--option 1=3': --option 1 is given already, as '1=2': the file holds one, and the last would win|--option 1=2 --option 4=1 --option 1=3
1|Option --option 23 needs game version 14 or later, not 13|--version 13 --option 23=2
1|Option --option 24 needs game version 14 or later, not 12|--option 24=1 --version 12
1|Option --identifier needs game version 11 or later, not 10|--version 10 --identifier 5
1|Option --env needs game version 9 or later, not 8|--version 8 --env level=1
1|Option --ai-model (a second) needs game version 8 or later, not 7|--version 7 --ai-model Main --ai-model Other
1|Option --scene NAME:WORD needs game version 10 or later, not 9|--version 9 --scene Level1:2
ROWS
echo "qelgame: all commands behaved"
