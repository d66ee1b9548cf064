#!/usr/bin/env python3
"""Puts the page, its style, its script, the licence and the compiled
program (with the WebAssembly inside it) into one HTML file that needs
nothing else, not even a network. Its security policy allows exactly these
inline scripts and style, by their hashes, the compiling of the program's
WebAssembly and its reading from the data: URL it is inlined as; nothing
else may load or run.

    make_page.py PAGE.html PAGE.css PAGE.js PROGRAM.js LICENSE OUT.html
"""
import base64
import hashlib
import html as markup
import os
import sys


def inline(script):
    # Inside <script>, only "</script" can end the element early; in the
    # strings where it may occur "<\/" means the same.
    return script.replace("</script", "<\\/script").replace("<!--", "<\\!--")


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def put(page, placeholder, text):
    if page.count(placeholder) != 1:
        raise SystemExit(f"make_page: the page must hold {placeholder} once")
    return page.replace(placeholder, text)


def main():
    if len(sys.argv) != 7:
        raise SystemExit("usage: make_page.py PAGE.html PAGE.css PAGE.js PROGRAM.js LICENSE OUT.html")
    page_html, page_css, page_js, program_js, licence, out = sys.argv[1:]
    page = read(page_html)
    style = read(page_css)
    scripts = [inline(read(page_js)), inline(read(program_js))]
    if "</style" in style:
        raise SystemExit("make_page: the style may not hold </style")
    policy = ("default-src 'none'; script-src " + " ".join(digest(s) for s in scripts) +
              " 'wasm-unsafe-eval'; style-src " + digest(style) +
              "; connect-src data:; base-uri 'none'; form-action 'none'")
    page = put(page, "/*SECURITY_POLICY*/", policy)
    page = put(page, "/*LICENSE*/", markup.escape(read(licence).strip(), quote=False))
    page = put(page, "/*PAGE_STYLE*/", style)
    page = put(page, "/*PAGE_SCRIPT*/", scripts[0])
    page = put(page, "/*PROGRAM_SCRIPT*/", scripts[1])
    with open(out + ".part", "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(out + ".part", out)


if __name__ == "__main__":
    main()
