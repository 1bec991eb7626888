#!/usr/bin/env bash
# One direction for the whole window. In every language, right-to-left ones too, the form
# reads left to right as its stored layout says: the edit box's text starts at the left, the
# buttons stand in order from the left, the memo's scroll bar is at its right and its context
# menu opens rightwards, in the language's own words. -reverse turns all of it round.
# usage: directions.sh caselist
set -uo pipefail
app=$1
source "$(dirname "$0")/lib.sh"

pixel() {  # pixel x y: the colour at a client-relative point
  import -window "$win" -crop "1x1+$1+$2" +repage png:- 2>/dev/null | convert - -format '%[hex:p{0,0}]' info:
}
white() { [[ $(pixel "$1" "$2") == FFFFFF* ]]; }
not_white() { ! white "$@"; }
# Whether a strip of the edit box, away from its frame, holds any dark (text) pixel.
inked() {
  local colours
  colours=$(import -window "$win" -crop "$2x14+$1+9" +repage png:- 2>/dev/null |
    convert - -threshold 50% -format %k info:)
  ((colours > 1))
}
blank() { ! inked "$@"; }
menu_window() { windows_of_class | grep -vx "$win" | head -n1; }
windows_of_class() { xdotool search --all --pid "$app_pid" --onlyvisible --class '.' 2>/dev/null; }

english_menu=
# name|direction|command
while IFS='|' read -r name direction command; do
  eval "set -- $command"
  if ! start_app "$@"; then
    check "$name: the window comes up" false
    continue
  fi
  # A point given from the form's reading edge: from the left, or mirrored from the right.
  at() { if [[ $direction == ltr ]]; then echo "$1"; else echo $((cw - $1)); fi; }
  click_at "$(at 43)" 43
  check "$name: Button1 is the first from the $([[ $direction == ltr ]] && echo left || echo right)" \
    same "$(memo_text)" $'T\nE\nS\nT\nS\nT\nR\n2'
  click_at "$(at 120)" 43
  check "$name: Button2 beside it" same "$(memo_text)" $'t\ne\ns\nt\ns\nt\nr\n2'
  check "$name: the memo's scroll bar on the $direction side's far edge" \
    not_white "$(at $((208 - 8)))" 240
  check "$name: no scroll bar on the other" white "$(at 8)" 240
  if [[ $direction == ltr ]]; then
    check "$name: the edit box's text starts at its left" inked 10 30
    check "$name: and ends before its right" blank 150 40
  fi
  # The memo's context menu from a point inside it.
  x=$((cx + 100)) y=$((cy + 120))
  xdotool mousemove --sync "$x" "$y" click 3
  wait_for 30 menu_window
  menu=$(menu_window)
  if [[ -z $menu ]]; then
    check "$name: the context menu opens" false
  else
    eval "$(xwininfo -id "$menu" | awk -F: '
      /Absolute upper-left X/ {print "mx=" $2+0} /^ *Width/ {print "mw=" $2+0}')"
    if [[ $direction == ltr ]]; then
      check "$name: the menu opens rightwards" test "$mx" -ge $((x - 2))
    else
      check "$name: the menu opens leftwards" test $((mx + mw)) -le $((x + 2))
    fi
    import -window "$menu" +repage "$work/menu.png" 2>/dev/null
    if [[ -z $english_menu ]]; then
      english_menu=$work/english-menu.png
      mv "$work/menu.png" "$english_menu"
    else
      check "$name: the menu is in the language's words" \
        test "$(compare -metric AE "$work/menu.png" "$english_menu" null: 2>&1)" != 0
    fi
    keys Escape
  fi
  close_window
  check "$name: closes with status 0" test "$status" -eq 0
done <<EOT
English|ltr|env LANG=C.UTF-8 LANGUAGE= "\$app"
Hebrew|ltr|env LANG=he_IL.UTF-8 LANGUAGE= "\$app"
Arabic|ltr|env LANG=ar_EG.UTF-8 LANGUAGE= "\$app"
Hebrew with -reverse|rtl|env LANG=he_IL.UTF-8 LANGUAGE= "\$app" -reverse
EOT

echo "$passed passed, $failed failed"
((failed == 0))
