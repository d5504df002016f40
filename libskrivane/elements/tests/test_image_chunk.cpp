// Image elements in project files: light-table images, scanner bitmaps and
// coloured scanner bitmaps saved and loaded with their pictures and
// settings, the raw and the older two-point forms, and damaged or hostile
// image blocks, which leave the element without a picture.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "drvx/drvx_matrix.h"
#include "elements/entityScannerBitmap.h"
#include "entityTestEnv.h"
#include "model/elements/entityChunkFormat.h"
#include "model/files/drvxProject.h"
#include "model/files/projectChunkIO.h"
#include "ruvo_util.h"
#include "skrvtest/msgbox.h"

namespace {

using bytes = std::vector<uint8_t>;

// Layout of the image block behind the element body.
constexpr size_t BLOCK_HEADER = 16;
constexpr size_t IMAGE_HEADER = 32;

// A picture of random bytes of the given number of levels (few levels
// pack well, 256 do not pack at all).
wxImage pattern(int w, int h, unsigned seed, unsigned levels = 256) {
    wxImage image(w, h, false);
    std::mt19937 random(seed);
    unsigned char *data = image.GetData();
    for (size_t i = 0; i < size_t(w) * h * 3; ++i)
        data[i] = static_cast<unsigned char>(random() % levels * (256 / levels));
    return image;
}

bytes pixelsOf(const wxImage &image) {
    return bytes(image.GetData(), image.GetData() + size_t(image.GetWidth()) * image.GetHeight() * 3);
}

bytes pictureOf(const entityImage *e) {
    std::unique_ptr<wxImage> picture(e->copyOriginalImage());
    return picture ? pixelsOf(*picture) : bytes();
}

// The top-level chunks of a project file (after the 12-byte form header).
struct fileChunk {
    std::string tag;
    size_t at;  // offset of the chunk header
    uint32_t length;
};
std::vector<fileChunk> chunksOf(const bytes &file) {
    std::vector<fileChunk> out;
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t length = ruvo_util_get_be32(&file[at + 4]);
        out.push_back({std::string(reinterpret_cast<const char *>(&file[at]), 4), at, length});
        at += 8 + length;
    }
    return out;
}

class ImageChunkTest : public entitytest::TreeTest {
  protected:
    // A coloured bitmap without colour pens says so when it renders.
    skrvtest::MessageBoxRecorder boxes;

    template <typename T>
    T *imageOf(entityGroup *group, const wxImage &picture) {
        auto *e = new T(nullptr, project, group);
        e->record.pens[0] = 0;
        e->pixelsPerMm = 10.0;
        EXPECT_EQ(e->setImage(new wxImage(picture), false), RUVO_OK);
        group->addChild(e, nullptr, false, false);
        return e;
    }

    static bytes save(projectData *p) {
        drvxProject writer(nullptr);
        bytes out;
        EXPECT_EQ(writer.writeProjectFile(p, PROJECT_SAVE_ALL, &out), RUVO_OK);
        return out;
    }
    int load(const bytes &file) {
        root()->removeAllChildren(true);
        drvxProject reader(nullptr);
        return reader.readProjectFile(file.data(), file.size(), "memory", project, root(), false, false, false, true,
                                      false, true);
    }

    // A file holding only the element chunks of one image element: the
    // element's chunk as the writer makes it, then changed by edit.
    bytes fileWith(entityImage *e, const std::function<void(bytes &chunk)> &edit) {
        bytes chunk;
        chunkWriter w(&chunk);
        e->writeChunk(w, nullptr);
        if (edit) edit(chunk);
        root()->removeAllChildren(true);
        bytes file = save(project);  // settings and pens, no elements
        file.insert(file.end(), chunk.begin(), chunk.end());
        ruvo_util_put_be32(file.data() + 4, static_cast<uint32_t>(file.size() - 8));
        return file;
    }

    // Where the image block of a chunk written by the writer begins.
    static size_t imageBlockAt(const bytes &chunk) {
        const size_t record = 8 + BLOCK_HEADER + ruvo_util_get_be32(&chunk[8 + 4]);
        return record + BLOCK_HEADER + ruvo_util_get_be32(&chunk[record + 4]);
    }
    static void setChunkLength(bytes &chunk) { ruvo_util_put_be32(chunk.data() + 4, uint32_t(chunk.size() - 8)); }
};

// What an image element keeps across a save.
struct imageState {
    int type;
    wxString name;
    uint32_t flags;
    int32_t brightness, contrast, gamma;
    uint8_t red, green, blue;
    std::vector<drvx_point> geometry;
    double matrix[16];
    wxSize pictureSize;
};

