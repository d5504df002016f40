// Loads a built stand-in plug-in through the platform loader and drives it
// as the host does, with a fake element object laid out like the engine's
// (a class pointer, then entityPluginRecord).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "drvx/drvx_types.h"
#include "ruvo_dlib.h"
#include "ruvo_util.h"
#include "skrv_plugin_api.h"
#include "standin_exports.h"

// What an element object looks like to a plug-in.
struct fakeElement {
    void *classPointer = nullptr;
    entityPluginRecord record{};
};

class standinPlugin {
  public:
    // Loads <plug-in folder>/<name>.so; loaded() tells whether it worked.
    explicit standinPlugin(const std::string &name);
    ~standinPlugin();
    standinPlugin(const standinPlugin &) = delete;
    standinPlugin &operator=(const standinPlugin &) = delete;

    bool loaded() const { return lib_ != nullptr; }
    void *symbol(const char *name) const { return lib_ ? ruvo_dlib_get_symbol(lib_, name) : nullptr; }

    drvx_get_ui_parameters_fn getUiParameters = nullptr;
    drvx_create_instance_fn createInstance = nullptr;
    drvx_delete_instance_fn deleteInstance = nullptr;
    drvx_select_fn select = nullptr;
    drvx_get_save_data_fn getSaveData = nullptr;
    drvx_set_parameters_fn setParameters = nullptr;
    drvx_set_loaded_data_fn setLoadedData = nullptr;
    drvx_recalculate_fn recalculate = nullptr;
    drvx_set_refresh_callback_fn setRefreshCallback = nullptr;
    drvx_get_bin_value_fn getBinValue = nullptr;
    drvx_release_bin_data_fn releaseBinData = nullptr;
    drvx_continuous_stream_fn continuousStream = nullptr;
    drvx_check_input_value_fn checkInputValue = nullptr;
    drvx_set_char_input_fn setCharInput = nullptr;
    // Hands text over as a data input does.
    int charInput(void *element, const wxString &text) { return setCharInput(element, &text); }

  private:
    ruvoDlib *lib_ = nullptr;
};

// One element bound to a plug-in for the test's duration: the instance is
// created on construction, deleted and the geometry released at the end.
class boundElement {
  public:
    explicit boundElement(standinPlugin &plugin, const drvx_dot_shape *dotShape = nullptr);
    ~boundElement();
    boundElement(const boundElement &) = delete;
    boundElement &operator=(const boundElement &) = delete;

    void *handle() { return &element_; }
    entityPluginRecord &record() { return element_.record; }
    int created() const { return created_; }

    // Hands a record over as the host does after a load (a heap copy of
    // exactly the given bytes, so that any read past them is caught).
    int load(const std::vector<uint8_t> &bytes);
    int loadParameters(const std::vector<uint8_t> &bytes);
    // The plug-in's saved record.
    std::vector<uint8_t> saved();
    // The element's geometry as polylines (each ended by DRVX_POINT_LAST).
    std::vector<std::vector<drvx_point>> polylines() const;
    const drvx_point *points() const { return element_.record.geometry; }
    uint32_t count() const { return element_.record.pointCount; }

  private:
    standinPlugin &plugin_;
    fakeElement element_;
    int created_ = 0;
};

// Bounding box of a geometry.
struct box3 {
    double minX, minY, minZ, maxX, maxY, maxZ;
    double width() const { return maxX - minX; }
    double height() const { return maxY - minY; }
};
box3 boundsOf(const drvx_point *points, uint32_t count);

// Record builders: a big-endian record of size bytes with version and length.
std::vector<uint8_t> makeRecord(uint32_t size, uint16_t version);
void putBe32(std::vector<uint8_t> &r, uint32_t offset, int32_t value);
void putBe16(std::vector<uint8_t> &r, uint32_t offset, uint16_t value);
void putHost32(std::vector<uint8_t> &r, uint32_t offset, uint32_t value);
int32_t getBe32(const std::vector<uint8_t> &r, uint32_t offset);

// Area enclosed by a closed polyline in the X/Y plane (positive counter-clockwise).
double signedArea(const std::vector<drvx_point> &ring);
