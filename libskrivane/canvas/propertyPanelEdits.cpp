// What the controls of the element property panel do: one handler for all
// of them. Every change that alters the project records its undo step
// first, marks the project as changed, rebuilds what depends on the edited
// elements and tells a host through the result events.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/grid.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <cmath>

#include "canvas/DrawCanvas.h"
#include "canvas/EntityPanel.h"
#include "canvas/edit/DrawCanvasEdit.h"
#include "canvas/propertyPanelTerms.h"
#include "dialogs/edit/DlgPointCoordinate.h"
#include "drvx/drvx_matrix.h"
#include "elements/entityLiveImage.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityRefresh.h"
#include "model/elements/entityTypes.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "dialogs/penComboBox.h"
#include "ruvo_controls.h"
#include "hostkit/numberText.h"
#include "model/result_callback.h"
#include "model/shellMainWindow.h"
#include "model/shellProjectFile.h"
#include "model/shellUndoSteps.h"
#include "model/shellViews.h"

namespace {

// Gives the position of w, or -1. The null test matters because an unused slot in the array is
// null too and would otherwise match.
int indexOf(wxWindow *const *controls, int n, const wxWindow *w) {
    for (int i = 0; i < n; i++)
        if (w && controls[i] == w) return i;
    return -1;
}

// The same search for an array of three controls of one class; passing the array by reference
// makes the compiler check its length. The result is the axis: 0 for X, 1 for Y, 2 for Z.
template <typename T>
int axisOf(T *const (&controls)[3], const wxWindow *w) {
    for (int i = 0; i < 3; i++)
        if (w && controls[i] == w) return i;
    return -1;
}

// Halves go away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3. A plain floor(v +
// 0.5) would turn -2.5 into -2.
double roundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

}  // namespace

// Compares to four decimals, so the rounding in a displayed number is not taken for an edit:
// 1.00004 equals 1, while 1.00006 differs. Without this, leaving an untouched field could move an
// element.
bool DrawCanvas::valuesDiffer(double a, double b) {
    return std::lround(a * 10000.0) != std::lround(b * 10000.0);
}

// Call it before the change, so that the step holds the old state. Without a switcher there is no
// shell to keep steps, and nothing is recorded.
void DrawCanvas::panelUndoStep(const char *name, int id, const void *object) {
    if (switcher) shellUndoSteps().addUndoStep(translate(name), true, id, object);
}

// Shared end of the geometry edits; call it after releasing entityMutex, which it takes itself.
// The host is told last and outside the lock, so it sees the finished state. An id of -1 stands
// for an edit of several elements.
void DrawCanvas::commitPanelEdit(entityBase *single) {
    finishEdit(false);
    if (project && project->selectionGroup) {
        ruvoMutexLocker lock(project->entityMutex);
        updateGroupChildren(project->selectionGroup);
    }
    callResultCallback(27, 1, single ? static_cast<int>(single->uid) : -1, 0, 0, 0.0, nullptr);
}

void DrawCanvas::reportForSelection(int code, int (*value)(const entityBase *)) {
    // Codes that name an element field report each element's own; the others
    // report the value the edit set.
    entityGroup *sel = project ? project->selectionGroup : nullptr;
    if (!sel || sel->children.empty()) return;
    // The value is read from the first element, so call this after the edit has been written.
    callResultCallbackForGroup(code, sel, value(sel->children.front()), 0.0);
}

// Records its own undo step, so a caller must not add another for the same edit. It needs a
// project with a selection group, which OnPanelCommand has checked.
void DrawCanvas::setSelectionFlags(bool set, uint32_t mask) {
    panelUndoStep("Geometry", -1, nullptr);
    ruvoMutexLocker lock(project->entityMutex);
    for (entityBase *e : project->selectionGroup->children) {
        if (set)
            e->record.flags |= mask;
        else
            e->record.flags &= ~mask;
        e->markStale();
    }
}

