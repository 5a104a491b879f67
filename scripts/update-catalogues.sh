#!/usr/bin/env bash
# Brings both catalogues up to date with the texts in the sources. New texts
# arrive untranslated; give each its English in resources/i18n/korvane_en.ts.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
dirs=(core)
[ -d gui ] && dirs+=(gui)
"$lupdate" -silent -no-obsolete -locations none -source-language vi -target-language vi \
    "${dirs[@]}" -ts resources/i18n/korvane_vi.ts
"$lupdate" -silent -no-obsolete -locations none -source-language vi -target-language en \
    "${dirs[@]}" -ts resources/i18n/korvane_en.ts
