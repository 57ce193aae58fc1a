#!/usr/bin/env bash
# Every text the sources mark (TR, TR_MARK) has its English in po/en.po, translated and not
# fuzzy, and the template po/kz-videotex-tools.pot holds exactly the marked texts.
# When it fails: scripts/update-po, then give every empty msgstr in po/en.po its English.
set -u
source=$1
need() { command -v "$1" >/dev/null 2>&1 || { echo "SKIPPED: $1 is not installed (package gettext)"; exit 77; }; }
need xgettext; need msgcmp; need msgfmt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
"$source/scripts/update-po" --pot "$work/marked.pot" || exit 1

if ! msgcmp "$source/po/en.po" "$work/marked.pot" > "$work/msgcmp.txt" 2>&1; then
    sed "s|$work/marked.pot|the sources|" "$work/msgcmp.txt" | head -n 40
    echo "po/en.po lacks the English of the texts above (scripts/update-po, then fill them in)"
    fail=1
fi
for direction in "$work/marked.pot po/kz-videotex-tools.pot" "po/kz-videotex-tools.pot $work/marked.pot"; do
    set -- $direction
    if ! (cd "$source" && msgcmp --use-untranslated "$1" "$2") > "$work/stale.txt" 2>&1; then
        head -n 20 "$work/stale.txt"
        echo "po/kz-videotex-tools.pot is not the sources' texts (scripts/update-po)"
        fail=1
        break
    fi
done
# Texts no source marks any longer: msgmerge keeps them as obsolete (#~); they go.
if grep -q '^#~' "$source/po/en.po"; then
    echo "po/en.po keeps texts no source has (#~ lines): remove them"
    fail=1
fi
if ! msgfmt --check --output-file=/dev/null "$source/po/en.po"; then
    fail=1
fi
exit $fail
