#!/usr/bin/env python3
"""The yardstick of the one-import STL benchmark: reads a binary STL file
with numpy-stl into its triangle arrays, as a fresh process.

usage: stl_bench_read.py MODEL.stl"""
import sys

from stl import mesh

if __name__ == "__main__":
    model = mesh.Mesh.from_file(sys.argv[1])
    print(len(model.vectors), "triangles")
