// What the pen settings dialog does when the user works it: the one command
// handler every control reports to, the checks that guard closing and
// switching pens, and the dialog's commands.
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>

#include "canvas/DrawCanvas.h"
#include "markui/pens/DlgPenParamWizard.h"
#include "markui/pens/DlgPenSettings.h"
#include "markui/pens/DlgPenSettingsIds.h"
#include "markui/pens/DlgPenTrackingError.h"
#include "markui/pens/ruvoGreyMapPanel.h"
#include "marking/deviceSettings.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityTreeRefresh.h"
#include "model/machineSettings.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "dialogs/penComboBox.h"
#include "ruvo_colourdlg.h"
#include "ruvo_controls.h"
#include "ruvo_msgbox.h"
#include "model/result_callback.h"
#include "model/shellViews.h"

namespace {

// Text and caption are translated here, so callers pass the untranslated strings. Returns the
// box's answer, which callers compare with wxYES.
int ask(wxWindow *parent, const char *text, const char *caption, long style) {
    return ruvoMessageBox(nullptr, true, translate(text), translate(caption), style, parent);
}

// Red goes in the low byte, then green, then blue; alpha is dropped. For example (255, 128, 0)
// gives 255 + 256 * 128 = 33023. The pen's colour and offColour fields use this layout, while
// afterMarkColour keeps three separate bytes.
uint32_t packColour(const wxColour &c) { return c.Red() + 256u * c.Green() + 65536u * c.Blue(); }

// Can be NULL, so every use tests it first.
DrawCanvas *mainCanvas() { return shellViews().drawCanvas(); }

}  // namespace

void DlgPenSettings::refreshViews() { shellViews().refreshViews(true, false); }

bool DlgPenSettings::confirmToAllPens() {
    return ask(this, "Do you really want to set this value to all pens? This operation can't be reverted!", "Question",
               wxYES_NO | wxICON_QUESTION) == wxYES;
}

// True means the dialog may close or leave this pen. It judges currentPen(), so it has to run
// before m_penIndex moves on to another pen. Without a pen there is nothing to refuse.
bool DlgPenSettings::checkPenValues() {
    const penData *p = currentPen();
    if (!p) return true;
    const bool unrestricted = (m_projectData->settings.settingsFlags & PEN_SETTINGS_UNRESTRICTED_DELAYS) != 0;
    // The leading :: is needed: without it the name would find this member function instead of the
    // free one that does the arithmetic.
    const penCheckResult r = ::checkPenValues(*p, unrestricted, devset::cardCapabilities(m_projectData, m_head), m_kind);
    if (r == PEN_CHECK_OK) return true;
    // The delay order result is only a warning: the user is told, but the pen passes. Any other
    // result besides OK blocks.
    if (r == PEN_CHECK_DELAY_ORDER_WARNING) {
        ask(this, penCheckMessage(r), "Warning", wxOK | wxICON_EXCLAMATION);
        return true;
    }
    ask(this, penCheckMessage(r), "Error", wxOK | wxICON_ERROR);
    return false;
}

// The common end of OK and the close box. The global pointer is cleared first because wxWidgets
// may delete a window some time after Destroy(), and focus or scroll events can still arrive until
// then; dispatch() and onSliderScroll() drop them once the pointer is NULL.
void DlgPenSettings::finish(int code) {
    if (penSettingsDialog == this) penSettingsDialog = nullptr;
    // A modal dialog only leaves its loop here and is still owned by whoever called ShowModal(). A
    // modeless one has no such owner and must delete itself; code is then unused.
    if (IsModal())
        EndModal(code);
    else
        Destroy();
}

void DlgPenSettings::onClose(wxCloseEvent &event) {
    // Closing keeps every edit, so a pen the engine would refuse must not
    // slip out through the close box either.
    if (!checkPenValues() && event.CanVeto()) {
        event.Veto();
        return;
    }
    callResultCallback(16, 1, 1, 0, 0, 0.0, nullptr);
    // wxID_CANCEL only tells the modal caller which way the dialog was left. Nothing is rolled
    // back, since the edits are already in the pen.
    finish(wxID_CANCEL);
}