imageState stateOf(const entityImage *e) {
    imageState s{e->type,
                 e->name,
                 e->imageFlags,
                 e->brightness,
                 e->contrast,
                 e->gamma,
                 e->redFactor,
                 e->greenFactor,
                 e->blueFactor,
                 {},
                 {},
                 e->getPictureSize()};
    for (uint32_t i = 0; i < e->pointCount; ++i) s.geometry.push_back(e->geometry[i]);
    for (int i = 0; i < 16; ++i) s.matrix[i] = e->matrix ? e->matrix->e[i] : 0.0;
    return s;
}

void expectSameState(const imageState &a, const imageState &b, const std::string &what) {
    EXPECT_EQ(a.type, b.type) << what;
    EXPECT_EQ(a.name, b.name) << what;
    EXPECT_EQ(a.flags, b.flags) << what;
    EXPECT_EQ(a.brightness, b.brightness) << what;
    EXPECT_EQ(a.contrast, b.contrast) << what;
    EXPECT_EQ(a.gamma, b.gamma) << what;
    EXPECT_EQ(a.red, b.red) << what;
    EXPECT_EQ(a.green, b.green) << what;
    EXPECT_EQ(a.blue, b.blue) << what;
    EXPECT_EQ(a.pictureSize, b.pictureSize) << what;
    ASSERT_EQ(a.geometry.size(), b.geometry.size()) << what;
    for (size_t i = 0; i < a.geometry.size(); ++i) {
        EXPECT_NEAR(a.geometry[i].x, b.geometry[i].x, 1e-4) << what << " point " << i;
        EXPECT_NEAR(a.geometry[i].y, b.geometry[i].y, 1e-4) << what << " point " << i;
        EXPECT_EQ(a.geometry[i].flags, b.geometry[i].flags) << what << " point " << i;
    }
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.matrix[i], b.matrix[i], 1e-6) << what << " matrix " << i;
}

}  // namespace

