#!/usr/bin/env python3
# make_page.py - makes the self-contained page pellmor-VERSION.html from its template, its style
# and script, the worker script, the module's own script and its WebAssembly, and the license.
#
# Everything is inlined, so the page fetches nothing: the WebAssembly and the worker's script,
# each compressed with gzip and in base64 in a text block, which the page's script unpacks with
# the browser's own DecompressionStream; it compiles the WebAssembly once and hands it to every
# worker it starts from the script's Blob URL. Compressed with no time stamp, they are the same
# bytes on every build. The policy in the page allows its one script and its one style by
# their hashes, and nothing else.
import argparse
import base64
import gzip
import hashlib
import html
import re
import sys

# Inside a script element these end the element or change how the rest is parsed.
FORBIDDEN_IN_SCRIPT = ('</script', '<!--', '<script')


def fail(message):
    sys.exit('make_page.py: ' + message)


def read_text(path):
    with open(path, encoding='utf-8', newline='') as f:
        return f.read()


def check_script(what, code):
    lowered = code.lower()
    for sequence in FORBIDDEN_IN_SCRIPT:
        if sequence in lowered:
            fail(f'{what} holds "{sequence}", which cannot stand inside a script element')


def packed(data):
    return base64.b64encode(gzip.compress(data, compresslevel=9, mtime=0)).decode('ascii')


def source_hash(text):
    digest = hashlib.sha256(text.encode('utf-8')).digest()
    return "'sha256-" + base64.b64encode(digest).decode('ascii') + "'"


def main():
    parser = argparse.ArgumentParser(description='Makes pellmor-VERSION.html.')
    for option in ('sources', 'module', 'wasm', 'license', 'version', 'homepage', 'output'):
        parser.add_argument('--' + option, required=True)
    args = parser.parse_args()
    for option in ('version', 'homepage'):
        if not getattr(args, option):
            fail(f'--{option} is empty')

    style = read_text(args.sources + '/page.css')
    script = read_text(args.sources + '/page.js')
    with open(args.wasm, 'rb') as f:
        wasm = packed(f.read())
    worker = read_text(args.sources + '/worker.js') + read_text(args.module)
    check_script('page.js', script)
    if '</style' in style.lower():
        fail('page.css holds "</style"')

    policy = '; '.join([
        "default-src 'none'",
        f"script-src {source_hash(script)} 'wasm-unsafe-eval'",
        f'style-src {source_hash(style)}',
        'worker-src blob:',
        "base-uri 'none'",
        "form-action 'none'",
    ])
    values = {
        'CSP': policy,
        'VERSION': html.escape(args.version),
        'HOMEPAGE': html.escape(args.homepage),
        'STYLE': style,
        'SCRIPT': script,
        'WORKER': packed(worker.encode('utf-8')),
        'WASM': wasm,
        'LICENSE': html.escape(read_text(args.license), quote=False),
    }
    template = read_text(args.sources + '/page.html')
    used = set(re.findall(r'@([A-Z]+)@', template))
    if used != set(values):
        fail('the template\'s fields are ' + ', '.join(sorted(used)))
    page = re.sub(r'@([A-Z]+)@', lambda m: values[m.group(1)], template)
    with open(args.output, 'w', encoding='utf-8', newline='') as f:
        f.write(page)


if __name__ == '__main__':
    main()
