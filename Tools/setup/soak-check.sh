#!/usr/bin/env bash
# The soak's rule for what the player holds, over its samples: lines "SECONDS s: RESIDENT_KIB DESCRIPTORS
# THREADS ...", one every 10 s. The first sample at or after MARK seconds is the mark. Resident memory fails
# on any later sample that grows by more than 10 % and 16 MiB. Descriptors and threads fail only on growth
# that stays: when the smallest of the last STAY samples (3, half a minute) is above the mark. A save or a
# stream open in flight holds a descriptor for a moment and shows in one sample; a leak shows in every
# sample after it, so growth within the run's last STAY - 1 samples is too young to tell and passes.
# Usage: soak-check.sh SAMPLES MARK [STAY=3]; prints the first fault and ends with status 1, else prints
# nothing.
set -euo pipefail
[ -r "$1" ] || { echo "no samples in '$1'"; exit 2; }
awk -v markat="$2" -v stay="${3:-3}" '
  function smallest(values,   k, least) {
    least = values[0]
    for (k = 1; k < stay; ++k) if (values[k] < least) least = values[k]
    return least
  }
  fault != "" { next }
  marked == "" {
    if ($1 + 0 >= markat) { marked = 1; rss0 = $3; fds0 = $4; threads0 = $5 }
    next
  }
  {
    if ($3 > rss0 + int(rss0 / 10) && $3 > rss0 + 16384) fault = "memory grew from " rss0 " to " $3 " KiB at " $1 " s"
    fds[count % stay] = $4; threads[count % stay] = $5
    if (++count < stay || fault != "") next
    if (smallest(fds) > fds0) fault = "descriptors grew from " fds0 " to at least " smallest(fds) " over " stay " samples up to " $1 " s"
    else if (smallest(threads) > threads0) fault = "threads grew from " threads0 " to at least " smallest(threads) " over " stay " samples up to " $1 " s"
  }
  END { if (fault != "") { print fault; exit 1 } }
' "$1"
