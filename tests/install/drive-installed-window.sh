#!/usr/bin/env bash
# Uses the installed program as a person would, from the keyboard and the mouse, inside an X
# server (run it under xvfb-run):
#   drive-installed-window.sh grid OUTPUT FOLDER COMMAND...
#     starts COMMAND (the program, or a command that runs it as another user), chooses "Grid
#     Layout" with 3 per row and a space of 10 and the White background, adds FOLDER through
#     "Add Folder", and combines into OUTPUT;
#   drive-installed-window.sh open OUTPUT COMMAND...
#     starts COMMAND, which names files as the desktop entry does, answers the one "Error" box of
#     a missing file, and combines into OUTPUT with the settings the window starts with.
# Either way it names OUTPUT in the save dialog, confirms the report and quits. On a failure it
# leaves a screenshot beside OUTPUT.
set -euo pipefail
scenario=$1 output=$2
shift 2
folder=""
if [ "$scenario" = grid ]; then
    folder=$1
    shift
fi

"$@" >"$output.log" 2>&1 &
pid=$!
finish() {
    status=$?
    if [ "$status" -ne 0 ]; then
        import -window root "$output.failure.png" 2>/dev/null || true
        echo "windows shown:" >&2
        xdotool search --onlyvisible --name . getwindowname %@ >&2 2>/dev/null || true
        echo "the program's output:" >&2
        cat "$output.log" >&2 || true
    fi
    kill "$pid" 2>/dev/null || true
    exit "$status"
}
trap finish EXIT

# visible_ids TITLE: prints the ids of the visible windows with exactly that title, maybe none.
# A window that closes while xdotool looks at it (the progress window, a tooltip) ends the search
# with an X error; the search is then made again.
visible_ids() {
    search_visible --name "^$1\$"
}

# program_windows: the ids of the program's visible windows, its menus among them (which
# xdotool finds by their class but not by their title).
program_windows() {
    search_visible --class "^Plexmont\$"
}

search_visible() {
    local ids errors
    errors=$(mktemp)
    for _ in $(seq 1 50); do
        ids=$(xdotool search --onlyvisible "$@" 2>"$errors") || true
        if ! grep -q "X Error" "$errors"; then
            rm -f "$errors"
            echo "$ids"
            return 0
        fi
        sleep 0.05
    done
    rm -f "$errors"
    echo "xdotool keeps failing on the windows" >&2
    return 1
}

# Each wait looks again every tenth of a second until what it waits for happens, or gives up
# after this many seconds, which only a program that is broken reaches.
deadline_seconds=120

# wait_for TITLE: prints the id of the visible window with exactly that title.
wait_for() {
    local id end=$((SECONDS + deadline_seconds))
    while [ "$SECONDS" -lt "$end" ]; do
        id=$(visible_ids "$1" | head -n 1)
        if [ -n "$id" ]; then
            xdotool windowfocus --sync "$id"
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    echo "no window \"$1\"" >&2
    return 1
}

# wait_gone TITLE: waits until no visible window has that title.
wait_gone() {
    local ids end=$((SECONDS + deadline_seconds))
    while [ "$SECONDS" -lt "$end" ]; do
        ids=$(visible_ids "$1") || return 1
        [ -n "$ids" ] || return 0
        sleep 0.1
    done
    echo "window \"$1\" stays open" >&2
    return 1
}

# choose MENU ITEM: opens the menu bar's menu whose letter is MENU, and once it is shown (a
# window of the program's that was not there before) chooses its item whose letter is ITEM; then
# waits until the menu is gone. A key sent before the menu is shown would go elsewhere. While a
# folder is read the window drops keys, and nothing it shows outside tells when the reading ends:
# a menu that has not opened after a few seconds is asked for again.
choose() {
    local end=$((SECONDS + deadline_seconds)) before shown menu="" again
    before=$(program_windows) || return 1
    xdotool windowfocus --sync "$main"
    xdotool key "alt+$1"
    again=$((SECONDS + 3))
    while [ -z "$menu" ]; do
        shown=$(program_windows) || return 1
        menu=$(grep -vxF -e "$before" <<<"$shown" | head -n 1) || true
        if [ -z "$menu" ] && [ "$SECONDS" -ge "$end" ]; then
            echo "the menu alt+$1 did not open" >&2
            return 1
        fi
        if [ -z "$menu" ] && [ "$SECONDS" -ge "$again" ]; then
            xdotool windowfocus --sync "$main"
            xdotool key "alt+$1"
            again=$((SECONDS + 3))
        fi
        [ -n "$menu" ] || sleep 0.1
    done
    xdotool key "$2"
    while grep -qxF -e "$menu" <<<"$(program_windows)"; do
        if [ "$SECONDS" -ge "$end" ]; then
            echo "the menu alt+$1 stays open" >&2
            return 1
        fi
        sleep 0.1
    done
}

main=$(wait_for "TARNWICK - Plexmont")
echo "main window $main"

if [ "$scenario" = open ]; then
    wait_for "Error" >/dev/null
    xdotool key Return
    wait_gone "Error"
    echo "missing file reported"
else
    # The layout radio buttons sit at the left of the settings panel, above the status bar (whose
    # texts are as large as the list's, so 45 pixels up is the buttons' middle):
    # a click gives the first of them the focus, the arrow keys move to "Grid Layout", and Tab
    # leads on past the same size to the pictures per row and the space. The X server hands the
    # window the click and the keys in the order they were made, so nothing is waited for between
    # them.
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool windowfocus --sync "$main"
    xdotool mousemove --sync --window "$main" 20 $((HEIGHT - 45)) click 1
    xdotool key Right Right Tab Tab ctrl+a
    xdotool type 3
    xdotool key Tab ctrl+a
    xdotool type 10
    xdotool key Tab
    echo "grid of 3, space 10"
    choose b w

    # File > Add Folder, the folder's path typed into the dialog's name field. The choices above
    # come first: while the folder is read the window takes no clicks, and nothing it shows
    # outside tells when the reading ends.
    choose i d
    wait_for "Select folder:" >/dev/null
    xdotool key ctrl+a
    xdotool type --delay 10 "$folder"
    xdotool key Return
    wait_gone "Select folder:"
    echo "folder added"
fi

# File > Combine.
choose i c
wait_for "Save As" >/dev/null
xdotool key ctrl+a
xdotool type --delay 10 "$output"
xdotool key Return
wait_gone "Save As"
echo "combining"

wait_for "Success" >/dev/null
xdotool key Return
wait_gone "Success"
echo "combined"

choose i e
end=$((SECONDS + deadline_seconds))
while [ "$SECONDS" -lt "$end" ]; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not end after File > Exit" >&2
    exit 1
fi
wait "$pid"