// Records no undo step, unlike setSelectionFlags: a head change calls it twice, to clear and to
// set, and has to remain one step for the user.
void DrawCanvas::setSelectionHeadBits(bool set, uint8_t mask) {
    ruvoMutexLocker lock(project->entityMutex);
    for (entityBase *e : project->selectionGroup->children) {
        if (set)
            e->record.headFlags |= mask;
        else
            e->record.headFlags &= static_cast<uint8_t>(~mask);
        e->markStale();
    }
}

void DrawCanvas::OnPanelKillFocus(wxFocusEvent &event) {
    event.Skip();
    // A field that loses the focus because the handler opened a dialog or
    // refilled the panel must not apply its value a second time.
    if (m_panelBusy) return;
    auto *w = dynamic_cast<wxWindow *>(event.GetEventObject());
    if (!w) return;
    // Leaving a field is treated like pressing Enter in it, so a typed value is applied either
    // way. A field left unchanged passes the comparisons in the handlers and alters nothing.
    wxCommandEvent command(wxEVT_TEXT_ENTER, w->GetId());
    command.SetEventObject(w);
    OnPanelCommand(command);
}

// A spin event is of another class than a command event; it is repackaged with its source so that
// OnPanelCommand stays the single entry.
void DrawCanvas::OnPanelSpin(wxSpinEvent &event) {
    wxCommandEvent command(wxEVT_SPINCTRL, event.GetId());
    command.SetEventObject(event.GetEventObject());
    OnPanelCommand(command);
}

void DrawCanvas::OnPanelCommand(wxCommandEvent &event) {
    auto *control = dynamic_cast<wxWindow *>(event.GetEventObject());
    if (!control || !project || !project->selectionGroup || m_panelBusy) return;
    // Setting and refilling controls below can raise further events, and those are ignored until
    // the end. Every path from here has to reach the line that clears the flag, or the panel stops
    // reacting.
    m_panelBusy = true;
    // The handlers are tried in turn until one reports a change. False means either "not my
    // control" or "nothing altered"; in the second case the later ones find no match and do
    // nothing.
    const bool changed = applyLayerEdit(control) || applyGeometryEdit(control) || applyElementEdit(control);
    if (changed) {
        shellProjectFile().markProjectChanged();
        // The edited control is passed along, so the refill leaves the head choice alone when that
        // is the one being used.
        updatePropertyPanel(control);
    }
    // Redraws even when nothing changed.
    if (switcher)
        shellViews().refreshViews(true, false);
    else
        refreshView(false);
    m_panelBusy = false;
}

bool DrawCanvas::applyLayerEdit(wxWindow *control) {
    if (control == m_allLayers) {
        // Starts at 1, so the box of layer 0 keeps its state when the others are switched
        // together.
        for (int i = 1; i < 10; i++) m_layerShown[i]->SetValue(m_allLayers->GetValue());
        return true;
    }
    // Nothing is written here: the box holds its state itself, and the true result brings about
    // the redraw.
    if (indexOf(reinterpret_cast<wxWindow *const *>(m_layerShown), 10, control) >= 0) return true;
    const int name = indexOf(reinterpret_cast<wxWindow *const *>(m_layerName), 10, control);
    if (name < 0) return false;
    const wxString text = m_layerName[name]->GetValue();
    // An equal text records no undo step, so leaving the field untouched adds nothing to the
    // history.
    if (m_element.layer && name < int(m_element.layer->GetCount()) && m_element.layer->GetString(name) != text) {
        panelUndoStep("Name", -1, nullptr);
        // The selection is read first and set again afterwards, in case replacing the text of the
        // chosen entry drops it.
        const int current = m_element.layer->GetSelection();
        m_element.layer->SetString(unsigned(name), text);
        if (current == name) m_element.layer->SetSelection(name);
    }
    return true;
}

