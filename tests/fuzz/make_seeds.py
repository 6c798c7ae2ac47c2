#!/usr/bin/env python3
"""Writes the fuzzer's large seed pages into tests/fuzz/corpus.

Usage: make_seeds.py [CORPUS_DIR]

Each seed is the fuzz target's input: an option byte, a count of read sizes,
the sizes (little-endian, less one) and the page. The pages are larger than
the engine's 64 KB read block, so the fuzzer starts from inputs that reach
the block boundary and the buffers that grow past a few KB: a generated
documentation page, one whose tags, comments, script strings and text lines
are each several KB long, and a script-heavy page read in small odd chunks.
The same run always writes the same bytes.
"""
import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import make_corpus  # noqa: E402


def seed(options, read_sizes, page):
    header = bytes([options, len(read_sizes)])
    header += b"".join(struct.pack("<H", size - 1) for size in read_sizes)
    return header + page


def long_buffers(rng):
    words = make_corpus.WORDS
    parts = ["<html><head><title>Long</title></head><body>"]
    # A tag with a value longer than a hand-over of buffers.
    parts.append('<a href="x.html" title="%s">t</a>' %
                 " ".join(rng.choice(words) for _ in range(2000)))
    # A value longer than that with nothing that needs its quotes.
    parts.append('<a href="%s.html">u</a>' %
                 "/".join(rng.choice(words) for _ in range(1000)))
    # A comment, kept or dropped, of some 12 KB.
    parts.append("<!-- %s -->" % "\n  ".join(rng.choice(words) for _ in range(2500)))
    # A script with a long string, a long template and a long comment.
    parts.append("<script>\nvar s = '%s';\nvar t = `%s ${s} %s`;\n/* %s */\n</script>" % (
        " ".join(rng.choice(words) for _ in range(1200)),
        " ".join(rng.choice(words) for _ in range(1200)),
        " ".join(rng.choice(words) for _ in range(400)),
        "\n".join(rng.choice(words) for _ in range(1200))))
    # A PRE block and a text line, each one line of many KB, the second
    # ending past the first 64 KB.
    parts.append("<pre>%s</pre>" % "  ".join(rng.choice(words) for _ in range(2000)))
    parts.append("<p>%s</p>" % " <b>x</b> ".join(rng.choice(words) for _ in range(4000)))
    parts.append("</body></html>\n")
    return "\n".join(parts).encode("utf-8")


def script_heavy(rng):
    parts = ["<html><head>"]
    while sum(len(p) for p in parts) < 70 * 1024:
        parts.append(make_corpus.script(rng))
        parts.append(make_corpus.paragraph(rng, "  "))
    parts.append("</head></html>\n")
    return "\r\n".join(parts).encode("utf-8")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "corpus")
    rng = random.Random(20261223)
    seeds = {
        # Whole blocks: the boundary falls where the engine puts it.
        "large-docs.html": seed(0x00, [], make_corpus.page(rng, 90 * 1024)),
        # Blocks of every kind of size, so the long buffers straddle reads.
        "large-buffers.html": seed(0x04, [4093, 65536, 1], long_buffers(rng)),
        # Small odd reads over all options.
        "large-scripts.html": seed(0x7f, [7, 509, 1], script_heavy(rng)),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print("%s: %d bytes" % (name, len(data)))


if __name__ == "__main__":
    main()
