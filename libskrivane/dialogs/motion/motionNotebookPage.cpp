// The motion page (see motionNotebookPage.h).
#include "dialogs/motion/motionNotebookPage.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/menuitem.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "dialogs/DlgBase.h"
#include "marking/dataProcessing.h"
#include "marking/elementPluginHostCreate.h"
#include "marking/markingServices.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/machineSettings.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_controls.h"
#include "ruvo_margin.h"
#include "ruvo_device.h"
#include "model/engine_init_data.h"
#include "model/accounts/user_accounts.h"
#include "model/shellCommands.h"
#include "model/shellMarkingRuns.h"
#include "model/shellViews.h"

// Last reported position by controller and axis. The values are atomic because setAxisPosition may
// store them from another thread while the GUI thread reads them for the labels. They outlive the
// page, so a page opened later starts with the last known positions.
std::atomic<double> motionAxisPositions[2][4];

namespace {

// A jog is a relative move far beyond any axis; releasing the button stops it.
constexpr double JOG_DISTANCE = 2100000.0;
// Bits of the project's axisFlags: the first two choose the icons of an axis, the other two the
// Alt arrow keys that step it. For example, 0x22 is a vertical axis stepped with Alt and the up
// and down keys.
constexpr uint8_t AXIS_VERTICAL = 0x02, AXIS_IN_OUT = 0x04, AXIS_ALT_LEFT_RIGHT = 0x10, AXIS_ALT_UP_DOWN = 0x20;

// The index is not checked here; setAxisUI keeps m_controller at 0 or 1.
const uint8_t *motionSection(const projectData *project, int controller) {
    return project->deviceRuntime.motionControllers[controller].section;
}

// Bit a stands for axis a, so a mask of 0x04 makes only axis 2 rotary.
uint8_t rotaryMask(const projectData *project, int controller) {
    return motionSection(project, controller)[RUVO_MOTION_INFO_ROTARY_MASK];
}

// The controller reports its limits in host order, in micrometres per second.
double maxSpeedMm(const projectData *project, int controller, int axis) {
    int32_t speed = 0;
    // The section is a plain byte array, so the value is copied out instead of being read through
    // a cast pointer, which could be misaligned. The limit of axis 2 lies 8 bytes after that of
    // axis 0; a value of 50000 there becomes 50.0.
    std::memcpy(&speed, motionSection(project, controller) + RUVO_MOTION_INFO_MAX_SPEED + 4 * axis, 4);
    return speed / 1000.0;
}

bool motionPermitted() { return isPrivilegeAllowed(PRIVILEGE_CONTROL_MOTION); }

// Before a move the motion plug-in is set up as for an element the user
// made, by making and dropping one element of it here in the GUI thread.
// The move thread binds an element of its own, and a library without a
// panel would have it make the panel window there, off the GUI thread. So
// this is due whenever the library has no panel, not once per process: a
// designer started again in the same process loads the plug-ins anew. The
// panel never shows for a move.
void prepareMotionPlugin(projectData *project) {
    drvxExternalIOLib *lib = priPluginLibs ? priPluginLibs->findLib("pexo_pri_motion") : nullptr;
    if (!lib) return;
    if (!lib->panel) {
        if (entityBase *element = createPluginElement(lib, nullptr, project, false)) {
            {
                // The element has to leave the root group before it is deleted, or the tree would
                // keep a pointer to freed memory. The project's mutex is held just for the
                // detaching.
                ruvoMutexLocker lock(project->dataMutex);
                project->rootGroup->detachChild(element, true);
            }
            delete element;
        }
    }
    if (lib->panel) lib->panel->Hide();
}

wxStaticText *label(wxWindow *parent, const wxString &text) { return new wxStaticText(parent, wxID_ANY, text); }

}  // namespace

