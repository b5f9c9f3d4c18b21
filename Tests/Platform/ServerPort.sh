# Sourced by the player tests that start a local server which prints "port N" once it listens.

# Waits (ten seconds at most) until the server's output names its port, and prints it.
wait_for_port() { # output file
    local port=
    for _ in $(seq 100); do
        port=$(grep -o 'port [0-9]*' "$1" | head -1 | cut -d' ' -f2)
        [ -n "$port" ] && break
        sleep 0.1
    done
    echo "$port"
}
