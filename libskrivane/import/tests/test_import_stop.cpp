// Readers watched by a progress report: they report how far they have come,
// in order and never past the end, stop with 26 at once when the report
// says stop, whether in the middle of the file or while the read drawing
// becomes elements, and read exactly what they read unwatched when nobody
// stops them.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "importTestEnv.h"
#include "model/elements/entityGroup.h"
#include "ruvo_error.h"

using namespace importtest;

namespace {

// Answers stop from the report after `go` reports on.
struct stopAfter : public importProgress {
    explicit stopAfter(size_t go) : go(go) {}
    bool report(uint64_t done, uint64_t total) override {
        reports.emplace_back(done, total);
        if (reports.size() > go) stop = true;
        return !stop;
    }
    bool stopped() const override { return stop; }
    size_t go;
    bool stop = false;
    std::vector<std::pair<uint64_t, uint64_t>> reports;
};

void writeLines(const fs::path &path, int count) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(path.c_str(), "wb"), &fclose);
    fputs("0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n", f.get());
    for (int i = 0; i < count; ++i)
        fprintf(f.get(), "0\nLINE\n8\n0\n10\n%.3f\n20\n%.3f\n30\n0.0\n11\n%.3f\n21\n%.3f\n31\n0.0\n", (i % 500) * 0.1,
                (i / 500) * 0.1, (i % 500) * 0.1 + 0.05, (i / 500) * 0.1 + 0.05);
    fputs("0\nENDSEC\n0\nEOF\n", f.get());
}

void writeBinaryStl(const fs::path &path, uint32_t count) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(path.c_str(), "wb"), &fclose);
    char header[80] = "binary grid";
    fwrite(header, 1, sizeof header, f.get());
    fwrite(&count, 4, 1, f.get());
    for (uint32_t i = 0; i < count; ++i) {
        const float x = float(i % 1000), y = float(i / 1000);
        const float v[12] = {0, 0, 1, x, y, 0, x + 1, y, 0, x, y + 1, 0};
        fwrite(v, 4, 12, f.get());
        fwrite("\0\0", 1, 2, f.get());
    }
}

void writeTextStl(const fs::path &path, int count) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(path.c_str(), "wb"), &fclose);
    fputs("solid grid\n", f.get());
    for (int i = 0; i < count; ++i)
        fprintf(f.get(),
                "facet normal 0 0 1\nouter loop\nvertex %d %d 0\nvertex %d %d 0\nvertex %d %d 0\nendloop\nendfacet\n",
                i % 1000, i / 1000, i % 1000 + 1, i / 1000, i % 1000, i / 1000 + 1);
    fputs("endsolid grid\n", f.get());
}

// Lines of a plotter drawing, one instruction pair each.
void writePlot(const fs::path &path, int count) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(path.c_str(), "wb"), &fclose);
    fputs("IN;SP1;", f.get());
    for (int i = 0; i < count; ++i) fprintf(f.get(), "PU%d,%d;PD%d,%d;\n", i % 1000, i / 1000, i % 1000 + 5, i / 1000);
    fputs("PU;\n", f.get());
}

class ImportStopTest : public ImportTest {
  protected:
    struct result {
        int code;
        uint64_t points;  // in every listed element and its children
        size_t elements;
    };
    // Reads the file with the format's reader as the dispatcher calls it.
    result read(importFormat format, const fs::path &file, importProgress *progress) {
        importRequest request;
        request.ctx = ctx;
        request.ctx.progress = progress;
        request.path = wxString::FromUTF8(file.c_str());
        request.ownedText = readFileLowerCase(request.path, &request.size);
        request.text = request.ownedText;
        importElementList list;
        startList(list);
        const int code = getImportFormat(format).read(request, list);
        free(request.ownedText);
        result r{code, 0, list.size()};
        for (entityBase *e : list.items) r.points += countPoints(e);
        return r;
    }
    static uint64_t countPoints(entityBase *e) {
        if (!e) return 0;
        uint64_t n = e->pointCount;
        if (auto *group = dynamic_cast<entityGroup *>(e)) {
            for (entityBase *child : group->children) n += countPoints(child);
            if (entityGroup *sub = group->getSubElements())
                for (entityBase *child : sub->children) n += countPoints(child);
        }
        return n;
    }
};

TEST_F(ImportStopTest, ReadersReportTheirWayThroughTheFileAndStopWhenTold) {
    const struct {
        const char *name;
        importFormat format;
        void (*write)(const fs::path &);
    } cases[] = {
        // Read through the 4 MB window more than once, then 60,000 entities walked.
        {"lines.dxf", IMPORT_FORMAT_DXF, [](const fs::path &p) { writeLines(p, 60000); }},
        {"grid.stl", IMPORT_FORMAT_STL, [](const fs::path &p) { writeBinaryStl(p, 300000); }},
        {"text.stl", IMPORT_FORMAT_STL, [](const fs::path &p) { writeTextStl(p, 100000); }},
        {"plot.plt", IMPORT_FORMAT_HPGL, [](const fs::path &p) { writePlot(p, 100000); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        c.write(file);
        const result unwatched = read(c.format, file, nullptr);
        ASSERT_EQ(unwatched.code, RUVO_OK);
        ASSERT_GT(unwatched.points, 0u);

        // Watched to the end: the same drawing, reports in order.
        stopAfter never(SIZE_MAX);
        const result watched = read(c.format, file, &never);
        EXPECT_EQ(watched.code, RUVO_OK);
        EXPECT_EQ(watched.points, unwatched.points);
        EXPECT_EQ(watched.elements, unwatched.elements);
        ASSERT_GE(never.reports.size(), 3u);
        double last = 0;
        for (const auto &[done, total] : never.reports) {
            ASSERT_GT(total, 0u);
            ASSERT_LE(done, total);
            const double share = double(done) / double(total);
            EXPECT_GE(share, last);
            last = share;
        }

        // Stopped at each report from the second on: 26 at once, not one
        // report more.
        for (size_t go = 1; go < never.reports.size(); ++go) {
            stopAfter stop(go);
            const result r = read(c.format, file, &stop);
            EXPECT_EQ(r.code, RUVO_ERROR_STOPPED) << "stopped at report " << go + 1;
            EXPECT_EQ(stop.reports.size(), go + 1);
        }
        EXPECT_EQ(project->rootGroup->getChildCount(), 0);
    }
}

}  // namespace
