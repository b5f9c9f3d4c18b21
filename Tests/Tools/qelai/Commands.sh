#!/usr/bin/env bash
# qelai writes a model folder's model and scripts where the engine loads them, in a folder of models
# with --prefix (one that leads out of the output folder is refused); a state's missing handlers get
# scripts that do nothing; code that does not compile, a missing folder and bad requests end with a non-zero
# status. An empty model.txt is taken as an absent one.
set -euo pipefail
qelai=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/Guard/handlers" "$work/Broken/handlers"
printf 'variable hp number 3\n' > "$work/Guard/model.txt"
printf 'function Guard.onInit ( )\nend\n' > "$work/Guard/handlers/onInit.lua"
printf 'function Broken.onInit ( \n' > "$work/Broken/handlers/onInit.lua"

"$qelai" "$work/out" "$work/Guard" --prefix Enemies/ "$work/Guard/"
for file in Resources/AIModels/Guard.aim Resources/Scripts/Guard_Handler_onInit.lub Resources/Scripts/Guard_Handler_onInit.lua \
            Enemies/Resources/AIModels/Guard.aim Enemies/Resources/Scripts/Guard_Handler_onInit.lub; do
  test -s "$work/out/$file" || { echo "missing $file"; exit 1; }
done
cmp "$work/Guard/handlers/onInit.lua" "$work/out/Resources/Scripts/Guard_Handler_onInit.lua"

# An empty model.txt declares nothing, as an absent one.
mkdir -p "$work/Blank/handlers"
: > "$work/Blank/model.txt"
printf 'function Blank.onInit ( )\nend\n' > "$work/Blank/handlers/onInit.lua"
"$qelai" "$work/out" "$work/Blank"
test -s "$work/out/Resources/AIModels/Blank.aim" || { echo "missing Blank.aim"; exit 1; }

# The handler may follow helpers of its own: no warning while the file defines it, one when it does not.
mkdir -p "$work/Helped/handlers"
printf 'local function greet ( s )\n    log.message ( "hello ", s )\nend\nfunction Helped.onInit ( )\n    greet ( "you" )\nend\n' \
    > "$work/Helped/handlers/onInit.lua"
printf 'local function tell ( )\n    log.message ( "x" )\nend\nHelped.onEnterFrame = function ( )\n    tell ( )\nend\n' \
    > "$work/Helped/handlers/onEnterFrame.lua"
printf 'function Helped.onInits ( )\nend\nfunction Helped.onPause2 ( )\nend\n' > "$work/Helped/handlers/onPause.lua"
"$qelai" "$work/out" "$work/Helped" 2> "$work/helped.txt"
if grep -q "onInit.lua\|onEnterFrame.lua" "$work/helped.txt"; then
    echo "a warning for a file that defines its handler:"; cat "$work/helped.txt"; exit 1
fi
grep -q "onPause.lua: declares 'onInits' where 'onPause' is expected" "$work/helped.txt" || {
    echo "no warning for a file without its handler:"; cat "$work/helped.txt"; exit 1; }

# A state without a handler's file gets a script that does nothing, so that the engine finds every
# script the state names; the model flags that handler as having no code.
mkdir -p "$work/Greeter/states/Greeting"
printf 'initial Greeting\n' > "$work/Greeter/model.txt"
printf 'function Greeter.Greeting_onEnter ( )\nend\n' > "$work/Greeter/states/Greeting/onEnter.lua"
"$qelai" "$work/out" "$work/Greeter" 2> "$work/greeter.txt"
[ ! -s "$work/greeter.txt" ] || { echo "warnings for a state without handlers:"; cat "$work/greeter.txt"; exit 1; }
for handler in onEnter onLoop onLeave; do
  test -s "$work/out/Resources/Scripts/Greeter_State_Greeting_$handler.lub" || { echo "no script for $handler"; exit 1; }
done
grep -q "function Greeter.Greeting_onLoop" "$work/out/Resources/Scripts/Greeter_State_Greeting_onLoop.lua"

source "$(dirname "$0")/../ExpectStatus.sh"
# A prefix that leads out of the output folder is refused.
for prefix in ../../ /tmp/ a/../../; do
  expect_status 2 "$qelai" "$work/out" --prefix "$prefix" "$work/Guard"
  grep -qF "qelai: bad option '--prefix $prefix': the model '${prefix}Guard' would be written outside the output folder" "$work/stderr" ||
    { echo "no reason for --prefix $prefix"; cat "$work/stderr"; exit 1; }
done
# Names the scripts could not define, two files defining one member, a second initial state, a prefix
# that is no folder, a model given twice and an unknown option are refused with why.
mkdir -p "$work/Bad-Name" "$work/Clash/functions" "$work/Clash/states/Idle" "$work/Clash/handlers" "$work/Twin/functions" "$work/Twin/handlers" \
    "$work/Odd/functions" "$work/Word/functions" "$work/Dash/states/Run-Fast" "$work/Twice"
printf 'function Clash.Idle_onLoop ( )\nend\n' > "$work/Clash/functions/Idle_onLoop.lua"
printf 'function Twin.onInit ( )\nend\n' | tee "$work/Twin/functions/onInit.lua" > "$work/Twin/handlers/onInit.lua"
printf 'function Odd.x ( )\nend\n' > "$work/Odd/functions/1st.lua"
printf 'function Word.x ( )\nend\n' > "$work/Word/functions/end.lua"
printf 'initial A\ninitial B\n' > "$work/Twice/model.txt"
while IFS='|' read -r status options message; do
  # shellcheck disable=SC2086
  expect_status "$status" "$qelai" "$work/out" ${options//WORK/$work}
  grep -qF -- "${message//WORK/$work}" "$work/stderr" || { echo "no '$message' for $options"; cat "$work/stderr"; exit 1; }
done <<'ROWS'
1|WORK/Bad-Name|WORK/Bad-Name: the model's name 'Bad-Name' is no Lua name
1|WORK/Clash|WORK/Clash/states/Idle/onLoop.lua: defines the member 'Idle_onLoop' that WORK/Clash/functions/Idle_onLoop.lua defines already
1|WORK/Twin|WORK/Twin/handlers/onInit.lua: defines the member 'onInit' that WORK/Twin/functions/onInit.lua defines already
1|WORK/Odd|WORK/Odd/functions/1st.lua: '1st' is no Lua name
1|WORK/Word|WORK/Word/functions/end.lua: 'end' is no Lua name
1|WORK/Dash|'Run-Fast_onEnter' is no Lua name
1|WORK/Twice|WORK/Twice/model.txt:2: the initial state is 'A' already
2|--prefix Enemies WORK/Guard|qelai: bad option '--prefix Enemies': a prefix is a folder ending in '/'
2|WORK/Guard WORK/Guard/|qelai: the model 'Guard' is given twice
2|--prefx Enemies/ WORK/Guard|qelai: unknown option '--prefx'
ROWS
# At the limits: '_' and digits after the first character make Lua names.
mkdir -p "$work/_Guard2/functions"
printf 'function _Guard2._go1 ( )\nend\n' > "$work/_Guard2/functions/_go1.lua"
expect_status 0 "$qelai" "$work/out" "$work/_Guard2"
expect_status 1 "$qelai" "$work/out" "$work/Broken"
grep -q "onInit.lua:" "$work/stderr"
expect_status 1 "$qelai" "$work/out" "$work/Missing"
expect_status 2 "$qelai" "$work/out"
expect_status 2 "$qelai" "$work/out" --prefix
echo "qelai: all commands behaved"
