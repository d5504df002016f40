// Small meshes and a contour checker for the slicing tests and benchmark.
#ifndef DRVX_POLYLINE_TESTS_MESH_FIXTURES_H
#define DRVX_POLYLINE_TESTS_MESH_FIXTURES_H

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "drvx/drvx_types.h"

namespace fixtures {

struct V {
    double x, y, z;
};

// Appends the closed outline of one triangle: three vertices and the first
// repeated with DRVX_POINT_LAST.
inline void addTriangle(std::vector<drvx_point> &mesh, V a, V b, V c) {
    mesh.push_back({a.x, a.y, a.z, 0});
    mesh.push_back({b.x, b.y, b.z, 0});
    mesh.push_back({c.x, c.y, c.z, 0});
    mesh.push_back({a.x, a.y, a.z, DRVX_POINT_LAST});
}

// Axis-aligned box from (x0,y0,z0) to (x1,y1,z1), two triangles a face.
inline std::vector<drvx_point> box(double x0, double y0, double z0, double x1, double y1, double z1) {
    const V c[8] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                    {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    std::vector<drvx_point> mesh;
    for (auto &f : faces) {
        addTriangle(mesh, c[f[0]], c[f[1]], c[f[2]]);
        addTriangle(mesh, c[f[0]], c[f[2]], c[f[3]]);
    }
    return mesh;
}

// Octahedron with its vertices on the axes at distance r.
inline std::vector<drvx_point> octahedron(double r) {
    const V top{0, 0, r}, bottom{0, 0, -r};
    const V ring[4] = {{r, 0, 0}, {0, r, 0}, {-r, 0, 0}, {0, -r, 0}};
    std::vector<drvx_point> mesh;
    for (int i = 0; i < 4; ++i) {
        addTriangle(mesh, ring[i], ring[(i + 1) % 4], top);
        addTriangle(mesh, ring[(i + 1) % 4], ring[i], bottom);
    }
    return mesh;
}

// UV sphere: rings + 1 circles of latitude (poles included), segments
// vertices each, 2 x segments x (rings - 1) triangles.
inline std::vector<drvx_point> sphere(double r, uint32_t rings, uint32_t segments) {
    const double pi = 3.14159265358979323846;
    auto vertex = [&](uint32_t k, uint32_t s) {
        const double theta = pi * k / rings, phi = 2 * pi * (s % segments) / segments;
        return V{r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi), r * std::cos(theta)};
    };
    std::vector<drvx_point> mesh;
    mesh.reserve(size_t(8) * segments * (rings - 1));
    for (uint32_t k = 0; k < rings; ++k) {
        for (uint32_t s = 0; s < segments; ++s) {
            const V a = vertex(k, s), b = vertex(k, s + 1), c = vertex(k + 1, s + 1), d = vertex(k + 1, s);
            if (k > 0) addTriangle(mesh, a, d, b);
            if (k + 1 < rings) addTriangle(mesh, b, d, c);
        }
    }
    return mesh;
}

// The contours formed by a slice's segments: every segment must have
// length, appear once, and every end must meet exactly one other segment.
struct Contours {
    bool closed = true;      // every point joins exactly two segments
    bool duplicate = false;  // a segment given twice (either direction)
    bool zeroLength = false;
    std::vector<double> areas;  // |area| of each loop in x/y
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
};

inline Contours traceContours(const drvx_point *seg, uint32_t count) {
    Contours c;
    using Key = std::pair<long long, long long>;
    std::map<Key, int> ids;
    std::vector<V> pts;
    auto id = [&](const drvx_point &p) {
        Key k{std::llround(p.x * 1e4), std::llround(p.y * 1e4)};
        auto it = ids.find(k);
        if (it != ids.end()) return it->second;
        ids[k] = int(pts.size());
        pts.push_back({p.x, p.y, p.z});
        return int(pts.size()) - 1;
    };
    std::set<std::pair<int, int>> edges;
    std::vector<std::vector<int>> adj;
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        int a = id(seg[i]), b = id(seg[i + 1]);
        adj.resize(pts.size());
        if (a == b) {
            c.zeroLength = true;
            continue;
        }
        if (!edges.insert({std::min(a, b), std::max(a, b)}).second) c.duplicate = true;
        adj[a].push_back(b);
        adj[b].push_back(a);
    }
    adj.resize(pts.size());
    for (auto &p : pts) {
        c.minX = std::min(c.minX, p.x), c.maxX = std::max(c.maxX, p.x);
        c.minY = std::min(c.minY, p.y), c.maxY = std::max(c.maxY, p.y);
    }
    for (auto &a : adj)
        if (a.size() != 2) c.closed = false;
    if (!c.closed) return c;
    std::vector<bool> seen(pts.size(), false);
    for (size_t s = 0; s < pts.size(); ++s) {
        if (seen[s]) continue;
        double area = 0;
        int prev = -1, cur = int(s);
        do {
            seen[cur] = true;
            int next = adj[cur][0] == prev ? adj[cur][1] : adj[cur][0];
            area += pts[cur].x * pts[next].y - pts[next].x * pts[cur].y;
            prev = cur;
            cur = next;
        } while (cur != int(s));
        c.areas.push_back(std::fabs(area) / 2);
    }
    return c;
}

}  // namespace fixtures

#endif
