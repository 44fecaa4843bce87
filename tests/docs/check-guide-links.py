#!/usr/bin/env python3
"""Checks the guide's page as docs/make-guide-html.py makes it: every link
inside the page leads to an anchor that is there, and every reference to a
section ("раздел 8.2", "см. 7.7") is such a link, so none is left for the
reader to look up by hand.

  tests/docs/check-guide-links.py GUIDE.html
"""

import html
import re
import sys

REFERENCE = re.compile(r"(?:\bраздел\w*|\bсм\.)\s+\d+(?:\.\d+)*")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        page = f.read()
    anchors = set(re.findall(r'\sid="([^"]+)"', page))
    links = re.findall(r'href="#([^"]*)"', page)
    faults = [f"a link to #{link}, which is no anchor of the page" for link in links if link not in anchors]
    # Text outside links and code, as the reader sees it.
    text = re.sub(r"<(pre|code|a)\b.*?</\1>", " ", page, flags=re.S)
    text = html.unescape(re.sub(r"<[^>]+>", " ", text))
    faults += [f'"{" ".join(reference.split())}" is no link' for reference in REFERENCE.findall(text)]
    for fault in faults:
        print(f"{sys.argv[1]}: {fault}")
    if faults:
        sys.exit(1)
    print(f"{sys.argv[1]}: {len(links)} links inside the page, each to its anchor")


if __name__ == "__main__":
    main()
