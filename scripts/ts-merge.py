#!/usr/bin/env python3
"""git merge driver for Qt .ts catalogues: the union of both sides' messages.

  git config merge.ts.driver "python3 scripts/ts-merge.py %O %A %B"

Writes the merged catalogue over %A. Where both sides translate one text
differently, ours wins. Run scripts/update-catalogues.sh afterwards to put
the file in lupdate's exact layout (lconvert does most of it).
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


def load(path):
    try:
        return ET.parse(path).getroot()
    except (ET.ParseError, FileNotFoundError):
        return None


def main():
    _, ours_path, theirs_path = sys.argv[1:4]
    ours, theirs = load(ours_path), load(theirs_path)
    if ours is None or theirs is None:
        return 1
    contexts = {c.findtext("name"): c for c in ours.findall("context")}
    for ctx in theirs.findall("context"):
        name = ctx.findtext("name")
        mine = contexts.get(name)
        if mine is None:
            ours.append(ctx)
            contexts[name] = ctx
            continue
        known = {(m.findtext("source"), m.findtext("comment") or ""): m for m in mine.findall("message")}
        for msg in ctx.findall("message"):
            k = (msg.findtext("source"), msg.findtext("comment") or "")
            have = known.get(k)
            if have is None:
                mine.append(msg)
                continue
            t_mine, t_theirs = have.find("translation"), msg.find("translation")
            if t_mine is not None and t_theirs is not None and t_mine.get("type") == "unfinished" \
                    and t_theirs.get("type") != "unfinished":
                have.remove(t_mine)
                have.append(t_theirs)
    ordered = sorted(ours.findall("context"), key=lambda c: c.findtext("name"))
    for c in ours.findall("context"):
        ours.remove(c)
    for c in ordered:
        ours.append(c)
    with open(ours_path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n'
                + ET.tostring(ours, encoding="unicode") + "\n")
    normalise(ours_path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
