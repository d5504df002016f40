// Readers watched by a progress report: they report how far they have come,
// in order and never past the end, stop with 26 at once when the report
// says stop, whether in the middle of the file or while the read drawing
// becomes elements, and read exactly what they read unwatched when nobody
// stops them.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "cliWriter.h"
#include "elements/imageFile.h"
#include "import/raster/rasterImport.h"
#include "import/text/csv.h"
#include "importTestEnv.h"
#include "model/elements/entityGroup.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "skrvtest/pictures.h"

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

// Lines of a drawing, each its own element of the tree.
void writeSvg(const fs::path &path, int count) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(path.c_str(), "wb"), &fclose);
    fputs("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\">\n",
          f.get());
    for (int i = 0; i < count; ++i)
        fprintf(f.get(), "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"black\"/>\n", i % 100, i / 1000,
                i % 100 + 1, i / 1000);
    fputs("</svg>\n", f.get());
}

// Strokes of a board, one draw command each.
void writeGerber(const fs::path &path, int count) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(path.c_str(), "wb"), &fclose);
    fputs("%FSLAX24Y24*%\n%MOMM*%\n%ADD10C,0.1*%\nD10*\n", f.get());
    for (int i = 0; i < count; ++i)
        fprintf(f.get(), "X%dY%dD02*\nX%dY%dD01*\n", (i % 100) * 1000, (i / 100) * 1000, (i % 100) * 1000 + 500,
                (i / 100) * 1000);
    fputs("M02*\n", f.get());
}

// Rows of coordinates, "x;y" or "x;y;z".
void writeRows(const fs::path &path, int count, bool withZ) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(path.c_str(), "wb"), &fclose);
    for (int i = 0; i < count; ++i)
        if (withZ)
            fprintf(f.get(), "%d.5;%d.25;%d\n", i % 1000, i / 1000, i % 7);
        else
            fprintf(f.get(), "%d.5;%d.25\n", i % 1000, i / 1000);
}

// Cutting moves of a machine program.
void writeProgram(const fs::path &path, int count) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(path.c_str(), "wb"), &fclose);
    fputs("%\nG21 G90\n", f.get());
    for (int i = 0; i < count; ++i)
        fprintf(f.get(), "G0 X%d Y%d\nG1 X%d Y%d\n", i % 100, i / 100, i % 100 + 1, i / 100);
    fputs("M2\n", f.get());
}

