#!/usr/bin/env python3
"""Turns the user guide (CommonMark) into one HTML page that stands alone:
the text by cmark, the pictures it names under images/ taken into the page,
so the page can be copied, mailed or opened from a USB stick without them;
its sections get anchors, and the table of contents links to them.

  docs/make-guide-html.py CMARK GUIDE.md OUTPUT.html VERSION
"""

import base64
import html
import os
import re
import subprocess
import sys

STYLE = """
body { font-family: "Segoe UI", Tahoma, "DejaVu Sans", sans-serif; font-size: 11pt;
       line-height: 1.45; max-width: 50em; margin: 2em auto; padding: 0 1em; color: #222; }
h1, h2, h3 { line-height: 1.2; }
h2 { border-bottom: 1px solid #ccc; padding-bottom: .2em; margin-top: 2em; }
code, pre { font-family: Consolas, "DejaVu Sans Mono", monospace; font-size: 95%; background: #f4f4f4; }
pre { padding: .6em .8em; overflow-x: auto; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #ccc; padding: .3em .6em; text-align: left; vertical-align: top; }
img { max-width: 100%; border: 1px solid #ccc; }
.version { color: #666; }
"""


def picture(match, folder):
    name = match.group(1)
    path = os.path.join(folder, name)
    if not os.path.isfile(path):
        sys.exit(f"make-guide-html: the guide shows {name}, which is not in {folder}")
    with open(path, "rb") as f:
        data = base64.b64encode(f.read()).decode("ascii")
    return f'src="data:image/png;base64,{data}"'


def with_links(body):
    """Gives each section heading an anchor and links the table of contents
    (the first list after the second heading) to them by their titles."""
    anchors = {}

    def anchor(match):
        level, title = match.group(1), match.group(2)
        plain = re.sub(r"<[^>]+>", "", title)
        number = re.match(r"(\d+(?:\.\d+)*)\.?\s+(.*)", plain)
        if not number:
            return match.group(0)
        ident = "section-" + number.group(1).replace(".", "-")
        anchors.setdefault(number.group(2).strip(), ident)
        return f'<h{level} id="{ident}">{title}</h{level}>'

    body = re.sub(r"<h([23])>(.*?)</h\1>", anchor, body, flags=re.S)
    contents = re.search(r"</h2>\s*<ol>(.*?)</ol>", body, re.S)
    if contents:
        def link(item):
            ident = anchors.get(re.sub(r"<[^>]+>", "", item.group(1)).strip())
            return f'<li><a href="#{ident}">{item.group(1)}</a></li>' if ident else item.group(0)

        listed = re.sub(r"<li>(.*?)</li>", link, contents.group(1), flags=re.S)
        body = body[: contents.start(1)] + listed + body[contents.end(1):]
    return body


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    cmark, source, output, version = sys.argv[1:]
    body = subprocess.run([cmark, source], check=True, capture_output=True, text=True, encoding="utf-8").stdout
    body = re.sub(r'src="(images/[A-Za-z0-9_.-]+\.png)"',
                  lambda m: picture(m, os.path.dirname(os.path.abspath(source))), body)
    body = with_links(body)
    heading = re.search(r"<h1>(.*?)</h1>", body, re.S)
    title = re.sub(r"<[^>]+>", "", heading.group(1)) if heading else "Korvantemis bootloader"
    page = (
        "<!DOCTYPE html>\n"
        '<html lang="ru">\n<head>\n<meta charset="utf-8">\n'
        f"<title>{html.escape(html.unescape(title))}</title>\n"
        f"<style>{STYLE}</style>\n</head>\n<body>\n"
        f'<p class="version">Korvantemis bootloader {html.escape(version)}</p>\n'
        f"{body}</body>\n</html>\n"
    )
    temporary = output + ".part"
    with open(temporary, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)
    os.replace(temporary, output)


if __name__ == "__main__":
    main()
