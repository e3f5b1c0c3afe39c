#!/usr/bin/env bash
# The include rules' checker: check_includes_test.sh CHECKER
# In a small tree of its own (two folders with READMEs, one without), each case is one include
# line written into one file: the checker must pass it or refuse it, and a refusal must name the
# file, the line, the include and the README whose rule it breaks.
set -euo pipefail
export LC_ALL=C
checker=$1
mkdir -p "${ZVK_TEST_TMP:-/tmp}"
work=$(mktemp -d "${ZVK_TEST_TMP:-/tmp}/check_includes_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/scripts" "$work/low/inner" "$work/high" "$work/loose"
cp "$checker" "$work/scripts/check-includes"
# The sentence runs over two lines, holds a file name without a folder (no rule) and ends at its
# full stop: the folders named after it are not allowed.
cat >"$work/low/README.md" <<'EOF'
# low/

May include: `base/` (its `Base.h` above all), and of the other
folder only `one/File.h`. Never `high/`, nor `other/`.
EOF
printf '# high/\n\nMay include: `low/`.\n' >"$work/high/README.md"
mkdir -p "$work/base" "$work/one" "$work/other"
for folder in base one other; do printf '# %s/\n\nMay include: nothing outside it.\n' "$folder" >"$work/$folder/README.md"; done
touch "$work/base/Base.h" "$work/one/File.h" "$work/one/Other.h" "$work/other/Other.h" \
      "$work/low/Low.h" "$work/low/inner/Inner.h" "$work/high/High.h"
(cd "$work" && git init -q . && git add -A)

# file | include line | expected: pass, or the text the refusal must hold
cases=(
  "low/A.cpp|#include \"base/Base.h\"|pass"
  "low/A.cpp|#include \"one/File.h\"|pass"
  "low/A.cpp|#include \"low/inner/Inner.h\"|pass"
  "low/inner/B.cpp|#include \"low/Low.h\"|pass"
  "low/A.cpp|#include <vector>|pass"
  "low/A.cpp|#include \"generated_config.h\"|pass"
  "high/C.cpp|#include \"low/inner/Inner.h\"|pass"
  "low/A.cpp|#include \"one/Other.h\"|low/A.cpp:2: #include \"one/Other.h\" is not allowed here: low/README.md"
  "low/A.cpp|#include \"high/High.h\"|low/A.cpp:2: #include \"high/High.h\" is not allowed here: low/README.md"
  "low/A.cpp|#include \"other/Other.h\"|low/A.cpp:2: #include \"other/Other.h\" is not allowed here"
  "low/inner/B.cpp|#include \"high/High.h\"|low/inner/B.cpp:2: #include \"high/High.h\" is not allowed here: low/README.md"
  "high/C.cpp|#include \"base/Base.h\"|high/C.cpp:2: #include \"base/Base.h\" is not allowed here: high/README.md"
  "low/A.cpp|#include \"Low.h\"|names a project file but not from the repository's root: write #include \"low/Low.h\""
  "low/A.cpp|  #  include \"high/High.h\"|#include \"high/High.h\" is not allowed here"
  "loose/D.cpp|#include \"base/Base.h\"|loose/D.cpp: no README.md with a \"May include:\" line governs this file"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$entry"
  rm -f "$work"/low/*.cpp "$work"/low/inner/*.cpp "$work"/high/*.cpp "$work"/loose/*.cpp
  printf '// a case\n%s\n' "$line" >"$work/$file"
  status=0
  output=$("$work/scripts/check-includes" 2>&1) || status=$?
  if [[ "$expected" == pass ]]; then
    [[ $status -eq 0 ]] || fail "$file with '$line' was refused: $output"
  else
    [[ $status -eq 1 ]] || fail "$file with '$line' was let through (status $status): $output"
    [[ "$output" == *"$expected"* ]] || fail "$file with '$line': the refusal does not say '$expected': $output"
  fi
done

# Only the named files are looked at when files are named.
printf '#include "high/High.h"\n' >"$work/low/A.cpp"
printf '#include "base/Base.h"\n' >"$work/low/E.cpp"
"$work/scripts/check-includes" "$work/low/E.cpp" >/dev/null || fail "a named file that keeps the rule was refused"
"$work/scripts/check-includes" "$work/low/A.cpp" >/dev/null 2>&1 && fail "a named file that breaks the rule passed"
echo "check-includes: ${#cases[@]} cases"
