// One part of a zip package (XPS documents, 3MF models), and what only XPS
// has: the path geometries of resource dictionaries that paths refer to by key.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "drvx/drvx_types.h"

class entityBase;
struct engineInitData;
struct svgXmlNode;

// Largest part read from a package.
constexpr uint64_t XPS_MAX_PART_BYTES = uint64_t(256) << 20;

// Reads the part entryName (compared without a leading "/" and without
// case) of the package into out. 1; 21 no package or no such part, or a
// damaged one (cut short, more bytes than it declares); 27 a part larger
// than the cap or than the archive could hold; 11.
// Told the bytes unpacked of the bytes to unpack (the part's declared
// size, or the archive's bytes passed of its length when the part declares
// none) between two blocks; false stops the unpacking with 26.
typedef std::function<bool(uint64_t done, uint64_t total)> zipUnpackWatch;
int readZipEntry(const wxString &packagePath, const wxString &entryName, std::string *out,
                 const zipUnpackWatch &watch = nullptr);
// The same for the first entry, in archive order, whose name (with "/"
// separators) wanted accepts.
int readFirstZipEntry(const wxString &packagePath, const std::function<bool(const wxString &)> &wanted,
                      std::string *out, const zipUnpackWatch &watch = nullptr);

// Named geometries of one import, in the file's frame with y mirrored, each
// figure ending with a flagged point.
class xpsResourceMap {
  public:
    explicit xpsResourceMap(const wxString &package) : packagePath(package) {}
    const wxString packagePath;
    std::map<std::string, std::vector<drvx_point>> geometries;
};

// Reads the "ResourceDictionary" below a "FixedPage.Resources" node, given
// inline or in the package part its "Source" names. A dictionary that
// cannot be read adds nothing; earlier entries stay.
void readXPSPageResources(const svgXmlNode &resources, xpsResourceMap &map);
// Appends the geometry of key times matrix to e, its figures kept apart.
// 1, or 11; an unknown key adds nothing.
int appendXPSResource(const xpsResourceMap &map, const std::string &key, entityBase *e, const drvx_matrix *matrix,
                      uint32_t *capacity);

// Pictures that fill a "Path" ("ImageBrush" with an "ImageSource", directly
// or below "Path.Fill") are not imported. The first one of an import says
// so in an error box (when the engine allows boxes) and sets
// *imageWarningShown; later ones pass silently.
void loadXPSImageBrush(const svgXmlNode &path, engineInitData *engine, bool *imageWarningShown);
