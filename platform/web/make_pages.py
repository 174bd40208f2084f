#!/usr/bin/env python3
"""Writes the intro's two pages from page.html and the linked program.

index.html loads quarn.wasm beside it and shows preview.png;
zorvan1999.html holds everything itself (the program gzipped in base64 and
the still inlined), so it opens straight from disk. Both carry the
runtime (quarn.js, the worker's: an element the page makes the worker's
script from), the page's script, the painters (painters.js, run in the
page and put into the worker's script), the program worker's script, the sound
worklet, the picture filters' shaders and the icon inline. A worker that
loaded quarn.js itself would reach the program some 3 ms later.
"""

import argparse
import base64
import gzip
import os


def data_url(kind, data):
    return f"data:{kind};base64,{base64.b64encode(data).decode()}"


def inline_script(text, what):
    """`text` safe inside a <script> element."""
    if "<!--" in text or "</script" in text.lower():
        raise SystemExit(f"make_pages: {what} holds text that would end its <script> early")
    return text


def runtime_element(text):
    return f'<script id="program-runtime" type="text/x-runtime">\n{text}\n</script>'


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def fill(template, **parts):
    for name, value in parts.items():
        template = template.replace(f"@{name}@", value)
    return template


def write(path, text):
    partial = path + ".part"
    with open(partial, "w") as f:
        f.write(text)
    os.replace(partial, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("template", "page", "painters", "worker", "worklet", "filters", "runtime", "wasm", "icon", "still",
                 "small-still", "version", "out-dir"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()

    common = dict(
        VERSION=args.version,
        ICON=data_url("image/x-icon", read(args.icon, "rb")),
        WORKLET=inline_script(read(args.worklet), "the sound worklet"),
        WORKER=inline_script(read(args.worker), "the program worker's script"),
        PAINTERS=inline_script(read(args.painters), "the painters"),
        PAGE=inline_script(read(args.page), "the page's script"),
        FILTERS=inline_script(read(args.filters), "the picture filters' shaders"),
    )
    runtime = runtime_element(inline_script(read(args.runtime), "the runtime"))
    template = read(args.template)
    write(os.path.join(args.out_dir, "index.html"),
          fill(template, PREVIEW="preview.png",
               PRELOAD='<link rel="preload" href="quarn.wasm" as="fetch" type="application/wasm"'
                       ' crossorigin>',
               RUNTIME=runtime, **common))
    with open(os.path.join(args.out_dir, "preview.png"), "wb") as f:
        f.write(read(args.still, "rb"))

    packed = base64.b64encode(gzip.compress(read(args.wasm, "rb"), 9, mtime=0)).decode()
    write(os.path.join(args.out_dir, "zorvan1999.html"),
          fill(template, PREVIEW=data_url("image/webp", read(args.small_still, "rb")), PRELOAD="",
               RUNTIME=f'<script>var quarnWasmGzip = "{packed}";</script>\n' + runtime,
               **common))


if __name__ == "__main__":
    main()
