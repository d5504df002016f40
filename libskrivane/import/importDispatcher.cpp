// The dispatcher's one table: content tests in their order, suffixes in
// theirs, and the reader of every format.
#include "import/importDispatcher.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/filename.h>
#include <wx/thread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include <sys/mman.h>
#include <unistd.h>

#include "drvx/drvx_geom_array.h"
#include "elements/entitySliceGroup.h"
#include "elements/imageFile.h"
#include "import/importHelpers.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/elements/entityServices.h"
#include "model/elements/entityTreeRefresh.h"
#include "model/error_text.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "model/projectNotices.h"
#include "model/engine_init_data.h"
#include "ruvo_msgbox.h"

namespace {

enum importGroup { GROUP_2D, GROUP_3D, GROUP_BOTH };

struct contentRow {
    importGroup group;
    importFormat format;
};
// 3-D formats before 2-D ones: a mesh text may contain what a drawing test
// looks for. Board files before drawings, plotter files and machine
// programs: the words of their comments and attributes ("header section",
// "output", "%LPD") hold what the loose tests of those formats look for,
// while the board test asks for a board file's own first command.
const contentRow contentTests[] = {
    {GROUP_3D, IMPORT_FORMAT_RWX},    {GROUP_3D, IMPORT_FORMAT_PLY}, {GROUP_3D, IMPORT_FORMAT_OFF},
    {GROUP_3D, IMPORT_FORMAT_OBJ},    {GROUP_3D, IMPORT_FORMAT_STL}, {GROUP_3D, IMPORT_FORMAT_3MF},
    {GROUP_3D, IMPORT_FORMAT_3DS},    {GROUP_3D, IMPORT_FORMAT_CLI}, {GROUP_2D, IMPORT_FORMAT_SVG},
    {GROUP_2D, IMPORT_FORMAT_XPS},    {GROUP_2D, IMPORT_FORMAT_GERBER}, {GROUP_2D, IMPORT_FORMAT_DXF},
    {GROUP_2D, IMPORT_FORMAT_HPGL},   {GROUP_2D, IMPORT_FORMAT_GCODE},
};

struct suffixRow {
    const char *suffix;
    importGroup group;  // GROUP_BOTH: skipped when either is excluded
    importFormat format;
};
const suffixRow suffixes[] = {
    {".dxf", GROUP_2D, IMPORT_FORMAT_DXF},     {".plt", GROUP_2D, IMPORT_FORMAT_HPGL},
    {".hpgl", GROUP_2D, IMPORT_FORMAT_HPGL},   {".svg", GROUP_2D, IMPORT_FORMAT_SVG},
    {".xps", GROUP_2D, IMPORT_FORMAT_XPS},     {".oxps", GROUP_2D, IMPORT_FORMAT_XPS},
    {".fpage", GROUP_2D, IMPORT_FORMAT_FPAGE}, {".csv", GROUP_2D, IMPORT_FORMAT_CSV},
    {".xyz", GROUP_2D, IMPORT_FORMAT_XYZ},     {".rwx", GROUP_3D, IMPORT_FORMAT_RWX},
    {".ply", GROUP_3D, IMPORT_FORMAT_PLY},     {".off", GROUP_3D, IMPORT_FORMAT_OFF},
    {".coff", GROUP_3D, IMPORT_FORMAT_OFF},    {".noff", GROUP_3D, IMPORT_FORMAT_OFF},
    {".cnoff", GROUP_3D, IMPORT_FORMAT_OFF},   {".obj", GROUP_3D, IMPORT_FORMAT_OBJ},
    {".stl", GROUP_3D, IMPORT_FORMAT_STL},     {".3mf", GROUP_3D, IMPORT_FORMAT_3MF},
    {".amf", GROUP_3D, IMPORT_FORMAT_3MF},     {".zip.amf", GROUP_3D, IMPORT_FORMAT_3MF},
    {".3ds", GROUP_3D, IMPORT_FORMAT_3DS},     {".cli", GROUP_BOTH, IMPORT_FORMAT_CLI},
    {".gcode", GROUP_2D, IMPORT_FORMAT_GCODE}, {".cnc", GROUP_2D, IMPORT_FORMAT_GCODE},
    {".stc", GROUP_2D, IMPORT_FORMAT_GERBER},  {".sts", GROUP_2D, IMPORT_FORMAT_GERBER},
};

importFormatEntry formatTable[IMPORT_FORMAT_COUNT];

bool skipped(importGroup group, bool exclude2D, bool exclude3D) {
    switch (group) {
        case GROUP_2D:
            return exclude2D;
        case GROUP_3D:
            return exclude3D;
        default:
            return exclude2D || exclude3D;
    }
}

bool endsWith(const wxString &path, const char *suffix) {
    const wxString s = wxString::FromAscii(suffix);
    return path.length() >= s.length() && path.Right(s.length()).CmpNoCase(s) == 0;
}

}  // namespace