// wxEVT_NULL matches none of the event types dispatch() tests for, so the id goes straight to
// handleValueControl(). Skip() lets the native control finish its own focus handling, which
// wxWidgets requires.
void DlgPenSettings::onValueKillFocus(wxFocusEvent &event) {
    dispatch(event.GetId(), wxEVT_NULL);
    event.Skip();
}

void DlgPenSettings::onSpinChanged(wxSpinEvent &event) { dispatch(event.GetId(), wxEVT_NULL); }

void DlgPenSettings::onCommand(wxCommandEvent &event) {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_BUTTON && event.GetId() == wxID_OK) {
        // finish() has already cleared the pointer if OK arrives a second time.
        if (!penSettingsDialog) return;
        writeLog(1, "DlgPenSettings menu wxID_OK");
        // Position, pen and head are saved before the values are checked, so they are remembered
        // even when the check then keeps the dialog open.
        const wxPoint place = GetScreenPosition();
        machineSettings &m = m_projectData->machine;
        m.penDialogX = place.x;
        m.penDialogY = place.y;
        m.currentPen = m_penIndex;
        m.currentHead = m_head;
        saveMachineSettings(m_init, &m);
        if (!checkPenValues()) return;
        // Speed edits only set m_changed, as a slider sends many steps during one drag. The
        // elements are invalidated here, once.
        if (m_changed && mainCanvas()) mainCanvas()->invalidateElements(-1);
        callResultCallback(16, 1, 1, 0, 0, 0.0, nullptr);
        entityGroup *root = m_projectData->rootGroup;
        if (root && root->getChildCount() > 0) {
            updateStatisticsRecursive(root, root);
            if (mainCanvas()) mainCanvas()->updatePropertyPanel(nullptr);
        }
        // Has to stay last: for a modeless dialog it calls Destroy(), after which members should
        // no longer be used.
        finish(wxID_OK);
        return;
    }
    // Typing in a value field would run the corrections half-way through a
    // number; values are taken on Enter and when the field loses the focus.
    if (type == wxEVT_TEXT && event.GetId() != ID_PEN_NAME) return;
    dispatch(event.GetId(), type);
}

// Routes by event type: the two choices at the top, then buttons to handleCommandButton(), and
// everything else, including lost focus and spin changes, to handleValueControl(). Sliders don't
// come this way.
void DlgPenSettings::dispatch(int id, wxEventType type) {
    // While m_showing is set the controls are being filled from the pen, and the events this
    // causes must not be written back into it.
    if (!penSettingsDialog || m_showing) return;
    if (id == ID_PEN_CHOICE && type == wxEVT_COMBOBOX) {
        if (!checkPenValues()) {
            // The box already shows the new choice, while m_penIndex still names the refused pen.
            // SetSelection() sends no event, so this doesn't run dispatch() again.
            penChoice->SetSelection(m_penIndex);
            return;
        }
        // GetSelection() gives -1 when nothing is selected. showPen() takes an unsigned row, where
        // -1 would turn into a huge number, so it becomes row 0.
        showPen(std::max(0, penChoice->GetSelection()));
    } else if (id == ID_PEN_HEAD && type == wxEVT_COMBOBOX) {
        headChanged();
    } else if (type == wxEVT_BUTTON) {
        if (!handleCommandButton(id)) return;
    } else {
        handleValueControl(id);
    }
    // A handler may have run a message box or another dialog, and this one may have been closed
    // meanwhile. Only if it is still the open one are its controls enabled anew, since a new value
    // can change which of them apply.
    if (penSettingsDialog == this) updateEnabling();
}

// Writes sensor slot n into the pen's table. A slot has either a spin control, whose whole number
// is stored as it is, or a value field, which shows thousandths of the stored number: 1.25 in the
// field is stored as 1250.
void DlgPenSettings::storeSensor(int n) {
    penData *p = currentPen();
    sensorEntry e;
    if (!p || !findSensorEntry(m_projectData, n, &e)) return;
    int32_t &v = p->processControllerTable[e.tableIndex()];
    if (sensorSpins[n])
        v = sensorSpins[n]->GetValue();
    else if (sensorFields[n])
        v = static_cast<int32_t>(
            roundAway(sensorFields[n]->GetValue(e.minimum / 1000.0, std::max(e.minimum, e.maximum) / 1000.0) * 1000));
}

