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
# A model.txt that is a pipe and a handler that is a folder would leave the model without them.
mkdir -p "$work/Piped" "$work/Hollow/handlers/onInit.lua" "$work/Nested/states/Idle/onEnter.lua"
mkfifo "$work/Piped/model.txt"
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
1|WORK/Twice|WORK/Twice/model.txt:2: bad line 'initial B': the initial state is 'A' already
1|WORK/Piped|qelai: 'WORK/Piped/model.txt' is not a regular file
1|WORK/Hollow|qelai: WORK/Hollow/handlers/onInit.lua: is not a regular file (a folder, a pipe or a device), and the model would be written without it
1|WORK/Nested|qelai: 'WORK/Nested/states/Idle/onEnter.lua' is not a regular file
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

# Declarations the engine would read otherwise than written: each model refused with the line and why
# (rows "MODEL.TXT|MESSAGE", a \n in MODEL.TXT a line break).
# A template's file that is a pipe or a folder is refused before the engine's loader opens it (WORK in
# MESSAGE stands for the scratch folder).
mkdir -p "$work/Bad/handlers" "$work/out/Resources/XML/Hollow.xml"
printf '<orders/>' > "$work/out/Resources/XML/Orders.xml"
mkfifo "$work/out/Resources/XML/Piped.xml"
printf 'function Bad.onInit ( )\nend\n' > "$work/Bad/handlers/onInit.lua"
while IFS='|' read -r declarations message; do
  printf '%b' "$declarations" > "$work/Bad/model.txt"
  expect_status 1 timeout 60 "$qelai" "$work/out" "$work/Bad"
  grep -qF -- "model.txt:${message//WORK/$work}" "$work/stderr" || { echo "no '$message' for: $declarations"; cat "$work/stderr"; exit 1; }
done <<'ROWS'
variable hp number 12abc|1: bad line 'variable hp number 12abc': '12abc' is not a finite number
variable hp number nan|1: bad line 'variable hp number nan': 'nan' is not a finite number
variable hp number inf|1: bad line 'variable hp number inf': 'inf' is not a finite number
variable hp number|1: bad line 'variable hp number': '' is not a finite number
variable alert boolean yes|1: bad line 'variable alert boolean yes': 'yes' is neither true nor false
variable alert boolean|1: bad line 'variable alert boolean': '' is neither true nor false
variable hp vector 1|1: bad line 'variable hp vector 1': 'vector' is none of: nil, number, string, boolean, table, object, hashtable, xml
variable hp|1: bad line 'variable hp': a declaration is 'variable NAME TYPE [VALUE]'
variable hp number 1\nvariable hp number 2|2: bad line 'variable hp number 2': the variable 'hp' is declared already
variable target object 3|1: bad line 'variable target object 3': object values hold no initial value
variable memory hashtable a=1|1: bad line 'variable memory hashtable a=1': hashtable values hold no initial value
variable empty nil 0|1: bad line 'variable empty nil 0': nil values hold no initial value
variable 2hp number 1|1: bad line 'variable 2hp number 1': '2hp' is not a name scripts reach
variable end number 1|1: bad line 'variable end number 1': 'end' is not a name scripts reach (letters, digits and '_', not first a digit, no Lua reserved word)
variable while boolean true|1: bad line 'variable while boolean true': 'while' is not a name scripts reach
variable path table 1, 2x|1: bad line 'variable path table 1, 2x': '2x' is not a finite number: quote it for a text
variable path table 1,,2|1: bad line 'variable path table 1,,2': an element is empty: write "" for an empty text
variable path table 1, {2, 3|1: bad line 'variable path table 1, {2, 3': a '{' is not closed
variable path table 1, 2}|1: bad line 'variable path table 1, 2}': a '}' closes no '{'
variable path table "a" b|1: bad line 'variable path table "a" b': 'b' follows an element: elements are separated by ','
variable label string "on duty|1: bad line 'variable label string "on duty': a text's '"' is not closed
variable doc xml <guard|1: bad line 'variable doc xml <guard': the XML text does not parse
variable orders xml Plans|1: bad line 'variable orders xml Plans': no XML template 'Plans' in the output folder
variable orders xml Piped|1: bad line 'variable orders xml Piped': 'WORK/out/Resources/XML/Piped.xml' is not a regular file
variable orders table 1, xml:Hollow|1: bad line 'variable orders table 1, xml:Hollow': 'WORK/out/Resources/XML/Hollow.xml' is not a regular file
variable path table xml:<a|1: bad line 'variable path table xml:<a': the XML text does not parse
variable cue number 1\nwalk fast|2: bad line 'walk fast': a line is 'variable NAME TYPE [VALUE]' or 'initial STATE'
ROWS
# A run of 'and' the compiler would take quadratic time over: 512 in one expression compile, 513 are
# refused with the file, the line and the bound. The comparisons between them are no assignments that
# would end the run.
mkdir -p "$work/Long/handlers"
printf '\n' > "$work/Long/model.txt"
for count in 512 513; do
  { printf 'function Long.onInit ( )\n  local a = 1\n  return a'; for ((i = 0; i < count; ++i)); do printf ' and a == a'; done; printf '\nend\n'; } \
    > "$work/Long/handlers/onInit.lua"
  if [ "$count" = 512 ]; then
    expect_status 0 "$qelai" "$work/out" "$work/Long"
  else
    expect_status 1 "$qelai" "$work/out" "$work/Long"
    grep -qF ":3: more than 512 'and' and 'or' operators in one expression, the most one may have" "$work/stderr" || { cat "$work/stderr"; exit 1; }
  fi
done
# A template of the output folder that is a regular file is taken.
printf 'variable orders xml Orders\n' > "$work/Bad/model.txt"
expect_status 0 timeout 60 "$qelai" "$work/out" "$work/Bad"
expect_status 2 "$qelai" "$work/out"
expect_status 2 "$qelai" "$work/out" --prefix
echo "qelai: all commands behaved"