bool DrawCanvas::applyGeometryEdit(wxWindow *control) {
    geometryControls &g = m_geometry;
    entityGroup *sel = project->selectionGroup;
    if (sel->getChildCount() == 0) return false;
    entityBase *single = sel->getChildCount() == 1 ? sel->children.front() : nullptr;
    // Copies, not references: the edits below move the box, while the arithmetic needs the corners
    // as they were before.
    const drvx_point tl = sel->cornerTopLeft, br = sel->cornerBottomRight;
    const double centre[3] = {(tl.x + br.x) / 2, (tl.y + br.y) / 2, (tl.z + br.z) / 2};
    // The live background keeps its place and size in the project's camera
    // area, which every frame is drawn over: edits change the area, not
    // the element, whose matrix the next frame resets.
    auto *live = single && single->type == ENTITY_TYPE_LIVE_IMAGE ? static_cast<entityLiveImage *>(single) : nullptr;
    // Takes a shift and two factors and applies them to an area held in thousandths: a shift of
    // 1.5 adds 1500, and a factor of 2 doubles the width. The two locks are taken one after the
    // other, never nested.
    auto editLiveArea = [&](const char *step, double dx, double dy, double fx, double fy) {
        panelUndoStep(step, -1, nullptr);
        projectSettings &s = project->settings;
        {
            ruvoMutexLocker lock(project->dataMutex);
            s.imageCaptureX = static_cast<int32_t>(s.imageCaptureX + dx * 1000.0);
            s.imageCaptureY = static_cast<int32_t>(s.imageCaptureY + dy * 1000.0);
            s.imageCaptureWidth = static_cast<int32_t>(s.imageCaptureWidth * fx);
            s.imageCaptureHeight = static_cast<int32_t>(s.imageCaptureHeight * fy);
        }
        {
            // The capture thread refreshes the element under the tree's lock.
            ruvoMutexLocker tree(project->entityMutex);
            live->setArea(s.imageCaptureX / 1000.0, s.imageCaptureY / 1000.0, s.imageCaptureWidth / 1000.0,
                          s.imageCaptureHeight / 1000.0);
            sel->updateElement(project, live, true, nullptr);
            live->markStale();
        }
        commitPanelEdit(single);
        return true;
    };
    // Moves the selection along one axis by a difference, not to a position. Position, corner and
    // centre fields all end here; the live background is diverted to its camera area.
    auto move = [&](int axis, double delta) {
        if (live) {
            if (axis == 2) return false;  // the picture lies on the working area
            return editLiveArea("Translate", axis == 0 ? delta : 0, axis == 1 ? delta : 0, 1, 1);
        }
        panelUndoStep("Translate", -1, nullptr);
        double d[3] = {0, 0, 0};
        d[axis] = delta;
        {
            ruvoMutexLocker lock(project->entityMutex);
            sel->translate(d[0], d[1], d[2], true, false);
        }
        commitPanelEdit(single);
        return true;
    };
    int axis;
    // Mirror and centre are edit commands: they record their own step and
    // tell a host themselves.
    DrawCanvasEdit *edit = switcher ? shellViews().edit() : nullptr;
    if (edit && (axis = axisOf(g.mirror, control)) >= 0) {
        entityBase *first = sel->children.front();
        axis == 0 ? edit->mirrorX(first) : axis == 1 ? edit->mirrorY(first) : edit->mirrorZ(first);
        return true;
    }
    if (control == m_centrePointButton) {
        // The button sets one element's own centre, so it has no meaning for several.
        if (!single) return false;
        double point[3] = {single->centre.x, single->centre.y, single->centre.z};
        DlgPointCoordinate dialog(project, switcherWindow(), translate("Centre point position"), point, init);
        dialog.ShowModal();
        // A cancelled dialog leaves the centre as it was, since the dialog worked on the copy in
        // point.
        if (!dialog.m_accepted) return false;
        single->centre.x = point[0];
        single->centre.y = point[1];
        single->centre.z = point[2];
        // Kept by the next statistics run instead of the box's middle.
        single->centreSet = 1;
        callResultCallback(27, 1, static_cast<int>(single->uid), 0, 0, 0.0, nullptr);
        return true;
    }
    if (edit && (axis = axisOf(g.centre, control)) >= 0) {
        entityBase *first = sel->children.front();
        axis == 0 ? edit->centreX(first) : axis == 1 ? edit->centreY(first) : edit->centreZ(first);
        return true;
    }
    // The second search runs only if the first gives -1, so axis ends up valid for whichever array
    // holds the control.
    if ((axis = axisOf(g.position, control)) >= 0 || (axis = axisOf(g.bottomRight, control)) >= 0) {
        const bool top = axisOf(g.position, control) >= 0;
        const double topValues[3] = {tl.x, tl.y, tl.z}, bottomValues[3] = {br.x, br.y, br.z};
        const double old = top ? topValues[axis] : bottomValues[axis];
        const double value = static_cast<ruvoFloatCtrl *>(control)->GetValue(-20000, 20000);
        if (!valuesDiffer(old, value) || value - old == 0) return false;
        // Both corners move the whole selection and keep its size: changing the left edge from 10
        // to 12.5 shifts everything by 2.5.
        return move(axis, value - old);
    }
    if ((axis = axisOf(m_centreField, control)) >= 0) {
        // Indexing from x relies on x, y and z lying next to each other with the same type in the
        // point. The old value must be the one updateCentreFields shows, hence the same choice
        // between the element's centre and the middle of the box.
        const double old = single ? (&single->centre.x)[axis] : centre[axis];
        const double value = m_centreField[axis]->GetValue(-20000, 20000);
        if (!valuesDiffer(old, value)) return false;
        return move(axis, value - old);
    }
    if ((axis = axisOf(g.size, control)) >= 0) {
        const double sizes[3] = {br.x - tl.x, tl.y - br.y, tl.z - br.z};
        const double old = sizes[axis];
        const double value = g.size[axis]->GetValue(0.001, 5000);
        // A zero extent can't be stretched, as the factor would divide by it. The field gets the
        // old value back, so no rejected number stays visible.
        if (old == 0 || !valuesDiffer(old, value)) {
            g.size[axis]->SetValue(old);
            return false;
        }
        // Going from 40 to 60 gives 1.5. With the aspect kept, an edit of X or Y applies this
        // factor to all three axes, Z included.
        const double f = value / old;
        // Only X and Y follow "Keep aspect ratio"; the scaling keeps the
        // box centre in place.
        const bool keep = axis < 2 && g.keepAspect && g.keepAspect->GetValue();
        if (live) {
            if (axis == 2) return false;
            return editLiveArea("Scale", 0, 0, axis == 0 || keep ? f : 1, axis == 1 || keep ? f : 1);
        }
        panelUndoStep("Scale", -1, nullptr);
        double s[3] = {1, 1, 1};
        if (keep)
            s[0] = s[1] = s[2] = f;
        else
            s[axis] = f;
        {
            ruvoMutexLocker lock(project->entityMutex);
            // Scaling works about the origin, so the box centre is moved there and back. A box
            // from 10 to 50 has its centre at 30: it becomes -20 to 20, then -30 to 30 at factor
            // 1.5, and finally 0 to 60.
            sel->translate(-centre[0], -centre[1], -centre[2], true, false);
            sel->scale(s[0], s[1], s[2], true);
            sel->translate(centre[0], centre[1], centre[2], true, false);
        }
        commitPanelEdit(single);
        return true;
    }
    if ((axis = axisOf(g.scale, control)) >= 0) {
        double f[3] = {1, 1, 1};
        if (sel->matrix) drvx_matrix_get_scaling(sel->matrix, &f[0], &f[1], &f[2]);
        // The single element's own scaling replaces the group's, matching what
        // updateGeometryFields shows.
        if (single && single->matrix) drvx_matrix_get_scaling(single->matrix, &f[0], &f[1], &f[2]);
        const double old = f[axis];
        const double value = g.scale[axis]->GetValue(0.001, 5000);
        if (old == 0 || !valuesDiffer(old, value)) {
            g.scale[axis]->SetValue(old);
            return false;
        }
        panelUndoStep("Scale", -1, nullptr);
        double s[3] = {1, 1, 1};
        // The field holds the total scale, but scale() multiplies what is there, so only the ratio
        // is applied: from 1.5 to 3 the factor is 2.
        s[axis] = value / old;
        double c[3] = {0, 0, 0};
        // The other two axes have factor 1 and stay put without being shifted, so only the edited
        // one is centred.
        c[axis] = centre[axis];
        {
            ruvoMutexLocker lock(project->entityMutex);
            sel->translate(-c[0], -c[1], -c[2], true, false);
            sel->scale(s[0], s[1], s[2], true);
            sel->translate(c[0], c[1], c[2], true, false);
        }
        commitPanelEdit(single);
        return true;
    }
    if ((axis = axisOf(g.rotation, control)) >= 0) {
        entityBase *r = single ? single : sel;
        double a[3] = {0, 0, 0};
        if (r->matrix) drvx_matrix_get_rotation(r->matrix, &a[0], &a[1], &a[2]);
        // The field shows the negated angle: the angle becomes minus the
        // value. Turning by t lowers the angle read back by t.
        const double value = g.rotation[axis]->GetValue(-360, 360);
        // With a at -30 the field shows 30. Entering 45 gives a turn of 15, the angle read back
        // falls to -45, and the field then shows 45. An unchanged field gives 0 and ends here.
        const double d = a[axis] + value;
        if (!valuesDiffer(0, d)) return false;
        panelUndoStep("Rotate", control->GetId(), r);
        double turn[3] = {0, 0, 0};
        turn[axis] = d;
        {
            ruvoMutexLocker lock(project->entityMutex);
            // A copy, because rotating may rewrite r->centre while the function still needs the
            // original point.
            const drvx_point about = r->centre;
            r->rotate(&about, turn[0], turn[1], turn[2]);
        }
        commitPanelEdit(single);
        return true;
    }
    return false;
}

