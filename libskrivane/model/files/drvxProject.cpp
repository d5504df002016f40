#include "model/files/drvxProject.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "model/debug_log.h"
#include "model/elements/entityBase.h"
#include "model/elements/entityGroup.h"
#include "model/error_text.h"
#include "model/files/drvxProjectElements.h"
#include "model/files/layerChunk.h"
#include "model/files/penChunk.h"
#include "model/files/projectChunkIO.h"
#include "model/files/projectChunkSettings.h"
#include "model/files/safeFile.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_util.h"

#ifndef SKRV_VERSION_TEXT
#define SKRV_VERSION_TEXT "0.1.0"
#endif

projectFileServices projectFileLinks = {};

namespace {

const char PRODUCT_NAME[] = "Skrivane";
const char VERSION_TEXT[] = SKRV_VERSION_TEXT;

// Device configuration blocks: chunk tag, first slot of projectData's block
// table and number of slots. Kinds with several slots fill them in the order
// their chunks appear; one-slot kinds replace their block with every chunk.
// The chunks carry no slot number, so the writer writes every slot of a kind
// up to its last used one, an empty slot as a chunk of length 0: the slots
// behind a gap keep their numbers. (Readers that take length 0 for a damaged
// header step over such a chunk byte by byte and find the next one.)
struct deviceChunkKind {
    const char *tag;
    int firstSlot;
    int slots;
};
const deviceChunkKind DEVICE_CHUNKS[] = {
    {"SCCX", DEVICE_BLOCK_SCANNER, SKRV_HEAD_COUNT},
    {"LCTL", DEVICE_BLOCK_LASER, SKRV_HEAD_COUNT},
    {"ZSHT", DEVICE_BLOCK_ZSHIFTER, SKRV_HEAD_COUNT},
    {"MOC2", DEVICE_BLOCK_MOTION2, 1},
    {"MOC3", DEVICE_BLOCK_MOTION3, 1},
    {"VCAP", DEVICE_BLOCK_VIDEO, 1},
    {"PRCC", DEVICE_BLOCK_PROCESS, SKRV_PROCESS_CONTROLLER_COUNT},
};
constexpr int DEVICE_CHUNK_KINDS = sizeof(DEVICE_CHUNKS) / sizeof(DEVICE_CHUNKS[0]);

// Chunks of the element tree; read by the element-tree reader.
const char *const ELEMENT_TAGS[] = {"ENTY", "ENTG", "ENSG", "ENSL", "ESLC", "ENMG",
                                    "ESCL", "LTIM", "SCBM", "CSCB", "GNDS", "SL3D"};
// Chunks that are passed over whatever the switches say.
const char *const SKIPPED_TAGS[] = {"NAME", "ANNO", "VERS", "SCCA"};
// Everything else this reader knows.
const char *const OTHER_TAGS[] = {"EUID", "PROJ", "FIDD", "CCDT", "LPEN", "LYTX"};

template <size_t N>
bool tagIn(const uint8_t *tag, const char *const (&tags)[N]) {
    for (const char *name : tags)
        if (isTag(tag, name)) return true;
    return false;
}

int deviceKindOf(const uint8_t *tag) {
    for (int kind = 0; kind < DEVICE_CHUNK_KINDS; ++kind)
        if (isTag(tag, DEVICE_CHUNKS[kind].tag)) return kind;
    return -1;
}

bool isKnownTag(const uint8_t *tag) {
    return tagIn(tag, ELEMENT_TAGS) || tagIn(tag, SKIPPED_TAGS) || tagIn(tag, OTHER_TAGS) || deviceKindOf(tag) >= 0;
}

std::string tagText(const uint8_t *tag) {
    std::string text(reinterpret_cast<const char *>(tag), 4);
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return text;
}

struct loadSwitches {
    bool skipPens;
    bool skipLayers;
    bool keepHardware;
    bool refreshUi;
    bool skipElements;
    bool restoreUids;
    // Settings, fiducial, calibration and device blocks are passed over
    // only when both layers and hardware are kept.
    bool skipHardware() const { return skipLayers && keepHardware; }
};

// Everything a load takes from the file, held apart from the project until
// the whole file has been read: a load that fails leaves the project as it
// was, and whatever the staging holds is released with it.
struct projectLoad {
    std::unique_ptr<projectSettings> settings;
    bool blocksReleased = false;  // a "PROJ" chunk releases every stored block
    void *blocks[DEVICE_BLOCK_COUNT] = {};
    uint32_t blockSizes[DEVICE_BLOCK_COUNT] = {};
    bool blockFilled[DEVICE_BLOCK_COUNT] = {};
    int slotCounter[DEVICE_CHUNK_KINDS] = {};
    bool pensSeen = false;  // the first pen taken replaces all nine lists
    penList pens[SKRV_HEAD_COUNT];
    wxString layerNames[PROJECT_LAYER_COUNT];
    int layerCount = 0;
    bool fiducialRead = false;
    fiducialDef *fiducial = nullptr;
    bool calibRead = false;
    cameraCalibData *calib = nullptr;
    bool uidRead = false;
    uint32_t uid = 0;
    // The element-tree chunks, read once everything else is in the project.
    std::vector<elementChunkSpan> elements;

