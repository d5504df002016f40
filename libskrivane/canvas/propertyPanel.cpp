// What the element property panel shows: which controls are enabled for the
// selection, the view, the user's rights and the 3-D switch, and the values
// refilled from the selected elements. Refilling only reads the project.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/grid.h>
#include <wx/scrolwin.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/thread.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <cmath>

#include "canvas/DrawCanvas.h"
#include "canvas/propertyPanelTerms.h"
#include "drvx/drvx_matrix.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/elements/entityTypes.h"
#include "model/penData.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "dialogs/penComboBox.h"
#include "ruvo_controls.h"
#include "model/engine_init_data.h"
#include "model/accounts/user_accounts.h"
#include "model/shellMainWindow.h"
#include "model/shellViews.h"

namespace {

// Passes over a null control, so the page rules can name controls that a panel was built without,
// and leaves a control alone when it already reports the wanted state.
void enable(wxWindow *w, bool on) {
    if (w && w->IsEnabled() != on) w->Enable(on);
}

// A null init counts as bit 0x1 of showUI being clear. With the bit set a split group reads
// "Virtual workspace" and a slice "Slices"; the other kinds have a single name. A type without a
// case gives "unknown" instead of failing.
wxString kindName(int type, const engineInitData *init) {
    const bool workspace = init && (init->showUI & 0x1);
    switch (type) {
        case ENTITY_TYPE_PRIMARY: return translate("Primary Element");
        case ENTITY_TYPE_ADDITIONAL: return translate("Additional Geometry");
        case ENTITY_TYPE_POSTPROC: return translate("Postprocessing Tool");
        case ENTITY_TYPE_GROUP: return translate("Element Group");
        case ENTITY_TYPE_INPUT: return translate("Data Input");
        case ENTITY_TYPE_IMAGE: return translate("Light-Table Image");
        case ENTITY_TYPE_SCANNER_BITMAP: return translate("Scanner Bitmap");
        case ENTITY_TYPE_SPLIT_GROUP: return translate(workspace ? "Virtual workspace" : "Active Split Group");
        case ENTITY_TYPE_MOVE_GROUP: return translate("Active Move Group");
        case ENTITY_TYPE_SLICE_GROUP: return translate("Sliced 3D Mesh");
        case ENTITY_TYPE_LIVE_IMAGE: return translate("Live background");
        case ENTITY_TYPE_COLOUR_SCANNER_BITMAP: return translate("Coloured Scanner Bitmap");
        case ENTITY_TYPE_SLICE_PROCESS: return translate("Embedded Process");
        case ENTITY_TYPE_SLICE_MESH: return translate("3D Mesh");
        case ENTITY_TYPE_SLICE: return translate(workspace ? "Slices" : "Single Slice");
        case ENTITY_TYPE_SLICE_CLEANER: return translate("3D slice cleaner");
        case ENTITY_TYPE_GROUND_SHAPE: return translate("Ground shape");
        default: return translate("unknown");
    }
}

// Asks whether the group exists, not whether it holds anything: an empty attached group counts
// too. analyseSelection uses the answer to split slice groups into bare ones and ones with
// attachments.
bool hasAttachedGroup(const entityBase *e) {
    const entityGroup *sub = e ? e->getSubElements() : nullptr;
    return sub != nullptr;
}


// The tools that attach elements to the selected one; none without the
// editing right.
void enablePluginTools(const panelTerms &t) {
    wxToolBar *bar = shellMainWindow().mainToolbar();
    if (!bar) return;
    const entityBase *e = t.e;
    const int k = e ? e->type : 0;
    const pluginUiParameters *ui = e ? e->getUiParameters() : nullptr;
    // Without a parameter block both words are 0. The refusing bits tested below are then clear
    // and forbid nothing, while input tools, which need a bit to be set, stay off.
    const uint32_t w1 = ui ? ui->capabilities1 : 0, w2 = ui ? ui->capabilities2 : 0;
    // Contains the test of e, so a rule that checks base first may use e afterwards without a null
    // check of its own.
    const bool base = t.active && e && t.single && t.editable && t.mayEdit;
    // In the top and 3-D views the first two tool groups need no extra permission; in another view
    // the library has to carry PLUGIN_CAP2_OUTSIDE_TOP_VIEW.
    const bool anyView = t.view == VIEW_TOP || t.view == VIEW_3D;
    // Runs one rule over one list of libraries. A library whose tool is not on this toolbar is
    // skipped before its rule is asked.
    auto each = [&](drvxExternalIOLibs *libs, auto rule) {
        if (!libs) return;
        for (drvxExternalIOLib *lib : libs->libs)
            if (lib && bar->FindById(lib->getToolId())) bar->EnableTool(lib->getToolId(), rule(lib));
    };
    each(addPluginLibs, [&](drvxExternalIOLib *lib) {
        const pluginUiParameters *own = lib->getUiParameters();
        const bool kindOk = k == ENTITY_TYPE_PRIMARY || k == ENTITY_TYPE_GROUP || k == ENTITY_TYPE_SLICE_GROUP ||
                            k == ENTITY_TYPE_SLICE || k == ENTITY_TYPE_SLICE_CLEANER;
        // Either side can refuse: bit 0x2 in the element's capabilities closes it to these tools,
        // and bit 0x20 in the tool's own keeps the tool off group types. A tool with 0x20 is thus
        // open for a primary element but not for a type that isGroupType accepts.
        return base && kindOk && !(w1 & 0x2) && (!isGroupType(k) || !(own->capabilities1 & 0x20)) &&
               (anyView || (own->capabilities2 & PLUGIN_CAP2_OUTSIDE_TOP_VIEW));
    });
    each(postPluginLibs, [&](drvxExternalIOLib *lib) {
        // Slice cleaners are not accepted here, unlike in the rule above, and the refusing bit of
        // the element is 0x4 instead of 0x2.
        const bool kindOk = k == ENTITY_TYPE_PRIMARY || k == ENTITY_TYPE_GROUP || k == ENTITY_TYPE_SLICE_GROUP ||
                            k == ENTITY_TYPE_SLICE;
        return base && kindOk && !(w1 & 0x4) &&
               (anyView || (lib->getUiParameters()->capabilities2 & PLUGIN_CAP2_OUTSIDE_TOP_VIEW));
    });
    each(inputPluginLibs, [&](drvxExternalIOLib *) {
        // An element holds one input at most through these tools: as soon as getInputElement
        // returns one, they go off. The view plays no part in this rule.
        return base && k == ENTITY_TYPE_PRIMARY && (w2 & 0x1) && !e->getInputElement() && !(w1 & 0x8);
    });
}

}  // namespace