// Takes the value of one control into the pen and brings the controls that depend on it up to
// date. Value fields, sensors and grey levels have consecutive ids, so id minus the base is the
// index into their arrays. False means there is no pen, the field was not built, or the id is not
// a value control.
bool DlgPenSettings::handleValueControl(int id) {
    penData *p = currentPen();
    if (!p) return false;
    if (id >= ID_PEN_FIELD && id < ID_PEN_FIELD + PEN_FIELD_COUNT) {
        const int f = id - ID_PEN_FIELD;
        if (!rows[f].field) return false;
        const penFieldContext c = fieldContext();
        // The limits are worked out from the pen as it stands before this value is stored, so they
        // can depend on its other parameters.
        const penLimits l = penFieldLimits(f, *p, c);
        const double v = rows[f].field->GetValue(l.lo, std::max(l.lo, l.hi));
        storePenField(f, v, *p, c);
        switch (f) {
        // The slider counts tenths and the cast cuts off the rest: 45.55 puts it at 455.
        // wxSlider::SetValue() sends no scroll event, so onSliderScroll() doesn't write the
        // coarser number back.
        case PEN_FIELD_POWER: powerSlider->SetValue(static_cast<int>(v * 10)); break;
        case PEN_FIELD_POWER2: power2Slider->SetValue(static_cast<int>(v * 10)); break;
        case PEN_FIELD_MARK_SPEED:
            markSlider->SetValue(m_scales.markSpeed.position(v));
            m_changed = true;
            break;
        case PEN_FIELD_JUMP_SPEED:
            jumpSlider->SetValue(m_scales.jumpSpeed.position(v));
            m_changed = true;
            break;
        // These fields are shown again together with the fuzz, Z increment and tab depth rows, so
        // that a value adjusted while storing doesn't stay stale on screen.
        case PEN_FIELD_MARK_DELAY:
        case PEN_FIELD_WOBBLE_FREQ:
        case PEN_FIELD_WOBBLE_AMP:
        case PEN_FIELD_MAX_Z_INCREMENT:
        case PEN_FIELD_TAB_DEPTH:
            showField(f);
            showField(PEN_FIELD_WOBBLE_FREQ_FUZZ);
            showField(PEN_FIELD_WOBBLE_AMP_FUZZ);
            showField(PEN_FIELD_MAX_Z_INCREMENT);
            showField(PEN_FIELD_TAB_DEPTH);
            break;
        // The four laser delays and the pierce time are refreshed as one group, and the dot length
        // after them, because it is tied to the laser off delay; see ID_PEN_DOT_PULSES.
        case PEN_FIELD_LASER_ON:
        case PEN_FIELD_LASER_OFF:
        case PEN_FIELD_LASER_ON2:
        case PEN_FIELD_LASER_OFF2:
            showField(f);
            showField(PEN_FIELD_LASER_ON);
            showField(PEN_FIELD_LASER_OFF);
            showField(PEN_FIELD_LASER_ON2);
            showField(PEN_FIELD_LASER_OFF2);
            showField(PEN_FIELD_PIERCE);
            if (f == PEN_FIELD_LASER_OFF && rows[PEN_FIELD_FADE_OUT].field)
                rows[PEN_FIELD_FADE_OUT].field->GetValue(0.001, std::max(0.001, maxFadeOutDistance(*p)));
            updateDotLength();
            break;
        case PEN_FIELD_PIERCE: showField(PEN_FIELD_LASER_ON); break;
        case PEN_FIELD_SPOT:
            if (mainCanvas()) mainCanvas()->invalidateElements(m_penIndex);
            m_changed = false;
            refreshViews();
            break;
        default: break;
        }
        return true;
    }
    if (id >= ID_PEN_SENSOR && id < ID_PEN_SENSOR + SENSOR_SLOTS) {
        storeSensor(id - ID_PEN_SENSOR);
        return true;
    }
    // The grey controls exist only if the bitmap page was built.
    if (id >= ID_PEN_GREY_FIELD && id < ID_PEN_GREY_FIELD + 7 && bitmapPage) {
        const int k = id - ID_PEN_GREY_FIELD;
        const double v = greyFields[k]->GetValue(0, 255);
        // Levels are kept in tenths: 127.5 is stored as 1275, and the full range 0 to 255 as 0 to
        // 2550.
        storeGreyLevel(*p, k, static_cast<int>(roundAway(v * 10)));
        greySliders[k]->SetValue(static_cast<int>(v * 10));
        // Both pictures are drawn from the curve just stored, not from the typed value, hence the
        // division back by 10.
        greyOutput->setOutputLevel(k, p->greyCurve[k] / 10.0);
        greyCurve->setOutputLevel(k, p->greyCurve[k] / 10.0);
        return true;
    }
    // Copies the tick into one bit of the pen's flags and leaves the other bits alone.
    auto flag = [&](wxCheckBox *box, uint32_t bit) {
        if (box->GetValue())
            p->flags |= bit;
        else
            p->flags &= ~bit;
    };
    switch (id) {
    case ID_PEN_FREQ_SPIN:
    case ID_PEN_FREQ2_SPIN: {
        const bool second = id == ID_PEN_FREQ2_SPIN;
        wxSpinCtrl *spin = second ? freq2Spin : freqSpin;
        storeFrequencySpin(*p, second, spin->GetValue(), m_scales.kHz);
        (second ? freq2Slider : freqSlider)->SetValue(m_scales.frequency.position(spin->GetValue()));
        updateDotLength();
        return true;
    }
    case ID_PEN_DOT_PULSES:
    case ID_PEN_DOT_PULSES2: {
        const bool second = id == ID_PEN_DOT_PULSES2;
        // The pulse count reaches the pen by way of the laser off delay, so that field is shown
        // again. If the store reports no change, nothing needs refreshing.
        if (storeDotLengthPulses(*p, second, (second ? dotPulses2 : dotPulses)->GetValue())) {
            showField(second ? PEN_FIELD_LASER_OFF2 : PEN_FIELD_LASER_OFF);
            updateDotLength();
        }
        return true;
    }
    // The store returns the frequency it settled on, and writing that back keeps the control in
    // step with the pen.
    case ID_PEN_STANDBY_FREQ: standbyFreq->SetValue(storeStandbyFrequency(*p, standbyFreq->GetValue())); return true;
    case ID_PEN_WAVEFORM: p->waveform = waveform->GetValue(); return true;
    case ID_PEN_VARIABLE_POLYGON: flag(variablePolygonBox, PEN_FLAG_VARIABLE_POLYGON); return true;
    case ID_PEN_SKY: flag(skyBox, PEN_FLAG_SKY_WRITING); return true;
    case ID_PEN_OVERSPEED: flag(overspeedBox, PEN_FLAG_OVERSPEED); return true;
    case ID_PEN_RAMP: flag(rampBox, PEN_FLAG_POWER_RAMPING); return true;
    case ID_PEN_GREY: flag(greyBox, PEN_FLAG_GREY_MAPPING); return true;
    case ID_PEN_COLOURED: flag(colouredBox, PEN_FLAG_COLOURED_BITMAP); return true;
    case ID_PEN_DRAW_OFF:
        flag(drawOffBox, PEN_FLAG_DRAW_OFF);
        refreshViews();
        return true;
    case ID_PEN_DEFAULT:
        // Only ticking acts. The flag is set through the project and the pen's row, not on p
        // alone.
        if (defaultBox->GetValue()) setPenRowFlag(m_projectData, m_penIndex, PEN_FLAG_DEFAULT);
        return true;
    case ID_PEN_PILOT:
        if (!pilotBox->GetValue()) return true;
        if (ask(this,
                "This operation will set the current pen to be used for the pilot laser which will disable most of "
                "its parameters and thus makes it unusable for normal marking operations. Are you really sure you "
                "want to continue with this operation?",
                "Warning", wxYES_NO | wxICON_EXCLAMATION) == wxYES)
            setPenRowFlag(m_projectData, m_penIndex, PEN_FLAG_PILOT);
        else
            pilotBox->SetValue(false);
        return true;
    case ID_PEN_WOBBLE_MODE: {
        const int sel = wobbleMode->GetSelection();
        // The mode sits in the low byte as the selection plus one, and 0 stands for no selection;
        // the higher bits are kept. A stored 0x0203 becomes 0x0201 when the first entry is chosen,
        // and 0x0200 when none is.
        p->wobbleMode = (p->wobbleMode & ~0xFF) | (sel < 0 ? 0 : sel + 1);
        return true;
    }
    case ID_PEN_COMPENSATION: {
        const int side = compensation->GetSelection();
        setCompensation(m_projectData, m_penIndex, side);
        // Side 0 shows the outside picture and 2 the inside one; anything else, including no
        // selection, shows the centred one.
        compensationPicture->SetBitmap(side == 0 ? m_bitmapOutside : side == 2 ? m_bitmapInside : m_bitmapCentred);
        m_changed = false;
        refreshViews();
        return true;
    }
    case ID_PEN_NAME: {
        const wxString name = nameField->GetValue();
        // The name is taken from and written to list 0, whichever head is being edited. This runs
        // on each keystroke, since onCommand() lets text events through for this control alone.
        penData *named = (*m_projectData->penLists[0])[m_penIndex];
        setPenName(*named, name);
        penChoice->SetString(m_penIndex, getPenName(*named));
        return true;
    }
    default: return false;
    }
}