namespace {

TEST_F(ImageChunkTest, EveryImageKindComesBackWithItsPictureAndSettings) {
    // One of each kind at the top level, each with its own picture and
    // settings, placed, scaled and turned; a scanner bitmap inside a group.
    auto *light = imageOf<entityImage>(root(), pattern(37, 23, 1));
    light->imageFlags = ENTITY_IMAGE_FLAG_INVERT | ENTITY_IMAGE_FLAG_KEEP_HEIGHT;
    light->brightness = -20;
    light->contrast = 15;
    light->gamma = -3;
    light->redFactor = uint8_t(-5);
    light->greenFactor = 7;
    light->blueFactor = 100;
    light->name = "Backdrop";
    drvx_matrix_translate(light->matrix, 12.5, -4.25, 0.0);

    auto *scanner = imageOf<entityScannerBitmap>(root(), pattern(16, 40, 2));
    scanner->imageFlags =
        ENTITY_IMAGE_MODE_BLACK_WHITE | ENTITY_IMAGE_FLAG_BIDIRECTIONAL | ENTITY_IMAGE_FLAG_BOTTOM_TO_TOP;
    scanner->brightness = 100;
    scanner->contrast = -100;
    scanner->gamma = 42;
    scanner->blueFactor = uint8_t(-100);
    const drvx_vector3d origin{0, 0, 0};
    drvx_matrix_scale(scanner->matrix, 2.0, 0.5, 1.0);
    drvx_matrix_rotate(scanner->matrix, &origin, 0.0, 0.0, 20.0);

    auto *colour = imageOf<entityColourScannerBitmap>(root(), pattern(9, 9, 3));
    colour->imageFlags = ENTITY_IMAGE_FLAG_NO_LINE_INCREMENT;
    colour->redFactor = 1;
    colour->contrast = 9;
    drvx_matrix_translate(colour->matrix, -30.0, 30.0, 0.0);

    entityGroup *group = new entityGroup(nullptr, project, root(), true);
    group->name = "Holder";
    root()->addChild(group, nullptr, false, false);
    auto *inner = imageOf<entityScannerBitmap>(group, pattern(5, 3, 4));
    inner->imageFlags = ENTITY_IMAGE_MODE_FLOYD_STEINBERG;
    refreshTree(root());

    std::vector<entityImage *> saved = {light, scanner, colour, inner};
    std::vector<imageState> before;
    std::vector<bytes> pictures;
    for (entityImage *e : saved) {
        // Rendered, as a loaded element is: a turned element's rendering widens its first two points.
        ASSERT_EQ(e->updateRendering(false, true), RUVO_OK);
        before.push_back(stateOf(e));
        pictures.push_back(pictureOf(e));
        ASSERT_FALSE(pictures.back().empty());
    }

    // Through a file on disk, as the editor saves: the chunks carry their tags.
    const std::string path = modeltest::homePath("images.skrvp");
    drvxProject io(nullptr);
    ASSERT_EQ(io.saveProject(wxString::FromUTF8(path.c_str()), project, PROJECT_SAVE_ALL), RUVO_OK);
    std::vector<std::string> tags;
    for (const fileChunk &c : chunksOf(modeltest::readBytes(path))) tags.push_back(c.tag);
    for (const char *tag : {"LTIM", "SCBM", "CSCB", "ENTG"})
        EXPECT_NE(std::find(tags.begin(), tags.end(), tag), tags.end()) << tag;

    root()->removeAllChildren(true);
    ASSERT_EQ(io.loadProject(wxString::FromUTF8(path.c_str()), project, root(), false, false, false, true, false, true),
              RUVO_OK);
    ASSERT_EQ(root()->children.size(), 4u);
    entityGroup *holder = asGroup(root()->children[3]);
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->children.size(), 1u);
    const std::vector<entityBase *> loaded = {root()->children[0], root()->children[1], root()->children[2],
                                              holder->children[0]};
    const char *names[] = {"light-table image", "scanner bitmap", "coloured scanner bitmap", "bitmap in a group"};
    for (size_t i = 0; i < loaded.size(); ++i) {
        entityImage *e = dynamic_cast<entityImage *>(loaded[i]);
        ASSERT_NE(e, nullptr) << names[i];
        expectSameState(stateOf(e), before[i], names[i]);
        EXPECT_EQ(pictureOf(e), pictures[i]) << names[i];
        ASSERT_NE(e->getUiParameters(), nullptr) << names[i];
        EXPECT_NE(e->getUiParameters()->smallIcon, nullptr) << names[i];
        EXPECT_EQ(e->parent, i == 3 ? static_cast<entityBase *>(holder) : root()) << names[i];
    }
    EXPECT_NE(dynamic_cast<entityColourScannerBitmap *>(loaded[2]), nullptr);
    EXPECT_EQ(dynamic_cast<entityScannerBitmap *>(loaded[0]), nullptr);
    EXPECT_EQ(loaded[1]->getUiParameters()->name, "Scanner Bitmap");
    EXPECT_EQ(loaded[2]->getUiParameters()->name, "Coloured Scanner Bitmap");
    // The resolution is not stored: a light-table image renders at 30 pixels per mm again.
    EXPECT_DOUBLE_EQ(dynamic_cast<entityImage *>(loaded[0])->pixelsPerMm, 30.0);
    // The loaded picture is rendered at the element's size.
    auto rendered = dynamic_cast<entityImage *>(loaded[0])->getRenderedImage();
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->GetWidth(), roundPixels(37 / 10.0 * 30.0));
}

TEST_F(ImageChunkTest, RawPicturesAndTwoPointBodiesAreRead) {
    const wxImage picture = pattern(11, 7, 5);
    auto *e = imageOf<entityScannerBitmap>(root(), picture);
    e->brightness = -1;
    refreshTree(root());
    const imageState before = stateOf(e);

    // The raw form: compressed size 0 and the RGB bytes themselves.
    const bytes raw = fileWith(e, [&](bytes &chunk) {
        const size_t block = imageBlockAt(chunk);
        chunk.resize(block + BLOCK_HEADER + IMAGE_HEADER);
        ruvo_util_put_be32(&chunk[block + 4], uint32_t(IMAGE_HEADER + 11 * 7 * 3));
        ruvo_util_put_be32(&chunk[block + BLOCK_HEADER + 24], 0);
        const bytes pixels = pixelsOf(picture);
        chunk.insert(chunk.end(), pixels.begin(), pixels.end());
        setChunkLength(chunk);
    });
    ASSERT_EQ(load(raw), RUVO_OK);
    ASSERT_EQ(root()->children.size(), 1u);
    auto *back = dynamic_cast<entityScannerBitmap *>(root()->children[0]);
    ASSERT_NE(back, nullptr);
    expectSameState(stateOf(back), before, "raw");
    EXPECT_EQ(pictureOf(back), pixelsOf(picture));

    // An older body with two points: points 2 and 3 repeat them, marked as the picture's corners.
    e = imageOf<entityScannerBitmap>(root(), picture);
    setGeometry(e, {{1, 2, 0, 0}, {5, -3, 0, 0}});
    const bytes old = fileWith(e, nullptr);
    ASSERT_EQ(load(old), RUVO_OK);
    ASSERT_EQ(root()->children.size(), 1u);
    back = dynamic_cast<entityScannerBitmap *>(root()->children[0]);
    ASSERT_EQ(back->pointCount, 4u);
    EXPECT_DOUBLE_EQ(back->geometry[2].x, 1.0);
    EXPECT_DOUBLE_EQ(back->geometry[3].y, -3.0);
    EXPECT_EQ(back->geometry[2].flags, 0x20u);
    EXPECT_EQ(back->geometry[3].flags, 0x20u);
    ASSERT_NE(back->output, nullptr);
    EXPECT_DOUBLE_EQ(back->output[3].x, 5.0);
    EXPECT_EQ(pictureOf(back), pixelsOf(picture));
}

