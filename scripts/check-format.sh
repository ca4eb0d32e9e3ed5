#!/usr/bin/env bash
# Checks every tracked *.h/*.cpp against .clang-format with clang-format 14 (the version CI
# has) and lists the files that differ; exits non-zero if any do. --fix rewrites them in place.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=false
case "${1:-}" in
  "") ;;
  --fix) fix=true ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "$clang_format not found: apt-get install clang-format (Debian's is version 14)" >&2
  exit 2
fi
# Each release formats a little differently; a verdict from another one may not match CI's.
version=$("$clang_format" --version | sed -n 's/.*version \([0-9]*\).*/\1/p')
if [ "$version" != 14 ]; then
  echo "warning: $clang_format is version ${version:-unknown}, CI uses 14" >&2
fi

# Nothing is excluded. A tracked path that is gone from the work tree (a move not yet
# staged) is skipped rather than reported.
files=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] && files+=("$file")
done < <(git ls-files -z -- '*.h' '*.cpp')
((${#files[@]})) || exit 0

# One clang-format run over all files (one process per file takes half a minute); the files
# that differ are read from its diagnostics.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\0' "${files[@]}" | xargs -0 "$clang_format" --dry-run --Werror 2>"$log" || status=$?
mapfile -t offending < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' "$log" | sort -u)

if ((status != 0 && ${#offending[@]} == 0)); then
  cat "$log" >&2  # clang-format failed for another reason, a bad .clang-format for one
  exit 2
fi
if ((${#offending[@]} == 0)); then
  echo "All ${#files[@]} files are formatted."
  exit 0
fi

printf '%s\n' "${offending[@]}"
if $fix; then
  "$clang_format" -i -- "${offending[@]}"
  echo "Reformatted ${#offending[@]} of ${#files[@]} files."
  exit 0
fi
echo "${#offending[@]} of ${#files[@]} files differ from .clang-format: run $0 --fix" >&2
exit 1