// Gathers in one pass what the enabling rules ask for, so both pages and the toolbar judge the
// same state. The lock covers only the gathering; e and first still point into the element tree
// afterwards, so use the result at once and don't store it.
panelTerms analyseSelection(projectData *project, const engineInitData *init, DrawCanvasSwitcher *switcher) {
    panelTerms t;
    entityGroup *sel = project ? project->selectionGroup : nullptr;
    t.threeD = project && is3DEnabled(project, init);
    // A canvas without a switcher has no shell views to ask. It counts as a top view with the
    // editing right.
    t.mayEdit = switcher ? shellViews().mayEditGeometry() : true;
    t.penRight = isPrivilegeAllowed(PRIVILEGE_EDIT_PEN_SETTINGS);
    t.view = switcher ? shellViews().viewType() : VIEW_TOP;
    // Rights, view and the 3-D switch are filled in by now, so the result is usable without a
    // selection; the element terms just keep their initial values.
    if (!sel) return t;
    ruvoMutexLocker lock(project->entityMutex);
    t.count = sel->getChildCount();
    if (t.count == 0) return t;
    auto it = sel->children.begin();
    entityBase *e = *it;
    // These terms describe the place of a single element in the tree. They are taken before tools
    // are looked through, so for a lone selected tool they describe the tool itself.
    if (t.count == 1 && e->parent) {
        bool found = false;
        int head = -1;
        findElementHead(project, e, &found, &head);
        t.depthHead = found && head >= 0;
        t.mesh = e->type == ENTITY_TYPE_SLICE_MESH;
        const entityBase *p = e->parent;
        const entityBase *pp = p ? p->parent : nullptr;
        // True for a slice, whose parent is the slice group, for an element in that slice, and for
        // an element in a group in the slice, where the grandparent is the slice. Cleaners and
        // their direct children are excluded, so they keep controls that slice members lose.
        t.sliceMember = e->type != ENTITY_TYPE_SLICE_CLEANER && p->type != ENTITY_TYPE_SLICE_CLEANER &&
                        (p->type == ENTITY_TYPE_SLICE_GROUP ||
                         (pp && (pp->type == ENTITY_TYPE_SLICE_GROUP || pp->type == ENTITY_TYPE_SLICE)));
    }
    // Tools that only work on other elements are looked through.
    while (e && (e->type == ENTITY_TYPE_POSTPROC || e->type == ENTITY_TYPE_INPUT)) {
        // One tool with this bit among the leading ones makes the whole selection read-only,
        // although the tool is otherwise ignored.
        if (e->record.flags & 0x2) t.editable = false;
        ++it;
        e = it == sel->children.end() ? nullptr : *it;
    }
    // e can be null here with a count above 0, for example when a postprocessing tool is the whole
    // selection. Rules that need an element then go off, while first still names the tool.
    t.e = e;
    t.first = sel->children.front();
    if (e) {
        const int k = e->type;
        const pluginUiParameters *ui = e->getUiParameters();
        // A plugin opts out with capability 0x1 and a single record with flag 0x10. Slice groups
        // and meshes are excluded by type and get terms of their own, bareSliceGroup and mesh,
        // which the page rules test separately.
        t.geometry = ui && !(ui->capabilities1 & 0x1) && k != ENTITY_TYPE_SPLIT_GROUP &&
                     k != ENTITY_TYPE_MOVE_GROUP && k != ENTITY_TYPE_REFERENCE_GROUP &&
                     k != ENTITY_TYPE_SLICE_GROUP && k != ENTITY_TYPE_SLICE_MESH && !(e->record.flags & 0x10);
        t.colourBitmap = k == ENTITY_TYPE_COLOUR_SCANNER_BITMAP;
        t.active = DrawCanvasBase::isUIEnabled();
        if (k == ENTITY_TYPE_SLICE_GROUP) {
            // An attached group makes a slice group inactive, which turns off the controls that
            // require active. The process and contour boxes stay on, because their rules accept a
            // slice group by its type alone.
            if (hasAttachedGroup(e))
                t.active = false;
            else
                t.bareSliceGroup = true;
        }
        t.notLive = k != ENTITY_TYPE_LIVE_IMAGE;
    }
    t.single = t.count == 1;
    // False for a lone point, which has no extent to scale. Two points, two elements or a group
    // kind are enough to make it true.
    t.spread = sel->pointCount > 1 || sel->getChildCount() > 1 ||
               (t.e && (t.e->pointCount > 1 || t.e->isGroupKind()));
    return t;
}

