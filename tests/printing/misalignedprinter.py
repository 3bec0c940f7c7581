#!/usr/bin/python3
# A CUPS filter that prints as a misaligned printer does: every page of the PDF drawn shifted and stretched
# (its content wrapped in "q sx 0 0 sy tx ty cm … Q" by an incremental update, so fonts and text stay as
# they were and pdftotext reads them as in the original), then passed on to the device.
# Arguments as CUPS gives them: job user title copies options [file]. The test writes the transform in:
# "SCALE-X SHIFT-X SCALE-Y SHIFT-Y", shifts in mm on paper from the left and from the top edge.
import re, sys

SX, SHIFT_X, SY, SHIFT_Y = (float(v) for v in "@TRANSFORM@".split())
MM = 72 / 25.4

data = open(sys.argv[6], 'rb').read() if len(sys.argv) > 6 else sys.stdin.buffer.read()
trailer = data[data.rindex(b'trailer'):]
size = int(re.search(rb'/Size\s+(\d+)', trailer).group(1))
root = re.search(rb'/Root\s+\d+\s+\d+\s+R', trailer).group(0)
info = re.search(rb'/Info\s+\d+\s+\d+\s+R', trailer)
prev = int(re.search(rb'startxref\s+(\d+)', trailer).group(1))

out = bytearray(data)
if not out.endswith(b'\n'):
    out += b'\n'
entries = {}
def add(number, body):
    entries[number] = len(out)
    out.extend(b'%d 0 obj\n' % number + body + b'\nendobj\n')
def stream(text):
    return b'<< /Length %d >>\nstream\n' % len(text) + text + b'\nendstream'

for m in re.finditer(rb'(\d+) 0 obj\s*<<((?:(?!endobj|stream).)*?)>>\s*endobj', data, re.S):
    body = m.group(2)
    if not re.search(rb'/Type\s*/Page(?![a-zA-Z])', body):
        continue
    box = [float(v) for v in re.search(rb'/MediaBox\s*\[([^\]]*)\]', body).group(1).split()]
    height = box[3] - box[1]
    # Top-left distortion (X · sx + shift, Y · sy + shift, mm from the top) in the PDF's bottom-left frame.
    cm = b'q %.6f 0 0 %.6f %.6f %.6f cm\n' % (SX, SY, SHIFT_X * MM, height * (1 - SY) - SHIFT_Y * MM)
    pre, post = size, size + 1
    size += 2
    add(pre, stream(cm))
    add(post, stream(b'Q\n'))
    contents = re.search(rb'/Contents\s*(\[[^\]]*\]|\d+\s+\d+\s+R)', body)
    old = contents.group(1).strip(b'[]')
    body = body[:contents.start()] + b'/Contents [%d 0 R %s %d 0 R]' % (pre, old, post) + body[contents.end():]
    add(int(m.group(1)), b'<<' + body + b'>>')

xref = len(out)
out += b'xref\n'
for number in sorted(entries):
    out += b'%d 1\n%010d 00000 n \n' % (number, entries[number])
out += b'trailer\n<< /Size %d %s %s /Prev %d >>\nstartxref\n%d\n%%%%EOF\n' % (
    size, root, info.group(0) if info else b'', prev, xref)
sys.stdout.buffer.write(out)
