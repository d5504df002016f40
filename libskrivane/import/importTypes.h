// What the dispatcher and every importer share: the element list an import
// fills, the importer kinds kept with an element's import source, the
// options the parameter dialogs set, and the hooks through which a reader
// asks for its dialog without knowing any window.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

class entityBase;
class entityGroup;
class wxImage;
class wxWindow;
struct engineInitData;
struct projectData;

// Kinds kept with an element's import source (re-import picks the importer).
enum importKind : int32_t {
    IMPORT_KIND_DXF = 1,
    IMPORT_KIND_SVG = 2,
    IMPORT_KIND_XPS = 3,
    IMPORT_KIND_HPGL = 4,
    IMPORT_KIND_GCODE = 5,
    IMPORT_KIND_GERBER = 6,
};

// Points one import may generate, whatever the format. The size of a curve
// or a repeat sets how many points a few bytes become, so a small damaged
// file could otherwise ask for billions; beyond this a reader stops with 27
// and nothing is imported.
constexpr uint64_t IMPORT_MAX_POINTS = 20000000;

// What is left of one import's points.
class importPointBudget {
  public:
    // A smaller limit only lets tests reach the end without millions of points.
    explicit importPointBudget(uint64_t most = IMPORT_MAX_POINTS) : remaining(most), limit(most) {}
    // Takes n points: false, and nothing taken, when fewer are left.
    bool take(uint64_t n) {
        if (n > remaining) return false;
        remaining -= n;
        return true;
    }
    uint64_t taken() const { return limit - remaining; }
    uint64_t left() const { return remaining; }

  private:
    uint64_t remaining;
    uint64_t limit;
};

// The elements one import makes, owned by the dispatcher until it hands
// them to the project. Each element's point capacity lives beside it, so
// that appending point by point grows the array by the growth rule.
class importElementList {
  public:
    importElementList() = default;
    importElementList(const importElementList &) = delete;
    importElementList &operator=(const importElementList &) = delete;
    // Deletes every element still listed.
    ~importElementList();

    void append(entityBase *e) { items.push_back(e); }
    size_t size() const { return items.size(); }
    entityBase *at(size_t i) const { return items[i]; }
    entityBase *first() const { return items.empty() ? nullptr : items[0]; }
    // Takes the element out of the list without deleting it.
    void release(entityBase *e);
    // Deletes every element and empties the list.
    void clear();
    uint32_t *capacityOf(entityBase *e) { return &capacities[e]; }

    std::vector<entityBase *> items;
    // The points the import may still make; clear() gives a full budget.
    importPointBudget budget;

  private:
    std::unordered_map<entityBase *, uint32_t> capacities;
};

// How a long import shows how far it has come and hears that the user
// stopped it. The dispatcher watches the readers of an import the user
// started; a reader reports now and then (at least every few megabytes or
// some tens of thousands of records) and, when a report answers false,
// ends at once with 26 (the dispatcher then discards whatever the list
// holds, and takes back what went into a target group). A report runs
// in the reader's thread, the GUI thread: it lets the windows paint and the
// progress window take its Cancel, and runs nothing else meanwhile.
class importProgress {
  public:
    virtual ~importProgress() = default;
    // done of total (bytes of the file, or records); false: stop now.
    virtual bool report(uint64_t done, uint64_t total) = 0;
    // The user asked the import to stop.
    virtual bool stopped() const = 0;
    // A reader that cannot report for a while (a library reading on its
    // own, in another thread) waits in the reader's thread and calls this
    // now and then: the window stays painted and takes the user's Cancel,
    // and says at once that the import stops. No report: the progress
    // stands. false once the user stopped the import.
    virtual bool waiting() { return !stopped(); }
    // The import goes on with other work than reading (a new slice group
    // is sliced): the window says so in its title and text, and the
    // reports that follow count that work from its start.
    virtual void phase(const wxString &title, const wxString &message) {
        (void)title;
        (void)message;
    }
};

// Why a reader failed on a file it took for its own (damaged or cut short,
// and where), in the user's words. The dispatcher shows it in its one
// error box in place of the code's general text, so that a failed import
// is told once and with its reason.
struct importFailureNote {
    wxString reason;
};

// What a reader is given besides its file: where a dialog would go, the
// project, the running engine and how quietly to work.
struct importContext {
    wxWindow *owner = nullptr;  // the dialog's owner, or null
    projectData *project = nullptr;
    engineInitData *engine = nullptr;
    bool silent = false;
    wxString name;                 // names elements and the new group
    bool *centreResult = nullptr;  // cleared by importers of absolute coordinates
    entityGroup *targetSliceGroup = nullptr;
    const void *blob = nullptr;  // stored importer parameters (re-import)
    uint32_t blobSize = 0;
    importProgress *progress = nullptr;  // null: nobody watches (silent imports, re-imports)
    importFailureNote *failure = nullptr;  // null: the reader tells its reason itself
};

