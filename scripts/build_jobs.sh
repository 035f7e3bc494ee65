#!/usr/bin/env bash
# Prints how many jobs may run at once: by default compiles, one a core, but
# no more than the free memory holds at about 3 GB each (a test batch under a
# sanitizer takes that much); a machine whose memory runs out mid-build stalls
# for many minutes or loses a compile.
#   build_jobs.sh [GB_EACH [PER_CORE [AT_LEAST]]]
# gives other jobs their own size, jobs a core and floor (scripts/test.sh
# counts its test processes so).
awk -v cores="$(nproc)" -v each="${1:-3}" -v per_core="${2:-1}" -v least="${3:-1}" '/^MemAvailable:/ {
  n = int($2 / (each * 1048576)); if (n < least) n = least
  print (n < per_core * cores) ? n : per_core * cores }' /proc/meminfo
