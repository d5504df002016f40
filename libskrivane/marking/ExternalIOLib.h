// Device plug-in libraries: one loaded library with its resolved entry
// points (ExternalIOLib), sorted lists of them (ExternalIOLibs), and the six
// lists by device kind that the discovery fills from the folder
// "dadaroruvud" beside the engine library.
#pragma once

#include <wx/object.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

#include "ruvo_device.h"

class wxWindow;
struct ruvoDlib;

class ExternalIOLib : public wxObject {
  public:
    // Loads the library; mode 255 also resolves the HMI entry points. The
    // caller tests isLoaded().
    ExternalIOLib(const wxString &path, int mode, wxWindow *parent);
    ~ExternalIOLib() override;
    ExternalIOLib(const ExternalIOLib &) = delete;
    ExternalIOLib &operator=(const ExternalIOLib &) = delete;

    bool isLoaded() const { return m_loaded; }
    const wxString &getPath() const { return m_path; }
    ruvoDlib *getHandle() const { return m_handle; }
    // The plug-in's translated name; empty when it gave none.
    const wxString &getName() const { return m_name; }
    // The RUVO_DEVICE_KIND_* value from the information record; 0 until read.
    uint32_t getDeviceKind() const { return m_deviceKind; }

    // The capability word, asked once and cached (0 without the entry; an
    // answer of -1 is asked again). Negative: the library must not be used.
    int getCapabilities();
    uint32_t getInputFlags() const;
    uint32_t getOutputFlags() const;
    // A named configuration value of an open instance; false when the entry
    // is missing or the plug-in does not answer 1.
    bool getConfigValueInt(void *instance, const char *name, int *value) const;
    bool getConfigValueString(void *instance, const char *name, wxString *value) const;
    void setConfigValueInt(void *instance, const char *name, int value) const;
    // Whether a configured plug-in name names this library: both are cut to
    // their file name without extension (Windows names with "\" bind too)
    // and compared exactly.
    bool isLibName(const wxString &name);

    // Entry points; null where the library does not export them.
    ruvo_get_save_data_fn ruvo_get_save_data = nullptr;
    ruvo_set_loaded_data_fn ruvo_set_loaded_data = nullptr;
    ruvo_get_config_data_fn ruvo_get_config_data = nullptr;
    ruvo_set_config_data_fn ruvo_set_config_data = nullptr;
    ruvo_get_config_value_fn ruvo_get_config_value = nullptr;
    ruvo_get_name_fn ruvo_get_name = nullptr;
    ruvo_get_capabilities_fn ruvo_get_capabilities = nullptr;
    ruvo_get_io_flags_fn ruvo_get_input_flags = nullptr;
    ruvo_get_io_flags_fn ruvo_get_output_flags = nullptr;
    ruvo_create_instance_fn ruvo_create_instance = nullptr;
    ruvo_create_instance2_fn ruvo_create_instance2 = nullptr;
    ruvo_instance_fn ruvo_delete_instance = nullptr;
    ruvo_instance_fn ruvo_init = nullptr;
    ruvo_instance_fn ruvo_is_busy = nullptr;
    ruvo_instance_fn ruvo_exit = nullptr;
    ruvo_instance_fn ruvo_reset = nullptr;
    ruvo_read_pvalue_fn ruvo_read_pvalue = nullptr;
    // The HMI entry points (mode 255 only); the engine never calls them.
    void *hmiEntries[9] = {};
    ruvo_set_io_callback_fn ruvo_set_io_callback = nullptr;
    ruvo_set_digi_value_fn ruvo_set_digi_value = nullptr;
    ruvo_get_digi_value_fn ruvo_get_digi_value = nullptr;
    ruvo_set_num_value_fn ruvo_set_num_value = nullptr;
    ruvo_get_num_value_fn ruvo_get_num_value = nullptr;
    ruvo_set_char_value_fn ruvo_set_char_value = nullptr;
    ruvo_get_char_value_fn ruvo_get_char_value = nullptr;
    ruvo_set_bin_value_fn ruvo_set_bin_value = nullptr;
    ruvo_get_bin_value_fn ruvo_get_bin_value = nullptr;
    ruvo_release_bin_data_fn ruvo_release_bin_data = nullptr;
    ruvo_instance_fn ruvo_wait_stop = nullptr;
    ruvo_get_config_info_data_fn ruvo_get_config_info_data = nullptr;

