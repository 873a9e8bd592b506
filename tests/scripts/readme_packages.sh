#!/usr/bin/env bash
# The README's manual install line (Quick start, "Otherwise install them first") names
# exactly the packages that scripts/lib/packages.sh installs: a newcomer who follows it by
# hand can build, run the demo and run every test. Prints the line to paste when they differ.
set -euo pipefail
source_dir=$1
. "$source_dir/scripts/lib/packages.sh"

# Each package once, in the order of the lists.
wanted=$(printf '%s\n' "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}" \
    "${FUZZ_PACKAGES[@]}" | awk '!seen[$0]++')
# The indented command after "Otherwise install them first:", its lines joined.
readme=$(awk '
    /^Otherwise install them first:/ { block = 1; next }
    block && /^    / { line = line " " $0; next }
    block && line != "" { exit }
    END { print line }' "$source_dir/README.md" |
    sed 's/\\//g; s/^ *sudo apt-get install//' | tr -s ' ' '\n' | sed '/^$/d')

words() { paste -sd ' ' -; }
lacking=$(comm -23 <(sort <<<"$wanted") <(sort -u <<<"$readme"))
extra=$(comm -13 <(sort <<<"$wanted") <(sort -u <<<"$readme"))
if [ -n "$lacking$extra" ]; then
    echo "README.md's install line (Quick start, \"Otherwise install them first\") differs" \
        "from scripts/lib/packages.sh."
    [ -z "$lacking" ] || echo "It lacks: $(words <<<"$lacking")"
    [ -z "$extra" ] || echo "It names what packages.sh does not: $(words <<<"$extra")"
    echo "Write there:"
    echo
    echo "sudo apt-get install $(words <<<"$wanted")" | fold -s -w 84 | sed '1s/^/    /; 2,$s/^/        /;
        $!s/ *$/ \\/'
    exit 1
fi
echo "README install line: the $(wc -l <<<"$wanted") packages of scripts/lib/packages.sh"
