// The project file: a "FORM" container of form type "SKRV" holding big-endian
// chunks. One format carries projects (".skrvp"), hardware settings
// (".skrvh"), vector data (".skrvv"), the default-settings project and the
// undo snapshots; the save flags decide what a file holds, the load switches
// what is taken from it.
//
// A drvxProject lives for one load or one save (or a few saves that must
// write the element uid chunk only once).
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class entityGroup;
class fiducialDef;
class cameraCalibData;
class chunkWriter;
struct engineInitData;
struct projectData;

// Save flags (bits of one int).
constexpr int PROJECT_SAVE_SETTINGS = 1;  // "PROJ", "FIDD", "CCDT" and the device blocks
constexpr int PROJECT_SAVE_PENS = 2;      // "LPEN"
constexpr int PROJECT_SAVE_ELEMENTS = 4;  // "EUID" and the element chunks
constexpr int PROJECT_SAVE_ALL = 7;

// Limits of the reader. A larger file, or more pens in one list, is refused
// with a result code before it can exhaust memory.
constexpr size_t PROJECT_FILE_MAX_BYTES = size_t(1) << 30;
constexpr size_t PROJECT_MAX_PENS_PER_LIST = 10000;

// What the project file needs of other parts of the engine. Each part fills
// in its entries when it is built; a null entry is skipped (the related
// chunks are then passed over on reading and not written).
struct projectFileServices {
    // Name of a layer of the main canvas; false when the canvas has no
    // property panel (no "LYTX" is then written). Names are set through
    // projectServices.setLayerName.
    bool (*getLayerName)(int layer, wxString *name);
    // Whether the main window exists (its place in the machine settings is
    // then current and goes into the saved settings).
    bool (*hasMainWindow)();
    // Whether the marking engine exists (the device plug-ins are then left
    // alone after a load).
    bool (*hasMarkingEngine)();

    // Fiducial and camera calibration: the writers append the complete chunk
    // (tag, length, body) to out and return false only when memory runs
    // out; the readers build a new object from a chunk body, null when memory
    // runs out or the body is not usable (the project then has no such
    // record).
    bool (*writeFiducialChunk)(const fiducialDef *fiducial, std::vector<uint8_t> *out);
    fiducialDef *(*readFiducialChunk)(const uint8_t *body, size_t length);
    void (*releaseFiducial)(fiducialDef *fiducial);
    bool (*writeCameraCalibChunk)(const cameraCalibData *calib, std::vector<uint8_t> *out);
    cameraCalibData *(*readCameraCalibChunk)(const uint8_t *body, size_t length);
    void (*releaseCameraCalib)(cameraCalibData *calib);
    // Make a record (may be null) the project's own and release the one it
    // replaces, under the lock the camera thread reads the project's records
    // under; called with the project's data lock held.
    void (*replaceFiducial)(projectData *data, fiducialDef *fiducial);
    void (*replaceCameraCalib)(projectData *data, cameraCalibData *calib);

    // Factory links: the path of a project being loaded (smart interface,
    // MQTT, trace-log record, in this order), the trace-log file field of
    // the loaded settings (700 bytes UTF-16BE) and the HERMES product.
    void (*announceProjectPath)(const wxString &path);
    void (*setTraceLogFile)(const uint8_t *field);
    void (*announceHermesProduct)(const wxString &path);
    // Rebuilds the element tree panel from the root group, when it exists.
    void (*rebuildElementPanel)();

    // Probing the device plug-ins after a load (name: the slot's 150-byte
    // UTF-16BE plug-in name field of the settings).
    bool (*openScannerController)(projectData *data, const uint8_t *name, int head);
    bool (*openLaserController)(projectData *data, const uint8_t *name, int slot);
    bool (*openZShifter)(projectData *data, const uint8_t *name, int head);
    bool (*openProcessController)(projectData *data, const uint8_t *name, int slot);
    void (*assignHeadsToCards)(projectData *data);
    void (*openMotionControllers)(projectData *data);
    void (*openVideoCapture)(projectData *data);
};
extern projectFileServices projectFileLinks;

