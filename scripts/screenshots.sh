#!/usr/bin/env bash
# Makes the pictures in docs/ afresh from the built program (setup.sh builds
# it first):
#   docs/missing-function-box.png  the real "POWAŻNY BŁĄD WTYCZKI" message
#       box of a host without HostMessage, on a virtual display;
#   docs/interactive-screen.png    the interactive screen in a terminal, the
#       plug-in's fetch question over the document list, drawn cell by cell
#       from the terminal's own record of its screen (tmux capture-pane).
# The same pictures come out byte for byte the same.
#   bash scripts/screenshots.sh
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
. "$MEROKAST_ROOT/scripts/wine-display.sh"

lock_build_dir
bash "$MEROKAST_ROOT/scripts/setup.sh" --screenshots
start_wine_display
host=(bash "$MEROKAST_ROOT/standin/program/tarvokhost.sh")
docs=$MEROKAST_ROOT/docs
work=$(mktemp -d)
trap 'tmux -L "merokast-shots-$$" kill-server 2>/dev/null || true; rm -rf "$work"; stop_wine_display' EXIT
mkdir -p "$docs"
# The plug-in installed as at a customer's, in a folder of the Wine prefix's
# drive C:, so that the pictures show C:\TARVOK and not the build folder.
installed=$WINEPREFIX/drive_c/TARVOK
rm -rf "$installed"
mkdir -p "$installed"
cp "$BUILD_DIR/bin/Merokast.dll" "$installed/"
plugin='C:\TARVOK\Merokast.dll'

# The same pixels give the same bytes: no time chunks, no other metadata
# that changes from run to run.
png_stable=(-strip -define png:exclude-chunks=date,time,tIME,zTXt,tEXt,iTXt)

# Waits until a command succeeds, at most 30 s.
wait_until() {
  local i
  for ((i = 0; i < 300; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  echo "screenshots.sh: gave up waiting for: $*" >&2
  return 1
}

# ---- the real message box ------------------------------------------------

# The scenario's box stays up for 5 s; the program says on stderr when.
"${host[@]}" --plugin "$plugin" --scenario "$MEROKAST_ROOT/standin/program/scenarios/missing-function.txt" --hold-boxes 5000 \
  >"$work/transcript" 2>"$work/stderr" &
scenario_pid=$!
wait_until grep -q 'a message box is up' "$work/stderr"
sleep 1  # drawn by now
import -display "$DISPLAY" -window root png:- | convert - -trim +repage "${png_stable[@]}" "png:$docs/missing-function-box.png"
wait "$scenario_pid"
echo "made docs/missing-function-box.png"

# ---- the interactive screen ------------------------------------------------

# A sample folder of its own, so that the person's sample stays as it is.
columns=100 rows=30
tmux_() { LC_ALL=C.UTF-8 tmux -L "merokast-shots-$$" -f /dev/null "$@"; }
tmux_ new-session -d -x "$columns" -y "$rows" \
  "bash '$MEROKAST_ROOT/standin/program/tarvokhost.sh' --interactive --plugin '$plugin' --new-data 'C:\\TARVOK\\DANE'; sleep 60"
shows() { tmux_ capture-pane -p | grep -qF -- "$1"; }
wait_until shows 'Zainstalowano wtyczkę do programu:'
tmux_ send-keys Space Enter
wait_until shows 'the plug-in runs'
tmux_ send-keys j j j f
wait_until shows 'Kursor ustawiony jest na fakturze bez zawartości!'
tmux_ capture-pane -p -e -N >"$work/screen.ansi"
tmux_ send-keys n Escape q

# The VGA colours of a console, by SGR colour number.
palette=(000000 aa0000 00aa00 aa5500 0000aa aa00aa 00aaaa aaaaaa
         555555 ff5555 55ff55 ffff55 5555ff ff55ff 55ffff ffffff)
font=
for candidate in /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf \
                 /usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf; do
  [ -f "$candidate" ] && font=$candidate && break
done
if [ -z "$font" ]; then
  echo "screenshots.sh: no monospace font (fonts-dejavu-core) to draw the screen with" >&2
  exit 1
fi
cell_w=10 cell_h=20 baseline=15

# One ImageMagick drawing: a rectangle per cell background, a text per
# character, as the terminal's colour codes (SGR) say.
render_screen() {
  local line row=0 col i c code fg=7 bg=0 bold=0 reverse=0 f b params p
  export LC_ALL=C.UTF-8
  printf "viewbox 0 0 %d %d\nfill '#000000' rectangle 0,0 %d,%d\n" $((columns * cell_w)) $((rows * cell_h)) \
    $((columns * cell_w)) $((rows * cell_h))
  printf "font '%s'\nfont-size 16\n" "$font"
  # The colours carry on from one line to the next, as in the terminal.
  while IFS= read -r line || [ -n "$line" ]; do
    col=0
    for ((i = 0; i < ${#line}; i++)); do
      c=${line:i:1}
      if [ "$c" = $'\e' ] && [ "${line:i+1:1}" = '[' ]; then
        params=${line:i+2}
        params=${params%%m*}
        i=$((i + 2 + ${#params}))
        IFS=';' read -ra code <<<"${params:-0}"
        for ((p = 0; p < ${#code[@]}; p++)); do
          case ${code[p]} in
            0 | '') fg=7 bg=0 bold=0 reverse=0 ;;
            1) bold=1 ;;
            22) bold=0 ;;
            7) reverse=1 ;;
            27) reverse=0 ;;
            3[0-7]) fg=$((code[p] - 30)) ;;
            39) fg=7 ;;
            4[0-7]) bg=$((code[p] - 40)) ;;
            49) bg=0 ;;
            9[0-7]) fg=$((code[p] - 90 + 8)) ;;
            10[0-7]) bg=$((code[p] - 100 + 8)) ;;
            38 | 48)
              if [ "${code[p + 1]:-}" = 5 ] && [ "${code[p + 2]:-16}" -lt 16 ]; then
                if [ "${code[p]}" = 38 ]; then fg=${code[p + 2]}; else bg=${code[p + 2]}; fi
              fi
              p=$((p + 2)) ;;
          esac
        done
        continue
      fi
      f=$fg b=$bg
      [ "$bold" = 1 ] && [ "$f" -lt 8 ] && f=$((f + 8))
      [ "$reverse" = 1 ] && { f=$bg; b=$fg; }
      printf "fill '#%s' rectangle %d,%d %d,%d\n" "${palette[b]}" $((col * cell_w)) $((row * cell_h)) \
        $(((col + 1) * cell_w - 1)) $(((row + 1) * cell_h - 1))
      if [ "$c" != ' ' ]; then
        case $c in \' | \\) c="\\$c" ;; %) c='%%' ;; esac
        printf "fill '#%s' text %d,%d '%s'\n" "${palette[f]}" $((col * cell_w)) $((row * cell_h + baseline)) "$c"
      fi
      col=$((col + 1))
    done
    row=$((row + 1))
  done
}
render_screen <"$work/screen.ansi" >"$work/screen.mvg"
convert "mvg:$work/screen.mvg" "${png_stable[@]}" "png:$docs/interactive-screen.png"
echo "made docs/interactive-screen.png"
