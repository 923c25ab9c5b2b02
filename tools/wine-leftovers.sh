#!/usr/bin/env bash
# Waits up to the given seconds (default 90) for every program started in the Wine prefix that
# WINEPREFIX names to end, the prefix's own server and system services aside; then names each
# one still running and exits 1. A program left running keeps the prefix alive, and with it the
# standard error of the program that started it, which Wine hands down to every process: whoever
# reads that log would never see its end.
set -uo pipefail
limit=${1:-90}
: "${WINEPREFIX:?WINEPREFIX names the prefix}"
system='^C:\\windows\\system32\\(services|explorer|winedevice|svchost|plugplay|rpcss)\.exe'

left_running() {
  local env pid cmd
  for env in /proc/[0-9]*/environ; do
    grep -qzxF "WINEPREFIX=$WINEPREFIX" "$env" 2>/dev/null || continue
    pid=${env#/proc/}
    pid=${pid%/environ}
    # A Windows program runs in Wine's own loader; a shell or other host program that merely
    # names the prefix, or a Windows program on its command line, is none of ours to wait for.
    case $(readlink "/proc/$pid/exe" 2>/dev/null) in
    */wine | */wine64 | */wine-preloader | */wine64-preloader) ;;
    *) continue ;;
    esac
    cmd=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) || continue
    [[ $cmd =~ $system ]] && continue
    echo "$pid $cmd"
  done
}

for ((waited = 0; ; waited++)); do
  left=$(left_running)
  [ -z "$left" ] && exit 0
  [ "$waited" -ge "$limit" ] && break
  sleep 1
done
echo "== still running in the Wine prefix $limit s after the tests:"
echo "$left"
exit 1
