#!/usr/bin/python3
# icons_test.py - reads back every icon release/icons.py writes, field by field, as Workbench
# reads a .info file (big-endian: the DiskObject with its Gadget, the drawer's window, the
# image and its planes, the default tool and the tool types as counted strings), and checks each
# against what the archive's file needs.
#
# Usage: icons_test.py --work DIR
import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# What each icon must be: its type (2 a drawer, 3 a tool, 4 a project), whether it has a drawer
# window, its default tool, and the stack it asks for.
EXPECTED = {
    'Pellmor.info': (2, True, None, 0),
    'Pellmor/pellmor.info': (3, False, None, 4000),
    'Pellmor/pellmor-scan.info': (3, False, None, 4000),
    'Pellmor/pellmor.doc.info': (4, False, 'SYS:Utilities/More', 4000),
}


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, size):
        if self.at + size > len(self.data):
            raise ValueError('the icon ends at %d, inside a field at %d' % (len(self.data), self.at))
        chunk = self.data[self.at:self.at + size]
        self.at += size
        return chunk

    def unsigned(self, size):
        return int.from_bytes(self.take(size), 'big')

    def signed(self, size):
        return int.from_bytes(self.take(size), 'big', signed=True)

    def counted_string(self):
        length = self.unsigned(4)
        raw = self.take(length)
        if length == 0 or raw[-1] != 0 or 0 in raw[:-1]:
            raise ValueError('a counted string of %d bytes without one NUL at its end' % length)
        return raw[:-1].decode('latin-1')