TEST_F(ImageChunkTest, DamagedImageBlocksLeaveTheElementWithoutItsPicture) {
    const wxImage picture = pattern(20, 10, 6, 4);
    struct damage {
        const char *what;
        std::function<void(bytes &chunk, size_t block)> edit;
    };
    auto setHeader = [](size_t field, uint32_t value) {
        return [=](bytes &c, size_t block) { ruvo_util_put_be32(&c[block + BLOCK_HEADER + field], value); };
    };
    auto cutAt = [this](size_t keep) {
        return [=](bytes &c, size_t block) {
            c.resize(block + keep);
            setChunkLength(c);
        };
    };
    const damage cases[] = {
        {"cut in the block header", cutAt(8)},
        {"cut in the image header", cutAt(BLOCK_HEADER + 20)},
        {"cut in the archive", cutAt(BLOCK_HEADER + IMAGE_HEADER + 40)},
        {"65535 x 65535 pixels claimed",
         [&](bytes &c, size_t block) {
             setHeader(0, 65535)(c, block);
             setHeader(4, 65535)(c, block);
         }},
        {"a picture of no pixels", setHeader(0, 0)},
        {"32 bits per pixel", setHeader(8, 32)},
        {"a compressed size beyond the chunk", setHeader(24, 0x7FFFFFF0)},
        {"a block length beyond the chunk",
         [](bytes &c, size_t block) { ruvo_util_put_be32(&c[block + 4], 1u << 30); }},
        {"a block length shorter than its header",
         [](bytes &c, size_t block) { ruvo_util_put_be32(&c[block + 4], 4); }},
        {"raw pixels the chunk does not hold", setHeader(24, 0)},
        {"more pixels than the archive can hold",
         [&](bytes &c, size_t block) {
             setHeader(0, 4000)(c, block);
             setHeader(4, 4000)(c, block);
         }},
        {"an archive of garbage",
         [](bytes &c, size_t block) {
             for (size_t i = block + BLOCK_HEADER + IMAGE_HEADER; i < c.size(); ++i) c[i] = uint8_t(i * 37);
         }},
        {"a damaged deflate stream",
         [](bytes &c, size_t block) {
             const size_t data = block + BLOCK_HEADER + IMAGE_HEADER + 40;  // behind the entry's local header
             for (size_t i = data; i < data + 16 && i < c.size(); ++i) c[i] ^= 0x5A;
         }},
    };
    for (const damage &d : cases) {
        auto *e = imageOf<entityImage>(root(), picture);
        e->brightness = 33;
        refreshTree(root());
        const bytes file = fileWith(e, [&](bytes &chunk) { d.edit(chunk, imageBlockAt(chunk)); });
        ASSERT_EQ(load(file), RUVO_OK) << d.what;
        // The element is there, at its place, without a picture, rendering or icon.
        ASSERT_EQ(root()->children.size(), 1u) << d.what;
        auto *back = dynamic_cast<entityImage *>(root()->children[0]);
        ASSERT_NE(back, nullptr) << d.what;
        EXPECT_FALSE(back->hasPicture()) << d.what;
        EXPECT_FALSE(back->getRenderedImage()) << d.what;
        EXPECT_EQ(back->pointCount, 4u) << d.what;
        EXPECT_EQ(back->getUiParameters()->smallIcon, nullptr) << d.what;
    }

    // A picture that does not pack is stored as it is: one changed byte
    // only shows in the entry's checksum.
    auto *stored = imageOf<entityImage>(root(), pattern(20, 10, 7));
    const bytes flipped =
        fileWith(stored, [](bytes &chunk) { chunk[imageBlockAt(chunk) + BLOCK_HEADER + IMAGE_HEADER + 300] ^= 1; });
    ASSERT_EQ(load(flipped), RUVO_OK);
    ASSERT_EQ(root()->children.size(), 1u);
    EXPECT_FALSE(dynamic_cast<entityImage *>(root()->children[0])->hasPicture());

    // A bitmap in a group whose chunk ends inside its record is still
    // added to the group, without anything of its own.
    root()->removeAllChildren(true);
    entityGroup *holder = new entityGroup(nullptr, project, root(), true);
    root()->addChild(holder, nullptr, false, false);
    imageOf<entityScannerBitmap>(holder, picture);
    refreshTree(root());
    bytes file = save(project);
    const auto chunks = chunksOf(file);
    const auto group = std::find_if(chunks.begin(), chunks.end(), [](const fileChunk &c) { return c.tag == "ENTG"; });
    ASSERT_NE(group, chunks.end());
    // The group's own "DATA" chunk, then the bitmap's "SCBM": cut it 100 bytes into its body.
    const size_t scbm = group->at + 8 + 8 + ruvo_util_get_be32(&file[group->at + 8 + 4]);
    ASSERT_EQ(std::string(reinterpret_cast<const char *>(&file[scbm]), 4), "SCBM");
    ruvo_util_put_be32(&file[scbm + 4], 100);
    const size_t cut = ruvo_util_get_be32(&file[group->at + 4]) - (scbm + 8 + 100 - (group->at + 8));
    file.erase(file.begin() + long(scbm + 8 + 100), file.begin() + long(group->at + 8 + group->length));
    ruvo_util_put_be32(&file[group->at + 4], group->length - uint32_t(cut));
    ruvo_util_put_be32(file.data() + 4, uint32_t(file.size() - 8));
    ASSERT_EQ(load(file), RUVO_OK);
    ASSERT_EQ(root()->children.size(), 1u);
    entityGroup *back = asGroup(root()->children[0]);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->children.size(), 1u);
    EXPECT_EQ(back->children[0]->type, ENTITY_TYPE_SCANNER_BITMAP);
    EXPECT_FALSE(dynamic_cast<entityImage *>(back->children[0])->hasPicture());
    root()->removeAllChildren(true);

    // The chunk reader itself answers 0 for each of them.
    auto *e = imageOf<entityScannerBitmap>(root(), picture);
    bytes chunk;
    chunkWriter w(&chunk);
    e->writeChunk(w, nullptr);
    const size_t block = imageBlockAt(chunk);
    for (size_t keep : {size_t(0), size_t(30), block - 8, block + 10, block + BLOCK_HEADER + IMAGE_HEADER + 3,
                        block + BLOCK_HEADER + IMAGE_HEADER + 100}) {
        entityScannerBitmap reader(nullptr, project, nullptr);
        chunkCursor in(chunk.data() + 8, keep);
        int ok = -1;
        EXPECT_LE(reader.readChunk(in, &ok, project, nullptr), keep);
        EXPECT_EQ(ok, 0) << keep;
        EXPECT_FALSE(reader.hasPicture()) << keep;
    }
    entityScannerBitmap reader(nullptr, project, nullptr);
    chunkCursor whole(chunk.data() + 8, chunk.size() - 8);
    int ok = 0;
    EXPECT_EQ(reader.readChunk(whole, &ok, project, nullptr), chunk.size() - 8);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(pictureOf(&reader), pixelsOf(picture));
}

TEST_F(ImageChunkTest, AnElementWithoutPictureIsSavedAndLoadedAsOne) {
    auto *e = new entityImage(nullptr, project, root());
    e->newUiParameters();
    root()->addChild(e, nullptr, false, false);
    e->imageFlags = ENTITY_IMAGE_FLAG_INVERT;
    const uint32_t uid = e->uid;
    const bytes file = save(project);
    ASSERT_EQ(load(file), RUVO_OK);
    ASSERT_EQ(root()->children.size(), 1u);
    auto *back = dynamic_cast<entityImage *>(root()->children[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->hasPicture());
    EXPECT_EQ(back->imageFlags, ENTITY_IMAGE_FLAG_INVERT);
    // Kept, though its read reports no picture, with the uid it was saved with.
    EXPECT_EQ(back->uid, uid);
}

}  // namespace
