// The command side of the full mark dialog: buttons, fields, hot keys and
// the engine's commands; stop, pause, halt and override; manual positioning
// of a head; the output correction of the Geometry page.
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <new>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_matrix.h"
#include "drvx/drvx_util.h"
#include "marking/dataProcessing.h"
#include "marking/links/factoryLinks.h"
#include "elements/entityLiveImage.h"
#include "markui/mark/DlgMark.h"
#include "dialogs/motion/motionNotebookPage.h"
#include "markui/vision/visionDialogFrame.h"
#include "marking/vision/visionRecords.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/elements/entityTreeRefresh.h"
#include "model/error_text.h"
#include "model/machineSettings.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"
#include "model/result_callback.h"
#include "model/shellCommands.h"
#include "model/shellMainWindow.h"
#include "skrivane.h"

// Buttons, hot keys and commands queued by worker threads all end in one handler, which compares
// the id with the dialog's controls and the MARKDLG_ID_* values and runs the first branch that
// fits. That branch acts on the engine, the loop runner or the project, and nearly every path then
// refreshes the controls. Ids it does not know go first to the output correction and from there to
// the base class. The output matrix g_outMtx is shared state, so it is changed under outMtxLock.
// Closing has a fixed order: stop the engine, store the fields, wait for the mark thread, save,
// then end the modal loop.
void setMarkDlgCloseId(int id);

namespace {
void reportState(int state) {
    // The host need not supply this callback; without it the state change is dropped.
    if (markingHost.reportMachineState) markingHost.reportMachineState(state);
}
// Controls are created only for the pages and options in use, so many of these pointers may be
// null. An absent control yields a value one below wxID_NONE, which lets the handlers compare ids
// without a null test before each one.
int idOf(wxWindow *w) { return w ? w->GetId() : wxID_NONE - 1; }
}  // namespace

void DlgMark::setManualHalt(bool on, bool clearAll) {
    // Source -1 marks the halt as the dialog's own, apart from the host's halt with source -2.
    // clearAll is passed as true only by the override button; the pause button passes false.
    if (dataProcessing *engine = dataProcessingPtr)
        engine->halt(on, -1, clearAll, nullptr, translate("Manual interruption"));
}

void DlgMark::clickIfEnabled(wxWindow *control) {
    // A hot key must not do what its button would refuse, so an absent or disabled control
    // swallows the key. Otherwise the handler is called directly, not queued, and its work is done
    // when this returns.
    if (!control || !control->IsEnabled()) return;
    wxCommandEvent click(wxEVT_BUTTON, control->GetId());
    click.SetEventObject(control);
    OnButtonClick(click);
}

wxWindow *DlgMark::keyboardHome() const { return m_markStart; }

// The order of the tests matters: Alt with plus or minus is taken before the general Alt branch,
// or the motion page would get those keys as axis steps. The Alt branch needs Alt as the only
// modifier, while the Shift branch leaves out any key with Alt down.
void DlgMark::OnCharHook(wxKeyEvent &event) {
    const int key = event.GetKeyCode();
    if (key == WXK_F1) {
        clickIfEnabled(m_pilotLaser);
    } else if (key == WXK_F3) {
        clickIfEnabled(m_markStart);
    } else if (key == WXK_F11) {
        shellCommands().postCommand(1016);
        updateControls();
    } else if (key == WXK_F12) {
        resetPartsCounter();
        updateControls();
    } else if (event.AltDown() && (key == '+' || key == WXK_NUMPAD_ADD)) {
        shellCommands().postCommand(1014);
        updateControls();
    } else if (event.AltDown() && (key == '-' || key == WXK_NUMPAD_SUBTRACT)) {
        shellCommands().postCommand(1015);
        updateControls();
    } else if (event.GetModifiers() == wxMOD_ALT && m_motionPage) {
        // The page pointer is atomic, hence the explicit load before the call.
        m_motionPage.load()->stepByAltKey(key);
    } else if (event.ShiftDown() && !event.AltDown()) {
        // These go through the Geometry page's buttons, so a shifted arrow follows the same locks
        // and the same step width as a click.
        if (key == WXK_LEFT) clickIfEnabled(m_shiftLeft);
        if (key == WXK_RIGHT) clickIfEnabled(m_shiftRight);
        if (key == WXK_UP) clickIfEnabled(m_shiftUp);
        if (key == WXK_DOWN) clickIfEnabled(m_shiftDown);
    }
    // Esc reaches the dialog as the cancel command.
    event.Skip();
}