class drvxProject {
  public:
    explicit drvxProject(engineInitData *init);
    virtual ~drvxProject();
    drvxProject(const drvxProject &) = delete;
    drvxProject &operator=(const drvxProject &) = delete;

    // Writes data to path with the chunks the flags choose: a temporary file
    // beside path, renamed over it only when everything was written, so a
    // failure leaves the old file as it was. Holds data's data mutex
    // throughout. 1; 18 when the file cannot be created, 20 when writing
    // fails, 11 when memory runs out, 16 without data; failures show the
    // error box with the path.
    int saveProject(const wxString &path, projectData *data, int flags);

    // Reads the project file at path into data, elements under parent. The
    // whole file is read and checked before anything in data changes: a
    // result other than 1 leaves data as it was. 1; 1001 not an IFF file,
    // 1002 not a project file, 1003 cannot be opened or no regular file, 1004
    // out of memory (also a file above PROJECT_FILE_MAX_BYTES), 21 damaged (a
    // chunk or header runs past the end of the file, no chunk follows the
    // header, the file is empty, or it cannot be read), 27 more than
    // PROJECT_MAX_PENS_PER_LIST pens in a list.
    int loadProject(wxString path, projectData *data, entityGroup *parent, bool skipPens, bool skipLayers,
                    bool keepHardware, bool refreshUi, bool skipElements, bool restoreUids);

    // The same two on file contents in memory (tests, hosts). The writer
    // fills out with the whole file: 1, or 11 when memory runs out.
    int writeProjectFile(projectData *data, int flags, std::vector<uint8_t> *out);
    // The writer streaming the same bytes into the open file fd (saves,
    // undo snapshots), with no copy of the whole file in memory: 1, 11 when
    // memory runs out, 20 when the file cannot be written.
    int streamProjectFile(projectData *data, int flags, int fd);
    // The reader: results as loadProject without the file errors; path is
    // what the factory links are told.
    int readProjectFile(const uint8_t *bytes, size_t size, const wxString &path, projectData *data, entityGroup *parent,
                        bool skipPens, bool skipLayers, bool keepHardware, bool refreshUi, bool skipElements,
                        bool restoreUids);

    // Off: a load takes the device settings as the file has them and
    // probes no device plug-in (undo snapshots, written from this very
    // project with its devices as they are). On by default.
    void setDeviceProbe(bool on) { deviceProbe = on; }

    // Reads the whole file at path as loadProject does, without taking
    // anything from it: 1, or loadProject's codes. A load that replaces the
    // project checks the file this way first.
    static int readWholeProjectFile(const wxString &path, std::vector<uint8_t> *bytes);
    // Walks the chunks of file contents as a load would, building nothing:
    // 1 when a load of them cannot fail on the file's form, else the code
    // the load would give (1001, 1002, 1004, 21, 27).
    static int checkProjectFile(const uint8_t *bytes, size_t size);

    // Empties group and loads the elements of the project file at path into
    // it (no pens, layers, settings or devices). 1, also for an empty path;
    // 21 when the file is no project file or damaged, 19 when it cannot be
    // opened, 11 out of memory, 9 anything else.
    int loadProjectIntoGroup(projectData *data, entityGroup *group, const wxString &path);

    // Probes the scanner card a head names (name: the 150-byte UTF-16BE
    // field of the settings): a short-lived instance of its plug-in is handed
    // the head's stored block (a new head stores the plug-in's own
    // configuration instead), and what the card reports is kept: its
    // information, its capability word and the head's working area. A
    // running marking engine is closed first. True when an instance was made.
    static bool openScannerController(projectData *data, const uint8_t *name, int head);

  private:
    // The whole file, both writers' work.
    int writeContents(projectData *data, int flags, chunkWriter &w);
    // The element tree's chunks ("EUID" and one chunk per top-level element).
    bool writeElements(projectData *data, chunkWriter &writer);

    engineInitData *init;
    bool euidWritten = false;
    bool deviceProbe = true;
};

// Loads the settings, pens, layers and device blocks (no elements) of the
// default-settings project at path; the project reset calls it.
int loadDefaultSettingsProject(projectData *data, const wxString &path, engineInitData *init);
