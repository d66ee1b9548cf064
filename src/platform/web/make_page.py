#!/usr/bin/env python3
"""Puts the page, its style, its scripts, the licences, the sample image and
the compiled program (with the WebAssembly inside it) into one HTML file
that needs nothing else, not even a network. Its security policy allows
exactly these inline scripts and style, by their hashes, the compiling of
the program's WebAssembly and its reading from the data: URL it is inlined
as, and the census's worker, which the page makes from its own script;
nothing else may load or run.

    make_page.py --page PAGE.html --style PAGE.css --program PROGRAM.js
                 --licence LICENSE --font-licence COPYRIGHT --sample IMAGE.pcx
                 --census-module CENSUS.wasm --census A.js ... --script B.js ...
                 --out OUT.html

The --census scripts (the picture readers, then the census) and the
--script ones (the page) are each joined into one inline script, in the
order given: adding a reader is one more file on the command line. The
census script begins with the census's WebAssembly as base64
(CENSUS_MODULE), for the worker it is run in as for the page.
"""
import argparse
import base64
import hashlib
import html as markup
import os


def inline(script):
    # Inside <script>, only "</script" can end the element early; in the
    # strings where it may occur "<\/" means the same.
    return script.replace("</script", "<\\/script").replace("<!--", "<\\!--")


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def joined(paths):
    return inline("\n".join(read(p) for p in paths))


def put(page, placeholder, text):
    if page.count(placeholder) != 1:
        raise SystemExit(f"make_page: the page must hold {placeholder} once")
    return page.replace(placeholder, text)


def font_licence(path):
    """The font's copyright and licence from its Debian copyright file:
    from its first line to the licence's last, without the packager's lines
    before them or the notes on other packages' scripts after them."""
    text = read(path)
    start = text.find("Terminus Font is licensed")
    last = "OTHER DEALINGS IN THE FONT SOFTWARE."
    end = text.find(last, start)
    if start < 0 or end < 0:
        raise SystemExit(f"make_page: {path} holds no Terminus Font licence")
    return text[start:end + len(last)].strip()


def main():
    parser = argparse.ArgumentParser()
    for name in ("page", "style", "program", "licence", "font-licence", "sample", "census-module",
                 "out"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--census", nargs="+", required=True)
    parser.add_argument("--script", nargs="+", required=True)
    args = parser.parse_args()
    page = read(args.page)
    style = read(args.style)
    with open(args.census_module, "rb") as f:
        module = "const CENSUS_MODULE = '" + base64.b64encode(f.read()).decode() + "';\n"
    census = module + joined(args.census)
    script, program = joined(args.script), inline(read(args.program))
    if "</style" in style:
        raise SystemExit("make_page: the style may not hold </style")
    policy = ("default-src 'none'; script-src " + " ".join(digest(s) for s in (census, script, program)) +
              " 'wasm-unsafe-eval'; style-src " + digest(style) +
              "; worker-src blob:; connect-src data:; base-uri 'none'; form-action 'none'")
    with open(args.sample, "rb") as f:
        sample = base64.b64encode(f.read()).decode()
    page = put(page, "/*SECURITY_POLICY*/", policy)
    page = put(page, "/*LICENSE*/", markup.escape(read(args.licence).strip(), quote=False))
    page = put(page, "/*FONT_LICENSE*/", markup.escape(font_licence(args.font_licence), quote=False))
    page = put(page, "/*SAMPLE*/", sample)
    page = put(page, "/*PAGE_STYLE*/", style)
    page = put(page, "/*CENSUS_SCRIPT*/", census)
    page = put(page, "/*PAGE_SCRIPT*/", script)
    page = put(page, "/*PROGRAM_SCRIPT*/", program)
    with open(args.out + ".part", "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(args.out + ".part", args.out)


if __name__ == "__main__":
    main()
