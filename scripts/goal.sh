#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# Writes an account's goal record in the local Firestore emulator started by run.sh,
# standing in for the software that records goals.
#
#   scripts/goal.sh complete   EMAIL [YYYY-MM-DD]   all goals complete on that day (default today)
#   scripts/goal.sh incomplete EMAIL [YYYY-MM-DD]   goals not complete
#   scripts/goal.sh clear      EMAIL [YYYY-MM-DD]   no record for that day
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TARNWICK_BUILD_DIR:-build}

usage() { sed -n 's/^#   \(scripts\/goal.sh \)/\1/p' "$0" >&2; exit 2; }
(($# >= 2)) || usage
# Today as Tarnwick counts it: in the system's time zone, whatever TZ says.
action=$1 email=$2 day=${3:-$(env -u TZ date +%F)}
[[ $day =~ ^([0-9]{4})-([0-9]{2})-([0-9]{2})$ ]] || { echo "goal.sh: the day must look like 2025-03-07" >&2; exit 2; }
path="${BASH_REMATCH[1]}/${BASH_REMATCH[2]}/${BASH_REMATCH[3]}"

if [[ -z ${FIREBASE_AUTH_EMULATOR_HOST:-} ]]; then
    env_file=$(TARNWICK_EMULATOR_DIR=$(realpath -m "$build/emulators/local") scripts/emulators.sh env)
    [[ -f $env_file ]] || { echo "goal.sh: the local emulators are not running; start them with scripts/run.sh" >&2; exit 1; }
    # shellcheck source=/dev/null
    source "$env_file"
fi
project=${TARNWICK_TEST_PROJECT:-demo-tarnwick}

# The emulators take "owner" as an administrator's token.
lookup=$(jq -n --arg e "$email" '{email: [$e]}' |
    curl -sf -H 'Authorization: Bearer owner' -H 'Content-Type: application/json' --data @- \
        "http://$FIREBASE_AUTH_EMULATOR_HOST/identitytoolkit.googleapis.com/v1/projects/$project/accounts:lookup")
uid=$(jq -r '.users[0].localId // empty' <<<"$lookup")
[[ -n $uid ]] || { echo "goal.sh: no account with the email $email in the local emulator" >&2; exit 1; }

doc="http://$FIRESTORE_EMULATOR_HOST/v1/projects/$project/databases/(default)/documents/Users/$uid/GoalCompletionDates/$path"
case $action in
complete | incomplete)
    value=$([[ $action == complete ]] && echo true || echo false)
    curl -sf -X PATCH -H 'Authorization: Bearer owner' -H 'Content-Type: application/json' \
        --data "{\"fields\":{\"allGoalsComplete\":{\"booleanValue\":$value}}}" "$doc" >/dev/null
    echo "goal.sh: $email ($uid): allGoalsComplete=$value on $day"
    ;;
clear)
    curl -sf -X DELETE -H 'Authorization: Bearer owner' "$doc" >/dev/null
    echo "goal.sh: $email ($uid): no goal record on $day"
    ;;
*) usage ;;
esac