// Shared by F12 and the reset button. The stored count is cleared first, then the connected links
// and the result callback are told, so a listener that reads the project back finds 0 there.
void DlgMark::resetPartsCounter() {
    writeLog(1, "DlgMark menu m_resetPartsCounter");
    m_project->machine.partsCounter = 0;
    if (smartSocket) smartSocket->setParts(0);
    if (mqttSocket) mqttSocket->publishParts(0);
    callResultCallback(SKRV_EVENT_PARTS, 1, 0, 0, 0, 0.0, nullptr);
}

// Copies the state of the controls into the machine record in memory; writing it out is left to
// saveMachineSettings. It needs the controls alive, so it has to run before the dialog goes.
void DlgMark::storeSettings() {
    machineSettings &m = m_project->machine;
    if (m_pilotModeCombo) m.pilotLaserMode = m_pilotModeCombo->GetSelection();
    const int custom = m_initData ? m_initData->customOperation : 0;
    // Changes one bit and keeps the others: flags 0x24 with bit 0x20 switched off become 0x04.
    auto setFlag = [&](int bit, bool on) { m.flags = on ? (m.flags | bit) : (m.flags & ~bit); };
    // With custom operation 2 the repeat bit keeps its stored value, whatever the checkbox shows.
    // Missing init data counts as operation 0.
    if (custom != 2) setFlag(0x4, m_markRepeatedly->GetValue());
    // A checkbox that is ticked but greyed out stores as off. An absent one clears the bit too,
    // unlike the 0x8 bit below, which then stays as it was.
    setFlag(0x20, m_fastRepeat && m_fastRepeat->IsEnabled() && m_fastRepeat->GetValue());
    if (m_markSelected) setFlag(0x8, m_markSelected->GetValue());
    setFlag(0x80, m_waitTrigger->GetValue());
    const wxPoint at = GetPosition();
    m.markDialogX = at.x;
    m.markDialogY = at.y;
    const int page = m_notebook ? m_notebook->GetSelection() : 0;
    // A notebook without a selected page reports -1, which would turn into 255 in the byte; it is
    // stored as page 0.
    m.markDialogPage = uint8_t(page < 0 ? 0 : page);
    m.markDialogManualHead = uint8_t(m_manualHead);
    // Steps are kept as whole thousandths: 0.25 in the field is stored as 250. Rounding keeps a
    // product that lands just under a whole number from losing one.
    if (m_shiftStep) m.markDialogShiftStep = int32_t(std::lround(m_shiftStep->GetValue(0.001, 100) * 1000));
    if (m_rotateStep) m.markDialogRotateStep = int32_t(std::lround(m_rotateStep->GetValue(0.001, 100) * 1000));
}

void DlgMark::closeNow(int id) {
    // The stop comes first so that the mark thread can run out while the fields are stored. The
    // wait below takes at most 1000 steps of 25 ms, about 25 seconds, and saving comes after it,
    // so that a run that ends in this time is over before the record is written.
    if (dataProcessing *engine = dataProcessingPtr) engine->stop(20);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    storeSettings();
    waitForMarkThread(1000);
    saveMachineSettings(m_initData, &m_project->machine);
    (void)id;
    if (IsModal()) EndModal(wxID_CANCEL);  // the exit may have ended the loop already
}

