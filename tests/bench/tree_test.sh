#!/usr/bin/env bash
# The benchmark tree generator: tree_test.sh TREE_COMMAND
# Two trees of one seed are the same (names, kinds, sizes, dates to the nanosecond), a third of
# another seed differs; each has exactly the files asked for, folders of 10 to 200 entries, at most
# 12 levels, and a folder that is not empty is refused.
set -euo pipefail
export LC_ALL=C
generator=$1
mkdir -p "${ZVK_TEST_TMP:-/tmp}"
work=$(mktemp -d "${ZVK_TEST_TMP:-/tmp}/tree_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
listing() { (cd "$1" && find . -mindepth 1 -printf '%p %y %s %T@\n' | sort); }

"$generator" --files 5000 --seed 3 "$work/a" >/dev/null
"$generator" --files 5000 --seed 3 "$work/b" >/dev/null
"$generator" --files 5000 --seed 4 "$work/c" >/dev/null
cmp -s <(listing "$work/a") <(listing "$work/b") || fail "one seed made two different trees"
cmp -s <(listing "$work/a") <(listing "$work/c") && fail "two seeds made the same tree"

files=$(find "$work/a" -type f | wc -l)
[[ $files -eq 5000 ]] || fail "$files files, not 5000"
depth=$(find "$work/a" -type d -printf '%d\n' | sort -n | tail -n 1)
[[ $depth -le 12 ]] || fail "folders $depth levels down"
read -r fewest most < <(find "$work/a" -mindepth 1 -printf '%h\n' | sort | uniq -c | awk '{print $1}' | sort -n |
  awk 'NR == 1 { first = $1 } { last = $1 } END { print first, last }')
[[ $fewest -ge 10 && $most -le 200 ]] || fail "folders of $fewest to $most entries"
# Half the dates on either side of the middle one, give or take.
recent=$(find "$work/a" -newermt @1577836800 | wc -l)
[[ $recent -gt 2000 && $recent -lt 3100 ]] || fail "$recent of 5050 entries changed after the middle date"

if "$generator" --files 10 "$work/a" 2>/dev/null; then fail "a folder that is not empty was taken"; fi
if "$generator" --files ten "$work/d" 2>/dev/null; then fail "a bad count was taken"; fi
echo "tree generator: ok"
