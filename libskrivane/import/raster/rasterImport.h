// Picture files into a project: a light-table image, a scanner bitmap, a
// coloured scanner bitmap or a point cloud of laser dots in brightness
// layers. The settings are one process-wide set the dialog edits and the
// next import starts from; they are not saved.
#pragma once

#include <wx/image.h>

#include <cstdint>

#include "elements/imageFile.h"
#include "import/importTypes.h"

class entityBase;

enum : uint32_t {
    IMAGE_IMPORT_AS_POINT_CLOUD = 0x2,
    IMAGE_IMPORT_AS_LIGHT_TABLE = 0x4,
    IMAGE_IMPORT_AS_SCANNER_BITMAP = 0x8,
    IMAGE_IMPORT_AS_COLOUR_BITMAP = 0x10,
    IMAGE_IMPORT_KIND_MASK = 0x1E,
    IMAGE_IMPORT_UPRIGHT = 0x08000000,
    IMAGE_IMPORT_GREYSCALE = 0x10000000,
    IMAGE_IMPORT_KEEP_ASPECT = 0x40000000,
    IMAGE_IMPORT_INVERT = 0x80000000,
};

struct imageImportSettings {
    uint32_t flags = IMAGE_IMPORT_AS_SCANNER_BITMAP | IMAGE_IMPORT_KEEP_ASPECT;
    int32_t resolutionDpi = 100;  // light-table images, 9..10000
    int32_t brightness = 0, contrast = 0, gamma = 0;
    int32_t red = 0, green = 0, blue = 0;
    int32_t rotation = 0;  // 0, 90, 180 or -90; reset whenever the dialog opens
    double cloudWidth = 0.0, cloudHeight = 0.0;  // mm; 0: a tenth of the picture's pixels
    double overlapPercent = 0.0;
    int32_t penIndex = 0;
    int32_t layerCount = 1;
    double layerDistance = 1.0;
    int32_t layerLevels[6] = {95, 70, 75, 75, 75, 90};
};
imageImportSettings &currentImageImportSettings();

// The largest picture a picture import takes, in pixels (e.g. 8192 x 4096,
// 5792 x 5792): decoding it and making it an element takes about a second
// of one core, most of it the first touch of its 100 MB. Pictures up to
// IMAGE_FILE_MAX_PIXELS still load from projects.
constexpr int64_t IMAGE_IMPORT_MAX_PIXELS = int64_t(1) << 25;

// The picture at path through the guarded loader, at most
// IMAGE_IMPORT_MAX_PIXELS: 1, or the loader's code (27 too large, 26 when
// the watch stopped the decoding).
int createImageFromFile(const wxString &path, wxImage &picture, const imageDecodeWatch &watch = nullptr);

// Turns picture into the chosen kind. list is the dispatcher's, its first
// element a fresh primary element with the default pen: a point cloud is
// written into it, the other kinds take its place in the list. picture is
// changed in place, and the element made of it takes its pixels (picture
// is then empty): a picture is never held twice. 1; 4106 cancelled; 11 out of memory; 16 a pen without a spot
// size; 27 a point cloud of more dots than a picture may have; 26 stopped
// by the user between two of its steps (ctx.progress), whose reports begin
// at the share `from` of the import (the decoding had the share before it).
int importImage(const importContext &ctx, wxImage &picture, importElementList &list, double from = 0);

// Appends a dot for every pixel of the u x v picture whose red byte is
// below 128, centred on (a, b) pixels, pitch mm apart, at level mm along Z
// (horizontal) or Y (upright). false when the points cannot be stored.
bool imageToPointCloud(projectData *project, const wxImage &picture, entityBase *element, uint32_t *capacity, int u,
                       int v, int a, int b, double pitch, double level, bool upright);