void DrawCanvas::enableGeometryPage(const panelTerms &t) {
    geometryControls &g = m_geometry;
    const bool a = t.active && t.e, ed = t.editable, me = t.mayEdit;
    const int k = t.e ? t.e->type : 0;
    // Scale is closed to the live background, but size stays open: applyGeometryEdit turns a size
    // edit into a change of the camera area, whereas a scale would go into a matrix that the next
    // frame resets.
    const bool scaleOn = a && t.spread && ed && me && t.notLive;
    const bool sizeOn = a && t.spread && ed && me;
    for (int i = 0; i < 2; i++) {
        enable(g.scale[i], scaleOn);
        enable(g.size[i], sizeOn);
    }
    enable(g.keepAspect, sizeOn);
    // The third axis follows the 3-D switch, except for a mesh, whose depth can be edited with the
    // switch off.
    enable(g.scale[2], scaleOn && (t.threeD || t.mesh));
    enable(g.size[2], sizeOn && (t.threeD || t.mesh));
    // The grid edits points: it needs the editing right too.
    const bool gridOn =
        a && t.single && k != ENTITY_TYPE_GROUP && k != ENTITY_TYPE_LIVE_IMAGE && t.geometry && ed && me;
    enable(m_pointGrid, gridOn);
    enable(m_coordinatesLabel, gridOn);
    const bool image = isImageType(k);
    // A mesh has geometry false, so the rules further down would turn its controls off. It gets
    // its own set here, with all three axes open in every view, and returns before those rules
    // run.
    if (t.mesh) {
        const bool mirrorOn = a && t.single && ed && me;
        const bool placeOn = a && t.spread && ed && me;
        for (int i = 0; i < 3; i++) {
            enable(g.mirror[i], mirrorOn);
            enable(g.rotation[i], placeOn);
            enable(g.centre[i], placeOn);
            enable(g.position[i], placeOn);
            enable(g.bottomRight[i], placeOn);
            enable(m_centreField[i], placeOn);
        }
        enable(m_centrePointButton, placeOn && t.single && !image);
        return;
    }
    // Lets a slice group without attachments be centred and moved, although it fails the geometry
    // term.
    const bool G = t.geometry || t.bareSliceGroup;
    const bool mirrorBase = a && t.single && t.geometry && ed && me;
    // The axis that points into the current view is closed: X in the right view, Y in the front
    // view, Z in the top view. The centre buttons below follow the same pattern.
    enable(g.mirror[0], mirrorBase && t.notLive && t.view != VIEW_RIGHT);
    enable(g.mirror[1], mirrorBase && t.notLive && t.view != VIEW_FRONT);
    enable(g.mirror[2], mirrorBase && t.threeD && t.view != VIEW_TOP);
    const bool centreBase = a && G && ed && me;
    enable(g.centre[0], centreBase && t.view != VIEW_RIGHT);
    enable(g.centre[1], centreBase && t.view != VIEW_FRONT);
    enable(g.centre[2], centreBase && t.threeD && t.view != VIEW_TOP);
    for (int i = 0; i < 3; i++) {
        // X and Y are open in every view. Z also needs the 3-D switch and is refused to the live
        // background, for which applyGeometryEdit rejects a Z move as well.
        const bool on = centreBase && (i < 2 || (t.threeD && t.notLive));
        enable(g.position[i], on);
        enable(g.bottomRight[i], on);
        enable(m_centreField[i], on);
    }
    enable(m_centrePointButton, a && t.single && !image && G && ed && me);
    // Not the anyView of the toolbar rules: here it means the 3-D and split views, which open all
    // three rotations. A flat view opens just the turn about its own line of sight, so the right
    // view gives X, the front view Y and the top view Z.
    const bool anyView = t.view == VIEW_3D || t.view == VIEW_SPLIT;
    enable(g.rotation[2], a && (t.spread || t.bareSliceGroup) && ed && me && k != ENTITY_TYPE_LIVE_IMAGE &&
                              k != ENTITY_TYPE_SLICE_CLEANER && (t.view == VIEW_TOP || anyView));
    // Turning about X or Y moves points out of the plane, hence the 3-D switch. The turn about Z
    // above doesn't need it.
    const bool tilt = a && t.spread && ed && t.threeD && me && t.notLive;
    enable(g.rotation[0], tilt && (t.view == VIEW_RIGHT || anyView));
    enable(g.rotation[1], tilt && (t.view == VIEW_FRONT || anyView));
}