def read_icon(data):
    """The icon's fields by name, the image's pixel rows (pens 0-3) among them."""
    r = Reader(data)
    icon = {'magic': r.unsigned(2), 'version': r.unsigned(2)}
    icon['next_gadget'] = r.unsigned(4)
    icon['left'], icon['top'] = r.signed(2), r.signed(2)
    icon['width'], icon['height'] = r.signed(2), r.signed(2)
    icon['flags'], icon['activation'], icon['gadget_type'] = (r.unsigned(2), r.unsigned(2),
                                                              r.unsigned(2))
    icon['render'], icon['select_render'] = r.unsigned(4), r.unsigned(4)
    icon['gadget_text'], icon['mutual_exclude'] = r.unsigned(4), r.unsigned(4)
    icon['special_info'], icon['gadget_id'], icon['user_data'] = (r.unsigned(4), r.unsigned(2),
                                                                  r.unsigned(4))
    icon['type'] = r.unsigned(1)
    r.take(1)
    icon['default_tool'], icon['tool_types'] = r.unsigned(4), r.unsigned(4)
    icon['x'], icon['y'] = r.signed(4), r.signed(4)
    icon['drawer_data'], icon['tool_window'], icon['stack'] = (r.unsigned(4), r.unsigned(4),
                                                               r.unsigned(4))
    if r.at != 78:
        raise ValueError('the DiskObject takes %d bytes, not 78' % r.at)
    if icon['drawer_data']:
        window = r.take(48)
        icon['window'] = (int.from_bytes(window[0:2], 'big'), int.from_bytes(window[2:4], 'big'),
                          int.from_bytes(window[4:6], 'big'), int.from_bytes(window[6:8], 'big'))
        icon['window_type'] = int.from_bytes(window[46:48], 'big')
        icon['drawer_view'] = (r.signed(4), r.signed(4))
    if icon['render']:
        image = {'left': r.signed(2), 'top': r.signed(2), 'width': r.signed(2),
                 'height': r.signed(2), 'depth': r.signed(2), 'data': r.unsigned(4),
                 'plane_pick': r.unsigned(1), 'plane_on_off': r.unsigned(1),
                 'next': r.unsigned(4)}
        row_bytes = (image['width'] + 15) // 16 * 2
        plane_data = [r.take(row_bytes * image['height']) for _ in range(image['depth'])]
        rows = []
        for y in range(image['height']):
            row = []
            for x in range(row_bytes * 8):
                pen = 0
                for plane, raw in enumerate(plane_data):
                    byte = raw[y * row_bytes + x // 8]
                    pen |= ((byte >> (7 - x % 8)) & 1) << plane
                row.append(pen)
            rows.append(row)
        image['rows'] = rows
        icon['image'] = image
    if icon['select_render']:
        raise ValueError('a second image, which these icons do not have')
    if icon['default_tool']:
        icon['default_tool_text'] = r.counted_string()
    if icon['tool_types']:
        count = r.unsigned(4) // 4 - 1
        icon['tool_types_texts'] = [r.counted_string() for _ in range(count)]
    if r.at != len(data):
        raise ValueError('%d bytes after the last part' % (len(data) - r.at))
    return icon


def problems(name, icon):
    kind, has_window, tool, stack = EXPECTED[name]
    found = []

    def want(what, got, wanted):
        if got != wanted:
            found.append('%s is %r, not %r' % (what, got, wanted))

    want('the magic', icon['magic'], 0xE310)
    want('the version', icon['version'], 1)
    want('the type', icon['type'], kind)
    want('the stack', icon['stack'], stack)
    want('the place', (icon['x'], icon['y']), (-0x80000000, -0x80000000))
    want('the next gadget', icon['next_gadget'], 0)
    # Drawn by its image, complemented when selected; a boolean gadget.
    want('the gadget flags', icon['flags'], 0x0004)
    want('the gadget type', icon['gadget_type'], 0x0001)
    # 0: an icon of the 1.x form, which every Workbench reads.
    want('the gadget user data', icon['user_data'], 0)
    want('the tool window', icon['tool_window'], 0)
    want('a drawer window', 'window' in icon, has_window)
    want('the default tool', icon.get('default_tool_text'), tool)
    want('the tool types', icon.get('tool_types_texts'), None)
    if has_window and 'window' in icon:
        left, top, width, height = icon['window']
        if width < 90 or height < 40 or left + width > 640 or top + height > 200:
            found.append('the drawer window %r does not fit a 640x200 Workbench' % (icon['window'],))
        want('the drawer window screen type', icon['window_type'], 1)
    image = icon.get('image')
    if not image:
        return found + ['no image']
    want('the image depth', image['depth'], 2)
    want('the image planes picked', image['plane_pick'], 3)
    want('the image place', (image['left'], image['top']), (0, 0))
    want('the gadget size', (icon['width'], icon['height']), (image['width'], image['height']))
    want('the next image', image['next'], 0)
    # Small enough for a 1.x Workbench window of icons, big enough to be seen.
    if not (16 <= image['width'] <= 64 and 8 <= image['height'] <= 32):
        found.append('an image of %dx%d' % (image['width'], image['height']))
    rows = image['rows']
    if any(any(row[image['width']:]) for row in rows):
        found.append('pixels set in the padding past the image width')
    pens = {pen for row in rows for pen in row}
    # Black and white both, so that it is legible on 1.x (blue ground) and on 2.0+ (grey).
    if not {1, 2} <= pens:
        found.append('an image drawn with the pens %s alone' % sorted(pens))
    # Workbench places icons by their image: empty rows at both ends would only push it down.
    if not any(rows[0]) and not any(rows[-1]):
        found.append('empty first and last rows')
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--work', required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    subprocess.run([sys.executable, os.path.join(HERE, 'icons.py'), args.work], check=True)
    written = sorted(os.path.relpath(os.path.join(folder, name), args.work)
                     for folder, _, names in os.walk(args.work) for name in names)
    failures = []
    if written != sorted(EXPECTED):
        failures.append('icons.py writes %s' % written)
    for name in sorted(EXPECTED):
        path = os.path.join(args.work, name)
        if not os.path.exists(path):
            continue
        with open(path, 'rb') as f:
            data = f.read()
        try:
            icon = read_icon(data)
        except ValueError as e:
            failures.append('%s: %s' % (name, e))
            continue
        failures += ['%s: %s' % (name, problem) for problem in problems(name, icon)]
        image = icon.get('image', {'width': 0, 'height': 0, 'depth': 0})
        print('%s: type %d, %dx%d, %d planes, %d bytes' % (name, icon['type'], image['width'],
                                                          image['height'], image['depth'],
                                                          len(data)))
    for failure in failures:
        print('FAIL: ' + failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
