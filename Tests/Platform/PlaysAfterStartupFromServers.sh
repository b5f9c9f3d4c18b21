#!/usr/bin/env bash
# The player shows the local startup pack's game while the main pack comes from a server, over http and
# over https with the authority that QelClient.cfg names (and nothing in the environment), then opens
# and plays the main pack; https without a startup pack too. A main pack that is missing (the error gives
# the server's status) or never comes ends the player with status 1.
set -uo pipefail
player=$1 samples=$2 server_script=$(realpath "$3")
work=$(mktemp -d)
servers=()
trap 'for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null; done; rm -rf "$work"' EXIT
unset SSL_CERT_FILE SSL_CERT_DIR

# A test authority and a certificate it signs for 127.0.0.1.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/authority.key" -out "$work/authority.pem" \
    -days 2 -subj "/CN=Quorin Test Authority" -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" 2> /dev/null &&
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/server.key" -out "$work/server.csr" -subj "/CN=localhost" 2> /dev/null &&
openssl x509 -req -in "$work/server.csr" -CA "$work/authority.pem" -CAkey "$work/authority.key" -CAcreateserial -days 2 \
    -extfile <(printf "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n") -out "$work/server.pem" 2> /dev/null ||
    { echo "FAIL: cannot make the test certificates"; exit 1; }

mkdir "$work/served"
cp "$samples/QelMain.kpk" "$work/served/"
start() { # mode, arguments...: sets `port` to the server's
    (cd "$work/served" && exec python3 -u "$server_script" "$@") > "$work/$1.txt" 2>&1 &
    servers+=($!)
    port=
    for _ in $(seq 100); do
        port=$(sed -n 's/^READY //p' "$work/$1.txt")
        [ -n "$port" ] && return
        sleep 0.1
    done
    echo "FAIL: the $1 server did not start"
    cat "$work/$1.txt"
    exit 1
}
start http
http=$port
start https "$work/server.pem" "$work/server.key"
https=$port

status=0
run() { # name, expected status, expected lines (one a line), player arguments...
    local name=$1 expected=$2 lines=$3
    shift 3
    rm -rf "$work/data" "$work/settings"
    mkdir -p "$work/data" "$work/settings"
    cp "$samples/QelStartup.kpk" "$work/data/"
    printf 'CertificateAuthorities=%s\n' "$work/authority.pem" > "$work/settings/QelClient.cfg"
    output=$(timeout 120 "$player" --settings "$work/settings" --data "$work/data" "$@" 2>&1)
    code=$?
    local failed=0
    [ "$code" -eq "$expected" ] || { echo "FAIL: $name: status $code, not $expected"; failed=1; }
    while IFS= read -r line; do
        grep -qF -- "$line" <<< "$output" || { echo "FAIL: $name: no line '$line'"; failed=1; }
    done <<< "$lines"
    [ "$failed" -eq 0 ] && echo "$name: as expected" || { echo "$output" | grep -v '^=' | tail -30; status=1; }
}
plays="Loaded game 'Hello'
Client state 5: game running
Entering scene Main
at frame 60: x = -2
QelPlayer: 90 frames"
after_startup="Loaded game 'Startup'
Client state 3: waiting for the game pack
$plays"

run "http after the startup pack" 0 "$after_startup" --frames 90 --startup "$work/data/QelStartup.kpk" "http://127.0.0.1:$http/files/QelMain.kpk"
run "https after the startup pack" 0 "$after_startup" --frames 90 --startup "$work/data/QelStartup.kpk" "https://127.0.0.1:$https/files/QelMain.kpk"
run "https alone" 0 "$plays" --frames 90 "https://127.0.0.1:$https/files/QelMain.kpk"
run "a missing main pack after the startup pack" 1 "Loaded game 'Startup'
http://127.0.0.1:$http/files/Missing.kpk cannot be downloaded: HTTP/1.0 404
QelPlayer: the engine stopped" --frames 90 --startup "$work/data/QelStartup.kpk" "http://127.0.0.1:$http/files/Missing.kpk"
# A server that never answers: the request's timeout (twice 5 s without a header) ends the wait.
run "a main pack that never comes after the startup pack" 1 "Loaded game 'Startup'
http://127.0.0.1:$http/silent timeout
QelPlayer: the engine stopped" --frames 90 --startup "$work/data/QelStartup.kpk" "http://127.0.0.1:$http/silent?seconds=60"
exit $status
