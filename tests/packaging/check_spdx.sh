#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source, script and build file says its license in one of its first three lines.
#   check_spdx.sh SOURCE-FOLDER
set -euo pipefail
cd "$1"
missing=0
while IFS= read -r -d '' file; do
  if ! head -3 "$file" | grep -q 'SPDX-License-Identifier: MIT'; then
    echo "no SPDX line: $file"
    missing=1
  fi
done < <(find src tests bench fuzz scripts cmake man .ci CMakeLists.txt -type f \
  \( -name '*.cpp' -o -name '*.c' -o -name '*.h' -o -name '*.sh' -o -name '*.cmake' \
     -o -name 'CMakeLists.txt' -o -name '*.1.in' -o -name '*.bash' -o -name 'run' \) -print0)
exit "$missing"
