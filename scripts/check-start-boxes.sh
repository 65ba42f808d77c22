#!/usr/bin/env bash
# Starts vrkapp again and again under a window manager on a virtual screen,
# each time on a project whose first message box comes while the splash
# window is up, and checks each start's box as a user meets it: framed by
# the window manager, drawn (not black), and answering a click on its last
# button. A picture of the screen with the box is kept for every start.
#
#   bash scripts/check-start-boxes.sh [STARTS] [FOLDER]
#
# STARTS (default 10) starts for each window manager and each box: the
# question about a log file over 5 MB (answered いいえ: the program goes on
# and keeps the log) and the question about a project whose ID differs from
# its file's name (answered ｷｬﾝｾﾙ: the start ends). FOLDER (default
# /tmp/start-boxes) receives the pictures, <wm>-<box>-<n>.png, and the
# program's output of each start that failed, <wm>-<box>-<n>.log. The
# window managers are those named in START_BOX_WMS (default "openbox twm
# icewm"); the program is build/bin/vrkapp, or the one VRKAPP names.
# Installs what it needs from Debian's packages when missing. The waits are
# long (30 s for the box, 20 s for its answer to take effect) so that a busy
# machine passes and a hang does not. Prints one line per start and the
# count, and ends with status 0 when every start passed.
set -uo pipefail
cd "$(dirname "$0")/.."
starts=${1:-10}
out=${2:-/tmp/start-boxes}
wms=${START_BOX_WMS:-openbox twm icewm}
app=${VRKAPP:-build/bin/vrkapp}
mkdir -p "$out"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
need=()
for tool in Xvfb:xvfb xdotool:xdotool xwininfo:x11-utils xwd:x11-apps xwdtopnm:netpbm; do
  command -v "${tool%%:*}" >/dev/null 2>&1 || need+=("${tool#*:}")
done
for wm in $wms; do
  command -v "$wm" >/dev/null 2>&1 || need+=("$wm")
