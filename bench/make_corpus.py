#!/usr/bin/env python3
"""Writes a corpus of realistic generated pages for the benchmarks.

Usage: make_corpus.py OUTPUT_DIR [TOTAL_MB]

Pages look like documentation sites: an indented head with meta, link and
script tags, navigation lists, prose with inline tags, tables, PRE blocks,
comments, inline scripts, CR LF and LF line ends and non-ASCII text. Sizes
run from 1 KB to 10 MB. The same seed always gives the same corpus.
"""
import os
import random
import sys

WORDS = ("the of and to in is that for it as with was on be by this are or "
         "from at which an have not can all has more one their will also "
         "function value option page file directory element attribute return "
         "configure install module server client request response example "
         "naïve café résumé über straße").split()


def sentence(rng):
    words = [rng.choice(WORDS) for _ in range(rng.randint(6, 18))]
    out = []
    for w in words:
        r = rng.random()
        if r < 0.05:
            w = "<code>%s</code>" % w
        elif r < 0.08:
            w = "<em>%s</em>" % w
        elif r < 0.11:
            w = '<a href="%s.html">%s</a>' % (rng.choice(WORDS), w)
        out.append(w)
    return " ".join(out).capitalize() + "."


def paragraph(rng, indent):
    lines = []
    text = " ".join(sentence(rng) for _ in range(rng.randint(2, 6)))
    # Wrap prose at about 78 columns, as editors do.
    line = ""
    for word in text.split(" "):
        if len(line) + len(word) > 78:
            lines.append(indent + line)
            line = word
        else:
            line = (line + " " + word) if line else word
    lines.append(indent + line)
    return indent + "<p>\n" + "\n".join(lines) + "\n" + indent + "</p>"


def nav(rng):
    items = ['      <li class="toctree-l1"><a class="reference internal" '
             'href="%s.html">%s</a></li>' % (rng.choice(WORDS), rng.choice(WORDS).title())
             for _ in range(rng.randint(5, 15))]
    return "    <div class=\"nav\">\n      <ul>\n" + "\n".join(items) + "\n      </ul>\n    </div>"


def table(rng):
    rows = []
    for _ in range(rng.randint(3, 12)):
        cells = "".join('<td class="c%d">%s</td>' % (i, rng.choice(WORDS)) for i in range(4))
        rows.append("        <tr>\n          %s\n        </tr>" % cells)
    return "    <table border=\"1\" class=\"docutils\">\n" + "\n".join(rows) + "\n    </table>"


def pre(rng):
    body = "\n".join("    %s = %s(%d)  # %s" % (rng.choice(WORDS), rng.choice(WORDS),
                                                rng.randint(0, 99), rng.choice(WORDS))
                     for _ in range(rng.randint(3, 10)))
    return '    <pre class="literal-block">\n' + body + "\n</pre>"


def script(rng):
    return ("    <script type=\"text/javascript\">\n"
            "      // analytics\n"
            "      var _q = _q || [];\n"
            "      _q.push(['_setAccount', 'UA-%d-1']);\n"
            "      (function() {\n"
            "        var s = document.createElement('script'); s.async = true;\n"
            "        s.src = ('https:' == document.location.protocol ? 'https://' : 'http://') + 'x.js';\n"
            "        if (/^a\\/b/.test(s.src)) { s.id = `t-${_q.length}`; }\n"
            "      })();\n"
            "    </script>" % rng.randint(1000, 9999))


def page(rng, size):
    head = ("<!DOCTYPE html>\n<html lang=\"en\">\n  <head>\n"
            "    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
            "    <title>%s &mdash; Manual</title>\n"
            "    <link rel=\"stylesheet\" href=\"_static/style.css\" type=\"text/css\">\n"
            "%s\n  </head>\n  <body>\n" % (rng.choice(WORDS).title(), script(rng)))
    parts = [head, nav(rng)]
    total = len(head)
    while total < size:
        r = rng.random()
        if r < 0.6:
            part = paragraph(rng, "    ")
        elif r < 0.72:
            part = table(rng)
        elif r < 0.84:
            part = pre(rng)
        elif r < 0.92:
            part = "    <!-- section %s -->" % rng.choice(WORDS)
        elif r < 0.96:
            part = script(rng)
        else:
            part = "    <h2 id=\"%s\">%s<a class=\"headerlink\" href=\"#%s\" title=\"Permalink\">¶</a></h2>" % (
                (rng.choice(WORDS),) * 3)
        parts.append(part)
        total += len(part) + 1
    parts.append("  </body>\n</html>\n")
    text = "\n".join(parts)
    if rng.random() < 0.3:
        text = text.replace("\n", "\r\n")
    return text.encode("utf-8")


def main():
    out = sys.argv[1]
    total_mb = float(sys.argv[2]) if len(sys.argv) > 2 else 64
    rng = random.Random(20261222)
    os.makedirs(out, exist_ok=True)
    written = 0
    index = 0
    sizes = [1 << 10, 4 << 10, 16 << 10, 64 << 10, 256 << 10, 1 << 20, 10 << 20]
    while written < total_mb * (1 << 20):
        size = sizes[index % len(sizes)] if index < len(sizes) else rng.choice(sizes[:5])
        data = page(rng, size)
        sub = os.path.join(out, "d%02d" % (index % 10))
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, "page%04d.html" % index), "wb") as f:
            f.write(data)
        written += len(data)
        index += 1
    print("%d pages, %.1f MB in %s" % (index, written / (1 << 20), out))


if __name__ == "__main__":
    main()