// Head h's working area in mm; Z within the head's depth from its Z offset.
void DlgMark::manualLimits(int h, double *x0, double *x1, double *y0, double *y1, double *z0, double *z1) const {
    // Settings hold thousandths of a millimetre. X grows from the offset but Y runs down from it:
    // offsets -50000 and 50000 with sizes of 100000 give -50 to 50 on both axes. The sums are made
    // in double, so large values cannot overflow an integer. h must be a valid head index.
    const projectSettings &s = m_project->settings;
    *x0 = s.fieldOffsetX[h] / 1000.0;
    *x1 = (double(s.fieldOffsetX[h]) + s.fieldSizeX[h]) / 1000.0;
    *y0 = (double(s.fieldOffsetY[h]) - s.fieldSizeY[h]) / 1000.0;
    *y1 = s.fieldOffsetY[h] / 1000.0;
    *z0 = s.fieldOffsetZ[h] / 1000.0;
    *z1 = (double(s.fieldOffsetZ[h]) + s.fieldSizeZ[h]) / 1000.0;
}

void DlgMark::readManualFields() {
    // Without the positioning fields the last values stay in place. The limits belong to
    // m_manualHead, so a change of head must be stored before this is called.
    if (!m_manualXField) return;
    double x0, x1, y0, y1, z0, z1;
    manualLimits(m_manualHead, &x0, &x1, &y0, &y1, &z0, &z1);
    m_manualX = m_manualXField->GetValue(x0, x1);
    m_manualY = m_manualYField->GetValue(y0, y1);
    m_manualZ = m_manualZField->GetValue(z0, z1);
}

// Moves the head by handing the engine a temporary element with a single point at the manual
// position. It uses the values last read from the fields, so callers run readManualFields first.
void DlgMark::manualJump() {
    dataProcessing *engine = dataProcessingPtr;
    if (!engine) return;
    std::unique_ptr<entityPrimary> e(new (std::nothrow) entityPrimary(m_initData, m_project, nullptr));
    // Either allocation may fail without throwing. The error is queued as a command, so the
    // message box opens from the handler later and not from inside this call.
    if (!e || !(e->geometry = drvx_geom_realloc(nullptr, 1))) {
        sendCommand(MARKDLG_ID_ERRORMSG_NO_MEMORY, nullptr);
        return;
    }
    e->geometry[0] = drvx_point{m_manualX, m_manualY, m_manualZ, 0x421u};
    e->pointCount = 1;
    e->record.pens[0] = uint16_t(getDefaultPenIndex(m_project));
    // The explicit flag goes with the head number, so that the element names its head itself.
    e->record.headFlags = uint8_t(m_manualHead | ENTITY_HEAD_EXPLICIT);
    // Point, pen and head have to be set before the output is built from them, and the output has
    // to be built before the engine gets the element.
    e->updateOutput(true, false, false);
    engine->generateControlData(e.get(), m_project, nullptr, true, -1, false, false, false, false, -1, true, false);
}

void DlgMark::stepManual(int id) {
    const double step = m_manualStepField->GetValue(0.001, 100);
    // The step counts from the value last read, not from the text in the field: X 10 with step 0.5
    // becomes 9.5 on the left button. The new value is then read back through the head's limits,
    // and the jump uses that result.
    if (id == idOf(m_manualXLeft)) m_manualXField->SetValue(m_manualX - step);
    if (id == idOf(m_manualXRight)) m_manualXField->SetValue(m_manualX + step);
    if (id == idOf(m_manualYUp)) m_manualYField->SetValue(m_manualY + step);
    if (id == idOf(m_manualYDown)) m_manualYField->SetValue(m_manualY - step);
    if (id == idOf(m_manualZOut)) m_manualZField->SetValue(m_manualZ - step);
    if (id == idOf(m_manualZIn)) m_manualZField->SetValue(m_manualZ + step);
    readManualFields();
    manualJump();
}

