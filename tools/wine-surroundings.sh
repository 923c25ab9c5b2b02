# Sourced by the scripts that run the Windows build under Wine: gives Wine what a Windows machine
# always has, whatever session the caller runs in. Returns non-zero, saying why, when the machine
# cannot.
#
# - A UTF-8 locale. Wine turns Windows file names into host ones in the host's character set: in
#   the POSIX locale of a login shell without LANG, a folder named outside ASCII cannot be
#   created, and the tests name such folders on purpose.
# - Open files. The prefix's server holds a descriptor for every file, pipe and socket its
#   programs have open, and a run of the tests keeps hundreds of programs' worth open at once:
#   with Debian's soft limit for users (1,024) it runs out, and programs fail to load kernel32
#   ("too many open files") or to create threads. The soft limit is raised to the hard one; a
#   hard limit below what a run needs cannot be raised from here.

# The prefix's server held about 920 at the busiest moment of a run of the Windows tests; four
# times that leaves room for a busy machine, where more of the tests' programs overlap.
kest_wine_open_files=4096

kest_wine_surroundings() {
  if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
    if [ "$(LC_ALL=C.UTF-8 locale charmap 2>/dev/null)" != UTF-8 ]; then
      echo "== Wine needs a UTF-8 locale, and this machine has neither the caller's nor C.UTF-8" >&2
      return 1
    fi
    export LC_ALL=C.UTF-8
  fi
  local hard
  hard=$(ulimit -Hn)
  if [ "$hard" != unlimited ] && [ "$hard" -lt "$kest_wine_open_files" ]; then
    echo "== the open-files limit (ulimit -Hn) is $hard: Wine's server needs at least" \
      "$kest_wine_open_files for the Windows programs; raise the hard limit" \
      "(for example in /etc/security/limits.conf) and run again" >&2
    return 1
  fi
  ulimit -Sn "$hard"
}