// Has to run before fillElementPage, which reads the enabled state of the pen rows and of the
// contour box to decide what they show.
void DrawCanvas::enableElementPage(const panelTerms &t) {
    elementControls &c = m_element;
    const bool a = t.active && t.e, ed = t.editable, me = t.mayEdit, geo = t.geometry, sm = t.sliceMember;
    const int k = t.e ? t.e->type : 0;
    // Type and name ask for neither an active panel nor an element, so a lone tool, for which e is
    // null, can still be named.
    enable(c.type, t.single && ed);
    enable(c.name, t.single && ed && !sm && me);
    // In the 3-D view of a shell that has a main toolbar the head can't be chosen; without that
    // toolbar it can.
    const bool headActive = a && !(t.view == VIEW_3D && shellMainWindow().mainToolbar());
    enable(c.head, headActive && geo && ed && !sm && me);
    enable(c.penLabel, t.mesh ? a && t.single && ed : a && geo && ed && !sm);
    const bool penEdit = a && !t.colourBitmap && geo && ed && !sm && me;
    bool depth = false;
    if (t.e) getDepthHead(t.e, depth, nullptr);
    for (int r = 0; r < 5; r++) {
        if (!c.pen[r]) continue;
        // 0xFFFF marks an unused slot. With pens 3, 7 and three unused slots, rows 0 and 1 can be
        // edited and the others can't. Row 0 is also open for several elements, since its edit is
        // applied to the whole selection.
        const bool used = t.e && t.e->record.pens[r] != 0xFFFF;
        bool on = used && penEdit && (r == 0 || t.single);
        // A mesh fails penEdit for lack of geometry, so its first row gets a rule of its own, and
        // so does the edit button of that row.
        if (r == 0 && t.mesh) on = t.single && ed && me;
        enable(c.pen[r], on);
        if (c.penRepeat[r]) enable(c.penRepeat[r], used && penEdit && t.single);
        if (c.penEdit[r]) {
            const bool meshRow = r == 0 && t.mesh;
            enable(c.penEdit[r], meshRow ? t.penRight && t.single && ed && me : used && t.penRight && penEdit && t.single);
        }
        if (c.penUsed[r]) {
            // A slot opens only after the one before it, which keeps the used pens in an unbroken
            // run. With pens 3, 7 and three unused slots, the box of row 1 is ticked, row 2 is
            // open but empty, and rows 3 and 4 are closed.
            const bool previousUsed = t.e && t.e->record.pens[r - 1] != 0xFFFF;
            const bool boxOn = previousUsed && !depth && t.single && penEdit;
            enable(c.penUsed[r], boxOn);
            // A closed box is shown unticked even if its slot is used, so the tick can't be read
            // as something to switch off.
            c.penUsed[r]->SetValue(boxOn && used && t.count == 1);
        }
    }
    enable(c.alignment, a && geo && ed && !sm && me);
    enable(c.layer, a && t.single && (geo || t.mesh) && ed && !sm && me);
    const entityBase *p = t.e ? t.e->parent : nullptr;
    // A primary element directly in a slice counts as a slice member and loses much of the page,
    // but keeps the process and contour boxes through this term.
    const bool inSlice = k == ENTITY_TYPE_PRIMARY && p && p->type == ENTITY_TYPE_SLICE;
    const bool middle = a && (geo || !sm || k == ENTITY_TYPE_SLICE) && ed && me;
    enable(c.process, k == ENTITY_TYPE_SLICE_GROUP || middle || inSlice);
    const bool contourKind = k == ENTITY_TYPE_PRIMARY || k == ENTITY_TYPE_SLICE_GROUP || k == ENTITY_TYPE_SLICE;
    // Apart from slice groups and elements in a slice, the contour order is open only with no
    // repeat marks set. The record can be read because middle already implies an element.
    const bool contourOn = k == ENTITY_TYPE_SLICE_GROUP || (middle && contourKind && t.e->record.repeatMarks == 0) ||
                           inSlice;
    enable(c.contourFirst, contourOn);
    // fillElementPage leaves a disabled contour box alone, so without this the tick of the
    // previously selected element would remain.
    if (!contourOn && c.contourFirst) c.contourFirst->SetValue(false);
    enable(c.invisible, geo);
    enable(c.loopMarker, geo);
    // Asks for the count instead of an element, which keeps the trace box usable for a selected
    // tool.
    enable(c.trace, t.count > 0 && (!sm || k == ENTITY_TYPE_SLICE) && ed && me);
    const bool arrayOn = a && t.single && geo && ed && !sm && me;
    for (int i = 0; i < 3; i++) {
        enable(c.count[i], arrayOn && (i < 2 || t.threeD));
        enable(c.distance[i], arrayOn && (i < 2 || t.threeD));
    }
    // Fading needs copies to fade over: counts of 1, 1, 1 leave the box off, while 1, 2, 1 open
    // it.
    const bool copies = t.e && (t.e->record.copiesX > 1 || t.e->record.copiesY > 1 || t.e->record.copiesZ > 1);
    enable(c.fade, t.e && t.single && (!sm || k == ENTITY_TYPE_SLICE) && ed && me && copies);
    // Repeat and thickness exclude each other through depthHead. On such a head the thickness is
    // entered, and updateDepthRepeats is called after the edit to bring the repeats in line.
    enable(c.repeat, a && (geo || k == ENTITY_TYPE_SLICE_GROUP) && ed && !sm && me && !t.depthHead);
    enable(c.zOffset, a && geo && ed && !sm && me && c.repeat && c.repeat->GetValue() >= 1 && t.threeD &&
                          !t.depthHead);
    const bool thicknessOn = a && geo && ed && !sm && me && t.threeD && t.depthHead && k != ENTITY_TYPE_ADDITIONAL;
    enable(c.thickness, thicknessOn);
    const bool skipOn = a && ed && !sm && k != ENTITY_TYPE_SLICE_GROUP && me;
    enable(c.skipMarks, skipOn);
    enable(c.skipOffset, skipOn);
    const bool stats = a && t.single && (geo || k == ENTITY_TYPE_SLICE) && ed;
    // The controls are of different classes; the casts give the list one common element type.
    for (wxWindow *w : {static_cast<wxWindow *>(c.points), static_cast<wxWindow *>(c.length),
                        static_cast<wxWindow *>(c.time), static_cast<wxWindow *>(c.extent[0]),
                        static_cast<wxWindow *>(c.extent[1]), static_cast<wxWindow *>(c.extent[2])})
        enable(w, stats);
}

