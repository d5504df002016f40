// Points and 4 x 4 row-major matrices (applied to column vectors) of the
// drawing-exchange reader, with the arbitrary-axis rule that turns an
// extrusion direction into an object coordinate system.
#pragma once

struct dxfVec3 {
    double x = 0, y = 0, z = 0;
};

struct dxfMatrix {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // this = this x other
    void multiply(const dxfMatrix &other);
    // this = this x translation(x, y, z), this x rotationZ(degrees) and
    // this x ocs(extrusion), to the bit, with fewer operations.
    void translate(double x, double y, double z);
    void rotateZ(double degrees);
    void toObject(const dxfVec3 &extrusion);
    // Every entry finite.
    bool finite() const;
    static dxfMatrix translation(double x, double y, double z);
    static dxfMatrix rotationZ(double degrees);
    static dxfMatrix scaling(double x, double y, double z);
    // Object to world coordinates for extrusion direction n (identity for (0,0,1)).
    static dxfMatrix ocs(const dxfVec3 &n);
    // Inline: an import places millions of points through it.
    dxfVec3 apply(const dxfVec3 &p) const {
        return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
    }
    dxfVec3 apply(double x, double y, double z) const { return apply(dxfVec3{x, y, z}); }
};
