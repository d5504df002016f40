#!/usr/bin/env python3
"""Writes the drawing the DXF import benchmark reads: an ASCII R2018 file of
about 100 MB with 1,000,000 lines, 200,000 light-weight polylines with
bulges, arcs, circles, splines and nested block inserts with arrays.
SCALE (default 1) multiplies every count: 0.1 writes about 10 MB.

usage: dxf_bench_drawing.py OUTPUT.dxf [SCALE]"""
import sys

import ezdxf


def main(path, scale=1.0):
    def n(count):
        return max(1, int(count * scale))

    doc = ezdxf.new("R2018")
    msp = doc.modelspace()
    for layer in ("cut", "mark", "engrave", "frame"):
        doc.layers.add(layer)

    # A small part, a row of parts, and arrays of rows: inserts two deep.
    part = doc.blocks.new("PART")
    part.add_lwpolyline([(0, 0, 0.5), (4, 0, 0), (4, 2, 0.25), (0, 2, 0)], format="xyb", close=True)
    part.add_circle((2, 1), 0.5)
    part.add_arc((2, 1), 0.8, 30, 150)
    row = doc.blocks.new("ROW")
    for i in range(5):
        row.add_blockref("PART", (i * 5, 0), dxfattribs={"rotation": i * 3})
    for i in range(n(100)):
        msp.add_blockref("ROW", (i * 30, -200), dxfattribs={
            "row_count": 4, "column_count": 2, "row_spacing": 3, "column_spacing": 26, "rotation": i % 7})

    layers = ("cut", "mark", "engrave", "frame")
    for i in range(n(1000000)):
        x, y = (i % 1000) * 0.25, (i // 1000) * 0.25
        msp.add_line((x, y), (x + 0.125, y + 0.5), dxfattribs={"layer": layers[i % 4]})
    for i in range(n(200000)):
        x, y = (i % 500) * 0.5, 300 + (i // 500) * 0.5
        msp.add_lwpolyline([(x, y, 0.5), (x + 0.25, y, 0), (x + 0.25, y + 0.25, -0.25), (x, y + 0.25, 0)],
                           format="xyb", close=i % 2 == 0, dxfattribs={"layer": layers[i % 4]})
    for i in range(n(50000)):
        x, y = (i % 250) * 1.0, 600 + (i // 250) * 1.0
        msp.add_arc((x, y), 0.375, (i * 7) % 360, (i * 7 + 120) % 360)
        msp.add_circle((x + 0.5, y + 0.5), 0.25)
    for i in range(n(10000)):
        x, y = (i % 100) * 2.0, 900 + (i // 100) * 2.0
        msp.add_spline([(x, y), (x + 0.5, y + 1), (x + 1, y), (x + 1.5, y + 1), (x + 2, y)])
    doc.saveas(path)


if __name__ == "__main__":
    main(sys.argv[1], float(sys.argv[2]) if len(sys.argv) > 2 else 1.0)
