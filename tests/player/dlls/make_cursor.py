#!/usr/bin/env python3
"""Writes pointer.cur: one 32x32 monochrome cursor, hot spot (5, 7), a
filled square in the middle. Run from this folder."""
import struct

width = height = 32
xor_rows = []
and_rows = []
for y in range(height):
    inside = 8 <= y < 24
    xor_rows.append(bytes([0x00, 0xFF, 0xFF, 0x00]) if inside else bytes(4))
    and_rows.append(bytes([0xFF, 0x00, 0x00, 0xFF]) if inside else bytes([0xFF] * 4))
header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 1, 0, 0, 0, 0, 0, 0)
colours = bytes([0, 0, 0, 0, 255, 255, 255, 0])
image = header + colours + b"".join(xor_rows) + b"".join(and_rows)
directory = struct.pack("<HHH", 0, 2, 1)
entry = struct.pack("<BBBBHHII", width, height, 0, 0, 5, 7, len(image), 6 + 16)
with open("pointer.cur", "wb") as f:
    f.write(directory + entry + image)
