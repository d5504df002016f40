// The link objects' globals, the status-bar indicator and the wiring from
// the marking run, the element trace data and project loading.
#include "marking/links/factoryLinks.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/progdlg.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <atomic>

#include "marking/links/factoryLinksInternal.h"
#include "marking/markingServices.h"
#include "model/elements/entityServices.h"
#include "model/files/drvxProject.h"
#include "model/resource_bundle.h"
#include "model/engine_init_data.h"
#include "model/shellMainWindow.h"
#include "model/shellViews.h"

// Hands each report from the marking run or project loading to the links concerned, testing the
// global pointers first so that a link that was not created is simply passed over. The reporters
// are plain functions that reach their callers only as function pointers, once
// installFactoryLinkHooks has stored them. Result codes travel the other way through
// showLinkResult, which moves them to the GUI thread. The links also share the machine name, the
// open counters and the shutdown dialog kept here.
SmartSocket *smartSocket = nullptr;
MQTTSocket *mqttSocket = nullptr;
HermesSocket *hermesSocket = nullptr;
TraceLog *traceLog = nullptr;

namespace {

// Indexed by channel: 0 MQTT, 1 smart interface, 2 HERMES. Atomic, so counting and reading need no
// lock.
std::atomic<int> openCounts[3];

void setIndicator(int result, int channel) { shellMainWindow().setCommunicationState(result, channel); }

// Folder and extension are dropped: "/jobs/plate7.abc" gives "plate7". An empty path gives an
// empty name, which the links receive as "no project".
wxString projectName(const wxString &path) { return path.empty() ? wxString() : wxFileName(path).GetName(); }

// Null marks a number without a text, such as 3, since the states run 0, 1, 2, 4.
const char *stateText(int state) {
    switch (state) {
        case LINK_STATE_IDLE:
            return "IDLE";
        case LINK_STATE_READY:
            return "READY";
        case LINK_STATE_MARKING:
            return "MARKING";
        case LINK_STATE_PAUSED:
            return "PAUSED";
        default:
            return nullptr;
    }
}

void reportMachineState(int state) {
    if (smartSocket) smartSocket->setState(state);
    // A state without a text is not published over MQTT, while the smart interface and the trace
    // log still get the raw number. The trace log acts on MARKING, IDLE and READY, so a pause
    // leaves its pending record open.
    if (mqttSocket && stateText(state)) mqttSocket->publishState(translate(stateText(state)));
    if (traceLog) traceLog->record(state);
}

void publishCycleTime(int ms) {
    if (mqttSocket) mqttSocket->publishCycleTime(ms);
    if (smartSocket) smartSocket->setCycleTime(ms);
}

void publishError(const wxString &text) {
    if (mqttSocket) mqttSocket->publishError(text);
    if (smartSocket) smartSocket->setError(text);
}

// The total comes first in the arguments, but MQTT prints the done count first: (10, 3) is
// published as "3/10".
void publishSlices(int total, int done) {
    if (mqttSocket) mqttSocket->publishSlices(total, done);
    if (smartSocket) smartSocket->setSlices(total, done);
}

void publishProcessValue(unsigned controller, unsigned value, double v) {
    if (smartSocket) smartSocket->setProcessInfoData(int(controller), int(value), v);
}

void sendTraceData(const wxString &element, const wxString &text) {
    if (smartSocket) smartSocket->sendTraceData(element, text);
    if (traceLog) traceLog->addTraceData(element, text);
}

void announceProjectPath(const wxString &path) {
    const wxString name = projectName(path);
    if (smartSocket) smartSocket->setProductIdentifier(name);
    if (mqttSocket) mqttSocket->publishProject(name);
    // Writing the name also flushes a pending trace record, so the name lands in a record of its
    // own.
    if (traceLog) traceLog->writeProjectName(name);
}

void setTraceLogFile(const uint8_t *field) {
    if (traceLog) traceLog->setFileName(field);
}

void announceHermesProduct(const wxString &path) {
    if (hermesSocket) hermesSocket->setProductIdentifier(projectName(path));
}

}  // namespace

