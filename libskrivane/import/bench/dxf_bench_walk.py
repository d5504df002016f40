#!/usr/bin/env python3
"""The yardstick of the DXF import benchmark: reads the drawing with ezdxf
and walks its model space, block inserts exploded into their entities.

usage: dxf_bench_walk.py DRAWING.dxf"""
import sys

import ezdxf


def walk(entities):
    count = 0
    for e in entities:
        if e.dxftype() == "INSERT":
            count += walk(e.virtual_entities())
        else:
            count += 1
    return count


if __name__ == "__main__":
    doc = ezdxf.readfile(sys.argv[1])
    print(walk(doc.modelspace()), "entities")
