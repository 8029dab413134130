#!/usr/bin/env python3
"""Writes the binary assets of the test project beside this script, by hand:
a 2 x 2 24-bit BMP (kept byte for byte by tarnpack) and the 30-byte SWF of
examples/hello. The PPM pictures beside them are plain text."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))

# Bottom row first, blue and white; then red and green; rows padded to 4 bytes.
pixels = bytes.fromhex('ff0000' 'ffffff' '0000' '0000ff' '00ff00' '0000')
info = struct.pack('<IiiHHIIiiII', 40, 2, 2, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
header = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
with open(os.path.join(here, 'splash.bmp'), 'wb') as f:
    f.write(header + info + pixels)

swf = bytes.fromhex('4657530a1e000000' '7800055f00000fa000' '00180100' '4302336699' '4000' '0000')
with open(os.path.join(here, 'small.swf'), 'wb') as f:
    f.write(swf)