void DrawCanvas::updatePropertyPanel(wxWindow *source) {
    // wxWidgets controls belong to the main thread. A call from another thread is dropped, not
    // queued, so the caller must arrange the update itself.
    if (!wxThread::IsMain()) return;
    if (m_pointGrid) m_pointGrid->ClearSelection();
    const panelTerms t = analyseSelection(project, init, switcher);
    // Stored first because updateGeometryFields reads it to decide whether the grid shows Z
    // values.
    m_3dEnabled = t.threeD;
    enableGeometryPage(t);
    enableElementPage(t);
    fillElementPage();
    geometryControls &g = m_geometry;
    elementControls &c = m_element;
    // A single element is always shown, even when inactive. Otherwise, with no active element and
    // a count other than 1, the fields get neutral values so that nothing of the last selection
    // remains.
    if ((t.active && t.e) || t.count == 1) {
        updateGeometryFields(true);
    } else {
        for (int i = 0; i < 3; i++) {
            if (g.scale[i]) g.scale[i]->SetValue(1.0);
            if (g.rotation[i]) g.rotation[i]->SetValue(0.0);
            if (g.size[i]) g.size[i]->SetValue(0.0);
        }
        // ChangeValue sends no text event, unlike SetValue on a text control, so emptying the
        // field can't look like an edit.
        if (c.type) c.type->ChangeValue(wxEmptyString);
        if (c.name) c.name->ChangeValue(wxEmptyString);
        enable(c.penLabel, false);
        for (int r = 0; r < 5; r++) {
            if (c.pen[r]) {
                c.pen[r]->SetSelection(wxNOT_FOUND);
                enable(c.pen[r], false);
            }
            if (c.penRepeat[r]) {
                c.penRepeat[r]->SetValue(0);
                enable(c.penRepeat[r], false);
            }
            if (c.penUsed[r]) {
                c.penUsed[r]->SetValue(false);
                enable(c.penUsed[r], false);
            }
        }
        if (c.process) c.process->SetValue(true);
        for (wxCheckBox *b : {c.contourFirst, c.invisible, c.loopMarker, c.trace, c.fade})
            if (b) b->SetValue(false);
        if (c.points) c.points->ChangeValue("0");
        for (ruvoFloatCtrl *f : {c.length, c.time, c.extent[0], c.extent[1], c.extent[2]})
            if (f) f->SetValue(0.0);
    }
    // Head choice: "Automatic" and the named heads.
    if (wxComboBox *head = c.head) {
        if (!t.e) {
            // The emptied list is also the signal to rebuild it: the next selection finds a count
            // of 0 and reads the head names again.
            head->Clear();
        } else if (head != source) {
            // Not reached when the head box itself started the update, so the user's choice is
            // left as made.
            if (head->GetCount() == 0 && project) {
                head->Append(translate("Automatic"));
                for (int h = 0; h < 9; h++) {
                    const uint8_t *n = project->settings.headName[h];
                    // A head whose name starts with two zero bytes is listed by number, counted
                    // from 1: index 0 appears as "1".
                    if (n[0] || n[1]) head->Append(getHeadName(project->settings, h));
                    else
                        head->Append(wxString::Format("%d", h + 1));
                }
            }
            const uint8_t b = t.e->record.headFlags;
            // Entry 0 is "Automatic", so head h stands at entry h + 1: an explicit head 2 selects
            // entry 3. Several elements may differ, so none is selected for them.
            if (t.count < 2)
                head->SetSelection((b & ENTITY_HEAD_EXPLICIT) ? (b & ENTITY_HEAD_MASK) + 1 : 0);
            else
                head->SetSelection(wxNOT_FOUND);
        }
    }
    if (t.count > 1 && c.alignment) c.alignment->SetSelection(wxNOT_FOUND);
    enablePluginTools(t);
}