// False only when there is no pen, which makes dispatch() skip updateEnabling(). A refused
// question and an unknown id both return true.
bool DlgPenSettings::handleCommandButton(int id) {
    penData *p = currentPen();
    if (!p) return false;
    if (id >= ID_PEN_TO_ALL && id < ID_PEN_TO_ALL + PEN_COPY_KINDS) {
        const int kind = id - ID_PEN_TO_ALL;
        if (confirmToAllPens()) copyToAllPens(m_projectData, m_head, m_penIndex, kind);
        if (kind == PEN_FIELD_SPOT) {
            if (mainCanvas()) mainCanvas()->invalidateElements(m_penIndex);
            refreshViews();
        }
        return true;
    }
    if (id >= ID_PEN_SENSOR_TO_ALL && id < ID_PEN_SENSOR_TO_ALL + SENSOR_SLOTS) {
        sensorEntry e;
        // The lookup comes first, so a slot without a sensor never raises the question.
        if (findSensorEntry(m_projectData, id - ID_PEN_SENSOR_TO_ALL, &e) && confirmToAllPens())
            copySensorToAllPens(m_projectData, m_head, m_penIndex, e.tableIndex());
        return true;
    }
    switch (id) {
    case ID_PEN_TO_ALL_HEADS:
        if (ask(this, "Do you really want to copy parameters of this pen to all other scanheads? This operation can't "
                      "be reverted!",
                "Question", wxYES_NO | wxICON_QUESTION) == wxYES)
            copyPenToAllHeads(m_projectData, m_head, m_penIndex);
        return true;
    case ID_PEN_COLOURED_TO_ALL_HEADS: copyPenToAllHeads(m_projectData, m_head, m_penIndex); return true;
    case ID_PEN_COLOUR:
    case ID_PEN_OFF_COLOUR:
    case ID_PEN_AFTER_COLOUR: chooseColour(id); return true;
    case ID_PEN_TO_PEN_COLOUR:
        setPenColour(m_penIndex,
                     p->afterMarkColour[0] + 256u * p->afterMarkColour[1] + 65536u * p->afterMarkColour[2],
                     m_projectData);
        // Shows the whole pen again, as the new drawing colour has to reach its controls.
        showPen(m_penIndex);
        return true;
    case ID_PEN_DELETE: {
        if (ask(this, "Do you really want to delete this pen for all heads and set default pen to elements that are "
                      "using it?",
                "Question", wxYES_NO | wxICON_QUESTION) != wxYES)
            return true;
        const int old = m_penIndex;
        DrawCanvas::deletePen(m_projectData, old);
        // The pen before the deleted one is shown next: after deleting 5 that is 4. Pen 0 has none
        // before it, so the default pen is taken. p was fetched before the deletion and must not
        // be used from here on.
        m_penIndex = old > 0 ? old - 1 : getDefaultPenIndex(m_projectData);
        penChoice->Enable(false);
        penChoice->Enable(true);
        // The refill holds list 0 only; this box keeps offering to append.
        static_cast<wxBitmapComboBox *>(penChoice)->Append(translate("Append new pen") + "...");
        penChoice->SetSelection(m_penIndex);
        showPen(m_penIndex);
        refreshViews();
        return true;
    }
    case ID_PEN_AUTO_DELAYS: {
        DlgPenTrackingError dialog(this);
        dialog.ShowModal();
        // The return code of ShowModal() isn't looked at; a tracking error of zero or less leaves
        // the pen untouched.
        if (dialog.m_trackingError > 0) {
            autoGenerateDelays(*p, dialog.m_trackingError);
            showPen(m_penIndex);
        }
        return true;
    }
    case ID_PEN_BITMAP_DEFAULTS:
        if (ask(this, "This operation will modify the current pen settings! Really continue?", "Question",
                wxYES_NO | wxICON_QUESTION) != wxYES)
            return true;
        setBitmapDefaults(*p, m_projectData->settings.fieldSizeX[m_head], m_projectData->settings.fieldSizeY[m_head]);
        showPen(m_penIndex);
        return true;
    case ID_PEN_GREY_RESET:
        resetGreyMap(*p);
        for (int k = 0; k < 7 && bitmapPage; ++k) {
            // Seven points spread evenly over 0 to 255: 6 * 42.5 = 255. Point 3 gets level 127.5
            // and slider position 1275. Without the bitmap page the loop doesn't run, but the
            // pen's map has been reset all the same.
            const double level = k * 42.5;
            greyOutput->setOutputLevel(k, level);
            greyCurve->setOutputLevel(k, level);
            greySliders[k]->SetValue(static_cast<int>(level * 10));
            greyFields[k]->SetValue(level);
        }
        return true;
    case ID_PEN_WIZARD: runParameterWizard(); return true;
    default: return true;
    }
}

