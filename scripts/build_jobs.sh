#!/usr/bin/env bash
# Prints how many compiles may run at once: one a core, but no more than the
# free memory holds at about 3 GB each (a test batch under a sanitizer takes
# that much); a machine whose memory runs out mid-build stalls for many
# minutes or loses a compile.
awk -v cores="$(nproc)" '/^MemAvailable:/ { n = int($2 / (3 * 1048576)); if (n < 1) n = 1;
  print (n < cores) ? n : cores }' /proc/meminfo