// A reader's report (see importProgress): true while the import goes on.
inline bool importGoesOn(const importContext &ctx, uint64_t done, uint64_t total) {
    return !ctx.progress || ctx.progress->report(done, total);
}

// Records a reader passes between two reports: few enough that a report
// costs nothing beside them, often enough that Cancel is taken at once.
constexpr uint64_t IMPORT_REPORT_EVERY = 1u << 14;

// The report of a reader that reads in passes (the text, then its tree or
// its records become elements): done of total within the pass that makes
// the share [from, to) of the whole import, so that the progress only moves
// forward from one pass to the next.
inline bool importPassGoesOn(const importContext &ctx, double from, double to, uint64_t done, uint64_t total) {
    if (!ctx.progress) return true;
    constexpr uint64_t scale = 1000000;
    const double share = total ? double(done < total ? done : total) / double(total) : 1.0;
    return ctx.progress->report(uint64_t((from + (to - from) * share) * double(scale)), scale);
}

// One part [from, to) of another watch's progress, for work that reports
// from 0 to the end on its own (a reader after the dispatcher's read of
// the file, a drawing's text after the package it was unpacked from).
class importProgressShare : public importProgress {
  public:
    importProgressShare(importProgress *whole, double from, double to) : whole(whole), from(from), to(to) {}
    bool report(uint64_t done, uint64_t total) override {
        constexpr uint64_t scale = 1000000;
        const double share = total ? double(done < total ? done : total) / double(total) : 1.0;
        return whole->report(uint64_t((from + (to - from) * share) * double(scale)), scale);
    }
    bool stopped() const override { return whole->stopped(); }
    bool waiting() override { return whole->waiting(); }

  private:
    importProgress *whole;
    double from, to;
};

// Parameter values the dialogs take, kept for the life of the process and
// never saved.
struct importOptionsRecord {
    uint8_t hpglSeparateByColour = 1;
    uint8_t hpglCustomDot = 0;
    uint8_t hpglSlicesToFiles = 0;
    char csvSeparator = ';';
    int csvFormat = 0;
    uint8_t csvCustomDot = 0;
    uint8_t csvSwapXY = 0;
    uint8_t csvExtendedHeader = 0;
    double csvScale = 1.0;
    double cliReductionAngle = 0.001;
    double svgScale = 1.0;
    double svgResolution = 2.0;  // segments per millimetre (shown per 100 mm)
    int svgMaxSegments = 50;
    uint8_t svgSeparateByColour = 1;
    uint8_t svgHierarchy = 0;
    uint8_t svgForcePolygon = 0;
    uint8_t dxfCustomDot = 0;
    uint8_t dxfSeparateLayers = 0;
    uint8_t dxfTextElements = 0;
};
importOptionsRecord &importOptions();

// Answers of the CLI dialog.
struct cliDialogResult {
    double unit;
    int startLayer;  // 1-based, inclusive
    int endLayer;
};

// The parameter dialogs, registered by the dialog files; a reader whose
// dialog is not registered (a build without windows, a test) works as if
// silent. Each shows its dialog modally and stores the values in
// importOptions (and the out arguments).
struct importDialogHooks {
    void (*hpglImport)(wxWindow *owner, projectData *project, engineInitData *engine, double *unit) = nullptr;
    void (*csvImport)(wxWindow *owner, bool xyz, engineInitData *engine) = nullptr;
    void (*cliImport)(wxWindow *owner, engineInitData *engine, double unit, int layerCount,
                      cliDialogResult *result) = nullptr;
    void (*svgImport)(wxWindow *owner, bool xps, engineInitData *engine) = nullptr;
    // The picture import: 1 with the choices stored, 4106 cancelled.
    int (*imageImport)(wxWindow *owner, projectData *project, const wxImage &picture,
                       engineInitData *engine) = nullptr;
    // Answers the arc segments (3..100); the boxes go to importOptions.
    int (*dxfImport)(wxWindow *owner, engineInitData *engine) = nullptr;
    // The progress window of an import the user started; it shows only
    // once the import has run a while. The caller deletes it.
    importProgress *(*progressWindow)(wxWindow *parent) = nullptr;
};
importDialogHooks &importDialogs();