pluginUiParameters &importedUiParameters() {
    static pluginUiParameters ui;
    static bool made = false;
    if (!made) {
        made = true;
        ui.name = translate("Imported");
        // The icon only where windows are shown: a host without a main
        // window has no display to draw it for.
        if (entityHost.getMainWindow && entityHost.getMainWindow() && wxThread::IsMain()) {
            static wxBitmap icon = wxArtProvider::GetBitmap(wxART_FILE_OPEN);
            ui.largeIcon = &icon;
        }
    }
    return ui;
}

namespace {

// The dispatcher's read of a large file is the first part of the
// progress, the readers' reports the rest: one gauge from start to end.
constexpr double FILE_READ_SHARE = 0.1;

// Starts the list again with one default-pen element, as every reader expects.
bool freshList(importElementList &list, const importContext &ctx) {
    list.clear();
    return appendPenElement(list, -1, ctx.project, ctx.engine);
}

int runReader(importFormat format, importRequest &request, importElementList &list) {
    const importFormatEntry &row = formatTable[format];
    if (!row.read) return RUVO_ERROR_UNKNOWN_FORMAT;
    // An earlier reader gave the text up: read it again for this one.
    if (request.textReleased) {
        request.textReleased = false;
        int code = RUVO_ERROR_READ_FILE;
        request.ownedText = readFileLowerCase(request.path, &request.size, &code);
        if (!request.ownedText) return code;
        request.text = request.ownedText;
    }
    // Whatever an earlier reader left is gone: readers always start alike.
    if (list.size() != 1 || list.first()->pointCount != 0 || list.budget.taken() != 0)
        if (!freshList(list, request.ctx)) return RUVO_ERROR_NO_MEMORY;
    return row.read(request, list);
}

// Slices the new slice group an import made while the user can still stop
// the import: false when the user stopped it (the group then holds the
// layers cut so far; the caller takes it back).
bool sliceWatched(entitySliceGroup *group, importProgress *watch) {
    // The reading is over: the gauge starts again for the layers, under
    // the slicing's own words.
    watch->phase(translate("Slice 3D Mesh"), translate("Slicing 3D Mesh to 2D Layers"));

    group->sliceWatch = [watch](uint64_t done, uint64_t total) { return watch->report(done, total); };
    group->rebuild(1, 1);
    group->sliceWatch = nullptr;
    return !watch->stopped();
}

// Takes out of the target slice group what a failed import put there.
void takeBackMeshes(entityGroup *target, const std::set<entityBase *> &before) {
    if (!target) return;
    std::vector<entityBase *> added;
    for (entityBase *child : target->children)
        if (!before.count(child)) added.push_back(child);
    for (entityBase *child : added) target->removeChild(child, true, true);
}

// What a reader builds of a large file (its text, a document, the points)
// is mostly small blocks cut from the top of the heap, where every fresh
// 4 KiB page costs a fault, on virtual machines a costly one: a 10 MB
// drawing took about 1,700 of them. A block three times the file, taken
// from the heap and given back untouched, moves the heap's top that far at
// once; advised for huge pages, what is cut from it faults once per 2 MiB.
void adviseHeapTop(const wxString &path) {
    constexpr uint64_t LARGE = uint64_t(4) << 20;
    // Below the size from which the C library maps a block of its own
    // (32 MiB, set with the geometry arrays), so that it comes from the heap.
    constexpr uint64_t MOST = uint64_t(24) << 20;
    uint64_t length = 0;
    int code = 0;
    FILE *file = openImportFile(path);
    const bool measured = file && importFileLength(file, &length, &code);
    if (file) fclose(file);
    if (!measured || length < LARGE) return;
    const size_t bytes = size_t(std::min(3 * length, MOST));
    void *block = malloc(bytes);
    if (!block) return;
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    free(block);
    // Refused where the kernel has no huge pages: the heap then stays as it was.
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

void placeGroup(importElementList &list, const wxString &name, projectData *project, engineInitData *engine,
                entityBase **placed, int *result) {
    entityGroup *root = project->rootGroup;
    entityGroup *group = new (std::nothrow) entityGroup(engine, project, root, true);
    if (!group) {
        *result = RUVO_ERROR_NO_MEMORY;
        return;
    }
    for (entityBase *e : std::vector<entityBase *>(list.items)) {
        list.release(e);
        if (e->pointCount == 0) {
            delete e;
            continue;
        }
        e->outputValid = 0;
        e->parent = group;
        if (!e->isGroupKind()) e->refreshOutput(true, false);
        const pluginUiParameters *ui = e->getUiParameters();
        if (ui && !e->name.empty()) {
            group->addChild(e, ui, true, false);
        } else {
            pluginUiParameters *own = e->newUiParameters();
            const int number = root->takeChildNumber();
            const wxString label = e->name.empty() ? wxString::Format(translate("Imported %d"), number)
                                                   : wxString::Format(translate("%s %d"), e->name, number);
            if (own) {
                own->name = label;
                own->largeIcon = importedUiParameters().largeIcon;
            }
            e->name = label;
            group->addChild(e, own ? own : &importedUiParameters(), true, false);
            if (e->isGroupKind()) asGroup(e)->rebuild(1, 1);
        }
    }
    pluginUiParameters groupUi(false);
    if (const pluginUiParameters *own = group->getUiParameters()) groupUi.assign(*own);
    groupUi.name = name;
    group->name.clear();
    group->refreshOutput(false, false);
    root->addChild(group, &groupUi, true, false);
    *placed = group;
}

}  // namespace

void setImportFormat(importFormat format, importSniffFn sniff, importReadFn read) {
    if (format < 0 || format >= IMPORT_FORMAT_COUNT) return;
    formatTable[format].sniff = sniff;
    formatTable[format].read = read;
}

void releaseImportText(importRequest &request) {
    if (!request.ownedText) return;
    free(request.ownedText);
    request.ownedText = nullptr;
    request.text = nullptr;
    request.textRaw = false;
    request.textReleased = true;
}

uint8_t *takeImportBytes(importRequest &request, uint64_t *size, int *code) {
    *size = 0;
    *code = RUVO_ERROR_READ_FILE;
    if (request.textRaw && request.ownedText && request.text == request.ownedText) {
        uint8_t *data = reinterpret_cast<uint8_t *>(request.ownedText);
        *size = request.size;
        *code = RUVO_OK;
        request.ownedText = nullptr;
        request.text = nullptr;
        request.textRaw = false;
        request.textReleased = true;
        return data;
    }
    if (request.ownedText && request.text == request.ownedText && request.size >= IMPORT_TEXT_PADDING) {
        // Lower-casing stops at the first zero byte and never makes one, so
        // the text's length is the part that differs from the file.
        const size_t lowered = strlen(request.ownedText);
        if (FILE *file = openImportFile(request.path)) {
            uint64_t length = 0;
            int lengthCode = 0;
            const bool same = importFileLength(file, &length, &lengthCode) &&
                              length == request.size - IMPORT_TEXT_PADDING &&
                              fread(request.ownedText, 1, lowered, file) == lowered;
            fclose(file);
            if (same) {
                uint8_t *data = reinterpret_cast<uint8_t *>(request.ownedText);
                *size = request.size;
                *code = RUVO_OK;
                request.ownedText = nullptr;
                request.text = nullptr;
                request.textReleased = true;
                return data;
            }
        }
    }
    releaseImportText(request);
    FILE *file = openImportFile(request.path);
    if (!file) return nullptr;
    uint8_t *data = readWholeFile(file, size, code);
    fclose(file);
    return data;
}

importFormatEntry getImportFormat(importFormat format) {
    if (format < 0 || format >= IMPORT_FORMAT_COUNT) return {};
    return formatTable[format];
}

entityBase *importFile(const wxString &name, const wxString &path, projectData *project, bool exclude2D, bool exclude3D,
                       bool rasterOnly, entityGroup *targetSliceGroup, bool silent, int *result, engineInitData *engine,
                       bool *centreResult) {
    int code = RUVO_ERROR_UNKNOWN_FORMAT;
    bool centre = true;
    writeLog(3, "Importing %s", static_cast<const char *>(path.utf8_str()));
    // Before the readers run: a file that fails or crashes its reader is
    // the one a bug report needs most.
    noteLastImportFile(path);
    if (result) *result = code;
    if (centreResult) *centreResult = true;
    if (!project || !project->rootGroup) {
        if (result) *result = RUVO_ERROR_UNDEFINED;
        return nullptr;
    }
    wxWindow *mainWindow = entityHost.getMainWindow ? entityHost.getMainWindow() : nullptr;
    // A long import the user started shows how far it has come and can be
    // stopped; its window appears only when the reading takes a while.
    std::unique_ptr<importProgress> watch;
    if (!silent && wxTheApp && wxThread::IsMain() && importDialogs().progressWindow)
        watch.reset(importDialogs().progressWindow(mainWindow));
    std::unique_ptr<importProgressShare> fileRead, readers;
    if (watch) {
        fileRead = std::make_unique<importProgressShare>(watch.get(), 0, FILE_READ_SHARE);
        readers = std::make_unique<importProgressShare>(watch.get(), FILE_READ_SHARE, 1);
    }
    bool userStopped = false;
    // Why a reader failed on a file it took for its own: told in place of
    // the code's general text.
    importFailureNote failure;
    auto finish = [&](entityBase *placed) {
        watch.reset();
        if (result) *result = code;
        if (centreResult) *centreResult = centre;
        // The user's own Cancel, in a parameter dialog or the progress
        // window, needs no message.
        const bool failed = code != RUVO_OK && code != RUVO_ERROR_CANCELLED && !userStopped;
        if (failed && !failure.reason.empty()) {
            writeLog(3, "Import of %s failed: %s", static_cast<const char *>(path.utf8_str()),
                     static_cast<const char *>(failure.reason.utf8_str()));
            if (!silent && isMessageBoxEnabled(engineInitPtr))
                ruvoMessageBox(nullptr, true, path + ":\n" + failure.reason, translate("Error"), 0x8204, mainWindow,
                               -1, -1);
        } else if (failed && !silent) {
            showErrorBox(code, nullptr, nullptr, mainWindow, path);
        }
        return placed;
    };

    importRequest request;
    request.ctx.progress = readers.get();
    request.ctx.project = project;
    request.ctx.engine = engine;
    request.ctx.silent = silent;
    request.ctx.name = name;
    request.ctx.centreResult = &centre;
    request.ctx.targetSliceGroup = targetSliceGroup;
    request.ctx.failure = &failure;
    request.path = path;

    importElementList list;
    if (!freshList(list, request.ctx)) {
        code = RUVO_ERROR_NO_MEMORY;
        return finish(nullptr);
    }
    std::set<entityBase *> targetBefore, meshesBefore;
    if (targetSliceGroup) targetBefore.insert(targetSliceGroup->children.begin(), targetSliceGroup->children.end());
    if (entityGroup *meshes = targetSliceGroup ? targetSliceGroup->getSubElements() : nullptr)
        meshesBefore.insert(meshes->children.begin(), meshes->children.end());

    // The file once, as it is: the picture test looks at its header, the
    // content tests at its lower-cased text.
    int readCode = RUVO_ERROR_READ_FILE;
    char *text = nullptr;
    adviseHeapTop(path);
    if (FILE *file = openImportFile(path)) {
        text = reinterpret_cast<char *>(readWholeFile(file, &request.size, &readCode, fileRead.get()));
        fclose(file);
    }
    bool decided = false;
    wxBitmapType pictureType;
    int64_t width = 0, height = 0;
    if (text && probeImageHeader(reinterpret_cast<uint8_t *>(text), size_t(request.size - IMPORT_TEXT_PADDING),
                                 &pictureType, &width, &height)) {
        // The picture's reader decodes the bytes read here, as they are.
        request.text = request.ownedText = text;
        request.textRaw = true;
        text = nullptr;
        code = runReader(IMPORT_FORMAT_IMAGE, request, list);
        decided = true;
    }
    if (rasterOnly) {
        decided = true;
    } else if (!decided && !text && readCode != RUVO_ERROR_READ_FILE) {
        // Too large, out of memory or stopped by the user: that is the answer.
        code = readCode;
        decided = true;
    }
    if (!decided && text) {
        lowerAscii(text);
        request.text = request.ownedText = text;
        text = nullptr;
        // The reader the content chose: the suffix does not ask it again
        // (its dialog a second time, its error a second time).
        importReadFn tried = nullptr;
        for (const contentRow &row : contentTests) {
            if (skipped(row.group, exclude2D, exclude3D)) continue;
            const importFormatEntry &entry = formatTable[row.format];
            if (!entry.sniff || entry.sniff(request.text, path) != RUVO_OK) continue;
            code = runReader(row.format, request, list);
            tried = entry.read;
            break;
        }
        // A stop by the user ends the import whichever reader it reached.
        if (code != RUVO_OK && code != RUVO_ERROR_CANCELLED && code != RUVO_ERROR_UNSUPPORTED_VARIANT &&
            !(watch && watch->stopped())) {
            for (const suffixRow &row : suffixes) {
                if (skipped(row.group, exclude2D, exclude3D) || !endsWith(path, row.suffix)) continue;
                if (formatTable[row.format].read != tried) code = runReader(row.format, request, list);
                break;
            }
            // Only a file no reader took, or whose reader chosen by suffix was
            // cancelled, goes on to the mesh library. A file a reader refused
            // (damaged, too large, out of memory) stays refused: the library's
            // reading of it is less guarded (a damaged header's counts once
            // asked it for gigabytes at once).
            const bool untaken = (code == RUVO_ERROR_UNKNOWN_FORMAT || code == RUVO_ERROR_CANCELLED) &&
                                 !(watch && watch->stopped());
            if (untaken && !exclude3D && formatTable[IMPORT_FORMAT_MESH_LIBRARY].read) {
                const int fallback = runReader(IMPORT_FORMAT_MESH_LIBRARY, request, list);
                if (fallback == RUVO_OK || code == RUVO_ERROR_UNKNOWN_FORMAT) code = fallback;
            }
        }
    }
    free(text);
    free(request.ownedText);
    request.ownedText = nullptr;
    request.text = nullptr;
    // A stop answers 26, whatever the reader made of it.
    if (watch && watch->stopped() && code != RUVO_OK) {
        code = RUVO_ERROR_STOPPED;
        userStopped = true;
    }
    request.ctx.progress = nullptr;
    // A new slice group is sliced as it is placed: the window follows the
    // slicing too, and its Cancel takes the group back. Otherwise the
    // window goes before the result is placed: what follows takes no more
    // input from it.
    entitySliceGroup *newSlices = code == RUVO_OK && list.size() == 1 && list.first() != targetSliceGroup
                                      ? dynamic_cast<entitySliceGroup *>(list.first())
                                      : nullptr;
    auto *targetSlices = code == RUVO_OK && list.size() == 1 && list.first() == targetSliceGroup
                             ? dynamic_cast<entitySliceGroup *>(targetSliceGroup)
                             : nullptr;
    if (!newSlices && !targetSlices) watch.reset();

    // The target group belongs to the project: whatever happens, the list
    // never deletes it.
    const bool targetListed = targetSliceGroup && list.size() == 1 && list.first() == targetSliceGroup;
    if (targetListed) list.release(targetSliceGroup);
    if (code != RUVO_OK) {
        list.clear();
        takeBackMeshes(targetSliceGroup, targetBefore);
        return finish(nullptr);
    }

    if (targetListed) {
        // The meshes went into the group where it stands; it slices them
        // anew, under the window while it watches: a Cancel there leaves
        // the group its old layers, and its meshes are taken back.
        list.clear();
        if (targetSlices && watch && !sliceWatched(targetSlices, watch.get())) {
            if (entityGroup *meshes = targetSlices->meshList()) takeBackMeshes(meshes, meshesBefore);
            code = RUVO_ERROR_STOPPED;
            userStopped = true;
            return finish(nullptr);
        }
        if (!(targetSlices && watch)) targetSliceGroup->rebuild(1, 1);
        markProjectChanged();
        return finish(targetSliceGroup);
    }
    if (entityHost.clearCanvasSelection) entityHost.clearCanvasSelection();
    entityBase *placed = nullptr;
    if (list.size() > 1) {
        placeGroup(list, name, project, engine, &placed, &code);
        if (code != RUVO_OK) {
            list.clear();
            takeBackMeshes(targetSliceGroup, targetBefore);
            return finish(nullptr);
        }
    } else if (entityBase *e = list.first()) {
        list.release(e);
        e->outputValid = 0;
        e->parent = project->rootGroup;
        if (!e->isGroupKind()) e->refreshOutput(true, false);
        // A ground shape made while a target group was given goes under the
        // root like any other result.
        e->name = name;
        const pluginUiParameters *ui = e->getUiParameters();
        project->rootGroup->addChild(e, ui ? ui : &importedUiParameters(), true, false);
        if (newSlices && watch && !sliceWatched(newSlices, watch.get())) {
            project->rootGroup->removeChild(e, true, true);
            code = RUVO_ERROR_STOPPED;
            userStopped = true;
            return finish(nullptr);
        }
        if (e->isGroupKind() && !(newSlices && watch)) asGroup(e)->rebuild(1, 1);
        placed = e;
    }
    markProjectChanged();
    return finish(placed);
}

int reimportLinkedFile(entityPrimary **element, projectData *project, engineInitData *engine) {
    if (!element || !*element) return RUVO_ERROR_NOT_APPLICABLE;
    entityPrimary *target = *element;
    uint8_t *blob = static_cast<uint8_t *>(malloc(1000));
    if (!blob) return RUVO_ERROR_NO_MEMORY;
    int32_t kind = 0;
    wxString path;
    int code = target->getImportSource(&kind, &path, blob, 1000);
    if (code != RUVO_OK) {
        free(blob);
        return code;
    }
    importFormat format;
    switch (kind) {
        case IMPORT_KIND_DXF:
            format = IMPORT_FORMAT_DXF;
            break;
        case IMPORT_KIND_SVG:
            format = IMPORT_FORMAT_SVG;
            break;
        case IMPORT_KIND_XPS:
            format = IMPORT_FORMAT_XPS;
            break;
        case IMPORT_KIND_HPGL:
            format = IMPORT_FORMAT_HPGL;
            break;
        case IMPORT_KIND_GCODE:
            format = IMPORT_FORMAT_GCODE;
            break;
        case IMPORT_KIND_GERBER:
            format = IMPORT_FORMAT_GERBER;
            break;
        default:
            free(blob);
            return RUVO_ERROR_NOT_SUPPORTED;
    }
    importRequest request;
    request.ctx.project = project;
    request.ctx.engine = engine;
    request.ctx.silent = true;
    request.ctx.name = wxFileName(path).GetName();
    request.ctx.blob = blob;
    request.ctx.blobSize = target->importerParameterSize;
    // A linked file caught while it is being written reads as cut short:
    // that goes to the log, not into a box in the middle of the user's work.
    importFailureNote failure;
    request.ctx.failure = &failure;
    request.path = path;
    // The file is read into a fresh element: the linked one keeps its
    // geometry until the reader has succeeded.
    importElementList list;
    entityPrimary *fresh = new (std::nothrow) entityPrimary(engine, project, nullptr);
    if (!fresh) {
        free(blob);
        return RUVO_ERROR_NO_MEMORY;
    }
    fresh->record.pens[0] = target->record.pens[0];
    list.append(fresh);
    char *text = readFileLowerCase(path, &request.size, &code);
    if (!text) {
        free(blob);
        return code;
    }
    request.text = request.ownedText = text;
    // A linked file is often rewritten in place: the watcher can see it
    // empty or before its first shape. That is no drawing to replace the
    // element's with.
    if (request.size <= 10) code = RUVO_ERROR_READ_FILE;
    else code = formatTable[format].read ? formatTable[format].read(request, list) : RUVO_ERROR_NOT_SUPPORTED;
    free(request.ownedText);
    if (code != RUVO_OK && !failure.reason.empty())
        writeLog(3, "Linked file %s not read again: %s", static_cast<const char *>(path.utf8_str()),
                 static_cast<const char *>(failure.reason.utf8_str()));
    if (code == RUVO_OK && (!fresh->geometry || fresh->pointCount == 0)) code = RUVO_ERROR_READ_FILE;
    if (code == RUVO_OK) {
        trimImportPoints(fresh, *list.capacityOf(fresh));
        drvx_geom_release(target->geometry);
        drvx_geom_release(target->output);
        target->output = nullptr;
        target->geometry = fresh->geometry;
        target->pointCount = fresh->pointCount;
        fresh->geometry = nullptr;
        fresh->pointCount = 0;
        target->outputValid = 0;
        // A reader that stores its parameters keeps them current.
        if (fresh->importerParameters && fresh->importerParameterSize) {
            const uint32_t watch = target->importSource.flags;
            target->importSource.flags = 0;
            code = target->setImportSource(kind, path, fresh->importerParameters, fresh->importerParameterSize);
            target->importSource.flags = watch;
        }
        if (project && project->rootGroup) invalidateDependents(project->rootGroup, target, false);
        target->refreshOutput(true, false);
    }
    free(blob);
    return code;
}

entityPrimary *importHPGLToElement(projectData *project, const wxString &path, engineInitData *engine) {
    if (!formatTable[IMPORT_FORMAT_HPGL].read) return nullptr;
    importRequest request;
    request.text = request.ownedText = readFileLowerCase(path, &request.size);
    if (!request.text) return nullptr;
    entityPrimary *e = new (std::nothrow)
        entityPrimary(engine, project, project ? static_cast<entityBase *>(project->rootGroup) : nullptr);
    if (!e) {
        free(request.ownedText);
        return nullptr;
    }
    request.ctx.project = project;
    request.ctx.engine = engine;
    request.ctx.silent = true;
    request.path = path;
    importElementList list;
    list.append(e);
    const int code = formatTable[IMPORT_FORMAT_HPGL].read(request, list);
    free(request.ownedText);
    list.release(e);
    if (code != RUVO_OK) {
        delete e;
        return nullptr;
    }
    return e;
}