motionNotebookPage::motionNotebookPage(projectData *project, engineInitData *init, motionPageOwner *owner,
                                       bool inCanvas, wxWindow *parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL, "motionNotebookPage"),
      m_project(project),
      m_init(init),
      m_owner(owner) {
    // The controls must exist before setAxisUI and updateAxisControls below, since both use them
    // without checking most of the pointers.
    buildLayout(inCanvas);
    // One handler serves all three event types and also the notices that the page queues to itself
    // as button events.
    Bind(wxEVT_BUTTON, &motionNotebookPage::OnButtonClick, this);
    Bind(wxEVT_RADIOBUTTON, &motionNotebookPage::OnButtonClick, this);
    Bind(wxEVT_COMBOBOX, &motionNotebookPage::OnButtonClick, this);
    Bind(wxEVT_CHAR_HOOK, &motionNotebookPage::OnCharHook, this);
    // A page that goes out of sight ends a jog.
    Bind(wxEVT_SHOW, [this](wxShowEvent &e) {
        if (!e.IsShown()) endJog();
        e.Skip();
    });
    dataProcessing *engine = dataProcessingPtr;
    if (engine) engine->requestAxisPositions();
    // Without open devices this disables the movement controls at once. It is also needed with an
    // owner, because setAxisUI can return before its own refresh.
    if (!dataProcessingPtr || !dataProcessingPtr->devicesOpen()) updateAxisControls(-1, -1);
    if (owner)
        setAxisUI(0);
    else
        Layout();
}

motionNotebookPage::~motionNotebookPage() {
    // A jog must be stopped before the join: it is a move of JOG_DISTANCE, and the wait would
    // otherwise last as long as that move.
    endJog();
    // The move thread uses the page until it has queued its last event.
    if (m_moveThread.joinable()) m_moveThread.join();
    machineSettings &m = m_project->machine;
    // Settings hold whole thousandths: 12.5 is stored as 12500, and buildLayout divides by 1000
    // again. Rounding instead of truncating keeps a product just below a whole number from losing
    // one unit.
    m.motionSpeed = int32_t(std::lround(m_motionSpeed->GetValue(0.01, 1000) * 1000.0));
    for (int a = 0; a < 4; ++a)
        m.motionAxisValues[a] = int32_t(std::lround(m_axisValue[a]->GetValue(-1000, 1000) * 1000.0));
}

// Blocks the caller until the move thread has returned. Only a jog is stopped first; a step, an
// absolute move or a reference run is waited for until its engine call returns.
void motionNotebookPage::finishMove() {
    endJog();
    if (m_moveThread.joinable()) m_moveThread.join();
}

void motionNotebookPage::releaseOwner() {
    // The thread copies m_owner when it starts and uses that copy to its end, so the owner may go
    // away only after the join.
    finishMove();
    m_owner = nullptr;
}

