#!/usr/bin/env bash
# Draws every screen at the five content areas and lays them out on one contact sheet:
#   scripts/screens.sh [BUILD_DIR] [OUT_DIR]   (make screens)
# A row per screen, a column per content area: 320x480, 320x512, 320x568, 320x570, 360x480.
set -euo pipefail
build=${1:-build}
out=${2:-$build/screens}
game="$build/rinkora"
sheet="$build/tools/assetgen/assetgen"
for tool in "$game" "$sheet"; do
  [[ -x $tool ]] || { echo "screens: $tool is missing; build first (make build)" >&2; exit 1; }
done
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The covering ads would hide the screens; the banner stays, as a player sees it.
echo '{"interstitialMode": "off", "fullScreenMode": "off"}' > "$work/settings.json"

devices=("320x480 iPhone 640x960" "320x512 Android 480x768" "320x568 iPhone 640x1136"
         "320x570 Android 1080x1920" "360x480 iPad 768x1024")
# name | scene and parameters | script lines before the picture (W and H are replaced by
# the content size); the picture is taken at frame 90.
screens=(
  "menu|MainMenu|"
  "difficulty|GameModeSelection|"
  "settings|Settings|"
  "picker|Settings|30 tap W/2+37.5 H*270/480"
  "stats|Stats|"
  "win|GameOverScene --param whoWin=1player --param AISpeed=0.1 --param score=7 --param score2=3|"
  "loss|GameOverScene --param whoWin=2player --param AISpeed=0.1 --param score=2 --param score2=7|"
  "twoplayers-won|GameOverScene --param whoWin=2player --param AISpeed=5|"
  "1player|1player --param difficultyLevel=0.1|"
  "2player|2player|"
  "paused|1player --param difficultyLevel=0.1|30 tap W-40 H/2+20"
)
pictures=()
for s in "${screens[@]}"; do
  IFS='|' read -r name scene before <<<"$s"
  for d in "${devices[@]}"; do
    read -r area model pixels <<<"$d"
    W=${area%x*} H=${area#*x}
    script="$work/$name-$area.txt"
    : > "$script"
    if [[ -n $before ]]; then
      read -r frame cmd x y <<<"$before"
      x=$(awk "BEGIN{W=$W;H=$H;print ${x//W/W}}") y=$(awk "BEGIN{W=$W;H=$H;print ${y//H/H}}")
      echo "$frame $cmd $x $y" >> "$script"
    fi
    pic="$out/$name-$area.png"
    printf '90 screenshot %s\n90 quit\n' "$pic" >> "$script"
    # shellcheck disable=SC2086
    "$game" --headless --device "$model" --screen "$pixels" --documents "$work/docs-$area" \
      --settings "$work/settings.json" --scene $scene --script "$script" > "$work/log.txt" 2>&1 ||
      { cat "$work/log.txt" >&2; exit 1; }
    pictures+=("$pic")
  done
done
"$sheet" --sheet "$out/contact_sheet.png" 5 "${pictures[@]}"
echo "screens: $out/contact_sheet.png"