bool DrawCanvas::applyElementEdit(wxWindow *control) {
    elementControls &c = m_element;
    entityGroup *sel = project->selectionGroup;
    entityBase *t = sel->getChildCount() == 1 ? sel->children.front() : nullptr;
    if (sel->getChildCount() == 0) return false;
    // For edits that change a record but move nothing: it ends the edit without the geometry
    // callback that commitPanelEdit sends.
    auto rebuildRoot = [&] {
        finishEdit(false);
    };
    if (control == c.name) {
        // Names are edited for one element at a time, and an unchanged one leaves no undo step.
        if (!t || c.name->GetValue() == t->name) return false;
        panelUndoStep("Name", -1, nullptr);
        t->name = c.name->GetValue();
        if (shellMainWindow().elementTree()) shellMainWindow().elementTree()->updateElementItem(t, false);
        rebuildRoot();
        reportForSelection('d', [](const entityBase *) { return 0; });
        return true;
    }
    for (int k = 0; k < 5; k++) {
        if (!c.penEdit[k] || control != c.penEdit[k]) continue;
        // The button opens the pen settings, or closes them when open.
        panelUndoStep("Pens", -1, nullptr);
        const int pen = c.pen[k] ? c.pen[k]->GetSelection() : -1;
        // The list starts with "Automatic", so one is subtracted to get the head number; automatic
        // gives -1.
        const int head = c.head ? c.head->GetSelection() - 1 : -1;
        shellMainWindow().togglePenSettingsDialog(this, project, init, pen, head);
        // Opening or closing the dialog is not a change to the project, so false keeps it from
        // being marked as changed.
        return false;
    }
    if (control == c.head) {
        const int w = c.head->GetSelection();
        panelUndoStep("Head", -1, nullptr);
        // Clears the explicit bit 0x80 together with the five number bits, so no bit of the old
        // head survives. Entry 3 then stores head 2 as 0x82, while entry 0, "Automatic", leaves
        // the bits clear.
        setSelectionHeadBits(false, 0x9F);
        if (w > 0) setSelectionHeadBits(true, static_cast<uint8_t>((w - 1) | 0x80));
        reportForSelection('e', [](const entityBase *e) { return int(e->record.headFlags); });
        return true;
    }
    auto flagBox = [&](wxCheckBox *box, uint32_t mask, bool inverted, const char *step) {
        // For an inverted box the flag is the opposite of the tick: ticking the process box clears
        // ENTITY_FLAG_NOT_MARKED.
        const bool on = box->GetValue() != inverted;
        // Without a step name the work goes to setSelectionFlags, which records its own. Either
        // way one click makes one undo step.
        if (step) {
            panelUndoStep(step, -1, nullptr);
            ruvoMutexLocker lock(project->entityMutex);
            for (entityBase *e : sel->children) {
                e->record.flags = on ? e->record.flags | mask : e->record.flags & ~mask;
                e->markStale();
            }
        } else {
            setSelectionFlags(on, mask);
        }
        reportForSelection('r', [](const entityBase *e) { return int(e->record.flags); });
        return true;
    };
    if (control == c.process) return flagBox(c.process, ENTITY_FLAG_NOT_MARKED, true, "Geometry");
    if (control == c.contourFirst) return flagBox(c.contourFirst, 0x200, false, nullptr);
    if (control == c.invisible) return flagBox(c.invisible, ENTITY_FLAG_INVISIBLE, false, nullptr);
    if (control == c.loopMarker) return flagBox(c.loopMarker, ENTITY_FLAG_LOOP_MARKER, false, nullptr);
    if (control == c.trace) return flagBox(c.trace, ENTITY_FLAG_TRACE_DATA, false, "Trace data");
    if (control == c.fade) {
        if (!t) return false;
        return flagBox(c.fade, 0x8000, false, "Fade out references");
    }
    if (control == c.alignment) {
        const int a = c.alignment->GetSelection();
        // With several elements the choice shows nothing selected. Shifting -1 into the flags
        // would set unrelated bits, so it is turned away.
        if (a < 0) return false;
        panelUndoStep("Geometry", -1, nullptr);
        {
            ruvoMutexLocker lock(project->entityMutex);
            for (entityBase *e : sel->children) {
                // Both bits are cleared before the new number goes in; otherwise 1 set over 2
                // would give 3.
                e->record.flags = (e->record.flags & ~0x3000u) | (uint32_t(a) << 12);
                e->markStale();
            }
        }
        reportForSelection('p', [](const entityBase *e) { return int(e->record.flags); });
        return true;
    }
    if (control == c.layer) {
        const int layer = c.layer->GetSelection();
        if (!t || layer < 0) return false;
        panelUndoStep("Layer", -1, nullptr);
        t->record.layer = static_cast<int16_t>(layer);
        // The layer is passed on to the attached elements and, for a group, to its members. Both
        // loops go one level deep.
        if (entityGroup *sub = t->getSubElements())
            for (entityBase *e : sub->children) e->record.layer = static_cast<int16_t>(layer);
        if (t->isGroupKind())
            for (entityBase *e : static_cast<entityGroup *>(t)->children) e->record.layer = static_cast<int16_t>(layer);
        reportForSelection('q', [](const entityBase *e) { return int(e->record.layer); });
        return true;
    }
    int axis;
    if ((axis = axisOf(c.count, control)) >= 0) {
        const int value = c.count[axis]->GetValue();
        int32_t *counts[3] = {t ? &t->record.copiesX : nullptr, t ? &t->record.copiesY : nullptr,
                              t ? &t->record.copiesZ : nullptr};
        // t is tested first because the pointers in counts are null without a single element.
        if (!t || *counts[axis] == value) return false;
        panelUndoStep("Array", control->GetId(), t);
        *counts[axis] = value;
        rebuildRoot();
        // Picks the callback code by axis: 's' for X, 't' for Y, 'u' for Z. The distances below
        // use 'v', 'w' and 'x' in the same way.
        const int code = "stu"[axis];
        callResultCallback(code, 1, static_cast<int>(t->uid), value, 0, 0.0, nullptr);
        return true;
    }
    if ((axis = axisOf(c.distance, control)) >= 0) {
        if (!t) return false;
        int32_t *distances[3] = {&t->record.copyDistanceX, &t->record.copyDistanceY, &t->record.copyDistanceZ};
        // Stored in ten-thousandths, so 1.5 becomes 15000. The comparison uses the stored integer,
        // which means that an entry finer than the record can hold counts as no change.
        const int32_t value = static_cast<int32_t>(c.distance[axis]->GetValue(-20000, 20000) * 10000.0);
        if (*distances[axis] == value) return false;
        panelUndoStep("Array", control->GetId(), t);
        *distances[axis] = value;
        rebuildRoot();
        callResultCallback("vwx"[axis], 1, static_cast<int>(t->uid), value, 0, 0.0, nullptr);
        return true;
    }
    if (control == c.repeat) {
        const int value = c.repeat->GetValue();
        // The control's id and the first element go with the step, as for the other spin fields,
        // while the value is written to the whole selection.
        panelUndoStep("Repeat marks", control->GetId(), sel->children.front());
        for (entityBase *e : sel->children) e->record.repeatMarks = static_cast<uint16_t>(value);
        rebuildRoot();
        return true;
    }
    if (control == c.zOffset) {
        // Stored in thousandths: 0.25 becomes 250. Negative offsets are allowed, which is why the
        // rounding has to treat both signs alike.
        const int32_t value = static_cast<int32_t>(roundHalfAway(c.zOffset->GetValue(-1000, 1000) * 1000.0));
        panelUndoStep("Z-offset per repeat", -1, nullptr);
        for (entityBase *e : sel->children) e->record.zOffsetPerRepeat = value;
        rebuildRoot();
        return true;
    }
    if (control == c.thickness) {
        if (!t) return false;
        const int32_t value = static_cast<int32_t>(roundHalfAway(c.thickness->GetValue(0, 1000) * 1000.0));
        if (value == t->record.thickness) return false;
        panelUndoStep("Thickness", -1, nullptr);
        t->record.thickness = value;
        // Runs before the three reports, because the repeat count and the offset per repeat sent
        // below are read back from the record after it.
        updateDepthRepeats(t, false);
        callResultCallback('y', 1, static_cast<int>(t->uid), t->record.thickness, 0, 0.0, nullptr);
        callResultCallback('z', 1, static_cast<int>(t->uid), t->record.repeatMarks, 0, 0.0, nullptr);
        callResultCallback('{', 1, static_cast<int>(t->uid), t->record.zOffsetPerRepeat, 0, 0.0, nullptr);
        return true;
    }
    if (control == c.skipMarks || control == c.skipOffset) {
        const bool marks = control == c.skipMarks;
        const int value = static_cast<wxSpinCtrl *>(control)->GetValue();
        panelUndoStep(marks ? "Skip marks" : "Skip offset", control->GetId(), sel->children.front());
        for (entityBase *e : sel->children) {
            (marks ? e->record.skipMarks : e->record.skipOffset) = static_cast<uint16_t>(value);
            // Puts the repeat state back to step 0 under the new skip values.
            e->stepRepeat(0);
        }
        reportForSelection(marks ? '|' : '}', marks ? [](const entityBase *e) { return int(e->record.skipMarks); }
                                                    : [](const entityBase *e) { return int(e->record.skipOffset); });
        return true;
    }
    for (int k = 0; k < 5; k++) {
        if (control == c.pen[k] && c.pen[k]) {
            const int pen = c.pen[k]->GetSelection();
            if (pen < 0) return false;
            panelUndoStep("Pen", -1, nullptr);
            // The first pen applies to the whole selection; the further slots are written only
            // when a single element is selected, matching the rows that enableElementPage opens.
            if (k == 0) {
                for (entityBase *e : sel->children) e->record.pens[0] = static_cast<uint16_t>(pen);
                reportForSelection('f', [](const entityBase *e) { return int(e->record.pens[0]); });
            } else if (t) {
                t->record.pens[k] = static_cast<uint16_t>(pen);
            }
            rebuildRoot();
            // The repeats for a thickness can depend on the pen, so they are worked out again
            // after the pen is stored.
            if (t) updateDepthRepeats(t, false);
            return true;
        }
        if (control == c.penUsed[k] && c.penUsed[k] && t) {
            panelUndoStep("Pen", -1, nullptr);
            // Ticking a slot starts it with the pen of the row before. Unticking also frees the
            // slots after it: clearing row 2 empties 2, 3 and 4, so no used pen follows an unused
            // one.
            if (c.penUsed[k]->GetValue())
                t->record.pens[k] = t->record.pens[k - 1];
            else
                for (int j = k; j < 5; j++) t->record.pens[j] = 0xFFFF;
            rebuildRoot();
            return true;
        }
        if (control == c.penRepeat[k] && c.penRepeat[k] && t) {
            const int value = c.penRepeat[k]->GetValue();
            // Compared before the undo step is recorded, so leaving the field untouched leaves no
            // trace.
            if (t->record.penRepeats[k] == value) return false;
            panelUndoStep("Pen", control->GetId(), t);
            t->record.penRepeats[k] = static_cast<uint16_t>(value);
            return true;
        }
    }
    return false;
}