// A strip of count triangles over count + 2 vertices, in the words of
// each text mesh format.
void writeObj(const fs::path &path, int count) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(path.c_str(), "wb"), &fclose);
    fputs("# wavefront strip\n", f.get());
    for (int i = 0; i < count + 2; ++i) fprintf(f.get(), "v %d %d %d\n", i / 2, i % 2, i % 3);
    for (int i = 1; i <= count; ++i) fprintf(f.get(), "f %d %d %d\n", i, i + 1, i + 2);
}
void writeOff(const fs::path &path, int count) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(path.c_str(), "wb"), &fclose);
    fprintf(f.get(), "OFF\n%d %d 0\n", count + 2, count);
    for (int i = 0; i < count + 2; ++i) fprintf(f.get(), "%d %d %d\n", i / 2, i % 2, i % 3);
    for (int i = 0; i < count; ++i) fprintf(f.get(), "3 %d %d %d\n", i, i + 1, i + 2);
}
void writePly(const fs::path &path, int count, bool binary) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(path.c_str(), "wb"), &fclose);
    fprintf(f.get(),
            "ply\nformat %s 1.0\nelement vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
            "element face %d\nproperty list uchar int vertex_indices\nend_header\n",
            binary ? "binary_little_endian" : "ascii", count + 2, count);
    for (int i = 0; i < count + 2; ++i) {
        const float v[3] = {float(i / 2), float(i % 2), float(i % 3)};
        if (binary)
            fwrite(v, 4, 3, f.get());
        else
            fprintf(f.get(), "%g %g %g\n", v[0], v[1], v[2]);
    }
    for (int i = 0; i < count; ++i) {
        const int32_t idx[3] = {i, i + 1, i + 2};
        if (binary) {
            fputc(3, f.get());
            fwrite(idx, 4, 3, f.get());
        } else {
            fprintf(f.get(), "3 %d %d %d\n", idx[0], idx[1], idx[2]);
        }
    }
}
// The strip as a RenderWare script, faces indexing from 1.
void writeRwx(const fs::path &path, int count) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(path.c_str(), "wb"), &fclose);
    fputs("ModelBegin\nClumpBegin\n", f.get());
    for (int i = 0; i < count + 2; ++i) fprintf(f.get(), "Vertex %d %d %d\n", i / 2, i % 2, i % 3);
    for (int i = 1; i <= count; ++i) fprintf(f.get(), "Triangle %d %d %d\n", i, i + 1, i + 2);
    fputs("ClumpEnd\nModelEnd\n", f.get());
}
// Strips of a 3D Studio file, one object each (an object holds at most
// 65,535 vertices).
void write3ds(const fs::path &path, int objects, int count) {
    auto le16 = [](std::string &out, uint32_t v) { out.append({char(v & 0xff), char((v >> 8) & 0xff)}); };
    auto le32 = [&](std::string &out, uint32_t v) {
        le16(out, v & 0xffff);
        le16(out, v >> 16);
    };
    auto chunk = [&](uint16_t id, const std::string &body) {
        std::string out;
        le16(out, id);
        le32(out, uint32_t(body.size() + 6));
        return out + body;
    };
    std::string editor;
    for (int o = 0; o < objects; ++o) {
        std::string vertices, faces;
        le16(vertices, uint32_t(count + 2));
        for (int i = 0; i < count + 2; ++i) {
            const float v[3] = {float(i / 2), float(i % 2), float(o)};
            vertices.append(reinterpret_cast<const char *>(v), sizeof v);
        }
        le16(faces, uint32_t(count));
        for (int i = 0; i < count; ++i) {
            le16(faces, uint32_t(i));
            le16(faces, uint32_t(i + 1));
            le16(faces, uint32_t(i + 2));
            le16(faces, 0);
        }
        editor += chunk(0x4000, std::string("strip") + '\0' + chunk(0x4100, chunk(0x4110, vertices) + chunk(0x4120, faces)));
    }
    std::ofstream(path, std::ios::binary) << chunk(0x4D4D, chunk(0x3D3D, editor));
}
// The model text of a package, stored plain.
void write3mf(const fs::path &path, int count) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(path.c_str(), "wb"), &fclose);
    fputs(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\"><resources><object id=\"1\">"
        "<mesh><vertices>\n",
        f.get());
    for (int i = 0; i < count + 2; ++i) fprintf(f.get(), "<vertex x=\"%d\" y=\"%d\" z=\"%d\"/>\n", i / 2, i % 2, i % 3);
    fputs("</vertices><triangles>\n", f.get());
    for (int i = 0; i < count; ++i) fprintf(f.get(), "<triangle v1=\"%d\" v2=\"%d\" v3=\"%d\"/>\n", i, i + 1, i + 2);
    fputs("</triangles></mesh></object></resources><build><item objectid=\"1\"/></build></model>\n", f.get());
}

// A zip package of the parts, deflated as packages are.
void writePackage(const fs::path &path, const std::vector<std::pair<std::string, std::string>> &parts) {
    wxFFileOutputStream out(wxString::FromUTF8(path.c_str()));
    wxZipOutputStream zip(out);
    for (const auto &[name, text] : parts) {
        zip.PutNextEntry(name);
        zip.Write(text.data(), text.size());
    }
    zip.Close();
}

// The same model text in a package.
void write3mfPackage(const fs::path &path, int count) {
    const fs::path text = fs::path(path).replace_extension(".model");
    write3mf(text, count);
    std::ifstream in(text, std::ios::binary);
    const std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(text);
    writePackage(path, {{"[Content_Types].xml", "<Types/>"}, {"3D/3dmodel.model", model}});
}

