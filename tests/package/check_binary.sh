#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# A program as built: no run path (an empty entry would load libraries from the working
# directory, as root for the helper), and the hardening flags hardening-check looks for.
# --cf-protection: also require the program's code to be built with -fcf-protection.
# --no-fortify: for code without calls that _FORTIFY_SOURCE would check at run time.
# Usage: check_binary.sh [--cf-protection] [--no-fortify] PROGRAM...
set -euo pipefail
cf_protection=0
options=(--nocfprotection)
if [[ ${1-} == --cf-protection ]]; then
    cf_protection=1
    shift
fi
if [[ ${1-} == --no-fortify ]]; then
    options+=(--nofortify)
    shift
fi
failed=0

for program in "$@"; do
    [[ -f $program ]] || { echo "FAIL: no $program"; failed=1; continue; }
    if readelf -d "$program" | grep -E '\((RPATH|RUNPATH)\)'; then
        echo "FAIL: $program has a run path"
        failed=1
    fi
    if command -v hardening-check >/dev/null; then
        # Debian 12's C start files (Scrt1.o, crti.o, crtn.o) carry no IBT/SHSTK
        # property, so the linker drops it from every program: that check cannot pass here.
        hardening-check "${options[@]}" "$program" || failed=1
    else
        echo "hardening-check is not installed (devscripts): only the run path was checked"
    fi
    if ((cf_protection)); then
        # What -fcf-protection leaves that the start files cannot take away: main begins
        # with an indirect-branch target. Needs the symbol table (an unstripped program).
        # awk reads to the end: leaving early would end objdump with SIGPIPE, which
        # pipefail turns into a failure of the whole check once main's output is large.
        first=$(objdump -d --no-show-raw-insn --disassemble=main "$program" |
            awk '/<main>:/ && !found { getline; print $2; found = 1 }')
        if [[ $first != endbr64 ]]; then
            echo "FAIL: $program's main starts with '$first', not endbr64 (-fcf-protection)"
            failed=1
        fi
    fi
done
exit "$failed"
