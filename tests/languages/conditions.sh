#!/usr/bin/env bash
# The base's conditions (a restart, a silence, a refusal, a plan the server no longer keeps) are
# told by codes, whatever the language: runs tests of a test program with the till in
# pt_BR.UTF-8, as a Brazilian till runs, against a PostgreSQL server answering in another
# language (lc_messages), a cluster of its own beside the tests' one.
#   conditions.sh start STATE LOCALE    starts the cluster STATE names, answering in LOCALE
#   conditions.sh stop STATE            stops it
#   conditions.sh run STATE LOCALE PROGRAM FILTER
#                                       runs PROGRAM's tests FILTER (a --gtest_filter) on it
#                                       (starting it first when it is not running)
# Skipped (77) unless VENDACONS_TEST_PG is set, as every PostgreSQL test is.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
cluster="$source_dir/scripts/pg-test-cluster"

[ -n "${VENDACONS_TEST_PG:-}" ] || { echo "conditions: VENDACONS_TEST_PG is not set"; exit 77; }

case "${1:-}" in
  start)
    PG_TEST_CLUSTER_STATE="$2" "$cluster" start --messages "$3" >/dev/null
    # The tills' own language, where the C library and libpq word their failures.
    "$cluster" locale pt_BR.UTF-8
    ;;
  stop)
    PG_TEST_CLUSTER_STATE="$2" "$cluster" stop
    ;;
  run)
    exports=$(PG_TEST_CLUSTER_STATE="$2" "$cluster" start --messages "$3")
    eval "$exports"
    "$cluster" locale pt_BR.UTF-8
    export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8 QT_QPA_PLATFORM=offscreen
    # The C library must word its failures in Portuguese here, or the run would test nothing.
    said=$(cd /vendacons-nowhere 2>&1 || true)
    if grep -qF "No such file or directory" <<<"$said"; then
      echo "conditions: the C library does not speak pt_BR.UTF-8 here (install libc-l10n)" >&2
      exit 1
    fi
    # A filter that names no test would pass without testing anything.
    listed=$("$4" --gtest_list_tests --gtest_filter="$5")
    grep -q '^  ' <<<"$listed" || { echo "conditions: no test matches $5" >&2; exit 1; }
    exec "$4" --gtest_filter="$5"
    ;;
  *)
    echo "usage: $0 start STATE LOCALE | stop STATE | run STATE LOCALE PROGRAM FILTER" >&2
    exit 2
    ;;
esac