// Layers of a binary layer file, twenty short outlines each.
void writeLayers(const fs::path &path, int layers) {
    clitest::binaryWriter w;
    for (int layer = 1; layer <= layers; ++layer) {
        w.layer(float(layer) * 0.1f);
        for (int k = 0; k < 20; ++k) w.polyline({{float(k), 0}, {float(k) + 0.5f, 0}, {float(k) + 0.5f, 1}});
    }
    std::ofstream(path, std::ios::binary) << clitest::binaryHeader("1.0", layers) << w.bytes;
}

// A picture of stripes of grey, turned into dots in three brightness layers.
void writePicture(const fs::path &path) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    wxImage image(300, 200, false);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            const unsigned char v = (unsigned char)((x * 255) / 300);
            image.SetRGB(x, y, v, v, v);
        }
    image.SaveFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG);
}

// A picture of noise, which no decoder reads in one block: w x h pixels,
// black and white with a little green (128 colours at most).
wxImage noise(int w = 512, int h = 384) {
    wxImage image(w, h, false);
    uint32_t seed = 12345;
    unsigned char *rgb = image.GetData();
    for (int i = 0; i < w * h; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const unsigned char v = (seed >> 24) & 0x80 ? 255 : 0;
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = v;
        // A little colour keeps the compressors from making it small.
        rgb[3 * i + 1] ^= (seed >> 8) & 0x3F;
    }
    return image;
}

// The noise in the format of the file's suffix, as the toolkit writes it.
void writeNoise(const fs::path &path, wxBitmapType type) {
    if (!wxImage::FindHandler(type)) wxInitAllImageHandlers();
    noise().SaveFile(wxString::FromUTF8(path.c_str()), type);
}