void DrawCanvas::OnGridCellChanged(wxGridEvent &event) {
    entityGroup *sel = project ? project->selectionGroup : nullptr;
    // Without the editing right the grid is read-only.
    if (!sel || sel->getChildCount() != 1 || !editRightHeld()) {
        // A veto makes the grid discard the typed value and show the former one.
        event.Veto();
        return;
    }
    entityBase *t = sel->children.front();
    const int row = event.GetRow(), column = event.GetCol();
    double value = 0;
    // Text that is not a number changes nothing in the element.
    if (!parseDouble(m_pointGrid->GetCellValue(row, column), &value)) return;
    panelUndoStep("Geometry", -1, nullptr);
    {
        ruvoMutexLocker lock(project->entityMutex);
        // Checked under the lock, as another thread may have altered the element since the grid
        // was filled. The column must be 0 to 2, because it indexes x, y and z directly.
        if (row < 0 || uint32_t(row) >= t->pointCount || !t->output || !t->geometry || column < 0 || column > 2)
            return;
        drvx_point out = t->output[row];
        (&out.x)[column] = value;
        // The grid shows output points, but the element stores points before its matrix, so the
        // edited one goes back through the inverse. With a matrix that only scales by 2, entering
        // 10 stores 5. The whole point is converted, since a rotation mixes the coordinates.
        drvx_matrix inverse = *t->matrix;
        drvx_matrix_invert(&inverse);
        drvx_point back{};
        drvx_matrix_multiply_point(&inverse, &out, &back);
        t->geometry[row].x = back.x;
        t->geometry[row].y = back.y;
        t->geometry[row].z = back.z;
        // The stored output still holds the old point; marking the element stale gets it made
        // again from the changed geometry.
        t->markStale();
    }
    commitPanelEdit(t);
    // Grid edits don't pass through OnPanelCommand, so the project has to be marked as changed
    // here.
    shellProjectFile().markProjectChanged();
}
