# Sourced by the player tests that play a game of their own: $work is their scratch folder, gone at exit.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes the pack "<folder>/<model>.kpk": a game whose one user model <model> has the handlers given
# as files "<handler>.lua" in "<folder>/<model>/handlers/" (and its variables in "<folder>/<model>/model.txt",
# when there is one), built with the project's tools.
make_user_game() { # tools folder model [qelgame option]...
    local tools=$1 folder=$2 model=$3
    shift 3
    [ -f "$folder/$model/model.txt" ] || : > "$folder/$model/model.txt"
    mkdir -p "$folder/$model.game/Games"
    "$tools/qelai" "$folder/$model.game" "$folder/$model" > /dev/null &&
        "$tools/qelgame" "$folder/$model.game/Games/$model.gam" --identifier 1 --ai-model "$model" "$@" &&
        "$tools/qelpack" build "$folder/$model.game" "$folder/$model.kpk" > /dev/null
}

# Writes the handler "<folder>/<model>/handlers/<handler>.lua" whose body is standard input.
write_handler() { # folder model handler
    mkdir -p "$1/$2/handlers"
    { echo "function $2.$3 ( )"; cat; echo "end"; } > "$1/$2/handlers/$3.lua"
}

# Starts the game folder "<folder>/<model>.game" of a HUD game: its HUD folder, and its font "Sans" (DejaVu
# Sans from the system, drawn on 256-pixel glyph pages).
make_hud_game_folder() { # tools folder model
    mkdir -p "$2/$3.game/Resources/Fonts" "$2/$3.game/Resources/HUD" "$2/$3" &&
        "$1/qelfont" "$2/$3.game/Resources/Fonts/Sans.fnt" --system "DejaVu Sans" --page 256 > /dev/null
}

# Waits (two minutes at most: a sanitizer build on a busy machine starts slowly) until the file holds
# the line.
wait_for_line() { # file line
    local deadline=$((SECONDS + 120))
    until grep -qF "$2" "$1" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}