  private:
    void *symbol(const char *name) const;
    void load(int mode, wxWindow *parent);

    bool m_loaded = false;
    wxString m_path;
    ruvoDlib *m_handle = nullptr;
    wxString m_name;
    uint32_t m_deviceKind = 0;
    int m_capabilities = -1;
    wxString m_baseName;  // cached by isLibName
};

// The file name of a library path without folders and extension; "/" and
// "\" both separate folders.
wxString deviceLibBaseName(const wxString &path);

class ExternalIOLibs {
  public:
    ExternalIOLibs() = default;
    explicit ExternalIOLibs(const wxString &folder) : m_folder(folder) {}
    // Loads every file of the folder whose name ends in ".so" (any case), in
    // the order of their names.
    ExternalIOLibs(const wxString &folder, int mode, wxWindow *parent);
    // Deletes every library of the list.
    virtual ~ExternalIOLibs();
    ExternalIOLibs(const ExternalIOLibs &) = delete;
    ExternalIOLibs &operator=(const ExternalIOLibs &) = delete;

    // Loads folder/fileName (or fileName as given without a folder); keeps
    // and returns the library when it loaded, else deletes it and gives null.
    ExternalIOLib *addLib(const wxString &fileName, int mode, wxWindow *parent);
    // Inserts before the first library whose name sorts after it.
    void insertSorted(ExternalIOLib *lib);
    // Takes every entry of lib out without deleting it.
    void removeLib(ExternalIOLib *lib);
    // The first (first = true) or next library, null at the end. Each list
    // has its own cursor, so walks of different lists may interleave; a
    // walk of one list must not be nested in another walk of the same list.
    ExternalIOLib *getLib(bool first);
    bool hasLib(const wxString &name);
    // The first library that may be used (capability word not negative) and
    // whose name matches; null when none. Leaves the cursor alone.
    ExternalIOLib *findUsable(const wxString &name);

    size_t size() const { return m_libs.size(); }
    ExternalIOLib *at(size_t i) const { return i < m_libs.size() ? m_libs[i] : nullptr; }
    const wxString &getFolder() const { return m_folder; }

  private:
    std::vector<ExternalIOLib *> m_libs;
    wxString m_folder;
    size_t m_cursor = 0;
};

// The six lists by device kind; null until loadDevicePlugins first ran.
extern ExternalIOLibs *scannerControllerLibs;
extern ExternalIOLibs *laserControllerLibs;
extern ExternalIOLibs *motionControllerLibs;
extern ExternalIOLibs *videoLibs;
extern ExternalIOLibs *zShifterLibs;
extern ExternalIOLibs *processControllerLibs;

// The list for a RUVO_DEVICE_KIND_* value; null for other kinds or before
// the lists exist.
ExternalIOLibs *deviceLibsForKind(uint32_t kind);

// Creates the six lists when missing and, with load, files every library of
// the folder "dadaroruvud" beside the engine library into the list of its
// device kind, once until releaseDevicePlugins. Called when the main canvas
// is built.
void loadDevicePlugins(bool load, wxWindow *parent);
// The same for an explicit folder (tests, and hosts that keep their devices
// elsewhere). A missing folder leaves the lists as they are.
void loadDevicePluginsFrom(const wxString &folder, wxWindow *parent);
// Deletes the six lists and their libraries (engine exit; tests).
void releaseDevicePlugins();
