#!/bin/sh
# Makes the mesh fixtures of the import tests: four known solids written by
# openscad, converted by assimp (assimp-utils). Run once by hand; the files
# are committed, so neither program is needed to build or test.
set -e
cd "$(dirname "$0")"
solid() {
    printf '%s\n' "$2" > "$1.scad"
    openscad -q -o "$1.stl" "$1.scad"
    openscad -q -o "$1.off" "$1.scad"
    openscad -q -o "$1.amf" "$1.scad"
    openscad -q -o "$1.3mf" "$1.scad" 2>/dev/null || true
    assimp export "$1.stl" "$1_bin.stl" -fstlb >/dev/null
    assimp export "$1.stl" "$1.ply" -fply >/dev/null
    assimp export "$1.stl" "$1_bin.ply" -fplyb >/dev/null
    assimp export "$1.stl" "$1.obj" -fobj >/dev/null
    assimp export "$1.stl" "$1.3ds" -f3ds >/dev/null
    # Read only through the mesh library.
    assimp export "$1.stl" "$1.dae" -fcollada >/dev/null
    rm -f "$1.scad" "$1.mtl"
}
solid cube 'cube(10);'
solid box 'cube([20, 10, 5]);'
solid cylinder 'cylinder(r = 5, h = 10, $fn = 12);'
solid sphere 'sphere(r = 5, $fn = 8);'
