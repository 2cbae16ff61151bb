#!/bin/sh
# Runs a GoogleTest binary on one filter, its disabled tests included, and
# checks how it ended and a line that its output must hold (grep -E).
# usage: expect_gtest.sh fails|passes PATTERN BINARY FILTER
set -u
want=$1 pattern=$2 bin=$3 filter=$4
out=$("$bin" --gtest_also_run_disabled_tests --gtest_filter="$filter" 2>&1)
status=$?
printf '%s\n' "$out"
case $want in
fails) [ "$status" -ne 0 ] || { echo "expect_gtest: passed, and should have failed"; exit 1; } ;;
passes) [ "$status" -eq 0 ] || { echo "expect_gtest: failed ($status), and should have passed"; exit 1; } ;;
*) echo "expect_gtest: fails or passes, not $want"; exit 2 ;;
esac
printf '%s\n' "$out" | grep -qE -- "$pattern" || { echo "expect_gtest: no line matches $pattern"; exit 1; }
