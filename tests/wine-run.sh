#!/bin/sh
# Runs one Windows test program under Wine: a prefix of the build's own, no
# debug chatter, no standard input, and a time limit.
: "${WINEPREFIX:=${JIX_WINEPREFIX:-$HOME/.jix-wine}}"
export WINEPREFIX WINEDEBUG=-all
exec timeout "${JIX_WINE_TIMEOUT:-600}" wine "$@" </dev/null
