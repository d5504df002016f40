// A stand-in for the engine side of the element plug-in interface: element
// objects laid out as the engine lays them out (class pointer, then the
// plug-in record, then an additional element's own fields), a project
// block with the working area of head 0, pens, group children, and the
// plug-in entries resolved from the built library.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "ruvo_dlib.h"
#include "skrv_plugin_api.h"

namespace fakehost {

// An element object: polymorphic like the engine's, so the record sits
// behind a class pointer.
class fakeElement : public entityPluginRecord {
  public:
    explicit fakeElement(int32_t kind) : entityPluginRecord{} {
        type = kind;
        cornerTopLeft = {1e9, -1e9, 0, 0};
        cornerBottomRight = {-1e9, 1e9, 0, 0};
    }
    virtual ~fakeElement() {
        drvx_geom_release(geometry);
        if (output != geometry) drvx_geom_release(output);
    }
    void *object() { return static_cast<void *>(this); }

    // Sets geometry and output to the points (outline already transformed)
    // and the box to their extent.
    void setOutline(const std::vector<drvx_point> &pts) {
        drvx_geom_release(geometry);
        if (output != geometry) drvx_geom_release(output);
        geometry = pts.empty() ? nullptr : drvx_geom_append(nullptr, 0, pts.data(), uint32_t(pts.size()), 0, 0, 0);
        output = pts.empty() ? nullptr : drvx_geom_append(nullptr, 0, pts.data(), uint32_t(pts.size()), 0, 0, 0);
        pointCount = uint32_t(pts.size());
        outputValid = 1;
        double l = 1e300, r = -1e300, t = -1e300, b = 1e300;
        for (const drvx_point &p : pts) {
            l = std::fmin(l, p.x);
            r = std::fmax(r, p.x);
            t = std::fmax(t, p.y);
            b = std::fmin(b, p.y);
        }
        if (!pts.empty()) {
            cornerTopLeft = {l, t, 0, 0};
            cornerBottomRight = {r, b, 0, 0};
        }
    }
    std::vector<drvx_point> points() const {
        return geometry ? std::vector<drvx_point>(geometry, geometry + pointCount) : std::vector<drvx_point>();
    }
};

// An additional element (a hatch): its own fields follow the record.
class fakeAdditional : public fakeElement, public entityAdditionalPluginFields {
  public:
    explicit fakeAdditional(fakeElement *parentElement) : fakeElement(ENTITY_TYPE_ADDITIONAL) {
        generated = 1;
        parent = reinterpret_cast<::entityBase *>(parentElement->object());
        project = parentElement->project;
    }
};

inline ::entityBase *asEngine(fakeElement *e) { return reinterpret_cast<::entityBase *>(e->object()); }
inline fakeElement *fromEngine(::entityBase *e) { return static_cast<fakeElement *>(static_cast<void *>(e)); }

// A project block: the settings record opens it; head 0's working area.
struct fakeProject {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(65536, 0);
    projectData *data() { return reinterpret_cast<projectData *>(bytes.data()); }
    void setWorkingArea(int32_t x, int32_t y, int32_t width, int32_t height) {
        std::memcpy(&bytes[PROJECT_SETTINGS_FIELD_OFFSET_X], &x, 4);
        std::memcpy(&bytes[PROJECT_SETTINGS_FIELD_OFFSET_Y], &y, 4);
        std::memcpy(&bytes[PROJECT_SETTINGS_FIELD_SIZE_X], &width, 4);
        std::memcpy(&bytes[PROJECT_SETTINGS_FIELD_SIZE_Y], &height, 4);
    }
};

// What the host services answer: group children and pens.
struct fakeServices {
    std::map<void *, std::vector<fakeElement *>> children;
    std::map<std::pair<int, int>, std::vector<uint8_t>> pens;  // (list, index) -> 1316-byte record

