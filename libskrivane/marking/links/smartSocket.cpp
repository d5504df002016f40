// The engine's side of the smart interface: each report goes to liborvenex,
// which queues it to its own thread; results go to the indicator (channel 1).
#include "marking/links/factoryLinks.h"
#include "marking/links/factoryLinksInternal.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "orvenex.h"
#include "ruvo_error.h"

// Forwards machine reports to the smart interface library through a locked handle, so a report
// either finishes before the instance is deleted or finds none. Most setters wrap one library call
// in a lambda and pass it to report(), which runs it under the lock and shows the result
// afterwards. open() replaces any earlier instance, and reports made while no instance is held are
// dropped, not kept for later.
SmartSocket::~SmartSocket() { close(); }

int SmartSocket::open() {
    countLinkOpen(1);
    close();
    qvIf *h = qv_if_wx_create_instance(linkMachineName());
    if (!h) return RUVO_ERROR_NO_MEMORY;
    // Connections are opened before the handle is published, so other threads cannot report
    // through a half-opened instance. The handle is stored even when opening fails, and close()
    // deletes it then too.
    const int result = qv_if_open_connections(h);
    m_handle.set(h);
    return result;
}

void SmartSocket::close() {
    // take() waits for a running report and empties the handle. The deletion then runs outside the
    // lock, so a thread reporting meanwhile finds no handle instead of waiting.
    if (qvIf *h = m_handle.take()) {
        wxProgressDialog *dialog = showShutdownProgress("Closing Smart Interface connections");
        qv_if_delete_instance(h);
        endShutdownProgress(dialog, true);
    }
}

// The lambda runs before report() returns, which is why the callers may capture their arguments by
// reference.
template <class F> void SmartSocket::report(F &&f) { reportThroughLink(m_handle, 1, f); }

void SmartSocket::setMachineIdentifier(const uint8_t *field) {
    const wxString name = readTextField(field, 256);
    setLinkMachineName(name);
    // Uses with() directly, so the result of this call is not shown on the indicator. The name
    // stored above also serves the next open().
    m_handle.with([&](qvIf *h) { qv_if_wx_set_machine_identifier(h, name); });
}

void SmartSocket::setState(int state) {
    report([&](qvIf *h) { return qv_if_set_state(h, state); });
}
void SmartSocket::setProductIdentifier(const wxString &product) {
    report([&](qvIf *h) { return qv_if_wx_set_product_identifier(h, product); });
}
void SmartSocket::setError(const wxString &text) {
    report([&](qvIf *h) { return qv_if_wx_set_error(h, text); });
}
void SmartSocket::setParts(int parts) {
    report([&](qvIf *h) { return qv_if_set_parts(h, parts); });
}
void SmartSocket::setCycleTime(int ms) {
    report([&](qvIf *h) { return qv_if_set_cycle_time(h, ms); });
}
void SmartSocket::setSlices(int total, int done) {
    report([&](qvIf *h) { return qv_if_set_slices(h, total, done); });
}
void SmartSocket::setHermesNotification(int type, int severity, const wxString &text, int code) {
    report([&](qvIf *h) { return qv_if_wx_set_hermes_notification(h, type, severity, text, code); });
}

// Index 0 gives "Scanhead 1" for kind 1 and "Motion Controller OUT2" for kind 2, before
// translation.
wxString formatMaintenanceDevice(int kind, int index) {
    if (kind == 1) return translate("Scanhead") + wxString::Format(" %d", index + 1);
    if (kind == 2) return translate("Motion Controller") + wxString::Format(" OUT%d", index + 2);
    return wxString();
}

void SmartSocket::setMaintenanceOverdue(int kind, int index) {
    const wxString device = formatMaintenanceDevice(kind, index);
    // An unknown kind has no device name, and nothing is reported for it.
    if (device.empty()) return;
    report([&](qvIf *h) { return qv_if_wx_set_maintenance_overdue(h, device); });
}

void SmartSocket::setMaintenanceDue(int kind, int index, double remaining, int unit) {
    const wxString device = formatMaintenanceDevice(kind, index);
    if (device.empty()) return;
    report([&](qvIf *h) { return qv_if_wx_set_maintenance_due(h, device, remaining, unit); });
}

void SmartSocket::setProcessInfoData(int head, int index, double value) {
    // The project keeps no names or units of process values yet; the plant
    // side gets the index and the value.
    report([&](qvIf *h) { return qv_if_wx_set_process_info_data(h, index + 10 * head, value, wxString(), wxString()); });
}

// The pair is both sent and appended, in two reports that each take the lock. If the link closes
// in between, the second finds no handle and does nothing.
void SmartSocket::sendTraceData(const wxString &name, const wxString &value) {
    report([&](qvIf *h) { return qv_if_wx_send_trace_data(h, name, value); });
    report([&](qvIf *h) { return qv_if_wx_append_trace_data(h, name, value); });
}

void SmartSocket::setHermesTraceInfo(const wxString &boardId, const wxString &product) {
    report([&](qvIf *h) { return qv_if_wx_set_hermes_trace_info(h, boardId, product); });
}
