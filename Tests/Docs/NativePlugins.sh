#!/usr/bin/env bash
# Runs docs/NativePlugins.md as a reader would: the guide's game first (every "sh" block of
# docs/MakingAGame.md), then the page's "sh" blocks in its folder, with this build's tools and player on
# the path and the checkout as QUORIN_SOURCE. The sample plug-in must be extracted, verified, loaded and
# called: its results reach the scripts and its calls into the engine change the picture. Then the same
# game ships the plug-in signed with an untrusted key, with an expired certificate, and with a file
# changed after signing: each is refused with its line, and the game plays on without it.
set -uo pipefail
page=$1 guide=$2 tools=$3 platform=$4 source=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/Support.sh"
sh_blocks < "$page" > "$work/page.sh"
if [ ! -s "$work/page.sh" ]; then
    echo "FAIL: no commands found in $page"
    exit 1
fi
run_guide "$guide" "$tools" "$platform" "$work"
cd "$work/MyGame"
export QUORIN_SOURCE=$source
if ! output=$(bash -e "$work/page.sh" 2>&1); then
    echo "FAIL: the page's commands stopped"
    echo "$output" | tail -30
    exit 1
fi
fail() { echo "FAIL: $1"; tail -40 "$log"; exit 1; }
log=Play/QelClient.log
# Written out under the data folder's game folder, checked again there, loaded and called.
for line in "Extracted native plug-in file: $PWD/Play/1/Plugins/Gadget/Contents/Linux/libGadget.so" \
    "Valid certificate found in native plugin manifest file : $PWD/Play/1/Plugins/Gadget/Manifest.xml" \
    "Registered native plugin : Gadget" "gadget heard the game start" \
    "gadget.add: 5" "gadget.greet: Hello, player, from native code" "gadget.isEven: true false" "gadget.sum: 8" \
    "gadget.range: 4 numbers, the last 4" "gadget constants: Gadget 1" "ai.callNativePluginFunction: 42" \
    "The button reads: Native!" "The sun shines: 1 0.6 0.2"; do
    grep -qF "$line" "$log" || fail "the log lacks '$line'"
done
grep -qE "gadget.getHeard: [1-9][0-9]* frames, last notification " "$log" || fail "the plug-in heard no frame begin"
# The plug-in cleared the sky to green and moved the crate off the middle.
read -r r g b <<< "$(bmp_pixel Play/Gadget.bmp 4 235)"
[ "$g" -gt $((r + 40)) ] && [ "$g" -gt $((b + 40)) ] || fail "the sky is not green ($r $g $b)"
read -r r g b <<< "$(bmp_pixel Play/Gadget.bmp 160 120)"
[ "$g" -gt $((r + 40)) ] || fail "the crate is still in the middle ($r $g $b)"
read -r r g b <<< "$(bmp_pixel Play/Gadget.bmp 95 125)"
[ "$r" -gt $((g + 40)) ] && [ "$r" -gt $((b + 40)) ] || fail "the crate is not on the left ($r $g $b)"

# Each case: a copy of the game whose plug-in is signed as `sign` says, played with the same trust store.
play_case() { # name, then the commands that sign Case/Game/Plugins/Gadget
    local name=$1
    shift
    rm -rf Case && mkdir -p Case/Play && cp -r Game Case/Game
    if ! (eval "$@") > Case/sign.txt 2>&1; then
        echo "FAIL: could not sign the $name case"
        cat Case/sign.txt
        exit 1
    fi
    qelpack build Case/Game Case/Play/MyGame.kpk > /dev/null || fail "the $name case did not pack"
    if ! QelPlayer --settings Settings --data Case/Play --frames 10 --size 64x48 Case/Play/MyGame.kpk > Case/player.txt 2>&1; then
        cat Case/player.txt
        fail "the game did not play on in the $name case"
    fi
    log=Case/Play/QelClient.log
}
refused() { # name, the line that says why
    grep -qF "$2" "$log" || fail "the $1 case lacks '$2'"
    grep -qF "No gadget: playing on without it" "$log" || fail "the $1 case's script found the plug-in"
    ! grep -qF "Registered native plugin : Gadget" "$log" || fail "the $1 case loaded the plug-in"
    [ ! -e Case/Play/1/Plugins/Gadget/Contents/Linux/libGadget.so ] || fail "the $1 case's library was written out"
}

signer() { # authority, certificate days, output name
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=Case" -keyout "Case/$3.key" -out Case/case.csr &&
        openssl x509 -req -in Case/case.csr -CA "$1.pem" -CAkey "$1.key" -days "$2" -extfile Keys/Signer.ext -out "Case/$3.pem"
}
play_case untrusted 'openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30 -subj "/CN=Stranger" \
        -addext basicConstraints=critical,CA:TRUE -keyout Case/Stranger.key -out Case/Stranger.pem &&
    signer Case/Stranger 30 Signer && qelsign Case/Game/Plugins/Gadget --key Case/Signer.key --certificate Case/Signer.pem'
refused untrusted "Native plugin certificate refused : unable to get local issuer certificate"
refused untrusted "Failed to open plugin : cannot validate certificate."

play_case expired 'signer Keys/Authority -1 Expired && qelsign Case/Game/Plugins/Gadget --key Case/Expired.key --certificate Case/Expired.pem'
refused expired "Native plugin certificate refused : certificate has expired"
refused expired "Failed to open plugin : cannot validate certificate."

play_case changed 'qelsign Case/Game/Plugins/Gadget --key Keys/Signer.key --certificate Keys/Signer.pem &&
    printf x >> Case/Game/Plugins/Gadget/Contents/Linux/libGadget.so'
refused changed "Failed to open plugin : cannot validate signature."
echo "the page's game ships its signed plug-in and refuses the badly signed ones"
