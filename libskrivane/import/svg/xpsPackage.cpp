// XPS packages: one part read from the zip archive with its size checked
// against the archive, the page walked like an SVG drawing, and resource
// dictionaries of path geometries.
#include <strings.h>
#include <wx/msgdlg.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "import/importHelpers.h"
#include "import/svg/svg.h"
#include "import/svg/svgXml.h"
#include "import/svg/xps.h"
#include "model/elements/entityBase.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"

namespace {

// Deflate expands at most about 1032 times; a larger claim is a lie.
constexpr uint64_t DEFLATE_MAX_RATIO = 1100;
// Room made for a part before its bytes have come: a lying size costs no
// more than this.
constexpr uint64_t ZIP_ROOM_AHEAD = uint64_t(16) << 20;
// Unpacked bytes between two reports of a watched unpacking.
constexpr uint64_t ZIP_REPORT_BYTES = uint64_t(1) << 20;
// The part of a package's import that unpacks its page.
constexpr double XPS_UNPACKED_SHARE = 0.25;

wxString partName(wxString name) {
    name.Replace("\\", "/");
    while (name.StartsWith("/")) name.Remove(0, 1);
    return name;
}

bool named(const svgXmlNode &n, const char *name) { return strcasecmp(n.name.c_str(), name) == 0; }

void readDictionary(const svgXmlNode &dict, xpsResourceMap &map) {
    // The resources together are held to one import's points.
    importPointBudget budget;
    for (const auto &child : dict.children) {
        if (!named(*child, "PathGeometry")) {
            printf("Unknown resource token %.200s found!\n", child->name.c_str());
            continue;
        }
        const std::string *key = child->attribute("x:Key");
        const std::string *figures = child->attribute("Figures");
        if (!key || key->empty() || !figures || map.geometries.count(*key)) continue;
        entityBase holder(nullptr, nullptr, nullptr);
        uint32_t capacity = 0;
        svgPathState state;
        if (parseSVGPathData(&holder, figures->c_str(), state, 0, 0, nullptr, &capacity, true, budget) != RUVO_OK) break;
        flagLastPoint(&holder, DRVX_POINT_LAST);
        if (holder.pointCount > 0) map.geometries[*key].assign(holder.geometry, holder.geometry + holder.pointCount);
    }
}

bool fillsWithPicture(const svgXmlNode &node) {
    for (const auto &child : node.children) {
        if (named(*child, "Path.Fill") && fillsWithPicture(*child)) return true;
        if (named(*child, "ImageBrush") && child->attribute("ImageSource")) return true;
    }
    return false;
}

}  // namespace

void loadXPSImageBrush(const svgXmlNode &path, engineInitData *engine, bool *imageWarningShown) {
    if (*imageWarningShown || !fillsWithPicture(path)) return;
    *imageWarningShown = true;
    ruvoMessageBox(nullptr, isMessageBoxEnabled(engine),
                   translate("At least one embedded image could not be loaded successfully, the imported data may be "
                             "incomplete!"),
                   translate("Error"), wxOK | wxICON_ERROR);
}

int readZipEntry(const wxString &packagePath, const wxString &entryName, std::string *out,
                 const zipUnpackWatch &watch) {
    const wxString wanted = partName(entryName);
    return readFirstZipEntry(
        packagePath, [&](const wxString &name) { return partName(name).CmpNoCase(wanted) == 0; }, out, watch);
}