void showLinkResult(int result, int channel) {
    if (!shellViews().hasViewSwitcher()) return;
    // The status bar belongs to the GUI thread; reports from the marking
    // thread or a device callback reach it by a queued call.
    if (wxIsMainThread()) {
        setIndicator(result, channel);
    } else if (wxTheApp) {
        // Both numbers are captured by value because the call runs after this function has
        // returned.
        wxTheApp->CallAfter([result, channel] { setIndicator(result, channel); });
    }
}

void resetFactoryLinkReports() {
    if (smartSocket) {
        smartSocket->setProductIdentifier(wxString());
        smartSocket->setError(wxString());
        smartSocket->setState(LINK_STATE_IDLE);
    }
    if (mqttSocket) {
        mqttSocket->publishProject(wxString());
        mqttSocket->publishError(wxString());
        mqttSocket->publishState(translate("IDLE"));
    }
    // The HERMES link is not touched by the reset.
    if (traceLog) traceLog->writeProjectName(wxString());
}

void installFactoryLinkHooks() {
    markingHost.reportMachineState = reportMachineState;
    markingHost.publishCycleTime = publishCycleTime;
    markingHost.publishError = publishError;
    markingHost.publishSlices = publishSlices;
    markingHost.publishProcessValue = publishProcessValue;
    entityHost.sendTraceData = sendTraceData;
    projectFileLinks.announceProjectPath = announceProjectPath;
    projectFileLinks.setTraceLogFile = setTraceLogFile;
    projectFileLinks.announceHermesProduct = announceHermesProduct;
}

// A channel outside 0 to 2 reads as 0 here and is ignored by countLinkOpen, so neither can index
// past the array.
int linkOpenCount(int channel) { return channel >= 0 && channel < 3 ? openCounts[channel].load() : 0; }

void resetLinkOpenCounts() {
    for (auto &c : openCounts) c = 0;
}

void countLinkOpen(int channel) {
    if (channel >= 0 && channel < 3) ++openCounts[channel];
}

// Looks at characters, not UTF-8 bytes, so each one yields exactly one output byte: "Größe"
// becomes "Gr__e". A NUL also turns into "_", which keeps c_str() from ending early.
std::string linkAscii(const wxString &text, size_t maxChars) {
    std::string out;
    for (wxString::const_iterator it = text.begin(); it != text.end() && out.size() < maxChars; ++it) {
        const wxUniChar c = *it;
        out.push_back(c.GetValue() < 0x80 && c.GetValue() != 0 ? char(c.GetValue()) : '_');
    }
    return out;
}

namespace {
// One name for all links: whichever setter ran last wins. The function-local static is built on
// first use, so it does not depend on the initialisation order of other files.
wxString &machineNameStore() {
    static wxString name;
    return name;
}
}  // namespace

void setLinkMachineName(const wxString &name) { machineNameStore() = name; }

// The machine settings hold no name of the machine of their own; the name
// the settings dialog hands over stands, else the host's name.
wxString linkMachineName() { return machineNameStore().empty() ? wxGetHostName() : machineNameStore(); }

// Null is a normal answer, and endShutdownProgress accepts it, so callers pair the two without a
// test.
wxProgressDialog *showShutdownProgress(const wxString &text) {
    if (!wxIsMainThread() || !shellMainWindow().mainWindow() || !engineInitPtr) return nullptr;
    if (!(engineInitPtr->showUI & SHOWUI_MESSAGE_BOXES) || engineInitPtr->customWxThread != 0) return nullptr;
    auto *dialog = new wxProgressDialog(translate("Shutdown"), translate(text) + "...", 100,
                                        shellMainWindow().mainWindow(), wxPD_SMOOTH | wxPD_AUTO_HIDE);
    // How long a link takes to close is not known, so the bar pulses instead of showing a
    // percentage.
    dialog->Pulse();
    return dialog;
}

void endShutdownProgress(wxProgressDialog *dialog, bool pulse) {
    if (!dialog) return;
    if (pulse) dialog->Pulse(wxString());
    // A wxWidgets top-level window is ended by Destroy rather than delete, as events for it may
    // still be pending.
    dialog->Destroy();
}