done
if [ -z "$(fc-list :lang=ja 2>/dev/null)" ]; then need+=(fonts-ipafont-gothic); fi
if [ ${#need[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${need[@]}" >/dev/null
fi

work=$(mktemp -d /tmp/start-boxes.XXXXXX)
display=""
cleanup() {
  for pid in ${app_pid:-} ${wm_pid:-} ${x_pid:-}; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A search root with one project: "log" has a log of 6 MB, "id" names
# another ID inside its project file.
make_project() {
  local root=$1 kind=$2
  mkdir -p "$root/Search/DEMO" "$root/config"
  local id=DEMO
  [ "$kind" = id ] && id=OTHER
  printf '[File]\r\nOwner=Varkolin\r\nID=SearchIDFile\r\nVersion=1.0\r\n[General]\r\nID=%s\r\nNote=demo\r\n' "$id" \
    >"$root/Search/DEMO/DEMO.qpx"
  if [ "$kind" = log ]; then
    head -c 6000000 /dev/zero | tr '\0' 'x' >"$root/Search/DEMO/DEMO.log"
  fi
}

# Mean brightness (0-255) of a rectangle of a PNG screen picture.
mean_of() {
  local png=$1 x=$2 y=$3 w=$4 h=$5
  pngtopnm "$png" | pamcut -left "$x" -top "$y" -width "$w" -height "$h" | ppmtopgm |
    pamsumm -mean -brief 2>/dev/null | awk '{printf "%d", $1}'
}

passed=0
total=0
for wm in $wms; do
  for kind in log id; do
    for n in $(seq 1 "$starts"); do
      total=$((total + 1))
      name="$wm-$kind-$n"
      root="$work/$name"
      make_project "$root" "$kind"
      fd_file="$work/display"
      exec 3>"$fd_file"
      Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
      x_pid=$!
      exec 3>&-
      for _ in $(seq 50); do [ -s "$fd_file" ] && break; sleep 0.1; done
      display=":$(cat "$fd_file")"
      DISPLAY=$display "$wm" >/dev/null 2>&1 &
      wm_pid=$!
      # The window manager is ready when it names itself on the root window
      # (twm does not: a while for it).
      if [ "$wm" = twm ]; then
        sleep 2
      else
        for _ in $(seq 100); do
          DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
          sleep 0.1
        done
      fi
      DISPLAY=$display XDG_CONFIG_HOME="$root/config" QT_QPA_PLATFORM=xcb LANG=ja_JP.UTF-8 \
        "$app" "$root/Search/DEMO/DEMO.qpx" >"$root/app.log" 2>&1 &
      app_pid=$!
      why=""
      box=$(DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible --name '^vrkapp$' 2>/dev/null | head -1)
      if [ -z "$box" ]; then
        DISPLAY=$display xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$out/$name.png" 2>/dev/null
        why="no box came within 30 s"
      else
        sleep 0.3
        DISPLAY=$display xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$out/$name.png" 2>/dev/null
        # The box's place on the screen (xwininfo's: xdotool's counts the
        # frame twice under some window managers).
        geometry=$(DISPLAY=$display xwininfo -id "$box")
        X=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
        Y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
        WIDTH=$(awk '/^ *Width:/ {print $2}' <<<"$geometry")
        HEIGHT=$(awk '/^ *Height:/ {print $2}' <<<"$geometry")
        parent=$(DISPLAY=$display xwininfo -tree -id "$box" | awk '/Parent window id/ {print $4}')
        rootwin=$(DISPLAY=$display xwininfo -root | awk '/Window id/ {print $4}')
        brightness=$(mean_of "$out/$name.png" "$X" "$Y" "$WIDTH" "$HEIGHT")
        if [ ! -s "$out/$name.png" ]; then
          why="no picture of the screen could be taken"
        elif [ -z "$brightness" ]; then
          why="the box went away before it was looked at"
        elif [ "$parent" = "$rootwin" ]; then
          why="box without a frame"
        elif [ "$brightness" -lt 100 ]; then
          why="box dark (mean $brightness)"
        else
          # The last button sits at the box's lower right corner.
          DISPLAY=$display xdotool mousemove $((X + WIDTH - 45)) $((Y + HEIGHT - 24)) click 1
          gone=""
          for _ in $(seq 200); do
            if ! DISPLAY=$display xdotool search --onlyvisible --name '^vrkapp$' >/dev/null 2>&1; then
              gone=yes
              break
            fi
            sleep 0.1
          done
          if [ -z "$gone" ]; then
            why="the click did not answer the box"
          elif [ "$kind" = log ]; then
            size=$(stat -c %s "$root/Search/DEMO/DEMO.log")
            if [ "$size" -lt 6000000 ]; then
              why="いいえ cleared the log"
            elif ! kill -0 "$app_pid" 2>/dev/null; then
              why="the program ended after いいえ"
            fi
          else
            for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
            if kill -0 "$app_pid" 2>/dev/null; then why="ｷｬﾝｾﾙ did not end the start"; fi
          fi
        fi
      fi
      if grep -q "invalid pointer\|Segmentation\|Aborted" "$root/app.log"; then
        why="${why:+$why; }$(grep -m1 "invalid pointer\|Segmentation\|Aborted" "$root/app.log")"
      fi
      kill "$app_pid" 2>/dev/null
      wait "$app_pid" 2>/dev/null
      status=$?
      if [ -z "$why" ] && [ "$kind" = id ] && [ "$status" -gt 128 ] && [ "$status" -ne 143 ]; then
        why="the program died (status $status)"
      fi
      kill "$wm_pid" "$x_pid" 2>/dev/null
      wait "$wm_pid" "$x_pid" 2>/dev/null
      app_pid="" wm_pid="" x_pid=""
      if [ -z "$why" ]; then
        passed=$((passed + 1))
        echo "$name: ok"
      else
        echo "$name: FAILED: $why"
        cp "$root/app.log" "$out/$name.log"
      fi
    done
  done
done
echo "$passed of $total starts: every box framed, drawn and answering"
[ "$passed" -eq "$total" ]