void writeBytes(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The noise as a portable any-map of kind '2', '3' (samples as text) or
// '5' (grey bytes); the toolkit writes only '6'.
std::string pnmOf(const wxImage &image, char kind) {
    const int w = image.GetWidth(), h = image.GetHeight();
    std::string out = std::string("P") + kind + "\n# noise\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    const unsigned char *rgb = image.GetData();
    const bool grey = kind != '3';
    for (int i = 0; i < w * h; ++i) {
        for (int c = 0; c < (grey ? 1 : 3); ++c) {
            const unsigned char v = grey ? rgb[3 * i + 1] : rgb[3 * i + c];
            if (kind == '5')
                out += char(v);
            else
                out += std::to_string(v) + (i % 16 == 15 && c == (grey ? 0 : 2) ? "\n" : " ");
        }
    }
    return out;
}

// A picture in several scans only 48 rows high: fewer rows than come
// between two reports of the rows, so only the scans can report.
void writeWideProgressive(const fs::path &path) {
    writeBytes(path, skrvtest::jpegOf(noise(4096, 48), skrvtest::jpegKind::progressive));
}

// An XPS package whose page holds count lines.
void writeXps(const fs::path &path, int count) {
    std::string page =
        "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"816\" Height=\"1056\">\n";
    char line[128];
    for (int i = 0; i < count; ++i)
        page.append(line, size_t(snprintf(line, sizeof line, "<Path Stroke=\"#FF000000\" Data=\"M %d,%d L %d,%d\"/>\n",
                                          i % 500, i / 500, i % 500 + 3, i / 500)));
    page += "</FixedPage>\n";
    writePackage(path, {{"FixedDocumentSequence.fdseq", "<FixedDocumentSequence/>"}, {"Documents/1/Pages/1.fpage", page}});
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
        // Parsed, then walked: 40,000 elements of the tree.
        {"lines.svg", IMPORT_FORMAT_SVG, [](const fs::path &p) { writeSvg(p, 40000); }},
        {"board.gbr", IMPORT_FORMAT_GERBER, [](const fs::path &p) { writeGerber(p, 20000); }},
        {"rows.csv", IMPORT_FORMAT_CSV, [](const fs::path &p) { writeRows(p, 60000, false); }},
        {"cloud.xyz", IMPORT_FORMAT_XYZ, [](const fs::path &p) { writeRows(p, 60000, true); }},
        {"part.gcode", IMPORT_FORMAT_GCODE, [](const fs::path &p) { writeProgram(p, 20000); }},
        // Two passes over the text.
        {"strip.obj", IMPORT_FORMAT_OBJ, [](const fs::path &p) { writeObj(p, 40000); }},
        {"strip.off", IMPORT_FORMAT_OFF, [](const fs::path &p) { writeOff(p, 40000); }},
        {"strip.ply", IMPORT_FORMAT_PLY, [](const fs::path &p) { writePly(p, 40000, false); }},
        {"binary.ply", IMPORT_FORMAT_PLY, [](const fs::path &p) { writePly(p, 40000, true); }},
        {"strip.rwx", IMPORT_FORMAT_RWX, [](const fs::path &p) { writeRwx(p, 40000); }},
        // Vertices and faces of four objects.
        {"strips.3ds", IMPORT_FORMAT_3DS, [](const fs::path &p) { write3ds(p, 4, 20000); }},
        {"strip.3mf", IMPORT_FORMAT_3MF, [](const fs::path &p) { write3mf(p, 30000); }},
        // Unpacked (2.2 MB of text), parsed, then laid down.
        {"package.3mf", IMPORT_FORMAT_3MF, [](const fs::path &p) { write3mfPackage(p, 30000); }},
        // The mesh library's reading steps, then its scene laid down.
        {"library.stl", IMPORT_FORMAT_MESH_LIBRARY, [](const fs::path &p) { writeTextStl(p, 40000); }},
        {"stripes.png", IMPORT_FORMAT_IMAGE, [](const fs::path &p) { writePicture(p); }},
        // Decoded block by block as the decoders read the file.
        {"noise.png", IMPORT_FORMAT_IMAGE, [](const fs::path &p) { writeNoise(p, wxBITMAP_TYPE_PNG); }},
        {"noise.jpg", IMPORT_FORMAT_IMAGE, [](const fs::path &p) { writeNoise(p, wxBITMAP_TYPE_JPEG); }},
        {"noise.tif", IMPORT_FORMAT_IMAGE, [](const fs::path &p) { writeNoise(p, wxBITMAP_TYPE_TIFF); }},
        {"noise.bmp", IMPORT_FORMAT_IMAGE, [](const fs::path &p) { writeNoise(p, wxBITMAP_TYPE_BMP); }},
        // Decoded by the engine's own decoders: the codes of a GIF as they
        // are unpacked, the samples of a PNM, the scans of a JPEG in several
        // scans and the rows of one in four-channel colour.
        {"noise.gif", IMPORT_FORMAT_IMAGE, [](const fs::path &p) { writeBytes(p, skrvtest::gifOf(noise())); }},
        {"noise.ppm", IMPORT_FORMAT_IMAGE, [](const fs::path &p) { writeNoise(p, wxBITMAP_TYPE_PNM); }},
        {"plain.ppm", IMPORT_FORMAT_IMAGE, [](const fs::path &p) { writeBytes(p, pnmOf(noise(), '3')); }},
        {"wide.jpg", IMPORT_FORMAT_IMAGE, &writeWideProgressive},
        {"cmyk.jpg", IMPORT_FORMAT_IMAGE,
         [](const fs::path &p) { writeBytes(p, skrvtest::jpegOf(noise(), skrvtest::jpegKind::cmyk)); }},
        // Unpacked (about 3 MB of page), parsed, then walked.
        {"page.xps", IMPORT_FORMAT_XPS, [](const fs::path &p) { writeXps(p, 50000); }},
        {"layers.cli", IMPORT_FORMAT_CLI, [](const fs::path &p) { writeLayers(p, 3000); }},
    };
    // Row files are read as plain coordinates; pictures become dots in
    // three layers, one per 0.1 mm pixel of a pen with a 0.1 mm spot.
    importOptions().csvSeparator = ';';
    const imageImportSettings pictureSettings = currentImageImportSettings();
    imageImportSettings &picture = currentImageImportSettings();
    picture.flags = IMAGE_IMPORT_AS_POINT_CLOUD;
    picture.penIndex = 0;
    picture.layerCount = 3;
    (*project->penLists[0])[0]->spotSize = 1000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        importOptions().csvFormat = c.format == IMPORT_FORMAT_XYZ ? CSV_XYZ_CLOUD : CSV_XY_GEOMETRY;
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
    currentImageImportSettings() = pictureSettings;
}