namespace {
// The output matrix into every element: each element's matrix := matrix x
// element matrix; a hatch attached to a primary element turns its "Angle"
// back by the matrix's rotation, so the lines keep their direction on the part.
void writeMatrixInto(entityBase *element, const drvx_matrix &m, double rotation) {
    if (!element) return;
    if (element->matrix) {
        drvx_matrix_multiply_matrix(&m, element->matrix);
        element->markStale();
    }
    // A group's own matrix has been handled above, as for any element; what remains is to pass the
    // same matrix and rotation down to its children.
    if (drvx_util_entity_is_group_type(element->type)) {
        auto *group = static_cast<entityGroup *>(element);
        for (entityBase *child : group->children) writeMatrixInto(child, m, rotation);
        return;
    }
    auto *primary = dynamic_cast<entityPrimary *>(element);
    if (!primary || !primary->subElements) return;
    for (entityBase *sub : primary->subElements->children) {
        if (readTextField(sub->record.libraryPath, sizeof sub->record.libraryPath).Find("pexo_add_hatch") ==
            wxNOT_FOUND)
            continue;
        unsigned count = 0;
        int64_t angle = 0;
        int got = 0;
        // A hatch whose angle cannot be read is left alone; the others are still turned.
        if (skrv_get_element_value(int(sub->uid), &got, "Angle", &angle, nullptr) != RUVO_OK) continue;
        // The property holds thousandths of the unit the rotation is given in: a stored 45000 with
        // a rotation of 10 becomes 35000.
        const long newAngle = std::lround(angle - rotation * 1000.0);
        skrv_modify_element(int(sub->uid), &count, "Angle", static_cast<int64_t>(newAngle), nullptr);
    }
}
}  // namespace

// Makes the output correction permanent by moving it from the matrix into the project's elements.
// It works on a copy, so the lock is not held while the whole tree is walked, and without a matrix
// there is nothing to do.
void DlgMark::writeBackMatrix() {
    drvx_matrix m;
    if (!copyOutMtx(&m)) return;
    double rx, ry, rz;
    drvx_matrix_get_rotation(&m, &rx, &ry, &rz);
    writeMatrixInto(m_project->rootGroup, m, rz);
    // The elements now carry the correction, so the matrix has to go. If it stayed, a shift of 5
    // would be applied twice and come out as 10.
    std::lock_guard<std::mutex> lock(outMtxLock);
    drvx_matrix_release(g_outMtx);
    g_outMtx = nullptr;
}

