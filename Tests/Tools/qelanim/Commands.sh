#!/usr/bin/env bash
# qelanim writes animation clips and banks; each value the reader would refuse or take otherwise than
# meant is refused with what is wrong.
# usage: Commands.sh <qelanim>
set -euo pipefail
qelanim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

moves=(--channel Head --track 1:1 --key 0:0,0,0 --key 10:10,20,30 --track 2:2:9 --key 0:0,0,0,1 --key 255:0,1,0,0
       --track 3:1 --key 5:1,1,1 --channel Tail --channel-id 7 --track 1:1:2 --key 65535:1,2,3)
"$qelanim" clip "$work/moves.ani" "${moves[@]}"
"$qelanim" clip "$work/old.ani" --version 1 --channel Head --track 1:1 --key 65535:0,0,0
"$qelanim" bank "$work/moves.anb" --clip 4:Moves --clip 0:Rest
"$qelanim" bank "$work/old.anb" --version 0 --clip 0:Moves --clip 1:Rest
test -s "$work/moves.ani" && test -s "$work/old.ani" && test -s "$work/moves.anb" && test -s "$work/old.anb"

source "$(dirname "$0")/../ExpectStatus.sh"
expect_refusals "$qelanim" clip "$work/bad.ani" <<'ROWS'
2|bad option '--version 7': '7' is not a whole number from 0 to 6|--version 7
2|bad option '--tag XYZ': 'XYZ' is none of: RwX, RwI, RwP|--tag XYZ
2|option '--channel' has no value|--channel 
2|no channel yet: give --channel first|--channel-id 3
2|no channel yet: give --channel first|--track 1:1
2|no track yet: give --track first|--channel A --key 0:1,2,3
2|'0' is not a whole number from 1 to 3|--channel A --track 0:1
2|'4' is not a whole number from 1 to 3|--channel A --track 4:4
2|a track of kind 1 is read as type 1, not 3|--channel A --track 1:3
2|a track of kind 2 is read as type 2, not 1|--channel A --track 2:1
2|key flags 3 ask for two frame sizes or two rotation forms at once|--channel A --track 1:1:3
2|key flags 12 ask for two frame sizes or two rotation forms at once|--channel A --track 2:2:12
2|key flags 4 compress rotations, and a track of kind 1 holds none|--channel A --track 1:1:4
2|'16' is not a whole number from 0 to 15|--channel A --track 1:1:16
2|the channel has a track of kind 1 already|--channel A --track 1:1 --track 1:1
2|'1,2' is not 3 numbers separated by ','|--channel A --track 1:1 --key 0:1,2
2|'1,2,3' is not 4 numbers separated by ','|--channel A --track 2:2 --key 0:1,2,3
2|'nan' is not a finite number|--channel A --track 1:1 --key 0:1,2,nan
2|frame 5 does not come after the track's last key, frame 5|--channel A --track 1:1 --key 5:1,2,3 --key 5:1,2,3
2|frame 4 does not come after the track's last key, frame 5|--channel A --track 1:1 --key 5:1,2,3 --key 4:1,2,3
2|bad option '--key 0:0,0,0,0': '0,0,0,0' is no rotation: a quaternion's length must be above 0 and finite|--channel A --track 2:2 --key 0:0,0,0,0
2|'0,0,0.0009,0' is no rotation|--channel A --track 2:2 --key 0:0,0,0.0009,0
2|'1e30,0,0,1e30' is no rotation|--channel A --track 2:2:8 --key 0:1e30,0,0,1e30
2|bad option '--version 5': --version is given already, as '6': the file holds one, and the last would win|--version 6 --channel A --version 5
2|--channel-id is given already, as '7': the channel holds one|--channel A --channel-id 7 --channel B --channel-id 7 --channel-id 8
ROWS
# What the options make together that the reader would take otherwise: nothing is written.
while IFS='|' read -r arguments message; do
  # shellcheck disable=SC2086
  expect_status 1 "$qelanim" clip "$work/bad.ani" $arguments < /dev/null
  grep -qF -- "qelanim: $message" "$work/stderr" || { echo "no '$message' for: $arguments"; cat "$work/stderr"; exit 1; }
done <<'ROWS'
--channel A --channel A|channels 'A' and 'A' have one ID
--channel A --channel B --channel-id 3554254475|channels 'A' and 'B' have one ID, 3554254475
--version 1 --channel A --channel-id 3|version 1 stores no channel ID: channel 'A' would get its name's, not 3
--version 5 --channel A --track 1:1:1|version 5 stores no key flags (channel 'A', track of kind 1)
--channel A --track 1:1:1 --key 256:1,2,3|frame 256 is past the 255 that channel 'A''s track of kind 1 stores
--channel A --track 1:1:2 --key 65536:1,2,3|frame 65536 is past the 65535
--version 3 --channel A --track 1:1 --key 65536:1,2,3|frame 65536 is past the 65535
--channel A --track 1:1 --key 0:1,2,3 --track 2:2|channel 'A''s track of kind 2 has no key: it would move nothing
ROWS
# A rotation is written at length 1: a raw key of (0, 0, 0, 2) is stored as the identity, 1.0 as 0000803F.
"$qelanim" clip "$work/turn.ani" --channel A --track 2:2:0 --key 0:0,0,0,2 --key 1:0,0,0.0011,0
od -An -tx1 "$work/turn.ani" | tr -d ' \n' | grep -q "000000000000000000000000000000000000803f"
test ! -e "$work/bad.ani"
expect_refusals "$qelanim" bank "$work/bad.anb" <<'ROWS'
2|'3' is not a whole number from 0 to 2|--version 3
2|'RwZ' is none of: RwX, RwI, RwP|--tag RwZ
2|'../Fuzz' leads out of its folder|--clip 1:../Fuzz
2|a name cannot be empty|--clip 9:
2|index 7 is given already (to 'Fuzz')|--clip 7:Fuzz --clip 7:Other
2|bad option '--version 1': --version is given already, as '2'|--version 2 --clip 0:Fuzz --version 1
2|unknown option '--sound'|--sound 0:Click
ROWS
expect_status 1 "$qelanim" bank "$work/bad.anb" --version 1 --clip 7:Fuzz
grep -q "version 1 stores no index: its reader gives 'Fuzz' index 0, not 7" "$work/stderr"
test ! -e "$work/bad.anb"
echo "qelanim: all commands behaved"
