#!/usr/bin/env bash
# scripts/check-format passes a file laid out as .clang-format wants it and fails the same code laid out
# otherwise.
set -u
check="$1/scripts/check-format"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
printf 'int twice(int value)\n{\n    return 2 * value;\n}\n' >"$dir/formatted.cpp"
printf 'int twice(int value) {\n  return 2*value;\n}\n' >"$dir/misformatted.cpp"
if ! "$check" "$dir/formatted.cpp"; then
    echo "FAIL: a formatted file was rejected" >&2
    exit 1
fi
if "$check" "$dir/misformatted.cpp" 2>/dev/null; then
    echo "FAIL: a misformatted file was accepted" >&2
    exit 1
fi
echo "PASS"