    void setPen(int list, int index, int32_t spot, uint32_t flags) {
        std::vector<uint8_t> pen(1316, 0);
        std::memcpy(&pen[PEN_RECORD_SPOT_SIZE], &spot, 4);
        std::memcpy(&pen[PEN_RECORD_FLAGS], &flags, 4);
        pens[{list, index}] = pen;
    }
    static fakeServices &get() {
        static fakeServices s;
        return s;
    }
    static ::entityBase *getChild(::entityBase *group, int32_t index) {
        auto it = get().children.find(static_cast<void *>(group));
        if (it == get().children.end() || index < 0 || size_t(index) >= it->second.size()) return nullptr;
        return asEngine(it->second[size_t(index)]);
    }
    static const void *getPen(projectData *, int32_t list, int32_t index) {
        auto it = get().pens.find({list, index});
        return it == get().pens.end() ? nullptr : it->second.data();
    }
    static const pluginHostServices *table() {
        static pluginHostServices t{sizeof(pluginHostServices), &getChild, &getPen, nullptr};
        return &t;
    }
};

// The entries of a loaded element plug-in.
struct pluginEntries {
    ruvoDlib *lib = nullptr;
    drvx_get_ui_parameters_fn getUiParameters = nullptr;
    drvx_set_config_info_fn setConfigInfo = nullptr;
    drvx_set_host_services_fn setHostServices = nullptr;
    drvx_create_instance_fn createInstance = nullptr;
    drvx_delete_instance_fn deleteInstance = nullptr;
    drvx_set_refresh_callback_fn setRefreshCallback = nullptr;
    drvx_select_fn select = nullptr;
    drvx_get_save_data_fn getSaveData = nullptr;
    drvx_set_loaded_data_fn setLoadedData = nullptr;
    drvx_set_parameters_fn setParameters = nullptr;
    drvx_recalculate_fn recalculate = nullptr;
    drvx_get_bin_value_fn getBinValue = nullptr;
    drvx_release_bin_data_fn releaseBinData = nullptr;
    drvx_continuous_stream_fn continuousStream = nullptr;

    template <typename T>
    void resolve(T &fn, const char *name) {
        fn = reinterpret_cast<T>(ruvo_dlib_get_symbol(lib, name));
    }

    // Loads the library once for the test program; it stays loaded (its
    // panel's windows may outlive any test).
    static pluginEntries load(const char *path) {
        pluginEntries e;
        e.lib = ruvo_dlib_load(path);
        if (!e.lib) {
            std::fprintf(stderr, "cannot load %s: %s\n", path, ruvo_dlib_last_error());
            return e;
        }
        e.resolve(e.getUiParameters, "drvx_get_ui_parameters");
        e.resolve(e.setConfigInfo, "drvx_set_config_info");
        e.resolve(e.setHostServices, "drvx_set_host_services");
        e.resolve(e.createInstance, "drvx_create_instance");
        e.resolve(e.deleteInstance, "drvx_delete_instance");
        e.resolve(e.setRefreshCallback, "drvx_set_refresh_callback");
        e.resolve(e.select, "drvx_select");
        e.resolve(e.getSaveData, "drvx_get_save_data");
        e.resolve(e.setLoadedData, "drvx_set_loaded_data");
        e.resolve(e.setParameters, "drvx_set_parameters");
        e.resolve(e.recalculate, "drvx_recalculate");
        e.resolve(e.getBinValue, "drvx_get_bin_value");
        e.resolve(e.releaseBinData, "drvx_release_bin_data");
        e.resolve(e.continuousStream, "drvx_continuous_stream");
        return e;
    }
};

// A scanner configuration block (kind 1) whose minimum step is field / resolution.
inline pluginConfigInfo scannerConfig(int32_t fieldMm, uint32_t resolution, int32_t fieldUm = 0,
                                      uint32_t kind = PLUGIN_CONFIG_KIND_SCANNER) {
    pluginConfigInfo c{};
    std::memcpy(c.bytes + PLUGIN_CONFIG_KIND, &kind, 4);
    std::memcpy(c.bytes + PLUGIN_CONFIG_FIELD_SIZE_MM, &fieldMm, 4);
    std::memcpy(c.bytes + PLUGIN_CONFIG_RESOLUTION, &resolution, 4);
    std::memcpy(c.bytes + PLUGIN_CONFIG_FIELD_SIZE_UM, &fieldUm, 4);
    return c;
}

// A closed polyline through the corners, LAST on the repeated first point.
inline std::vector<drvx_point> ring(std::vector<std::pair<double, double>> corners, uint32_t lastFlags = 0) {
    std::vector<drvx_point> pts;
    for (auto &c : corners) pts.push_back({c.first, c.second, 0, 0});
    pts.push_back({corners[0].first, corners[0].second, 0, DRVX_POINT_LAST | lastFlags});
    return pts;
}

inline std::vector<drvx_point> square(double x0, double y0, double size, uint32_t lastFlags = 0) {
    return ring({{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}}, lastFlags);
}

inline std::vector<drvx_point> circle(double cx, double cy, double r, int n) {
    std::vector<drvx_point> pts;
    for (int i = 0; i < n; ++i) {
        double a = 2 * M_PI * i / n;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a), 0, 0});
    }
    pts.push_back(pts[0]);
    pts.back().flags = DRVX_POINT_LAST;
    return pts;
}

// The strokes of a geometry: runs of points ending at DRVX_POINT_LAST.
inline std::vector<std::vector<drvx_point>> strokes(const std::vector<drvx_point> &g) {
    std::vector<std::vector<drvx_point>> out(1);
    for (const drvx_point &p : g) {
        out.back().push_back(p);
        if (p.flags & DRVX_POINT_LAST) out.emplace_back();
    }
    if (out.back().empty()) out.pop_back();
    return out;
}

}  // namespace fakehost