void DrawCanvas::fillElementPage() {
    elementControls &c = m_element;
    if (!m_elementPage || !project || !project->selectionGroup) return;
    entityGroup *sel = project->selectionGroup;
    // Only a single element has values to show. The pen of the first row is cleared here, as it
    // can stay enabled for several elements.
    if (sel->getChildCount() != 1) {
        if (c.pen[0]) c.pen[0]->SetSelection(wxNOT_FOUND);
        return;
    }
    ruvoMutexLocker lock(project->entityMutex);
    entityBase *e = sel->children.front();
    const entityRecord &r = e->record;
    if (c.type) c.type->ChangeValue(kindName(e->type, init));
    if (c.name) c.name->ChangeValue(e->name);
    auto setSpin = [](wxSpinCtrl *s, int v) {
        if (s) s->SetValue(v);
    };
    auto setField = [](ruvoFloatCtrl *f, double v) {
        if (f) f->SetValue(v);
    };
    auto setBox = [](wxCheckBox *b, bool v) {
        if (b) b->SetValue(v);
    };
    // Tools don't use these settings, so zeros and empty choices are shown; their records are not
    // changed.
    if (e->type == ENTITY_TYPE_POSTPROC) {
        for (wxSpinCtrl *s : {c.repeat, c.skipMarks, c.skipOffset, c.count[0], c.count[1], c.count[2]}) setSpin(s, 0);
        for (ruvoFloatCtrl *f : c.distance) setField(f, 0.0);
        for (wxCheckBox *b : {c.process, c.contourFirst, c.invisible, c.loopMarker}) setBox(b, false);
        if (c.layer) c.layer->SetSelection(wxNOT_FOUND);
        if (c.alignment) c.alignment->SetSelection(wxNOT_FOUND);
    } else {
        setSpin(c.repeat, r.repeatMarks);
        // The record holds integers, in thousandths of the shown unit for offset and thickness and
        // in ten-thousandths for copy distances: 250 is shown as 0.25 here, and a distance of
        // 15000 as 1.5. applyElementEdit multiplies by the same factors.
        setField(c.zOffset, r.zOffsetPerRepeat / 1000.0);
        setField(c.thickness, r.thickness / 1000.0);
        setSpin(c.skipMarks, r.skipMarks);
        setSpin(c.skipOffset, r.skipOffset);
        setSpin(c.count[0], r.copiesX);
        setSpin(c.count[1], r.copiesY);
        setSpin(c.count[2], r.copiesZ);
        setField(c.distance[0], r.copyDistanceX / 10000.0);
        setField(c.distance[1], r.copyDistanceY / 10000.0);
        setField(c.distance[2], r.copyDistanceZ / 10000.0);
        // A slice shows the flags of its slice group.
        const uint32_t f = e->type == ENTITY_TYPE_SLICE && e->parent ? e->parent->record.flags : r.flags;
        // The flag means "not marked" while the box means "marked", hence the inversion;
        // applyElementEdit inverts it again.
        setBox(c.process, !(f & ENTITY_FLAG_NOT_MARKED));
        // A disabled box was already cleared by enableElementPage and must stay so.
        if (c.contourFirst && c.contourFirst->IsEnabled()) setBox(c.contourFirst, f & 0x200);
        setBox(c.invisible, f & ENTITY_FLAG_INVISIBLE);
        setBox(c.loopMarker, f & ENTITY_FLAG_LOOP_MARKER);
        // Alignment is a two-bit number in bits 12 and 13: flags with 0x2000 give entry 2.
        if (c.alignment) c.alignment->SetSelection(int((r.flags & 0x3000) >> 12));
        // An out-of-range layer is shown clamped; the element keeps its value.
        if (c.layer) c.layer->SetSelection(std::clamp<int>(r.layer, 0, 9));
        // Each row shows the pen of the element's head list (head 0 when automatic).
        for (int k = 0; k < 5; k++) {
            if (!c.pen[k]) continue;
            // Depends on the enabling done before. A closed row shows no pen, and a pen number
            // beyond the end of the list shows none either instead of selecting a missing entry.
            const bool used = r.pens[k] != 0xFFFF && c.pen[k]->IsEnabled();
            if (used && r.pens[k] < c.pen[k]->GetCount())
                c.pen[k]->SetSelection(r.pens[k]);
            else
                c.pen[k]->SetSelection(wxNOT_FOUND);
            setSpin(c.penRepeat[k], used ? r.penRepeats[k] : 0);
        }
    }
    // Trace and fade are filled for tools as well, so they stand outside the branch.
    setBox(c.trace, r.flags & ENTITY_FLAG_TRACE_DATA);
    setBox(c.fade, r.flags & 0x8000);
}