// The button's background serves as the dialog's starting colour and shows the result. Cancelling
// returns before anything is changed.
void DlgPenSettings::chooseColour(int id) {
    penData *p = currentPen();
    wxButton *button = id == ID_PEN_COLOUR ? colourButton : id == ID_PEN_OFF_COLOUR ? offColourButton
                                                                                     : afterColourButton;
    const char *title = id == ID_PEN_COLOUR      ? "Choose the pens on drawing colour"
                        : id == ID_PEN_OFF_COLOUR ? "Choose the pens off drawing colour"
                                                  : "Set the resulting colour on the material after marking";
    wxColour chosen;
    if (!p || !button || !ruvoColourDialog(this, translate(title), button->GetBackgroundColour(), &chosen)) return;
    button->SetBackgroundColour(chosen);
    if (id == ID_PEN_COLOUR) {
        p->colour = packColour(chosen);
        // The pen box shows the colour from list 0, not from p, which may belong to another head.
        penChoice->setPenColour(m_penIndex, (*m_projectData->penLists[0])[m_penIndex]->colour);
    } else if (id == ID_PEN_OFF_COLOUR) {
        p->offColour = packColour(chosen);
    } else {
        p->afterMarkColour[0] = chosen.Red();
        p->afterMarkColour[1] = chosen.Green();
        p->afterMarkColour[2] = chosen.Blue();
    }
    refreshViews();
}

