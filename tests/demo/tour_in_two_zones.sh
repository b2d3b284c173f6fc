#!/usr/bin/env bash
# The demo tour, run on a machine set to UTC and on one set to Beijing time, must go as expected in
# both and export the same cells (the item addresses differ only in the simulator's port).
set -euo pipefail
demo="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for zone in UTC Asia/Shanghai; do
    TZ="$zone" QT_QPA_PLATFORM=offscreen "$demo" --tour "$out/${zone//\//-}" >/dev/null
done
if ! cmp <(cut -d, -f1-7 "$out/UTC/export.csv") <(cut -d, -f1-7 "$out/Asia-Shanghai/export.csv"); then
    diff <(cut -d, -f1-7 "$out/UTC/export.csv" | iconv -f GBK -t UTF-8) \
         <(cut -d, -f1-7 "$out/Asia-Shanghai/export.csv" | iconv -f GBK -t UTF-8) | head -20
    exit 1
fi
