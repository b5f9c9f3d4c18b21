#!/usr/bin/env bash
# Runs docs/NativePlugins.md as a reader would: the guide's game first (every "sh" block of
# docs/MakingAGame.md), then the page's "sh" blocks in its folder, with this build's tools and player on
# the path and the checkout as QUORIN_SOURCE. The sample plug-in must be extracted, verified, loaded and
# called: its results reach the scripts and its calls into the engine change the picture. Then the same
# game ships the plug-in unsigned, signed with an untrusted key, with a file changed or renamed after
# signing, with extraction off, and not named by its game file: each is refused or reported with lines
# naming the plug-in, and the game plays on without it. Signing with an expired certificate is refused.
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
    if ! QelPlayer --settings "${settings:-Settings}" --data Case/Play --frames 10 --size 64x48 Case/Play/MyGame.kpk > Case/player.txt 2>&1; then
        cat Case/player.txt
        fail "the game did not play on in the $name case"
    fi
    log=Case/Play/QelClient.log
}
refused() { # name, the line that says why
    grep -qF "$2" "$log" || fail "the $1 case lacks '$2'"
    grep -qF "No gadget: playing on without it" "$log" || fail "the $1 case's script found the plug-in"
    ! grep -qF "Registered native plugin : Gadget" "$log" || fail "the $1 case loaded the plug-in"
    # Nothing was written, so nothing was parsed.
    ! grep -qF "Could not open or parse native plugin manifest file" "$log" || fail "the $1 case speaks of a manifest nobody wrote"
    [ ! -e Case/Play/1/Plugins/Gadget/Contents/Linux/libGadget.so ] || fail "the $1 case's library was written out"
}
refused_at_pack() { # name, the line that says why
    refused "$1" "$2"
    refused "$1" "Could not register native plugin : Gadget (its pack's copy was refused, for the reason above)"
}

signer() { # authority, certificate days, output name
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=Case" -keyout "Case/$3.key" -out Case/case.csr &&
        openssl x509 -req -in Case/case.csr -CA "$1.pem" -CAkey "$1.key" -days "$2" -extfile Keys/Signer.ext -out "Case/$3.pem"
}
play_case untrusted 'openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30 -subj "/CN=Stranger" \
        -addext basicConstraints=critical,CA:TRUE -keyout Case/Stranger.key -out Case/Stranger.pem &&
    signer Case/Stranger 30 Signer && qelsign Case/Game/Plugins/Gadget --key Case/Signer.key --certificate Case/Signer.pem'
refused untrusted "Native plugin certificate refused : unable to get local issuer certificate"
refused_at_pack untrusted "Failed to open plugin : cannot validate certificate. (Gadget: Plugins/Gadget/Manifest.xml)"

# The author's own folder, packed as it is.
play_case unsigned 'rm Case/Game/Plugins/Gadget/Manifest.xml.sig &&
    printf "%s\n" "<manifest><plugin name=\"Gadget\" version=\"1.0\"><files><platform type=\"Linux\"><arch type=\"x86_64\">libGadget.so</arch></platform></files></plugin></manifest>" \
        > Case/Game/Plugins/Gadget/Manifest.xml'
refused_at_pack unsigned "Native plug-in is invalid: no certificate or no signature"

# The signing tool refuses an expired certificate, as every player would.
rm -rf Case && mkdir Case && cp -r Game Case/Game
signer Keys/Authority -1 Expired > /dev/null 2>&1 || fail "could not make the expired certificate"
if qelsign Case/Game/Plugins/Gadget --key Case/Expired.key --certificate Case/Expired.pem 2> Case/sign.txt; then
    fail "qelsign signed with an expired certificate"
fi
grep -qF "qelsign: bad option '--certificate Case/Expired.pem': the certificate expired on " Case/sign.txt || fail "qelsign did not say why: $(cat Case/sign.txt)"

play_case changed 'qelsign Case/Game/Plugins/Gadget --key Keys/Signer.key --certificate Keys/Signer.pem &&
    printf x >> Case/Game/Plugins/Gadget/Contents/Linux/libGadget.so'
refused changed "Native plugin signature refused : the signature does not match the signed files"
refused_at_pack changed "Failed to open plugin : cannot validate signature. (Gadget: Plugins/Gadget/Manifest.xml)"

play_case renamed 'qelsign Case/Game/Plugins/Gadget --key Keys/Signer.key --certificate Keys/Signer.pem &&
    mv Case/Game/Plugins/Gadget/Contents/Linux/libGadget.so Case/Game/Plugins/Gadget/Contents/Linux/libRenamed.so'
refused_at_pack renamed "Failed to open plugin : a signed file is missing: Gadget signs Plugins/Gadget/Contents/Linux/libGadget.so, which its pack lacks; files of its folder it does not sign (renamed after signing?): Plugins/Gadget/Contents/Linux/libRenamed.so"

# Extraction off: the player says so and which setting turns it on.
mkdir -p NoExtraction && cp Settings/PluginTrustStore.pem NoExtraction/
settings=NoExtraction play_case "extraction off" 'true'
refused "extraction off" "are not extracted: extraction is off (\"ExtractPlugins=1\" in the player's \"QelClient.cfg\" turns it on)"
refused "extraction off" "Could not register native plugin : Gadget (not extracted from its pack: \"ExtractPlugins=1\" in the player's \"QelClient.cfg\" turns extraction on)"

# Packed, signed, but not named by the game file.
play_case "not named" 'qelgame Case/Game/Games/MyGame.gam --identifier 1 --ai-model Player --ai-model Gadgeteer --user-camera Camera --scene Main > /dev/null'
grep -qF "Native plugin Gadget is in the game's pack but its game file does not name it (qelgame --plugin)" "$log" || fail "the not named case was not reported"
grep -qF "No gadget: playing on without it" "$log" || fail "the not named case's script found the plug-in"
echo "the page's game ships its signed plug-in and refuses the badly signed ones"