void DlgPenSettings::runParameterWizard() {
    penData *p = currentPen();
    if (!p) return;
    // The wizard is told which parameters it may work on by whether their fields are enabled here,
    // so updateEnabling() must be up to date. The delays count as one group: a single disabled
    // field among the four rules them all out.
    const bool delays = rows[PEN_FIELD_JUMP_DELAY].field->IsEnabled() &&
                        rows[PEN_FIELD_MARK_DELAY].field->IsEnabled() &&
                        rows[PEN_FIELD_LASER_ON].field->IsEnabled() && rows[PEN_FIELD_LASER_OFF].field->IsEnabled();
    DlgPenParamWizard *wizard = new DlgPenParamWizard(
        this, m_projectData, m_head, p, freqSpin->IsEnabled(), rows[PEN_FIELD_POWER].field->IsEnabled(),
        rows[PEN_FIELD_MARK_SPEED].field->IsEnabled(), rows[PEN_FIELD_PULSE].field->IsEnabled(), delays, m_init);
    wizard->ShowModal();
    double r[11];
    int repeat = -1;
    wizard->getResults(&r[0], &r[1], &r[2], &r[3], &repeat, &r[5], &r[6], &r[7], &r[8], &r[9], &r[10]);
    // Slot 4 is the only whole number among the eleven results, so it is fetched through an int
    // and then put in its place. applyWizardResults() relies on this order of slots.
    r[4] = repeat;
    const wxString text = applyWizardResults(*p, r);
    if (!text.empty()) ask(this, text.utf8_str(), "Information", wxOK | wxICON_INFORMATION);
    showRangedValues(m_penIndex);
    // The results are read from the wizard, so it can only go after getResults(). ShowModal()
    // doesn't delete a dialog made with new.
    wizard->Destroy();
}