// Refills position, size, points and statistics from the selection. With force the grid is rebuilt
// whatever its size; without it a large element may be skipped to keep repeated calls cheap.
void DrawCanvas::updateGeometryFields(bool force) {
    if (!wxThread::IsMain() || !project || !project->selectionGroup) return;
    if (init && !(init->showUI & 0x4)) return;
    entityGroup *sel = project->selectionGroup;
    geometryControls &g = m_geometry;
    elementControls &c = m_element;
    ruvoMutexLocker lock(project->entityMutex);
    // The box and totals are read from the selection group below, so they must be current first.
    sel->updateBoundingBox(nullptr);
    const int n = sel->getChildCount();
    // A single element supplies its own points and matrix; with several, the selection group's are
    // used.
    entityBase *s = n == 1 ? sel->children.front() : sel;
    // The grid shows output points: a stale element's are made first.
    if (s != sel && !s->outputValid) s->refreshOutput(true, true);
    // From 500 points on, an unforced call fills the grid only while m_editMode is negative.
    if (m_pointGrid && s->type != ENTITY_TYPE_LIVE_IMAGE && s->output && s->pointCount > 0 &&
        (force || s->pointCount < 500 || m_editMode < 0)) {
        // The grid stops at 200 rows: an element with 1000 points shows its first 200.
        const int rows = int(std::min<uint32_t>(s->pointCount, 200));
        if (force || rows != m_pointGrid->GetNumberRows()) {
            if (m_pointGrid->GetNumberRows() > 0) m_pointGrid->DeleteRows(0, m_pointGrid->GetNumberRows());
            m_pointGrid->AppendRows(rows);
        }
        for (int j = 0; j < rows; j++) {
            const drvx_point &p = s->output[j];
            m_pointGrid->SetCellValue(j, 0, wxString::Format("%f", p.x));
            m_pointGrid->SetCellValue(j, 1, wxString::Format("%f", p.y));
            m_pointGrid->SetCellValue(j, 2, m_3dEnabled ? wxString::Format("%f", p.z) : wxString());
        }
    }
    const drvx_point &tl = sel->cornerTopLeft, &br = sel->cornerBottomRight;
    // A left edge beyond the right one means that no box was found. The old field values then
    // stay, and the extents further down become 0.
    const bool hasBox = n > 0 && tl.x <= br.x;
    if (hasBox) {
        double a[3] = {0, 0, 0}, f[3] = {1, 1, 1};
        if (s->matrix) {
            drvx_matrix_get_rotation(s->matrix, &a[0], &a[1], &a[2]);
            drvx_matrix_get_scaling(s->matrix, &f[0], &f[1], &f[2]);
        }
        const double top[3] = {tl.x, tl.y, tl.z}, bottom[3] = {br.x, br.y, br.z};
        // Y and Z are subtracted the other way round from X, because the top left corner holds the
        // larger Y and Z.
        const double size[3] = {br.x - tl.x, tl.y - br.y, tl.z - br.z};
        for (int i = 0; i < 3; i++) {
            // Shown negated; applyGeometryEdit relies on this sign when it works out the turn.
            if (g.rotation[i]) g.rotation[i]->SetValue(-a[i]);
            if (g.position[i]) g.position[i]->SetValue(top[i]);
            if (g.bottomRight[i]) g.bottomRight[i]->SetValue(bottom[i]);
            if (g.size[i]) g.size[i]->SetValue(size[i]);
            if (g.scale[i]) g.scale[i]->SetValue(f[i]);
        }
    }
    if (c.points) {
        c.points->ChangeValue(wxString::Format("%u", sel->pointCount));
        if (c.length) c.length->SetValue(sel->markedLength);
        for (int i = 0; i < 3; i++)
            if (c.extent[i])
                c.extent[i]->SetValue(hasBox ? std::fabs(i == 0 ? br.x - tl.x : i == 1 ? tl.y - br.y : tl.z - br.z)
                                             : 0.0);
        // A speed of 0 or less counts as 1 here; the pen keeps its value.
        double seconds = 0;
        if (n > 0) {
            const entityBase *first = sel->children.front();
            const int head = (first->record.headFlags & ENTITY_HEAD_EXPLICIT) ? first->record.headFlags & 0x1F : 0;
            const penList *list = head < SKRV_HEAD_COUNT ? project->penLists[head] : nullptr;
            // Each used pen slot adds a full pass over the path. With a marked length of 100 and
            // mark speeds of 50 and 100 the passes give 2 + 1 = 3, before jumps and delays. Unused
            // slots and pen numbers outside the list add nothing.
            for (int k = 0; k < ENTITY_PEN_SLOTS && list; k++) {
                const uint16_t pen = first->record.pens[k];
                if (pen == 0xFFFF || pen >= list->size()) continue;
                const penData *d = (*list)[pen];
                const double ms = d->markSpeed > 0 ? d->markSpeed : 1, js = d->jumpSpeed > 0 ? d->jumpSpeed : 1;
                seconds += sel->markedLength / ms + sel->jumpLength / js +
                           (sel->laserOffDelaySum + sel->laserOnDelaySum + sel->polygonDelaySum) / 1e9;
            }
            // A count of 0 is taken as 1, so 3 by 0 copies triple the time instead of making it 0.
            seconds *= 1000.0 * std::max(1, first->record.copiesX) * std::max(1, first->record.copiesY);
        }
        if (c.time) c.time->SetValue(seconds);
    }
    if (force && m_geometryPage) m_geometryPage->Refresh();
    updateCentreFields();
}

void DrawCanvas::updateCentreFields() {
    if (!project || !project->selectionGroup || !m_centreField[0]) return;
    entityGroup *sel = project->selectionGroup;
    const int n = sel->getChildCount();
    // Without a selection the fields keep their last values.
    if (n == 0) return;
    const drvx_point &tl = sel->cornerTopLeft, &br = sel->cornerBottomRight;
    drvx_point c{(tl.x + br.x) / 2, (tl.y + br.y) / 2, (tl.z + br.z) / 2, 0};
    // A single element shows its own centre, which the centre point button can place away from the
    // middle of the box computed above.
    if (n == 1) c = sel->children.front()->centre;
    m_centreField[0]->SetValue(c.x);
    m_centreField[1]->SetValue(c.y);
    m_centreField[2]->SetValue(c.z);
}
