#!/bin/sh
# Fails when the translations (translations/*.ts) lag behind the program's texts: lupdate is run
# on a copy of them, and any text it leaves unfinished (new, or changed in the program) or finds
# gone from the program (vanished, obsolete) is listed. Refresh the files with
#     cmake --build build --target update_translations
# then translate what is marked unfinished (Qt Linguist, or by hand).
set -eu
cd "$(dirname "$0")/.."
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
if [ ! -x "$lupdate" ]; then
    echo "check-translations: $lupdate is missing (package qt6-l10n-tools)" >&2
    exit 1
fi
# The folders whose texts are translated, as translations/CMakeLists.txt reads them.
folders="app platform preview ui web"

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp translations/*.ts "$copy"/
# shellcheck disable=SC2086 # one argument a folder
"$lupdate" -silent -extensions cpp,h -locations relative -I . $folders -ts "$copy"/*.ts

failed=0
for ts in "$copy"/*.ts; do
    name=$(basename "$ts")
    # Each entry that is not finished, with its source text.
    lagging=$(python3 - "$ts" <<'PYTHON'
import sys
import xml.etree.ElementTree as tree

for context in tree.parse(sys.argv[1]).getroot().iter("context"):
    for message in context.iter("message"):
        translation = message.find("translation")
        kind = translation.get("type") if translation is not None else "missing"
        if kind in ("unfinished", "vanished", "obsolete", "missing"):
            source = message.findtext("source", "").replace("\n", "\\n")
            print(f"  {kind}: {context.findtext('name')}: {source}")
PYTHON
)
    if [ -n "$lagging" ]; then
        echo "check-translations: translations/$name is not up to date:" >&2
        echo "$lagging" >&2
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "check-translations: run 'cmake --build build --target update_translations'," \
        "translate the entries above and drop the vanished ones" >&2
    exit 1
fi
echo "check-translations: every text is translated"
