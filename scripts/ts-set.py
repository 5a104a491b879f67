#!/usr/bin/env python3
"""Sets translations in a Qt .ts catalogue.

Reads lines "context<TAB>source<TAB>translation" from standard input (\\n, \\t
and \\\\ stand for a line feed, a TAB and a backslash) and writes each
translation into the catalogue given as the first argument, marking it
finished. A source that the catalogue lacks is reported and fails the run:
run scripts/update-catalogues.sh first.

  scripts/ts-set.py resources/i18n/korvane_en.ts < texts.tsv
"""
import sys
import os
import subprocess
import xml.etree.ElementTree as ET


def normalise(path):
    """Rewrites the file in lupdate's own layout, so tools don't fight over it."""
    lconvert = os.environ.get("LCONVERT", "/usr/lib/qt6/bin/lconvert")
    if os.path.exists(lconvert):
        subprocess.run([lconvert, "-locations", "none", "-i", path, "-o", path], check=True)


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            out.append({"n": "\n", "t": "\t", "\\": "\\"}.get(text[i + 1], "\\" + text[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def main():
    path = sys.argv[1]
    tree = ET.parse(path)
    index = {}
    for ctx in tree.getroot().iter("context"):
        name = ctx.findtext("name")
        for msg in ctx.iter("message"):
            index[(name, msg.findtext("source"), msg.findtext("comment") or "")] = msg
    missing = 0
    for raw in sys.stdin.read().splitlines():
        if not raw.strip() or raw.startswith("#"):
            continue
        parts = raw.split("\t")
        if len(parts) not in (3, 4):
            sys.exit("bad line: " + raw)
        context, source, translation = parts[0], unescape(parts[1]), unescape(parts[2])
        comment = unescape(parts[3]) if len(parts) == 4 else ""
        msg = index.get((context, source, comment))
        if msg is None:
            print("not in catalogue: %s / %r" % (context, source), file=sys.stderr)
            missing += 1
            continue
        tr = msg.find("translation")
        tr.text = translation
        tr.attrib.pop("type", None)
    body = ET.tostring(tree.getroot(), encoding="unicode")
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n' + body + "\n")
    normalise(path)
    sys.exit(1 if missing else 0)


if __name__ == "__main__":
    main()
