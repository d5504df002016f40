// What the element classes need from the parts of the engine that sit above
// the element model: the view switcher and message frame, the element tree,
// the shared property pages, the element plug-in host, the factory links
// and the linked-file watcher. Each part fills its entries when it starts
// and clears them when it ends; a null entry means that part is not there
// (no switcher, no element tree, no plug-in host ...) and is skipped.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <vector>

class entityBase;
class entityGroup;
class drvxExternalIOLib;
class drvxMessageFrame;
class DrawCanvasSwitcher;
class wxBitmap;
class wxTreeItemId;
class wxWindow;
struct engineInitData;
struct projectData;

struct entityHostServices {
    // View switcher and message frame: the instances a new element records.
    DrawCanvasSwitcher *(*getSwitcher)();
    drvxMessageFrame *(*getMessageFrame)();
    // DrawCanvasSwitcher::resetSelectionUI and refreshViews.
    void (*resetSelectionUI)();
    void (*refreshViews)(int all, int update);

    // The element tree (EntityPanel); without hasElementTree there is none.
    bool (*hasElementTree)();
    // Inserts the element's item under its parent's item (-1 appends).
    void (*addElementItem)(int position, entityBase *element);
    void (*removeElementItem)(entityBase *element);
    void (*selectItem)(const wxTreeItemId &item, bool notify);
    // The trigger progress of a primary's data input on its item (any thread).
    void (*showProgressLabel)(entityBase *element);

    // Shared property pages, each created by its owner on first use; null
    // while the main window does not exist.
    wxWindow *(*primaryPage)(engineInitData *engine, projectData *project);
    wxWindow *(*groupPage)(engineInitData *engine, projectData *project, const wxString &name);
    wxWindow *(*sliceMeshPage)(engineInitData *engine, projectData *project, const wxString &name);
    wxWindow *(*sliceGroupPage)(engineInitData *engine, projectData *project, const wxString &name);
    wxWindow *(*sliceProcessPage)(engineInitData *engine, projectData *project, const wxString &name);
    wxWindow *(*sliceCleanerPage)(engineInitData *engine, projectData *project, const wxString &name);
    wxWindow *(*scannerBitmapPage)(engineInitData *engine, projectData *project, const wxString &name);
    wxWindow *(*colourScannerBitmapPage)(engineInitData *engine, projectData *project, const wxString &name);
    // A scanner bitmap has a new rendering (any thread).
    void (*scannerBitmapRendered)(entityBase *element);
    // A built-in icon ("group", "primary", "groundshape"), shared, never freed by the caller.
    wxBitmap *(*builtInIcon)(const wxString &name);

    // Element plug-in host: binding (same arguments as the element slots),
    // making the plug-in instance of a clone, and the calls the element
    // classes make on a bound element.
    int (*attachPlugin)(entityBase *element, entityGroup *group, const wxString &library, uint32_t size,
                        const void *data, bool addToTree, bool withUi, bool recalculate);
    int (*attachPrimaryPlugin)(entityBase *element, const wxString &library, bool withUi);
    int (*clonePluginInstance)(entityBase *source, entityBase *copy, bool clearSelection, bool withoutPanel);
    void (*deleteInstance)(entityBase *element);
    // Select with no element, when the element's library offers selection.
    void (*deselect)(entityBase *element);
    // The plug-in's current text; false when it has none.
    bool (*getCharOutput)(entityBase *element, wxString *text);
    // The plug-in's save data; false when it delivers none.
    bool (*getSaveData)(entityBase *element, std::vector<uint8_t> *data);

    // Parameter panels of element plug-ins in the property notebook (or the
    // host's element panel): a new scrolled panel for a library, null
    // without a place for it; the panel shown as page 0; a page taken off
    // the notebook without being destroyed.
    wxWindow *(*newPluginPanel)();
    void (*showPluginPanel)(engineInitData *engine, wxWindow *panel, const wxString &title, bool select,
                            const wxString &libraryPath);
    void (*removePropertyPage)(int index);
    // Lays out a library's panel after the plug-in filled it.
    void (*layoutPluginPanel)(wxWindow *panel);
    // Where a library's panel is: 0 it no longer exists (or was not made
    // by newPluginPanel), 1 it exists elsewhere, 2 its parent is a place
    // where panels are shown (property notebook, host's element panel, main
    // frame). A panel is reused only in the last case.
    int (*pluginPanelState)(wxWindow *panel);
    // Takes a library's panel off wherever it is shown and deletes it now:
    // its controls run the library's code, which is about to be unloaded.
    void (*releasePluginPanel)(wxWindow *panel);
    // The main frame, parent of error boxes; null without one.
    wxWindow *(*getMainWindow)();
    // DrawCanvasSwitcher::selectElement with no element.
    void (*clearCanvasSelection)();
    // DrawCanvas::updateGeometryFields of the main canvas.
    void (*updateGeometryFields)();
    // A marking run is active (dataProcessing::isRunning).
    bool (*isMarkingRunning)();
    // Around the refresh a plug-in asks for: copies of the element inside
    // sliced meshes take its parameters first; its tree item follows its
    // colour afterwards.
    void (*applyParamsToSlices)(entityBase *element);
    void (*updateElementItem)(entityBase *element);

    // Factory links: trace data of an element (SmartSocket and TraceLog).
    void (*sendTraceData)(const wxString &elementName, const wxString &text);
    // Linked-file watcher: watch a file and re-import its element on change.
    void (*addFileWatch)(const wxString &path, entityBase *element);
};

extern entityHostServices entityHost;

// The element tree exists.
bool hasElementTree();