// A picture decoded while watched is the picture decoded unwatched, and
// the same as the toolkit's own decoder makes of the file (JPEG, GIF and
// PNM pictures are decoded by the engine itself, reporting as they go):
// colour and grey, JPEG pictures in several scans and in four-channel
// colour (inverted samples behind Adobe's marker, plain ones, YCCK).
TEST_F(ImportStopTest, WatchedPicturesDecodeToTheToolkitsPixels) {
    const fs::path grey = dir / "grey.jpg";
    {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxInitAllImageHandlers();
        wxImage image(301, 203, false);
        for (int y = 0; y < 203; ++y)
            for (int x = 0; x < 301; ++x) image.SetRGB(x, y, (unsigned char)(x * 7 + y), (unsigned char)(y * 3), 90);
        image.ConvertToGreyscale().SaveFile(wxString::FromUTF8(grey.c_str()), wxBITMAP_TYPE_JPEG);
    }
    using skrvtest::jpegKind;
    using skrvtest::jpegOf;
    writeBytes(dir / "noise.gif", skrvtest::gifOf(noise()));
    writeBytes(dir / "grey.pgm", pnmOf(noise(), '5'));
    writeBytes(dir / "plain.pgm", pnmOf(noise(), '2'));
    writeBytes(dir / "plain.ppm", pnmOf(noise(), '3'));
    writeBytes(dir / "progressive.jpg", jpegOf(noise(), jpegKind::progressive));
    writeWideProgressive(dir / "wide.jpg");
    writeBytes(dir / "cmyk.jpg", jpegOf(noise(), jpegKind::cmyk));
    writeBytes(dir / "plain-cmyk.jpg", jpegOf(noise(), jpegKind::cmykNoMarker));
    writeBytes(dir / "ycck.jpg", jpegOf(noise(), jpegKind::ycck));
    const struct {
        const char *name;
        wxBitmapType type;
    } cases[] = {{"noise.jpg", wxBITMAP_TYPE_JPEG},      {"noise.png", wxBITMAP_TYPE_PNG},
                 {"noise.tif", wxBITMAP_TYPE_TIFF},      {"noise.bmp", wxBITMAP_TYPE_BMP},
                 {"grey.jpg", wxBITMAP_TYPE_JPEG},       {"noise.gif", wxBITMAP_TYPE_GIF},
                 {"noise.ppm", wxBITMAP_TYPE_PNM},       {"grey.pgm", wxBITMAP_TYPE_PNM},
                 {"plain.pgm", wxBITMAP_TYPE_PNM},       {"plain.ppm", wxBITMAP_TYPE_PNM},
                 {"progressive.jpg", wxBITMAP_TYPE_JPEG}, {"wide.jpg", wxBITMAP_TYPE_JPEG},
                 {"cmyk.jpg", wxBITMAP_TYPE_JPEG},       {"plain-cmyk.jpg", wxBITMAP_TYPE_JPEG},
                 {"ycck.jpg", wxBITMAP_TYPE_JPEG}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        if (!fs::exists(file)) writeNoise(file, c.type);
        const wxString path = wxString::FromUTF8(file.c_str());
        wxImage toolkit;
        ASSERT_TRUE(toolkit.LoadFile(path, c.type));
        wxImage plain, watched;
        ASSERT_EQ(loadImageFile(path, plain), RUVO_OK);
        std::vector<uint64_t> told;
        ASSERT_EQ(loadImageFile(path, watched,
                                [&](uint64_t done, uint64_t total) {
                                    EXPECT_LE(done, total);
                                    if (!told.empty()) {
                                        EXPECT_GE(done, told.back());
                                    }
                                    told.push_back(done);
                                    return true;
                                }),
                  RUVO_OK);
        EXPECT_GE(told.size(), 3u);
        for (const wxImage *picture : {&plain, &watched}) {
            ASSERT_EQ(picture->GetWidth(), toolkit.GetWidth());
            ASSERT_EQ(picture->GetHeight(), toolkit.GetHeight());
            EXPECT_EQ(memcmp(picture->GetData(), toolkit.GetData(), size_t(toolkit.GetWidth()) * toolkit.GetHeight() * 3), 0);
        }
    }
}

}  // namespace