void motionNotebookPage::buildLayout(bool inCanvas) {
    const machineSettings &machine = m_project->machine;
    auto *grid = new wxGridBagSizer(2, 2);

    auto *top = new wxPanel(this, wxID_ANY);
    auto *row = new wxBoxSizer(wxHORIZONTAL);
    m_out2 = new wxRadioButton(top, wxID_ANY, "OUT2", wxDefaultPosition, wxDefaultSize, wxRB_GROUP, wxDefaultValidator,
                               "m_motionOut2");
    m_out3 = new wxRadioButton(top, wxID_ANY, "OUT3", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                               "m_motionOut3");
    m_out2->SetValue(true);
    // A stored 0 counts as not set and gives 20; 12500 gives 12.5. The axis values below follow
    // the same rule with 10 as their default.
    const double speed = machine.motionSpeed ? machine.motionSpeed / 1000.0 : 20.0;
    m_motionSpeed =
        new ruvoFloatCtrl(top, wxID_ANY, speed, 3, wxDefaultPosition, wxSize(65, -1), 0, 0, "m_motionSpeed");
    m_motionSpeed->FitWidthTo(8888.888);
    row->Add(m_out2, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    row->Add(m_out3, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    row->Add(label(top, translate("Speed") + ":"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    row->Add(m_motionSpeed, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    row->Add(label(top, translate("mm|deg/sec")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    // The video button exists only for a page with an owner, and not when bit 0x1 of intFlags is
    // set; code that uses it checks the pointer first.
    if (m_owner && !(m_init && (m_init->intFlags & 0x1))) {
        m_motionStartVideo =
            new wxBitmapButton(top, wxID_ANY, markDialogBitmap("start_video", "wxART_EXECUTABLE_FILE"));
        m_motionStartVideo->SetName("m_motionStartVideo");
        row->Add(m_motionStartVideo, 0, wxALIGN_CENTER_VERTICAL);
    }
    top->SetSizer(row);
    grid->Add(top, wxGBPosition(0, 0), wxGBSpan(1, 9));

    int r = 1;
    // In the canvas each axis takes two rows, because the position label moves to a row of its
    // own: axis 0 uses rows 1 and 2, axis 1 rows 3 and 4. Otherwise the axes use rows 1 to 4.
    for (int a = 0; a < 4; ++a, ++r) {
        auto name = [a](const char *member) { return wxString::Format("%s%d", member, a); };
        auto button = [&](const char *member, int column) {
            // The arrow is only a starting picture; setAxisUI chooses the one that suits the kind
            // of axis.
            auto *b = new wxBitmapButton(this, wxID_ANY, markDialogBitmap("arrow_step_right_xpm", "wxART_GO_FORWARD"));
            b->SetName(name(member));
            grid->Add(b, wxGBPosition(r, column));
            return b;
        };
        m_axisLabel[a] =
            new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(60, -1), 0, name("m_axisLabel"));
        grid->Add(m_axisLabel[a], wxGBPosition(r, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        m_motionMoveBwd[a] = button("m_motionMoveBwd", 1);
        m_motionStepBwd[a] = button("m_motionStepBwd", 2);
        const double value = machine.motionAxisValues[a] ? machine.motionAxisValues[a] / 1000.0 : 10.0;
        m_axisValue[a] =
            new ruvoFloatCtrl(this, wxID_ANY, value, 3, wxDefaultPosition, wxSize(65, -1), 0, 0, name("m_axisValue"));
        // An axis position of four digits, a sign and its decimals shows whole.
        m_axisValue[a]->FitWidthTo(-8888.888);
        grid->Add(m_axisValue[a], wxGBPosition(r, 3), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        m_motionStepFwd[a] = button("m_motionStepFwd", 4);
        m_motionMoveFwd[a] = button("m_motionMoveFwd", 5);
        m_motionAbs[a] = button("m_motionAbs", 6);
        m_motionReference[a] = new wxButton(this, wxID_ANY, "Ref", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                                            wxDefaultValidator, name("m_motionReference"));
        grid->Add(m_motionReference[a], wxGBPosition(r, 7), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        m_axisPosition[a] = new wxStaticText(this, wxID_ANY, "-------- mm|deg", wxDefaultPosition, wxDefaultSize, 0,
                                             name("m_axisPosition"));
        if (inCanvas)
            grid->Add(m_axisPosition[a], wxGBPosition(++r, 3), wxGBSpan(1, 5), wxALIGN_CENTER_VERTICAL);
        else
            grid->Add(m_axisPosition[a], wxGBPosition(r, 8), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);

        // Jogging follows the mouse on the button, not its clicks.
        const bool directions[2] = {false, true};
        wxBitmapButton *jogs[2] = {m_motionMoveBwd[a], m_motionMoveFwd[a]};
        for (int d = 0; d < 2; ++d) {
            wxBitmapButton *jog = jogs[d];
            const bool forward = directions[d];
            // Axis and direction are captured by value, since the loop variables are gone when the
            // mouse event arrives.
            auto onMouse = [this, a, forward](wxMouseEvent &e) { OnJogMouse(e, a, forward); };
            jog->Bind(wxEVT_LEFT_DOWN, onMouse);
            jog->Bind(wxEVT_LEFT_UP, onMouse);
            jog->Bind(wxEVT_LEAVE_WINDOW, onMouse);
            jog->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent &) { endJog(); });
            jog->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent &e) {
                endJog();
                e.Skip();
            });
        }
    }
    if (inCanvas) {
        // After the loop r is one past the last row used, here 9, so the button lies below all
        // axes.
        m_motionStop = new wxButton(this, wxID_ANY, "STOP", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                    "m_motionStop");
        grid->Add(m_motionStop, wxGBPosition(r, 1), wxGBSpan(1, 7), wxEXPAND);
    }
    SetSizer(grid);
    ruvoKeepOffBorder(this);
    SetScrollRate(5, 5);
    GetSizer()->FitInside(this);
    SetMinSize(GetSizer()->GetMinSize());
}

bool motionNotebookPage::isAvailable() const {
    // Both pointers are read once into locals, so the null test and the call that follows work on
    // the same value.
    motionPageOwner *owner = m_owner;
    dataProcessing *engine = dataProcessingPtr;
    return (!owner || !owner->isMarking()) && engine && engine->devicesOpen();
}

bool motionNotebookPage::isPresent(int controller, int axis) const {
    // One bit per axis: a mask of 0x05 means that axes 0 and 2 are present.
    return (motionSection(m_project, controller)[RUVO_MOTION_INFO_AXIS_MASK] >> axis) & 1;
}

bool motionNotebookPage::stepAllowed(int axis) const {
    // These are the conditions updateAxisControls uses to enable the movement buttons; the two
    // must stay in step, or the keys would act where a click cannot.
    return isAvailable() && isPresent(m_controller, axis) && !m_moveActive && motionPermitted();
}

void motionNotebookPage::setAxisUI(int controller) {
    writeLog(1, "motionNotebookPage setAxisUI %d", controller);
    // Any other number, such as the -1 of a queued update, keeps the controller whose radio button
    // is selected.
    if (controller < 0 || controller > 1) controller = m_out3->GetValue() ? 1 : 0;
    m_controller = controller;
    m_out2->SetValue(controller == 0);
    m_out3->SetValue(controller == 1);
    // By now the controller and the radio buttons are set, so moves already go to the new
    // controller; only the labels, the icons and the refresh are left out.
    if (m_owner && ((m_init && (m_init->showUI & 0x400000)) || (m_project->settings.markDialogTabs & 0x08))) return;
    const projectSettings &s = m_project->settings;
    for (int a = 0; a < 4; ++a) {
        m_axisLabel[a]->SetLabel(readTextField(s.axisAlias[controller][a], sizeof s.axisAlias[controller][a]));
        const uint8_t flags = s.axisFlags[controller][a];
        const char *const *icons;
        // Each icon set has the order of the buttons array below: move back, step back, step
        // forward, move forward, absolute move. A change of order in one needs the same change in
        // the others.
        static const char *const rotary[5] = {"rotate_move_left_xpm", "rotate_step_left_xpm", "rotate_step_right_xpm",
                                              "rotate_move_right_xpm", "rotate_to"};
        static const char *const vertical[5] = {"arrow_move_down_xpm", "arrow_step_down_xpm", "arrow_step_up_xpm",
                                                "arrow_move_up_xpm", "vertical_to"};
        static const char *const inOut[5] = {"arrow_move_out_xpm", "arrow_step_out_xpm", "arrow_step_in_xpm",
                                             "arrow_move_in_xpm", "longit_to"};
        static const char *const horizontal[5] = {"arrow_move_left_xpm", "arrow_step_left_xpm", "arrow_step_right_xpm",
                                                  "arrow_move_right_xpm", "horiz_to"};
        static const char *const fallback[5] = {"wxART_GO_BACK", "wxART_MINUS", "wxART_PLUS", "wxART_GO_FORWARD",
                                                "wxART_GOTO_LAST"};
        // The controller's own rotary bit outranks the project's flags. Among those, vertical wins
        // over in/out, and an axis with neither flag gets the horizontal icons.
        const bool isRotary = (rotaryMask(m_project, controller) >> a) & 1;
        wxString tipBwd, tipFwd;
        if (isRotary) {
            icons = rotary;
        } else if (flags & (AXIS_VERTICAL | AXIS_IN_OUT)) {
            icons = (flags & AXIS_VERTICAL) ? vertical : inOut;
            if (flags & AXIS_ALT_UP_DOWN) {
                tipBwd = "[ Alt down ]";
                tipFwd = "[ Alt up ]";
            }
        } else {
            icons = horizontal;
            if (flags & AXIS_ALT_LEFT_RIGHT) {
                tipBwd = "[ Alt left ]";
                tipFwd = "[ Alt right ]";
            }
        }
        wxBitmapButton *buttons[5] = {m_motionMoveBwd[a], m_motionStepBwd[a], m_motionStepFwd[a], m_motionMoveFwd[a],
                                      m_motionAbs[a]};
        for (int i = 0; i < 5; ++i) buttons[i]->SetBitmap(markDialogBitmap(icons[i], fallback[i]));
        if (!isRotary) {
            m_motionStepBwd[a]->SetToolTip(tipBwd);
            m_motionStepFwd[a]->SetToolTip(tipFwd);
        }
    }
    Layout();
    updateAxisControls(-1, -1);
}

// Works in two ways. With a controller of 0 or more it rewrites one position label, and only if
// that controller is the one on display. With a negative one it sets the state of all controls
// from the current conditions and rewrites all four positions. The window passed as except keeps
// its enabled state.
void motionNotebookPage::updateAxisControls(int controller, int axis, wxWindow *except) {
    const wxString unit = translate("mm | deg");
    auto showPosition = [&](int a) {
        m_axisPosition[a]->SetLabel(wxString::Format("%.3f %s  ", motionAxisPositions[m_controller][a].load(), unit));
    };
    if (controller >= 0) {
        if (controller == m_controller && axis >= 0 && axis < 4) showPosition(axis);
        return;
    }
    const bool available = isAvailable();
    const bool permitted = motionPermitted();
    const bool active = m_moveActive;
    // A held jog button keeps receiving the mouse only while it is enabled.
    wxWindow *held = m_jogHeld ? m_jogButton : nullptr;
    for (int a = 0; a < 4; ++a) {
        const bool present = isPresent(m_controller, a);
        const bool movable = available && present && !active && permitted;
        for (wxWindow *jog : {static_cast<wxWindow *>(m_motionMoveBwd[a]), static_cast<wxWindow *>(m_motionMoveFwd[a])})
            if (jog != except && jog != held) jog->Enable(movable);
        for (wxWindow *w : {static_cast<wxWindow *>(m_motionStepBwd[a]), static_cast<wxWindow *>(m_motionStepFwd[a]),
                            static_cast<wxWindow *>(m_motionAbs[a]), static_cast<wxWindow *>(m_motionReference[a]),
                            static_cast<wxWindow *>(m_axisValue[a])})
            if (w != except) w->Enable(movable);
        // The labels do not depend on the motion privilege, so a user who may not move the axes
        // still sees the positions as live.
        m_axisLabel[a]->Enable(available && present && !active);
        m_axisPosition[a]->Enable(available && present && !active);
        showPosition(a);
    }
    // Stop depends neither on m_moveActive nor on the privilege, because it has to work while a
    // move is under way.
    if (m_motionStop) m_motionStop->Enable(available);
    if (m_motionStartVideo) m_motionStartVideo->Enable(m_project->settings.settingsFlags & 0x10);
}

void motionNotebookPage::setAxisPosition(double position, int controller, int axis) {
    // The conversion to unsigned turns -1 into a huge number, so one test catches negative
    // controllers and those above 2. They ask for a full refresh, which CallAfter hands to the GUI
    // thread when the caller runs elsewhere.
    if (unsigned(controller) > 2) {
        if (wxIsMainThread())
            updateAxisControls(-1, -1);
        else
            CallAfter([this] { updateAxisControls(-1, -1); });
        return;
    }
    // The engine reports controllers 0 and 1 with axes 0 to 3 only.
    if (controller > 1 || axis < 0 || axis > 3) return;
    // The position is stored before the event is queued, so the handler finds this value or a
    // newer one. The event itself carries only the two indices.
    motionAxisPositions[controller][axis] = position;
    auto *event = new wxCommandEvent(wxEVT_BUTTON, MOTIONPAGE_ID_AXIS_POSITION);
    event->SetInt(controller);
    event->SetExtraLong(axis);
    QueueEvent(event);
}

void motionNotebookPage::requestAxisUIUpdate() {
    // The queue takes ownership of the event and accepts it from any thread; setAxisUI then runs
    // in the GUI thread.
    QueueEvent(new wxCommandEvent(wxEVT_BUTTON, MOTIONPAGE_ID_SET_AXIS_UI));
}

int motionNotebookPage::axisOf(const wxWindow *control, wxWindow *const *set) const {
    for (int a = 0; a < 4; ++a)
        if (control && set[a] == control) return a;
    return -1;
}

void motionNotebookPage::beginMove() {
    // Set before the refresh, which reads the flag to disable the movement controls. A call to
    // startMove has to follow, since the flag is cleared there on failure or at the end of the
    // move.
    m_moveActive = true;
    updateAxisControls(-1, -1);
    if (motionPageOwner *owner = m_owner) owner->setStopEnabled(true);
}

void motionNotebookPage::stepAxis(int axis, bool forward) {
    writeLog(1, forward ? "motionNotebookPage menu m_motionStepFwd" : "motionNotebookPage menu m_motionStepBwd");
    beginMove();
    m_request.axis = axis;
    m_request.absolute = false;
    m_request.reference = false;
    // The field is read with a lower bound of 0.001, so the direction comes from the button alone:
    // 5 gives 5 forward and -5 backward.
    const double step = m_axisValue[axis]->GetValue(0.001, 1000);
    m_request.value = forward ? step : -step;
    startMove();
}

void motionNotebookPage::OnButtonClick(wxCommandEvent &event) {
    const int id = event.GetId();
    // This is null when the id belongs to no window of the page. The stop and video buttons may be
    // null as well, so their branches test control first; otherwise a foreign event would match a
    // button that was never made.
    wxWindow *control = FindWindow(id);
    int a;
    if (id == MOTIONPAGE_ID_AXIS_POSITION) {
        // Two senders use this id: setAxisPosition with controller 0 or 1, and moveThread with -1,
        // which leads to a full refresh.
        const int controller = event.GetInt();
        // The end of a move: with no thread left, no move is under way, also
        // when a request came while the last one was ending and was dropped.
        if (controller < 0 && !m_moveRunning) m_moveActive = false;
        updateAxisControls(controller, int(event.GetExtraLong()));
    } else if (id == MOTIONPAGE_ID_SET_AXIS_UI) {
        setAxisUI(-1);
    } else if (control == m_out2 || control == m_out3) {
        setAxisUI(control == m_out3 ? 1 : 0);
    } else if ((a = axisOf(control, reinterpret_cast<wxWindow *const *>(m_motionReference))) >= 0) {
        writeLog(1, "motionNotebookPage menu m_motionReference");
        beginMove();
        // The value stays as the last move left it, because moveThread does not read it for a
        // reference run.
        m_request.reference = true;
        m_request.absolute = false;
        m_request.axis = a;
        startMove();
    } else if ((a = axisOf(control, reinterpret_cast<wxWindow *const *>(m_motionAbs))) >= 0) {
        writeLog(1, "motionNotebookPage menu m_motionAbs");
        beginMove();
        m_request.absolute = true;
        m_request.reference = false;
        m_request.axis = a;
        m_request.value = m_axisValue[a]->GetValue(-1000, 1000);
        startMove();
    } else if (control && control == m_motionStop) {
        // The flags of the move stay as they are; moveThread clears them once its engine call has
        // returned.
        if (dataProcessing *engine = dataProcessingPtr) engine->stop(42);
    } else if ((a = axisOf(control, reinterpret_cast<wxWindow *const *>(m_motionStepBwd))) >= 0) {
        stepAxis(a, false);
    } else if ((a = axisOf(control, reinterpret_cast<wxWindow *const *>(m_motionStepFwd))) >= 0) {
        stepAxis(a, true);
    } else if (control && control == m_motionStartVideo) {
        writeLog(1, "motionNotebookPage menu m_motionStartVideo|m_manualStartVideo %d", id);
        wxMenuItem *item = shellCommands().startVideoItem();
        if (item && item->IsCheckable()) item->Check(!item->IsChecked());
        if (motionPageOwner *owner = m_owner) owner->startVideo(this);
    } else {
        event.Skip();  // not the page's own: the dialog's
    }
}

void motionNotebookPage::stepForward(int axis) {
    if (axis < 0 || axis > 3) return;
    // The event is built with the button's id, by which OnButtonClick finds the control, and is
    // handled before this call returns. Steps by key thus take the same path as clicks.
    wxCommandEvent click(wxEVT_BUTTON, m_motionStepFwd[axis]->GetId());
    click.SetEventObject(m_motionStepFwd[axis]);
    OnButtonClick(click);
}

void motionNotebookPage::stepBackward(int axis) {
    if (axis < 0 || axis > 3) return;
    wxCommandEvent click(wxEVT_BUTTON, m_motionStepBwd[axis]->GetId());
    click.SetEventObject(m_motionStepBwd[axis]);
    OnButtonClick(click);
}

bool motionNotebookPage::stepByAltKey(int keyCode) {
    const bool upDown = keyCode == WXK_UP || keyCode == WXK_DOWN;
    const bool leftRight = keyCode == WXK_LEFT || keyCode == WXK_RIGHT;
    // The result tells whether the key was an arrow key, not whether an axis moved.
    if (!upDown && !leftRight) return false;
    const uint8_t flag = upDown ? AXIS_ALT_UP_DOWN : AXIS_ALT_LEFT_RIGHT;
    const projectSettings &s = m_project->settings;
    // The first controller with an axis assigned to these keys takes the key press; controller 1
    // is considered only if no axis of controller 0 has the flag.
    for (int c = 0; c < 2; ++c) {
        bool any = false;
        for (int a = 0; a < 4; ++a) any = any || (s.axisFlags[c][a] & flag);
        if (!any) continue;
        // The page has to switch first, because both stepAllowed and the step itself use
        // m_controller.
        setAxisUI(c);
        for (int a = 0; a < 4; ++a) {
            const uint8_t flags = s.axisFlags[c][a];
            if (!(flags & flag)) continue;
            // An in/out axis moves in, that is backward, for Up.
            bool forward = keyCode == WXK_UP || keyCode == WXK_RIGHT;
            if (upDown && (flags & AXIS_IN_OUT)) forward = !forward;
            // A key acts only where the step button could be clicked.
            if (!stepAllowed(a)) continue;
            // If several axes share the keys, the first step sets m_moveActive, and stepAllowed
            // turns the others down while that move is under way.
            if (forward)
                stepForward(a);
            else
                stepBackward(a);
        }
        break;
    }
    return true;
}

void motionNotebookPage::OnCharHook(wxKeyEvent &event) {
    // Inside a mark dialog the dialog's own key hook steps the axes.
    if (!m_owner && event.GetModifiers() == wxMOD_ALT) stepByAltKey(event.GetKeyCode());
    // The key goes on even after a step, so the focused control and its parents still receive it.
    event.Skip();
}

void motionNotebookPage::OnJogMouse(wxMouseEvent &event, int axis, bool forward) {
    if (event.GetEventType() == wxEVT_LEFT_DOWN) {
        auto *button = dynamic_cast<wxBitmapButton *>(event.GetEventObject());
        if (button) startJog(button, axis, forward);
    } else if (event.GetEventType() == wxEVT_LEFT_UP) {
        endJog();
    } else {
        // The remaining event bound to this handler is the mouse leaving the button; it ends the
        // jog and is passed on.
        endJog();
        event.Skip();
    }
}

void motionNotebookPage::startJog(wxBitmapButton *button, int axis, bool forward) {
    // A second press during a jog is ignored, so one release is enough to end it.
    if (m_jogHeld || !button->IsEnabled()) return;
    m_moveActive = true;
    m_jogHeld = true;
    m_jogButton = button;
    updateAxisControls(-1, -1, button);
    // The release may come outside the button: the button keeps the mouse.
    if (button->IsShownOnScreen() && !button->HasCapture()) button->CaptureMouse();
    m_request.value = forward ? JOG_DISTANCE : -JOG_DISTANCE;
    m_request.axis = axis;
    m_request.absolute = false;
    m_request.reference = false;
    startMove();
}

void motionNotebookPage::endJog() {
    // One release can lead here several times, through button-up, loss of capture or loss of
    // focus. The flag is cleared before the mouse is released and the button disabled, so calls
    // caused by those steps return at once.
    if (!m_jogHeld) return;
    m_jogHeld = false;
    wxBitmapButton *button = m_jogButton;
    m_jogButton = nullptr;
    if (button && button->HasCapture()) button->ReleaseMouse();
    // While m_moveActive is still set, this disables the released button too; the event queued at
    // the end of moveThread brings the controls back.
    if (!IsBeingDeleted()) updateAxisControls(-1, -1);
    // The second stop catches a move the controller had not yet taken when
    // the first one came.
    if (dataProcessing *engine = dataProcessingPtr) engine->stopAllMotion();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The pointer is read again after the pause, since the engine may have gone in the meantime.
    if (dataProcessing *engine = dataProcessingPtr) engine->stopAllMotion();
}

// Expects the axis, the kind of move and its value in m_request, and m_moveActive already set. It
// adds controller and speed and hands a copy to the move thread.
void motionNotebookPage::startMove() {
    prepareMotionPlugin(m_project);
    if (m_project->settings.settingsFlags & 0x80) imageCaptureSuspended = true;
    m_request.controller = m_controller;
    double speed = m_motionSpeed->GetValue(0.01, 1000);
    const double limit = maxSpeedMm(m_project, m_controller, m_request.axis);
    // A limit of 0 or less is not applied. With a limit of 50, a speed of 80 becomes 50 and one of
    // 20 stays.
    if (limit > 0 && speed > limit) speed = limit;
    m_request.speed = speed;
    // A move under way finishes on its own; this request is dropped.
    if (m_moveRunning) return;

    // Takes back what beginMove or startJog set up, for the cases where no thread gets started.
    auto noMove = [this] {
        m_moveActive = false;
        m_moveReference = false;
        imageCaptureSuspended = false;
        updateAxisControls(-1, -1);
        if (motionPageOwner *owner = m_owner) owner->setStopEnabled(false);
    };
    // Opening the devices may create the engine, so the global pointer is read only afterwards.
    if (!dataProcessingPtr && shellViews().hasViewSwitcher())
        shellMarkingRuns().openDevices(0, wxString(), -1, false, nullptr);
    dataProcessing *engine = dataProcessingPtr;
    if (!engine) {
        noMove();
        return;
    }
    engine->requestAxisPositions();
    // The previous thread has finished its move but remains joinable until joined, and assigning
    // to a joinable std::thread ends the program. The wait is short, as at most its last event is
    // still to be queued.
    if (m_moveThread.joinable()) m_moveThread.join();
    // Set before the thread starts, because the thread clears it; set afterwards, it could
    // overwrite the end of a very short move and block all later ones.
    m_moveRunning = true;
    m_moveReference = m_request.reference;
    try {
        // The thread gets a copy of the request, so the GUI thread can fill m_request again while
        // this move runs. The constructor throws if the system cannot supply a thread.
        m_moveThread = std::thread(&motionNotebookPage::moveThread, this, m_request);
    } catch (...) {
        m_moveRunning = false;
        noMove();
    }
}

// Runs outside the GUI thread and therefore touches no control; the page learns of the end through
// the queued event.
void motionNotebookPage::moveThread(moveRequest request) {
    motionPageOwner *owner = m_owner;
    // Whether the pilot laser was on is remembered here and handed back to the owner once the move
    // has ended.
    const bool pilotWasOn = owner && owner->stopPilotLaser();
    if (dataProcessing *engine = dataProcessingPtr) {
        // The result is the engine's to report.
        if (request.reference) {
            const int a = request.axis;
            // The axis index becomes one flag per axis: axis 1 gives false, true, false, false.
            // The last flag covers axis 3 and any index outside 0 to 2.
            engine->referenceAxes(request.controller, a == 0, a == 1, a == 2, a < 0 || a > 2, nullptr);
        } else {
            // The engine expects a flag for a relative move, while the request holds one for an
            // absolute move, hence the negation.
            engine->moveAxis(request.controller, request.axis, request.value, request.speed, !request.absolute, false,
                             200000, true);
        }
    }
    m_moveReference = false;
    m_moveActive = false;
    if (owner) owner->motionMoveEnded(pilotWasOn);
    imageCaptureSuspended = false;
    auto *done = new wxCommandEvent(wxEVT_BUTTON, MOTIONPAGE_ID_AXIS_POSITION);
    done->SetInt(-1);
    done->SetExtraLong(-1);
    // Cleared before the event is queued, because the handler resets m_moveActive only when no
    // move is running. In the other order, a request dropped at the last moment could leave the
    // controls disabled.
    m_moveRunning = false;
    QueueEvent(done);
}