    ~projectLoad() {
        for (void *block : blocks) std::free(block);
        for (penList &list : pens)
            for (penData *pen : list) releasePen(pen);
        if (fiducial && projectFileLinks.releaseFiducial) projectFileLinks.releaseFiducial(fiducial);
        if (calib && projectFileLinks.releaseCameraCalib) projectFileLinks.releaseCameraCalib(calib);
    }

    void releaseBlock(int slot) {
        std::free(blocks[slot]);
        blocks[slot] = nullptr;
        blockSizes[slot] = 0;
        blockFilled[slot] = false;
    }
};

// A zero-length chunk of a kind with several slots: an empty slot.
bool isEmptySlotChunk(const uint8_t *tag, uint32_t length) {
    const int kind = deviceKindOf(tag);
    return length == 0 && kind >= 0 && DEVICE_CHUNKS[kind].slots > 1;
}

int readDeviceChunk(projectLoad &load, int kind, const uint8_t *body, uint32_t length) {
    const deviceChunkKind &chunk = DEVICE_CHUNKS[kind];
    int index = 0;
    if (chunk.slots > 1) {
        index = load.slotCounter[kind]++;
        if (index >= chunk.slots) return RUVO_OK;  // more chunks than slots: passed over
    }
    const int slot = chunk.firstSlot + index;
    void *block = nullptr;
    if (length > 0) {
        block = std::malloc(length);
        if (!block) return RUVO_ERROR_PROJECT_NO_MEMORY;
        std::memcpy(block, body, length);
    }
    load.releaseBlock(slot);
    load.blocks[slot] = block;
    load.blockSizes[slot] = length;
    load.blockFilled[slot] = true;
    return RUVO_OK;
}

int readPen(projectLoad &load, const uint8_t *body, uint32_t length) {
    penData *pen = allocPen();
    if (!pen) return RUVO_ERROR_PROJECT_NO_MEMORY;
    readPenChunk(body, length, pen);
    const int head = pen->head;
    if (head >= SKRV_HEAD_COUNT) {
        // No such pen list: the pen cannot belong anywhere.
        writeLog(5, "Project file: pen for head %d passed over (heads 0-%d)", head, SKRV_HEAD_COUNT - 1);
        releasePen(pen);
        return RUVO_OK;
    }
    penList &list = load.pens[head];
    if (list.size() >= PROJECT_MAX_PENS_PER_LIST) {
        releasePen(pen);
        writeLog(5, "Project file: more than %zu pens for head %d", PROJECT_MAX_PENS_PER_LIST, head);
        return RUVO_ERROR_OUT_OF_RANGE;
    }
    try {
        list.push_back(pen);
    } catch (...) {
        releasePen(pen);
        return RUVO_ERROR_PROJECT_NO_MEMORY;
    }
    load.pensSeen = true;
    return RUVO_OK;
}

// One chunk whose header and whole body are in memory.
int readChunk(projectLoad &load, const loadSwitches &sw, const uint8_t *tag, const uint8_t *body, uint32_t length) {
    const projectFileServices &links = projectFileLinks;
    if (isTag(tag, "EUID")) {
        if (sw.restoreUids && length >= 4) {
            load.uidRead = true;
            load.uid = ruvo_util_get_be32(body);
        }
        return RUVO_OK;
    }
    if (isTag(tag, "LPEN")) return sw.skipPens ? RUVO_OK : readPen(load, body, length);
    if (isTag(tag, "LYTX")) {
        if (!sw.skipLayers) load.layerCount = readLayerChunk(body, length, load.layerNames);
        return RUVO_OK;
    }
    if (tagIn(tag, ELEMENT_TAGS)) {
        // Elements are built once the rest of the file is in the project:
        // they take their pens and heads from the loaded lists, and nothing
        // of them exists when the file turns out damaged further on.
        if (!sw.skipElements) {
            if (!elementChunkInRange(tag, body, length)) return RUVO_ERROR_OUT_OF_RANGE;
            elementChunkSpan span;
            std::memcpy(span.tag, tag, 4);
            span.body = body;
            span.length = length;
            load.elements.push_back(span);
        }
        return RUVO_OK;
    }
    if (sw.skipHardware()) return RUVO_OK;
    if (isTag(tag, "PROJ")) {
        if (!load.settings) load.settings.reset(new (std::nothrow) projectSettings);
        if (!load.settings || !readProjectSettingsChunk(body, length, load.settings.get()))
            return RUVO_ERROR_PROJECT_NO_MEMORY;
        // New settings name new devices: the blocks stored so far, from
        // the project and from chunks before this one, no longer apply.
        load.blocksReleased = true;
        for (int slot = 0; slot < DEVICE_BLOCK_COUNT; ++slot) load.releaseBlock(slot);
        // So do the camera's records: the file's own follow the settings,
        // and settings without them (an undo step taken before the first
        // calibration) leave the project without any.
        if (links.releaseFiducial && links.readFiducialChunk) {
            if (load.fiducial) links.releaseFiducial(load.fiducial);
            load.fiducial = nullptr;
            load.fiducialRead = true;
        }
        if (links.releaseCameraCalib && links.readCameraCalibChunk) {
            if (load.calib) links.releaseCameraCalib(load.calib);
            load.calib = nullptr;
            load.calibRead = true;
        }
        return RUVO_OK;
    }
    if (isTag(tag, "FIDD")) {
        if (!links.readFiducialChunk || !links.releaseFiducial) return RUVO_OK;
        // A chunk the reader refuses leaves the project without a fiducial.
        fiducialDef *fiducial = links.readFiducialChunk(body, length);
        if (load.fiducial) links.releaseFiducial(load.fiducial);
        load.fiducial = fiducial;
        load.fiducialRead = true;
        return RUVO_OK;
    }
    if (isTag(tag, "CCDT")) {
        if (!links.readCameraCalibChunk || !links.releaseCameraCalib) return RUVO_OK;
        cameraCalibData *calib = links.readCameraCalibChunk(body, length);
        if (load.calib) links.releaseCameraCalib(load.calib);
        load.calib = calib;
        load.calibRead = true;
        return RUVO_OK;
    }
    const int kind = deviceKindOf(tag);
    if (kind >= 0) return readDeviceChunk(load, kind, body, length);
    return RUVO_OK;
}

// Walks the chunks of a whole file. Bad headers (length 0 or above 2^31, or
// no chunk id) are passed one byte at a time until a header of a known chunk
// turns up again; a chunk of an unknown id is passed over by its length.
// The container's first 12 bytes (of size): 1, 1001 not an IFF file, 1002
// not a project file, 21 an empty file.
int checkFormHeader(const uint8_t *bytes, size_t size) {
    if (size == 0) {
        writeLog(5, "Project file: empty");
        return RUVO_ERROR_READ_FILE;
    }
    if (size < 4 || std::memcmp(bytes, "FORM", 4) != 0) return RUVO_ERROR_NO_IFF_FILE;
    if (size < 12 || std::memcmp(bytes + 8, "SKRV", 4) != 0) return RUVO_ERROR_NO_PROJECT_FILE;
    return RUVO_OK;
}

// Every save writes at least the product and version chunks, so a file in
// which no chunk turns up (empty, cut off behind the header, or nothing but
// zeros) is damaged, not an empty project.
int readChunks(projectLoad &load, const loadSwitches &sw, const uint8_t *bytes, size_t size) {
    const int header = checkFormHeader(bytes, size);
    if (header != RUVO_OK) return header;
    chunkCursor cursor(bytes, size);
    cursor.move(12);
    bool resyncing = false;
    bool anyChunk = false;
    for (;;) {
        const size_t start = cursor.position();
        uint8_t tag[4];
        uint32_t length = 0;
        if (!cursor.readHeader(tag, &length)) {
            if (cursor.remaining() > 0 && !resyncing) {
                writeLog(5, "Project file: cut off inside a chunk header at %zu", start);
                return RUVO_ERROR_READ_FILE;
            }
            if (!anyChunk) {
                writeLog(5, "Project file: no chunk behind the header");
                return RUVO_ERROR_READ_FILE;
            }
            return RUVO_OK;
        }
        const bool badHeader =
            (length == 0 && !isEmptySlotChunk(tag, length)) || length > static_cast<uint32_t>(INT32_MAX);
        if (badHeader || !isChunkTag(tag) || (resyncing && !isKnownTag(tag))) {
            // Every known tag starts with a capital letter: bytes that
            // cannot start one are passed in a tight loop, so that a long
            // run of zeros costs little.
            size_t next = start + 1;
            while (next < size && (bytes[next] < 'A' || bytes[next] > 'Z')) ++next;
            cursor.move(static_cast<long long>(next) - static_cast<long long>(cursor.position()));
            resyncing = true;
            continue;
        }
        resyncing = false;
        anyChunk = true;
        const uint8_t *body = cursor.take(length);
        if (!body) {
            writeLog(5, "Project file: chunk %s at %zu runs %u bytes past the end", tagText(tag).c_str(), start,
                     static_cast<unsigned>(length - cursor.remaining()));
            return RUVO_ERROR_READ_FILE;
        }
        int rc = readChunk(load, sw, tag, body, length);
        if (rc != RUVO_OK) return rc;
    }
}

// Hands what a load read over to the project. Nothing here can fail, so the
// project takes all of it or, before this point, none of it.
void commitLoad(projectLoad &load, projectData *data) {
    const projectFileServices &links = projectFileLinks;
    {
        ruvoMutexLocker lock(data->dataMutex);
        if (load.settings) data->settings = *load.settings;
        for (int slot = 0; slot < DEVICE_BLOCK_COUNT; ++slot) {
            if (!load.blocksReleased && !load.blockFilled[slot]) continue;
            std::free(data->deviceBlocks[slot]);
            data->deviceBlocks[slot] = load.blocks[slot];
            data->deviceBlockSizes[slot] = load.blockSizes[slot];
            load.blocks[slot] = nullptr;
            load.blockSizes[slot] = 0;
        }
        // The camera thread works on the records under a lock of their own,
        // not under this one: the part that owns that lock swaps them.
        if (load.fiducialRead && links.replaceFiducial) {
            links.replaceFiducial(data, load.fiducial);
            load.fiducial = nullptr;
        }
        if (load.calibRead && links.replaceCameraCalib) {
            links.replaceCameraCalib(data, load.calib);
            load.calib = nullptr;
        }
        // The lists swap contents; the replaced pens go with the staging.
        if (load.pensSeen)
            for (int head = 0; head < SKRV_HEAD_COUNT; ++head)
                if (data->penLists[head]) data->penLists[head]->swap(load.pens[head]);
    }
    if (projectServices.setLayerName)
        for (int layer = 0; layer < load.layerCount; ++layer)
            projectServices.setLayerName(layer, load.layerNames[layer]);
    if (load.uidRead) entityBase::setUidCounter(load.uid);
}

// Brings the device plug-ins in line with the loaded settings and gives all
// pen lists the same length.
void probeDevices(projectData *data) {
    const projectFileServices &links = projectFileLinks;
    projectSettings &s = data->settings;
    data->openHeadCount = 0;
    for (int head = 0; head < SKRV_HEAD_COUNT; ++head) {
        if (links.openScannerController && links.openScannerController(data, s.scannerControllerName[head], head))
            ++data->openHeadCount;
        if (links.openLaserController) links.openLaserController(data, s.laserControllerName[head], head);
        if (links.openZShifter) links.openZShifter(data, s.zShifterName[head], head);
    }
    if (links.openProcessController)
        for (int slot = 0; slot < SKRV_PROCESS_CONTROLLER_COUNT; ++slot)
            if (!links.openProcessController(data, s.processControllerName[slot], slot)) {
                std::free(data->deviceBlocks[DEVICE_BLOCK_PROCESS + slot]);
                data->deviceBlocks[DEVICE_BLOCK_PROCESS + slot] = nullptr;
                data->deviceBlockSizes[DEVICE_BLOCK_PROCESS + slot] = 0;
            }
    if (links.assignHeadsToCards) links.assignHeadsToCards(data);
    equalisePenLists(data);
    if (links.openMotionControllers) links.openMotionControllers(data);
    if (links.openVideoCapture) links.openVideoCapture(data);
}

int readContents(const uint8_t *bytes, size_t size, const wxString &path, projectData *data, entityGroup *parent,
                 const loadSwitches &sw, engineInitData *init, bool deviceProbe) {
    const projectFileServices &links = projectFileLinks;
    int rc;
    try {
        projectLoad load;
        rc = readChunks(load, sw, bytes, size);
        if (rc != RUVO_OK) return rc;
        // The saved uid counter lets the loaded elements count up from the
        // uids they had; afterwards the counter never stays below where it
        // stood, so no new element takes the uid of one made before.
        const uint32_t uidCounter = entityBase::getUidCounter();
        commitLoad(load, data);
        {
            // The elements only append to the top level while they are read.
            publishedListSession published(data);
            readElementChunks(load.elements, init, data, parent, sw.restoreUids);
        }
        if (entityBase::getUidCounter() < uidCounter) entityBase::setUidCounter(uidCounter);
    } catch (...) {
        return RUVO_ERROR_PROJECT_NO_MEMORY;
    }

    const bool intoRoot = parent == data->rootGroup;
    if (sw.refreshUi && links.rebuildElementPanel) links.rebuildElementPanel();
    if (intoRoot && sw.refreshUi && links.setTraceLogFile) links.setTraceLogFile(data->settings.traceLogFile);
    if (deviceProbe && (!links.hasMarkingEngine || !links.hasMarkingEngine())) probeDevices(data);
    if (sw.refreshUi && links.announceHermesProduct) links.announceHermesProduct(path);
    if (sw.refreshUi && !sw.skipElements && !sw.restoreUids) fixUpLoadedElements(data, parent);
    return RUVO_OK;
}

void announcePath(const wxString &path, projectData *data, entityGroup *parent, bool refreshUi) {
    if (parent == data->rootGroup && refreshUi && projectFileLinks.announceProjectPath)
        projectFileLinks.announceProjectPath(path);
}

// Reads a regular file whole: 1, 1003, 1004 or 21, or the header's code.
int readWholeFile(const wxString &path, std::vector<uint8_t> *bytes) {
    const std::string native(path.utf8_str());
    FILE *file = ruvo_util_open_regular_file(native.c_str());
    if (!file) return RUVO_ERROR_CANNOT_OPEN_PROJECT;
    struct stat info;
    int rc = RUVO_OK;
    if (fstat(fileno(file), &info) != 0) {
        rc = RUVO_ERROR_CANNOT_OPEN_PROJECT;
    } else if (static_cast<unsigned long long>(info.st_size) > PROJECT_FILE_MAX_BYTES) {
        writeLog(5, "Project file %s: %lld bytes is more than can be loaded", native.c_str(),
                 static_cast<long long>(info.st_size));
        rc = RUVO_ERROR_PROJECT_NO_MEMORY;
    } else {
        // A file that is no project is told by its header, before memory
        // for all of it is taken and all of it read.
        uint8_t head[12];
        const size_t headSize = std::fread(head, 1, sizeof(head), file);
        rc = checkFormHeader(head, headSize);
        if (rc == RUVO_OK) {
            const size_t size = static_cast<size_t>(info.st_size);
            try {
                bytes->resize(size < headSize ? headSize : size);
                std::memcpy(bytes->data(), head, headSize);
                if (size < headSize || std::fread(bytes->data() + headSize, 1, size - headSize, file) != size - headSize)
                    rc = RUVO_ERROR_READ_FILE;
            } catch (...) {
                rc = RUVO_ERROR_PROJECT_NO_MEMORY;
            }
        }
    }
    std::fclose(file);
    return rc;
}

// Permission bits of a new project file: readable and writable as the
// process's file-creation mask allows, as any document the user saves. The
// mask is read without changing it, since other threads may create files.
mode_t newFileMode() {
    mode_t mask = 022;
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned value = 0;
        while (std::fgets(line, sizeof(line), status))
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

// The file a save replaces: a link is followed, so that the link stays.
std::string saveTarget(const wxString &path) {
    const std::string native(path.utf8_str());
    struct stat info;
    if (lstat(native.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char *resolved = realpath(native.c_str(), nullptr);
        if (resolved) {
            std::string target(resolved);
            std::free(resolved);
            return target;
        }
    }
    return native;
}

}  // namespace

drvxProject::drvxProject(engineInitData *init) : init(init) {}

drvxProject::~drvxProject() = default;

int drvxProject::writeContents(projectData *data, int flags, chunkWriter &w) {
    const projectFileServices &links = projectFileLinks;
    try {
        w.putTag("FORM");
        w.putBe32(0);
        w.putTag("SKRV");
        w.putChunk("ANNO", PRODUCT_NAME, std::strlen(PRODUCT_NAME));
        w.putChunk("VERS", VERSION_TEXT, std::strlen(VERSION_TEXT));

        if (flags & PROJECT_SAVE_SETTINGS) {
            std::vector<uint8_t> body(PROJECT_SETTINGS_CHUNK_SIZE);
            writeProjectSettingsChunk(data->settings, body.data());
            w.putChunk("PROJ", body.data(), body.size());
            if (data->fiducial && links.writeFiducialChunk && !links.writeFiducialChunk(data->fiducial, w.tail()))
                return RUVO_ERROR_NO_MEMORY;
            if (data->cameraCalib && links.writeCameraCalibChunk &&
                !links.writeCameraCalibChunk(data->cameraCalib, w.tail()))
                return RUVO_ERROR_NO_MEMORY;
            for (const deviceChunkKind &kind : DEVICE_CHUNKS) {
                int lastUsed = -1;
                for (int slot = kind.firstSlot; slot < kind.firstSlot + kind.slots; ++slot)
                    if (data->deviceBlockSizes[slot] > 0 && data->deviceBlocks[slot]) lastUsed = slot;
                for (int slot = kind.firstSlot; slot <= lastUsed; ++slot) {
                    const bool used = data->deviceBlockSizes[slot] > 0 && data->deviceBlocks[slot];
                    if (used)
                        w.putChunk(kind.tag, data->deviceBlocks[slot], data->deviceBlockSizes[slot]);
                    else if (kind.slots > 1)
                        w.putChunk(kind.tag, PRODUCT_NAME, 0);
                }
            }
        }

        wxString layerNames[PROJECT_LAYER_COUNT];
        if (links.getLayerName && links.getLayerName(0, &layerNames[0])) {
            for (int layer = 1; layer < PROJECT_LAYER_COUNT; ++layer)
                if (!links.getLayerName(layer, &layerNames[layer])) layerNames[layer].clear();
            uint8_t body[LAYER_CHUNK_SIZE];
            writeLayerChunk(layerNames, body);
            w.putChunk("LYTX", body, sizeof(body));
        }

        if (flags & PROJECT_SAVE_PENS) {
            uint8_t body[PEN_CHUNK_SIZE];
            for (int head = 0; head < SKRV_HEAD_COUNT; ++head) {
                const penList *list = data->penLists[head];
                if (!list || list->empty() || !isHeadInUse(data, head)) continue;
                for (const penData *pen : *list) {
                    writePenChunk(*pen, head, body);
                    w.putChunk("LPEN", body, sizeof(body));
                }
            }
        }

        if (flags & PROJECT_SAVE_ELEMENTS) writeElements(data, w);

        if (w.ok() && w.size() - 8 > UINT32_MAX) return RUVO_ERROR_NO_MEMORY;
        w.patchBe32(4, static_cast<uint32_t>(w.size() - 8));
        w.finish();
        if (!w.ok()) return w.fileFailed() ? RUVO_ERROR_WRITE_FILE : RUVO_ERROR_NO_MEMORY;
        return RUVO_OK;
    } catch (...) {
        return RUVO_ERROR_NO_MEMORY;
    }
}

int drvxProject::writeProjectFile(projectData *data, int flags, std::vector<uint8_t> *out) {
    if (!data || !out) return RUVO_ERROR_INVALID_INPUT;
    out->clear();
    chunkWriter w(out);
    return writeContents(data, flags, w);
}

int drvxProject::streamProjectFile(projectData *data, int flags, int fd) {
    if (!data || fd < 0) return RUVO_ERROR_INVALID_INPUT;
    // One buffer per thread for every streamed file: its memory is touched
    // once, not again for each save.
    static thread_local std::vector<uint8_t> buffer;
    chunkWriter w(fd, &buffer);
    const int rc = writeContents(data, flags, w);
    // A buffer a huge chunk grew goes; the usual size stays.
    if (buffer.capacity() > (size_t(4) << 20)) std::vector<uint8_t>().swap(buffer);
    return rc;
}

int drvxProject::saveProject(const wxString &path, projectData *data, int flags) {
    if (!data) return RUVO_ERROR_INVALID_INPUT;
    ruvoMutexLocker lock(data->dataMutex);
    const std::string target = saveTarget(path);
    int rc = RUVO_OK;
    struct stat info;
    const bool exists = ::stat(target.c_str(), &info) == 0;
    // A file the user may not change is not replaced behind their back.
    if (target.empty() || (exists && (!S_ISREG(info.st_mode) || ::access(target.c_str(), W_OK) != 0)))
        rc = RUVO_ERROR_CREATE_FILE;

    if (rc == RUVO_OK) {
        if (projectFileLinks.hasMainWindow && projectFileLinks.hasMainWindow()) {
            data->settings.mainWindowX = data->machine.mainWindowX;
            data->settings.mainWindowY = data->machine.mainWindowY;
            data->settings.mainWindowWidth = data->machine.mainWindowWidth;
            data->settings.mainWindowHeight = data->machine.mainWindowHeight;
        }
        const mode_t mode = exists ? (info.st_mode & 07777) : newFileMode();
        rc = replaceFileStreamed(wxString::FromUTF8(target.c_str()), mode,
                                 [&](int fd) { return streamProjectFile(data, flags, fd); });
    }
    if (rc != RUVO_OK) {
        writeLog(5, "Saving project %s failed (%d)", static_cast<const char *>(path.utf8_str()), rc);
        showErrorBox(rc, nullptr, nullptr, nullptr, path);
    }
    return rc;
}

int drvxProject::readProjectFile(const uint8_t *bytes, size_t size, const wxString &path, projectData *data,
                                 entityGroup *parent, bool skipPens, bool skipLayers, bool keepHardware, bool refreshUi,
                                 bool skipElements, bool restoreUids) {
    if (!data || (!bytes && size > 0)) return RUVO_ERROR_INVALID_INPUT;
    announcePath(path, data, parent, refreshUi);
    const loadSwitches sw{skipPens, skipLayers, keepHardware, refreshUi, skipElements, restoreUids};
    return readContents(bytes, size, path, data, parent, sw, init, deviceProbe);
}

int drvxProject::loadProject(wxString path, projectData *data, entityGroup *parent, bool skipPens, bool skipLayers,
                             bool keepHardware, bool refreshUi, bool skipElements, bool restoreUids) {
    if (!data) return RUVO_ERROR_INVALID_INPUT;
    announcePath(path, data, parent, refreshUi);
    std::vector<uint8_t> bytes;
    int rc = readWholeFile(path, &bytes);
    if (rc != RUVO_OK) return rc;
    const loadSwitches sw{skipPens, skipLayers, keepHardware, refreshUi, skipElements, restoreUids};
    rc = readContents(bytes.data(), bytes.size(), path, data, parent, sw, init, deviceProbe);
    if (rc != RUVO_OK) writeLog(5, "Loading project %s failed (%d)", static_cast<const char *>(path.utf8_str()), rc);
    return rc;
}

int drvxProject::readWholeProjectFile(const wxString &path, std::vector<uint8_t> *bytes) {
    if (!bytes) return RUVO_ERROR_INVALID_INPUT;
    return readWholeFile(path, bytes);
}

int drvxProject::checkProjectFile(const uint8_t *bytes, size_t size) {
    if (!bytes && size > 0) return RUVO_ERROR_INVALID_INPUT;
    try {
        projectLoad load;
        const loadSwitches sw{false, false, false, false, false, true};
        return readChunks(load, sw, bytes, size);
    } catch (...) {
        return RUVO_ERROR_PROJECT_NO_MEMORY;
    }
}

int loadDefaultSettingsProject(projectData *data, const wxString &path, engineInitData *init) {
    if (!data) return RUVO_ERROR_INVALID_INPUT;
    drvxProject project(init);
    return project.loadProject(path, data, data->rootGroup, false, false, false, false, true, false);
}

namespace {

// The project reset loads the default-settings project through this reader.
struct defaultSettingsLoader {
    defaultSettingsLoader() {
        if (!projectServices.loadDefaultSettings) projectServices.loadDefaultSettings = &loadDefaultSettingsProject;
    }
} registerDefaultSettingsLoader;

}  // namespace