// The Geometry page's buttons; false when id is none of them.
bool DlgMark::outputCorrection(int id) {
    // The result tells the caller whether the id belonged here, not whether anything changed: a
    // refused or cancelled action also returns true, or the id would go on to the base class.
    const bool shift = id == idOf(m_shiftLeft) || id == idOf(m_shiftRight) || id == idOf(m_shiftUp) ||
                       id == idOf(m_shiftDown);
    const bool rotate = id == idOf(m_rotateMinus) || id == idOf(m_rotatePlus);
    const bool reset = id == idOf(m_geometryReset);
    const bool writeBack = id == idOf(m_writeBack);
    if (!shift && !rotate && !reset && !writeBack) return false;
    writeLog(1, "DlgMark menu g_outMtx %d", id);
    // A run reads the matrix for every point: it is changed between runs only.
    if ((reset || writeBack) && (m_loops.markThreadRunning || m_loops.pilotRunning)) {
        ruvoMessageBox(dataProcessingPtr, true, translate("Not possible while marking is running"), translate("Error"),
                       wxOK | wxICON_ERROR, this);
        return true;
    }
    // When ticked, shift and rotate move the selected elements themselves and leave the output
    // matrix untouched.
    const bool direct = m_writeBackSelected && m_writeBackSelected->GetValue();
    if (shift || rotate) {
        // Shift and rotate are ignored without a message during a mark run. A running pilot laser
        // does not block them, because it is restarted further down.
        if (m_loops.markThreadRunning) return true;
        const double s = m_shiftStep->GetValue(0.001, 100);
        const double r = m_rotateStep->GetValue(0.001, 100);
        double dx = 0, dy = 0, angle = 0;
        // Y points up: with a step of 0.5 the up button gives dy 0.5 and the left button dx -0.5.
        // Just one of dx, dy and angle is set for each click.
        if (id == idOf(m_shiftLeft)) dx = -s;
        if (id == idOf(m_shiftRight)) dx = s;
        if (id == idOf(m_shiftUp)) dy = s;
        if (id == idOf(m_shiftDown)) dy = -s;
        if (id == idOf(m_rotateMinus)) angle = -r;
        if (id == idOf(m_rotatePlus)) angle = r;
        if (direct) {
            entityBase *sel = m_project->selectionGroup;
            if (shift) sel->translate(dx, dy, 0, true, false);
            if (rotate) {
                const drvx_point c{m_rotationCentre[0], m_rotationCentre[1], 0, 0};
                sel->rotate(&c, 0, 0, angle);
            }
        } else {
            // The lock ends with this block, before the images are invalidated and the pilot laser
            // is restarted.
            std::lock_guard<std::mutex> lock(outMtxLock);
            ensureOutMtx();
            if (!g_outMtx) return true;
            if (shift) drvx_matrix_translate(g_outMtx, dx, dy, 0);
            if (rotate) {
                const drvx_vector3d c{m_rotationCentre[0], m_rotationCentre[1], 0};
                drvx_matrix_rotate(g_outMtx, &c, 0, 0, angle);
            }
        }
    } else if (reset) {
        std::lock_guard<std::mutex> lock(outMtxLock);
        drvx_matrix_release(g_outMtx);
        g_outMtx = nullptr;
    } else if (writeBack) {
        if (ruvoMessageBox(dataProcessingPtr, true,
                           translate("Do you really want to overwrite the positions of the whole project?"),
                           translate("Question"), wxYES_NO | wxICON_QUESTION, this) != wxYES)
            return true;
        writeBackMatrix();
    }
    invalidateImagesRecursive(m_project->rootGroup, m_project->rootGroup);
    // The restart makes the pilot laser trace the contours at their corrected place.
    if (m_loops.pilotRunning) {
        stopPilotLaser();
        startPilotLaser();
    }
    if (markingHost.refreshViews) markingHost.refreshViews();
    return true;
}

void DlgMark::applyFiducialCorrection() {
    // Without a running camera or a fiducial definition the correction is
    // skipped and the matrix stays as it was.
    entityLiveImage *live = runningLiveImage();
    if (!live || !m_project->fiducial) return;
    prcgResult result{};
    // The camera request and the rendering below run before outMtxLock is taken, so the matrix is
    // not blocked while they last.
    if (!requestProjectFiducial(m_project, &result) || result.status != RUVO_OK) return;
    int width = 0, height = 0;
    {
        wxBusyCursor busy;
        // The live image stays locked from rendering until its size has been read, so the size
        // belongs to the picture just made. If there is no valid picture both sizes stay 0 and the
        // correction is dropped.
        live->lock();
        live->updateRendering(false, true);
        std::shared_ptr<const wxImage> picture = live->getRenderedImage();
        if (picture && picture->IsOk()) {
            width = picture->GetWidth();
            height = picture->GetHeight();
        }
        live->unlock();
    }
    if (width <= 0 || height <= 0) return;
    const projectSettings &settings = m_project->settings;
    {
        std::lock_guard<std::mutex> lock(outMtxLock);
        ensureOutMtx();
        if (!g_outMtx) return;
        // The captured area is passed in millimetres and the picture size in pixels, so a setting
        // of 100000 for the width goes in as 100.
        fiducialCorrectionMatrix(result, settings.imageCaptureX / 1000.0, settings.imageCaptureY / 1000.0,
                                 settings.imageCaptureWidth / 1000.0, settings.imageCaptureHeight / 1000.0, width,
                                 height, g_outMtx);
    }
    invalidateImagesRecursive(m_project->rootGroup, m_project->rootGroup);
    if (markingHost.refreshViews) markingHost.refreshViews();
}