// Sliders write to the pen directly at every step of a drag, without dispatch() and its
// updateEnabling(), so the guards are repeated here. If setting a value field sends a text event,
// onCommand() drops it.
void DlgPenSettings::onSliderScroll(wxScrollEvent &event) {
    if (!penSettingsDialog || m_showing) return;
    penData *p = currentPen();
    if (!p) return;
    const int id = event.GetId();
    const int pos = event.GetPosition();
    switch (id) {
    case ID_PEN_POWER_SLIDER:
    case ID_PEN_POWER2_SLIDER: {
        const bool second = id == ID_PEN_POWER2_SLIDER;
        rows[second ? PEN_FIELD_POWER2 : PEN_FIELD_POWER].field->SetValue(pos / 10.0);
        (second ? p->furtherValues[0] : p->power) = pos * 100;
        break;
    }
    case ID_PEN_FREQ_SLIDER:
    case ID_PEN_FREQ2_SLIDER: {
        const bool second = id == ID_PEN_FREQ2_SLIDER;
        wxSpinCtrl *spin = second ? freq2Spin : freqSpin;
        const penSliderScale &s = m_scales.frequency;
        // On a linear scale the position is the frequency itself; on a logarithmic one it is
        // converted and rounded to a whole number. The store then reads the spin control back, so
        // the pen gets what is shown.
        spin->SetValue(s.logarithmic ? static_cast<int>(roundAway(s.value(pos))) : pos);
        storeFrequencySpin(*p, second, spin->GetValue(), m_scales.kHz);
        updateDotLength();
        break;
    }
    case ID_PEN_MARK_SLIDER: {
        const penSliderScale &s = m_scales.markSpeed;
        const double v = s.logarithmic ? static_cast<double>(roundAway(s.value(pos))) : pos;
        ruvoFloatCtrl *f = rows[PEN_FIELD_MARK_SPEED].field;
        f->SetValue(std::max(m_scales.markMin, v));
        // Read back through the limits and stored in thousandths: 250 becomes 250000. The cast
        // could cut a tiny speed down to 0, so at least 1 is stored.
        p->markSpeed = std::max(1, static_cast<int32_t>(f->GetValue(m_scales.markMin, m_scales.markMax) * 1000));
        m_changed = true;
        break;
    }
    case ID_PEN_JUMP_SLIDER: {
        const penSliderScale &s = m_scales.jumpSpeed;
        const double v = s.logarithmic ? static_cast<double>(roundAway(s.value(pos))) : pos;
        ruvoFloatCtrl *f = rows[PEN_FIELD_JUMP_SPEED].field;
        f->SetValue(v);
        // The field is read back through the jump limits, so the pen gets that result and not the
        // bare slider position; 2.5 is stored as 2500.
        p->jumpSpeed = static_cast<int32_t>(f->GetValue(m_scales.jumpMin, m_scales.jumpMax) * 1000);
        m_changed = true;
        break;
    }
    default:
        if (id >= ID_PEN_GREY_SLIDER && id < ID_PEN_GREY_SLIDER + 7 && bitmapPage) {
            const int k = id - ID_PEN_GREY_SLIDER;
            greyFields[k]->SetValue(pos / 10.0);
            // The position is already in tenths, the unit of the curve, so it is stored unchanged:
            // 1275 stands for level 127.5.
            storeGreyLevel(*p, k, pos);
            greyOutput->setOutputLevel(k, pos / 10.0);
            greyCurve->setOutputLevel(k, pos / 10.0);
        }
        break;
    }
}
