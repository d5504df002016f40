// One import in a fresh process, as a user meets it: the program starts,
// makes an empty project, imports one file silently through the
// dispatcher (the designer's Import entry without its dialogs) and ends.
// Timed from outside as a whole process (start-up, first touch of fresh
// memory and system time included), unlike the warm benchmark, which
// imports again and again in one process.
//
//   skrivane_import_once [--digest] FILE
//                                      import FILE; prints the code and the
//                                      points, with --digest also a digest of
//                                      the geometry (not for timing: hashing
//                                      millions of points takes a while) and
//                                      one of the output arrays, boxes and
//                                      lengths
//   skrivane_import_once --write KIND FILE
//                                      write a benchmark file: xyz, hpgl,
//                                      gerber, svg (about 20 MB of paths),
//                                      stl (1,000,000 binary triangles)
//
// The digest covers every coordinate and flag of every element the import
// placed, in tree order: two builds that import a file to the same digest
// made the same geometry to the last unit.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "import/bench/benchFiles.h"
#include "import/importDispatcher.h"
#include "import/importTypes.h"
#include "model/bench/benchProject.h"
#include "model/elements/entityGroup.h"
#include "ruvo_error.h"

namespace {

struct digest {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    uint64_t outputHash = 1469598103934665603ull;
    uint64_t points = 0;
    uint64_t elements = 0;
    static void mix(uint64_t &h, const void *data, size_t bytes) {
        const auto *p = static_cast<const unsigned char *>(data);
        for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    void add(const void *data, size_t bytes) { mix(hash, data, bytes); }
    void addOutput(const void *data, size_t bytes) { mix(outputHash, data, bytes); }
};

void hashPoint(digest &d, const drvx_point &p, bool output) {
    auto add = [&](const void *data, size_t bytes) { output ? d.addOutput(data, bytes) : d.add(data, bytes); };
    add(&p.x, sizeof p.x);
    add(&p.y, sizeof p.y);
    add(&p.z, sizeof p.z);
    add(&p.flags, sizeof p.flags);
}

void walk(const entityBase *e, digest &d, bool hash) {
    if (!e) return;
    ++d.elements;
    d.add(&e->pointCount, sizeof e->pointCount);
    if (e->geometry && hash) {
        // Field by field: the padding after the flags holds no geometry.
        for (uint32_t i = 0; i < e->pointCount; ++i) hashPoint(d, e->geometry[i], false);
    }
    if (hash) {
        // What the import left for marking and display: the output array and
        // the figures worked out from it.
        if (e->output && !e->isGroupKind())
            for (uint32_t i = 0; i < e->pointCount; ++i) hashPoint(d, e->output[i], true);
        hashPoint(d, e->cornerTopLeft, true);
        hashPoint(d, e->cornerBottomRight, true);
        hashPoint(d, e->centre, true);
        const double figures[] = {e->markedLength, e->jumpLength, e->laserOffDelaySum, e->laserOnDelaySum,
                                  e->polygonDelaySum};
        d.addOutput(figures, sizeof figures);
    }
    if (e->geometry) d.points += e->pointCount;
    if (const entityGroup *sub = e->getSubElements()) walk(sub, d, hash);
    if (e->isGroupKind())
        for (const entityBase *child : asGroup(e)->children) walk(child, d, hash);
}

int write(const std::string &kind, const std::string &path) {
    if (kind == "stl") return importBench::writeBinarySTL(path) ? 0 : 1;
    std::ofstream out(path, std::ios::trunc | std::ios::binary);
    if (kind == "xyz") importBench::writeXYZ(out);
    else if (kind == "hpgl") importBench::writeHPGL(out);
    else if (kind == "gerber") importBench::writeGerber(out);
    else if (kind == "svg") importBench::writeSVG(out, 5000);
    else {
        fprintf(stderr, "unknown kind %s\n", kind.c_str());
        return 2;
    }
    out.close();
    return out ? 0 : 1;
}

bool endsWith(const std::string &s, const char *tail) {
    const size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 4 && strcmp(argv[1], "--write") == 0) return write(argv[2], argv[3]);
    const bool withDigest = argc == 3 && strcmp(argv[1], "--digest") == 0;
    if (argc != 2 && !withDigest) {
        fprintf(stderr, "usage: %s [--digest] FILE | --write xyz|hpgl|gerber|svg|stl FILE\n", argv[0]);
        return 2;
    }
    const std::string path = argv[argc - 1];
    if (endsWith(path, ".xyz")) {
        // The point rows the benchmark writes: x y z, blank-separated, millimetres.
        importOptions().csvFormat = 5;
        importOptions().csvSeparator = ' ';
        importOptions().csvScale = 1.0;
    }
    int code = 0;
    entityBase *e = importFile("bench", wxString::FromUTF8(path.c_str()), benchProject(), false, false, false, nullptr,
                               true, &code, nullptr, nullptr);
    digest d;
    walk(e, d, withDigest);
    printf("code %d elements %" PRIu64 " points %" PRIu64, code, d.elements, d.points);
    if (withDigest) printf(" digest %016" PRIx64 " output %016" PRIx64, d.hash, d.outputHash);
    printf("\n");
    return code == RUVO_OK && e ? 0 : 1;
}