int readFirstZipEntry(const wxString &packagePath, const std::function<bool(const wxString &)> &wanted,
                      std::string *out, const zipUnpackWatch &watch) {
    wxLogNull quiet;
    wxFFileInputStream file(packagePath);
    if (!file.IsOk()) return RUVO_ERROR_READ_FILE;
    const wxFileOffset archiveSize = file.GetLength();
    wxZipInputStream zip(file);
    if (!zip.IsOk()) return RUVO_ERROR_READ_FILE;
    std::unique_ptr<wxZipEntry> entry;
    while (entry.reset(zip.GetNextEntry()), entry) {
        if (!wanted(entry->GetName(wxPATH_UNIX))) continue;
        // No part holds more than deflate makes of the bytes it takes up
        // in the archive, nor more than the cap.
        uint64_t limit = XPS_MAX_PART_BYTES;
        if (archiveSize > 0) limit = std::min(limit, uint64_t(archiveSize) * DEFLATE_MAX_RATIO);
        const wxFileOffset packed = entry->GetCompressedSize();
        if (packed > 0) {
            if (archiveSize > 0 && packed > archiveSize) return RUVO_ERROR_READ_FILE;
            limit = std::min(limit, uint64_t(packed) * DEFLATE_MAX_RATIO);
        }
        const wxFileOffset declared = entry->GetSize();
        if (declared > 0 && uint64_t(declared) > limit) return RUVO_ERROR_OUT_OF_RANGE;
        if (!zip.OpenEntry(*entry)) return RUVO_ERROR_READ_FILE;
        // Without a declared size the archive's bytes passed tell how far
        // the unpacking has come.
        const uint64_t total = declared > 0 ? uint64_t(declared) : uint64_t(std::max<wxFileOffset>(archiveSize, 1));
        auto done = [&]() -> uint64_t {
            if (declared > 0) return out->size();
            const wxFileOffset at = file.TellI();
            return at > 0 ? std::min(uint64_t(at), total) : 0;
        };
        try {
            out->clear();
            // The declared size is only a claim until the bytes have come:
            // room for more of them is made as they arrive.
            if (declared > 0) out->reserve(size_t(std::min<uint64_t>(uint64_t(declared), ZIP_ROOM_AHEAD)));
            if (watch && !watch(0, total)) return RUVO_ERROR_STOPPED;
            char buffer[65536];
            uint64_t sinceReport = 0;
            for (;;) {
                zip.Read(buffer, sizeof buffer);
                const size_t n = zip.LastRead();
                if (n == 0) break;
                if (out->size() + n > limit) return RUVO_ERROR_OUT_OF_RANGE;
                // A part that unpacks to more than it declares is damaged.
                if (declared > 0 && out->size() + n > uint64_t(declared)) return RUVO_ERROR_READ_FILE;
                out->append(buffer, n);
                sinceReport += n;
                if (watch && sinceReport >= ZIP_REPORT_BYTES) {
                    sinceReport = 0;
                    if (!watch(done(), total)) return RUVO_ERROR_STOPPED;
                }
            }
        } catch (...) {
            return RUVO_ERROR_NO_MEMORY;
        }
        if (zip.GetLastError() != wxSTREAM_EOF && zip.GetLastError() != wxSTREAM_NO_ERROR) return RUVO_ERROR_READ_FILE;
        // Cut short: fewer bytes than declared.
        if (declared > 0 && out->size() != uint64_t(declared)) return RUVO_ERROR_READ_FILE;
        if (watch && !watch(total, total)) return RUVO_ERROR_STOPPED;
        return RUVO_OK;
    }
    return RUVO_ERROR_READ_FILE;
}

void readXPSPageResources(const svgXmlNode &resources, xpsResourceMap &map) {
    for (const auto &dict : resources.children) {
        if (!named(*dict, "ResourceDictionary")) continue;
        const std::string *source = dict->attribute("Source");
        if (!source) {
            readDictionary(*dict, map);
            continue;
        }
        if (map.packagePath.empty()) continue;
        std::string text;
        if (readZipEntry(map.packagePath, wxString::FromUTF8(source->c_str()), &text) != RUVO_OK) continue;
        std::unique_ptr<svgXmlNode> root;
        if (parseSVGXml(text.data(), text.size(), &root) != RUVO_OK || !named(*root, "ResourceDictionary")) continue;
        readDictionary(*root, map);
    }
}

int appendXPSResource(const xpsResourceMap &map, const std::string &key, entityBase *e, const drvx_matrix *matrix,
                      uint32_t *capacity) {
    const auto found = map.geometries.find(key);
    if (found == map.geometries.end()) return RUVO_OK;
    for (const drvx_point &p : found->second) {
        if (!appendTransformedPoint(e, p.x, p.y, p.z, matrix, capacity)) return RUVO_ERROR_NO_MEMORY;
        if (p.flags & DRVX_POINT_LAST) flagLastPoint(e, DRVX_POINT_LAST);
    }
    return RUVO_OK;
}

int importXPS(const importContext &ctx, const wxString &path, importElementList &list, const void *blob,
              uint32_t blobSize) {
    std::string page;
    zipUnpackWatch watch;
    if (ctx.progress)
        watch = [&ctx](uint64_t done, uint64_t total) { return importPassGoesOn(ctx, 0, XPS_UNPACKED_SHARE, done, total); };
    const int code = readZipEntry(path, "Documents/1/Pages/1.fpage", &page, watch);
    if (code != RUVO_OK) return code;
    // The page's text reports from its own start, after the unpacking.
    importContext rest = ctx;
    std::unique_ptr<importProgressShare> share;
    if (ctx.progress) {
        share = std::make_unique<importProgressShare>(ctx.progress, XPS_UNPACKED_SHARE, 1);
        rest.progress = share.get();
    }
    return importSVGText(rest, path, page.data(), page.size(), list, blob, blobSize, true, path);
}