// Two branches return early and skip the updateControls at the end: position feedback, which
// refreshes only its own display, and a close that has been carried out.
void DlgMark::OnButtonClick(wxCommandEvent &event) {
    const int id = event.GetId();
    dataProcessing *engine = dataProcessingPtr;
    // Taken once before any branch acts, so the tests below see the state as it was when the
    // command arrived, even after a stop has been sent.
    const bool anyLoop = m_loops.markThreadRunning || m_loops.pilotRunning;
    motionNotebookPage *motion = m_motionPage;
    if (id == idOf(m_markStop)) {
        writeLog(1, "DlgMark menu m_markStop");
        // Set before the engine is stopped, so a loop that comes back from the engine can already
        // see the request.
        m_loops.stopRequested = true;
        // A manual move stops the axes only; a reference run stops the engine.
        if (motion && motion->isMoveActive() && !motion->isReferencing()) {
            if (engine) engine->stopAllMotion();
        } else if (engine) {
            engine->stopFromSource("DlgMark", __LINE__);
        }
        // An automatically started dialog with neither loop nor move running has no run left whose
        // end could close it, so it cancels itself. The command is queued so that this handler
        // finishes first.
        if (m_autoStart && !anyLoop && !motionMoveRunning()) {
            writeLog(4, "Sending wxID_CANCEL from OnButtonClick()");
            sendCommand(wxID_CANCEL, nullptr);
        }
    } else if (id == idOf(m_pauseSlices)) {
        writeLog(1, "DlgMark menu m_pauseSlices");
        // The flag is switched first, and its new value is then passed on as the halt: a first
        // click halts, the next one resumes.
        if (m_paused) {
            reportState(LINK_STATE_MARKING);
            m_paused = false;
            m_pauseStatus->SetLabel(translate("Running"));
        } else {
            reportState(LINK_STATE_PAUSED);
            m_paused = true;
            m_pauseStatus->SetLabel(translate("Paused"));
        }
        // A resume the engine refuses (other halts pending) shows their text.
        setManualHalt(m_paused, false);
    } else if (id == idOf(m_overrideHalt)) {
        writeLog(1, "DlgMark menu m_overrideHalt");
        if (ruvoMessageBox(engine, true,
                           translate("This operation will override all pending stops including the ones from external "
                                     "sensors, which may damage your marking result. Do you really want to continue by "
                                     "overriding all stops?"),
                           translate("Warning"), wxYES_NO | wxICON_WARNING, GetParent()) == wxYES) {
            // The host is told of the change only if this dialog had paused. The label and the
            // cleared halts apply in either case, since the stop may have come from a sensor.
            if (m_paused) {
                reportState(LINK_STATE_MARKING);
                m_paused = false;
            }
            m_pauseStatus->SetLabel(translate("Running"));
            setManualHalt(false, true);
        }
    } else if (id == idOf(m_pilotLaser)) {
        writeLog(1, "DlgMark menu m_pilotLaser");
        if (!anyLoop && !motionMoveRunning()) startPilotLaser();
    } else if (id == MARKDLG_ID_POSITION_FEEDBACK) {
        if (engine) {
            double p[SKRV_MAX_HEADS][4];
            engine->takeHeadPositions(p);
            // The fourth value carries flags. A head with bit 0x2 set keeps its last shown
            // position: flags 3 are skipped, flags 1 are taken over.
            for (int h = 0; h < 9 && h < SKRV_MAX_HEADS; ++h)
                if (!(int(p[h][3]) & 0x2)) {
                    m_positions[h].x = p[h][0];
                    m_positions[h].y = p[h][1];
                    m_positions[h].z = p[h][2];
                    m_positions[h].flags = int(p[h][3]) & ~0x2;
                }
        }
        refreshFeedback();
        return;
    } else if (id == MARKDLG_ID_HERMES_INFO) {
        if (hermesSocket && hermesSocket->getPrevState() != 0)
            ruvoMessageBox(engine, true,
                           translate("Machine is under automatic control, no manual marking operation possible!"),
                           translate("Information"), wxOK | wxICON_INFORMATION, this);
        else
            ruvoMessageBox(engine, true, translate("Machine is under automatic control, but previous machine is offline!"),
                           translate("Error"), wxOK | wxICON_ERROR, this);
    } else if (id == MARKDLG_ID_START_MARKING) {
        // startMarkThread expects this lock. It covers both the test and the start, so two start
        // commands cannot both find the thread idle.
        std::lock_guard<std::mutex> lock(m_runMutex);
        writeLog(1, "DlgMark menu MARKDLG_ID_START_MARKING");
        syncOptions();
        if (motionMoveRunning()) {
            // the axes move: no run starts
        } else if (m_loops.markThreadRunning) {
            if (engine) engine->stop(15);
        } else if (m_loops.options.pilotMode != 0 && m_loops.pilotRunning) {
            // The pilot loop is already running, so no second thread is started; the flag asks for
            // the change to marking instead.
            m_loops.startMarkRequested = true;
        } else {
            startMarkThread([this] { m_loops.markLoop(); });
        }
    } else if (id == MARKDLG_ID_PROGRESS_VALUES) {
        // The client object is now owned here and is freed at the end of the branch, even if it
        // turns out to be of another type.
        std::unique_ptr<wxObject> client(takeClient(event));
        auto *values = dynamic_cast<DlgMarkProgressValues *>(client.get());
        if (values) setProgressValues(values->total, values->current, values->text);
    } else if (id == idOf(m_pilotTotalOutlineRB) || id == idOf(m_pilotIndivOutlineRB) ||
               id == idOf(m_pilotRealShapeRB)) {
        const int kind = id == idOf(m_pilotTotalOutlineRB) ? 0 : id == idOf(m_pilotIndivOutlineRB) ? 1 : 2;
        // The stop code carries the chosen outline: the real shape is kind 2 and stops with 18.
        if (engine) engine->stop(16 + kind);
        m_project->machine.pilotOutlineKind = kind;
        m_loops.pilotRequestKind = 0;
    } else if (id == wxID_CANCEL || id == MARKDLG_ID_CLOSE_BY_IOSELECT) {
        setMarkDlgCloseId(id);
        writeLog(1, "DlgMark menu wxID_CANCEL|MARKDLG_ID_CLOSE_BY_IOSELECT %d", id);
        // Without a loop the dialog closes at once. Otherwise the engine is stopped and the dialog
        // stays open for now, since the loop still uses it.
        if (!anyLoop) {
            closeNow(id);
            return;
        }
        if (engine) engine->stop(19);
        if ((m_project->settings.settingsFlags & 0x400) && getMarkDlgCloseId() == MARKDLG_ID_CLOSE_BY_IOSELECT) {
            writeLog(4, "Sending MARKDLG_ID_CLOSE_BY_IOSELECT from OnButtonClick()");
            // The command queues itself again until a pass finds no loop and closes. The GUI keeps
            // handling events between the passes; a plain cancel is not repeated here.
            sendCommand(MARKDLG_ID_CLOSE_BY_IOSELECT, nullptr);
        }
    } else if (id == idOf(m_pilotModeCombo)) {
        writeLog(1, "DlgMark menu m_pilotModeCombo");
        if (engine) engine->stopFromSource("DlgMark", __LINE__);
        m_project->machine.pilotLaserMode = m_pilotModeCombo->GetSelection();
        enablePilotButtons();
    } else if (id == idOf(m_manualHeadCombo)) {
        m_manualHead = m_manualHeadCombo->GetSelection();
        writeLog(1, "DlgMark menu m_manualHeadCombo %d", m_manualHead);
        readManualFields();
    } else if (id == idOf(m_manualXLeft) || id == idOf(m_manualXRight) || id == idOf(m_manualYUp) ||
               id == idOf(m_manualYDown) || id == idOf(m_manualZOut) || id == idOf(m_manualZIn)) {
        writeLog(1, "DlgMark menu m_manualStep");
        stepManual(id);
    } else if (id == idOf(m_manualXField) || id == idOf(m_manualYField) || id == idOf(m_manualZField)) {
        readManualFields();
    } else if (id == idOf(m_manualStepField)) {
        m_manualStepField->GetValue(0.001, 100);
    } else if (id == idOf(m_manualJump)) {
        writeLog(1, "DlgMark menu m_manualJump");
        readManualFields();
        manualJump();
    } else if (id == idOf(m_manualRef)) {
        writeLog(1, "DlgMark menu m_manualRef");
        if (!anyLoop && !motionMoveRunning() && engine) engine->referenceHeadAxes(m_manualHead);
    } else if (id == MARKDLG_ID_PARTSREACHED) {
        writeLog(1, "DlgMark menu MARKDLG_ID_PARTSREACHED");
        // The message box runs its own event loop, in which the same command can arrive again; the
        // flag keeps a second box from opening on top of the first.
        if (!m_partsReachedShown) {
            m_partsReachedShown = true;
            ruvoMessageBox(engine, true,
                           translate("Desired number of parts produced, marking will be inhibited until confirmation!"),
                           translate("Information"), wxOK | wxICON_WARNING, nullptr);
            m_partsReachedShown = false;
        }
    } else if (id == MARKDLG_ID_MARKSTOP_DISABLE) {
        writeLog(1, "DlgMark menu MARKDLG_ID_MARKSTOP_DISABLE");
        setStopEnabled(false);
        // The pause button, the override button and the status label belong together, so one test
        // stands for all three.
        if (m_pauseSlices) {
            m_pauseSlices->Disable();
            m_overrideHalt->Disable();
            m_pauseStatus->SetLabel("---");
        }
    } else if (id == MARKDLG_ID_PILOTLASER_ENABLE) {
        // Enabling depends on the project: without a pilot laser output the button stays disabled.
        if (m_pilotLaser) m_pilotLaser->Enable(hasPilotLaserOutput(m_project->settings));
    } else if (id == MARKDLG_ID_PILOTLASER_DISABLE) {
        if (m_pilotLaser) m_pilotLaser->Disable();
    } else if (id == MARKDLG_ID_ERRORMSG_NO_MEMORY) {
        showErrorBox(RUVO_ERROR_NO_MEMORY, nullptr, nullptr, shellMainWindow().mainWindow(), wxString());
    } else if (id == MARKDLG_ID_ERRORMSG_NO_SHAPE) {
        ruvoMessageBox(engine, true,
                       translate("Could not start pilot laser, no contours found which are used for marking"),
                       translate("Error"), wxOK | wxICON_ERROR, shellMainWindow().mainWindow());
    } else if (id == idOf(m_resetPartsCounter)) {
        resetPartsCounter();
    } else if (id == idOf(m_manualPilot) || id == idOf(m_pilotToggle)) {
        if (engine) engine->togglePilotLaser(m_manualHead);
    } else if (id == idOf(m_serialIncrement) || id == idOf(m_serialDecrement) || id == idOf(m_serialReset)) {
        // The same shell commands as the hot keys: 1014 for Alt with plus, 1015 for Alt with
        // minus, 1016 for F11.
        const int command = id == idOf(m_serialIncrement) ? 1014 : id == idOf(m_serialDecrement) ? 1015 : 1016;
        shellCommands().postCommand(command);
    } else if (id == idOf(m_autoPosCorr)) {
        writeLog(1, "DlgMark menu m_autoPosCorr");
        // Comes before the outputCorrection test because this button is not among the ids that
        // function knows.
        applyFiducialCorrection();
    } else if (!outputCorrection(id)) {
        DlgMarkBase::OnButtonClick(event);
    }
    updateControls();
}
