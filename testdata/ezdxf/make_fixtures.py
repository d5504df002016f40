#!/usr/bin/env python3
"""Writes the DXF fixtures of the import tests with ezdxf (Debian package
python3-ezdxf) and, beside each, what ezdxf itself makes of its model space:
every entity flattened to points, block inserts exploded.

The files are checked in; the tests do not run this script. Run it again
only to change the fixtures:  /usr/bin/python3 make_fixtures.py

Output: VERSION_ascii.dxf and VERSION_binary.dxf (the same drawing) and
VERSION.flat, the flattening as text: one "polyline N" line, then N lines
"x y z", per flattened curve (within 0.002 of the curve)."""
import math
import os

import ezdxf
from ezdxf import path as ezpath

HERE = os.path.dirname(os.path.abspath(__file__))
FLATTEN_DISTANCE = 0.002


def blocks(doc, late_block):
    # OUTER is defined before INNER, which it inserts (a block used before
    # its definition), and turns and scales it.
    outer = doc.blocks.new("OUTER", base_point=(1, 1))
    outer.add_line((0, 0), (2, 0))
    outer.add_blockref("INNER", (3, 1), dxfattribs={"rotation": 90, "xscale": 1.5, "yscale": 0.5})
    inner = doc.blocks.new("INNER")
    inner.add_line((0, 0), (1, 0.5))
    inner.add_arc((0, 0), 1.25, 0, 135)
    inner.add_circle((1, 1), 0.5)
    if late_block:
        inner.add_lwpolyline([(0, 0, 0.4), (0.5, 0, 0), (0.5, 0.5, 0)], format="xyb", close=True)


def drawing(version):
    doc = ezdxf.new(version)
    modern = version != "R12"
    long_layer = "Layer names may be much longer than thirty-one letters" if modern else "SHORT_LAYER"
    doc.layers.add(long_layer)
    msp = doc.modelspace()
    blocks(doc, modern)

    msp.add_line((0, 0), (3, 4), dxfattribs={"layer": long_layer})
    msp.add_circle((10, 0), 1.5)
    msp.add_arc((20, 0), 2, 30, 300)
    msp.add_point((5, 5))
    # Bulge arcs are drawn with 30 pieces a turn whatever the import's
    # setting: radii of about a millimetre keep their chords within 0.01.
    bulged = [(0, 10, 0.5), (1.2, 10, 0), (1.2, 11.2, -1), (0, 11.2, 0.3)]
    if modern:
        msp.add_lwpolyline(bulged, format="xyb", close=True)
        msp.add_ellipse((30, 0), major_axis=(3, 1), ratio=0.4, start_param=0.3, end_param=4.0)
        msp.add_rational_spline([(40, 0), (41, 3), (43, 3), (44, 0), (46, -2)], [1, 2, 0.5, 1, 1], degree=3)
        msp.add_open_spline([(50, 0), (51, 2), (53, -1), (55, 1)], degree=2)
    else:
        poly = msp.add_polyline2d([(x, y) for x, y, _ in bulged], close=True)
        for vertex, (_, _, bulge) in zip(poly.vertices, bulged):
            vertex.dxf.bulge = bulge
    msp.add_polyline3d([(0, 20, 0), (2, 21, 1), (4, 20, 2)])

    mesh = msp.add_polymesh(size=(3, 2))
    for m in range(3):
        for n in range(2):
            mesh.set_mesh_vertex((m, n), (60 + m, 10 + n * 2, (m + n) * 0.5))
    face = msp.add_polyface()
    face.append_face([(70, 10, 0), (72, 10, 0), (72, 12, 0)])
    face.append_face([(72, 10, 0), (74, 10, 0), (74, 12, 1), (72, 12, 0)])

    msp.add_text("Hello", dxfattribs={"insert": (0, 30), "height": 2.5, "rotation": 15})
    # Inserts: turned, scaled unevenly, mirrored by their extrusion, arrays.
    # ezdxf's own explosion cannot follow an insert scaled unevenly whose
    # block inserts another turned one (it scales the wrong axes); the
    # import test checks that case against figures worked out by hand.
    msp.add_blockref("OUTER", (100, 0), dxfattribs={"rotation": 30, "xscale": 1.5, "yscale": 1.5})
    msp.add_blockref("INNER", (150, 0), dxfattribs={"rotation": 25, "xscale": 2, "yscale": 0.5})
    msp.add_blockref("INNER", (110, 5), dxfattribs={"extrusion": (0, 0, -1), "rotation": 20})
    msp.add_blockref("INNER", (120, 0), dxfattribs={
        "row_count": 2, "column_count": 3, "row_spacing": 4, "column_spacing": 5, "rotation": 10})
    # Paper space stays out of the drawing.
    doc.layout("Layout1").add_line((0, 0), (500, 500))
    return doc


def flat_points(entity):
    kind = entity.dxftype()
    if kind == "POINT":
        return [[entity.dxf.location]]
    if kind == "TEXT":
        return []
    if kind == "POLYLINE" and entity.is_poly_face_mesh:
        outlines = []
        for face in entity.faces():
            corners = [v.dxf.location for v in face[:-1]]
            outlines.append(corners + corners[:1])
        return outlines
    if kind == "POLYLINE" and entity.is_polygon_mesh:
        m, n = entity.dxf.m_count, entity.dxf.n_count
        outlines = []
        for i in range(m - 1):
            for j in range(n - 1):
                corners = [entity.get_mesh_vertex((i, j)).dxf.location, entity.get_mesh_vertex((i + 1, j)).dxf.location,
                           entity.get_mesh_vertex((i + 1, j + 1)).dxf.location,
                           entity.get_mesh_vertex((i, j + 1)).dxf.location]
                outlines.append(corners + corners[:1])
        return outlines
    return [list(ezpath.make_path(entity).flattening(FLATTEN_DISTANCE))]


def flatten(entities, out):
    for e in entities:
        if e.dxftype() == "INSERT":
            copies = e.multi_insert() if e.mcount > 1 else [e]
            for copy in copies:
                flatten(copy.virtual_entities(), out)
        else:
            out.extend(flat_points(e))


def main():
    for version in ("R12", "R2018"):
        for binary in (False, True):
            name = "%s_%s" % (version.lower(), "binary" if binary else "ascii")
            dxf = os.path.join(HERE, name + ".dxf")
            drawing(version).saveas(dxf, fmt="bin" if binary else "asc")
            outlines = []
            flatten(ezdxf.readfile(dxf).modelspace(), outlines)
            with open(os.path.join(HERE, version.lower() + ".flat"), "w") as f:
                for points in outlines:
                    f.write("polyline %d\n" % len(points))
                    for p in points:
                        f.write("%.9f %.9f %.9f\n" % (p[0], p[1], p[2]))


if __name__ == "__main__":
    main()
