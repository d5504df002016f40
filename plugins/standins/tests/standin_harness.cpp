/*
 * Drives a plug-in for the tests through its exported C entries. standinPlugin loads the library
 * and resolves the entries; boundElement then binds one fake element to it, passes records in and
 * out, and reads the geometry the plug-in leaves in the element's record. A boundElement keeps a
 * reference to its plug-in and calls it on destruction, so the plug-in must be declared first and
 * outlive it. The free functions build big-endian records and measure the resulting points.
 */
#include "standin_harness.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "drvx/drvx_geom_array.h"
#include "ruvo_error.h"

static_assert(sizeof(void *) == SKRV_PLUGIN_RECORD_OFFSET, "the record follows the class pointer");

namespace {
// Yields null for an entry the library doesn't export, so a caller can test for optional ones
// before calling them.
template <typename T>
T entry(const standinPlugin &p, const char *name) {
    return reinterpret_cast<T>(p.symbol(name));
}
}  // namespace

standinPlugin::standinPlugin(const std::string &name) {
    const std::string path = std::string(STANDIN_PLUGIN_DIR) + "/" + name + ".so";
    // lib_ has to be set before the lookups below, which read it through symbol(). If loading
    // fails, the entry pointers keep their null defaults.
    lib_ = ruvo_dlib_load(path.c_str());
    if (!lib_) return;
    getUiParameters = entry<drvx_get_ui_parameters_fn>(*this, "drvx_get_ui_parameters");
    createInstance = entry<drvx_create_instance_fn>(*this, "drvx_create_instance");
    deleteInstance = entry<drvx_delete_instance_fn>(*this, "drvx_delete_instance");
    select = entry<drvx_select_fn>(*this, "drvx_select");
    getSaveData = entry<drvx_get_save_data_fn>(*this, "drvx_get_save_data");
    setParameters = entry<drvx_set_parameters_fn>(*this, "drvx_set_parameters");
    setLoadedData = entry<drvx_set_loaded_data_fn>(*this, "drvx_set_loaded_data");
    recalculate = entry<drvx_recalculate_fn>(*this, "drvx_recalculate");
    setRefreshCallback = entry<drvx_set_refresh_callback_fn>(*this, "drvx_set_refresh_callback");
    getBinValue = entry<drvx_get_bin_value_fn>(*this, "drvx_get_bin_value");
    releaseBinData = entry<drvx_release_bin_data_fn>(*this, "drvx_release_bin_data");
    continuousStream = entry<drvx_continuous_stream_fn>(*this, "drvx_continuous_stream");
    checkInputValue = entry<drvx_check_input_value_fn>(*this, "drvx_check_input_value");
    setCharInput = entry<drvx_set_char_input_fn>(*this, "drvx_set_char_input");
}

standinPlugin::~standinPlugin() { ruvo_dlib_release(lib_); }

boundElement::boundElement(standinPlugin &plugin, const drvx_dot_shape *dotShape) : plugin_(plugin) {
    // The record is filled in before the instance is created, because the plug-in receives the
    // element in that call. Without a create entry created_ stays 0.
    element_.record.type = ENTITY_TYPE_PRIMARY;
    element_.record.dotSettings = const_cast<drvx_dot_shape *>(dotShape);
    if (plugin_.createInstance) created_ = plugin_.createInstance(&element_, nullptr);
}

boundElement::~boundElement() {
    // The plug-in lets go of the instance first; whatever geometry pointer it leaves in the record
    // is then released here.
    if (plugin_.deleteInstance) plugin_.deleteInstance(&element_);
    drvx_geom_release(element_.record.geometry);
}

int boundElement::load(const std::vector<uint8_t> &bytes) {
    // An empty record still gets a one-byte buffer but is announced with length 0. The copy is
    // freed on return, so a plug-in has to take over what it needs during the call.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    return plugin_.setLoadedData(&element_, uint32_t(bytes.size()), copy.get());
}

int boundElement::loadParameters(const std::vector<uint8_t> &bytes) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    return plugin_.setParameters(&element_, uint32_t(bytes.size()), copy.get(), 1);
}

// Copies the bytes, so the result doesn't depend on how long the plug-in keeps its buffer. A null
// answer becomes an empty vector.
std::vector<uint8_t> boundElement::saved() {
    uint32_t length = 0;
    const uint8_t *data = static_cast<const uint8_t *>(plugin_.getSaveData(&element_, &length));
    return data ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>();
}

std::vector<std::vector<drvx_point>> boundElement::polylines() const {
    std::vector<std::vector<drvx_point>> lines;
    std::vector<drvx_point> current;
    for (uint32_t i = 0; i < count(); ++i) {
        current.push_back(points()[i]);
        if (points()[i].flags & DRVX_POINT_LAST) {
            lines.push_back(current);
            current.clear();
        }
    }
    // Points after the last end flag are kept as a line of their own: six points with flags on the
    // third and fifth give lines of 3, 2 and 1 points.
    if (!current.empty()) lines.push_back(current);
    return lines;
}

box3 boundsOf(const drvx_point *points, uint32_t count) {
    // Starts inside out so that the first point sets all six limits. With a count of 0 it stays
    // that way and width() is negative, so check the count first.
    box3 b{1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
    for (uint32_t i = 0; i < count; ++i) {
        b.minX = std::min(b.minX, points[i].x);
        b.minY = std::min(b.minY, points[i].y);
        b.minZ = std::min(b.minZ, points[i].z);
        b.maxX = std::max(b.maxX, points[i].x);
        b.maxY = std::max(b.maxY, points[i].y);
        b.maxZ = std::max(b.maxZ, points[i].z);
    }
    return b;
}

// Needs a size of at least 4 for the two header words. The length word has 16 bits, so a size
// above 65535 would be cut off in it.
std::vector<uint8_t> makeRecord(uint32_t size, uint16_t version) {
    std::vector<uint8_t> r(size, 0);
    putBe16(r, 0, version);
    putBe16(r, 2, uint16_t(size));
    return r;
}

// The offset is not checked: four bytes from it must lie inside the record. Negative values are
// stored in two's complement, -1 as FF FF FF FF.
void putBe32(std::vector<uint8_t> &r, uint32_t offset, int32_t value) {
    ruvo_util_put_be32(&r[offset], uint32_t(value));
}
void putBe16(std::vector<uint8_t> &r, uint32_t offset, uint16_t value) { ruvo_util_put_be16(&r[offset], value); }
// Writes in the machine's own byte order, unlike its neighbours; memcpy allows any alignment.
void putHost32(std::vector<uint8_t> &r, uint32_t offset, uint32_t value) { std::memcpy(&r[offset], &value, 4); }
int32_t getBe32(const std::vector<uint8_t> &r, uint32_t offset) { return int32_t(ruvo_util_get_be32(&r[offset])); }

// Shoelace sum over neighbouring points, so the ring must repeat its first point at the end. The
// unit square taken counter-clockwise sums to 2 and gives 1; taken clockwise it gives -1. Writing
// i + 1 < size() avoids the wrap-around that size() - 1 would have on an empty ring.
double signedArea(const std::vector<drvx_point> &ring) {
    double a = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i) a += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    return a / 2;
}
