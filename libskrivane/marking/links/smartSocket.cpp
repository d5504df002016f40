// The engine's side of the smart interface: each report goes to liborvenex,
// which queues it to its own thread; results go to the indicator (channel 1).
#include "marking/links/factoryLinks.h"
#include "marking/links/factoryLinksInternal.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "orvenex.h"
#include "ruvo_error.h"

SmartSocket::~SmartSocket() { close(); }

int SmartSocket::open() {
    countLinkOpen(1);
    close();
    qvIf *h = qv_if_wx_create_instance(linkMachineName());
    if (!h) return RUVO_ERROR_NO_MEMORY;
    m_handle = h;
    m_open = true;
    return qv_if_open_connections(h);
}

void SmartSocket::close() {
    if (m_open) {
        wxProgressDialog *dialog = showShutdownProgress("Closing Smart Interface connections");
        qv_if_delete_instance(m_handle);
        endShutdownProgress(dialog, true);
    }
    m_handle = nullptr;
    m_open = false;
}

void SmartSocket::setMachineIdentifier(const uint8_t *field) {
    const wxString name = readTextField(field, 256);
    setLinkMachineName(name);
    if (m_handle) qv_if_wx_set_machine_identifier(m_handle, name);
}

void SmartSocket::setState(int state) {
    if (m_handle) showLinkResult(qv_if_set_state(m_handle, state), 1);
}
void SmartSocket::setProductIdentifier(const wxString &product) {
    if (m_handle) showLinkResult(qv_if_wx_set_product_identifier(m_handle, product), 1);
}
void SmartSocket::setError(const wxString &text) {
    if (m_handle) showLinkResult(qv_if_wx_set_error(m_handle, text), 1);
}
void SmartSocket::setParts(int parts) {
    if (m_handle) showLinkResult(qv_if_set_parts(m_handle, parts), 1);
}
void SmartSocket::setCycleTime(int ms) {
    if (m_handle) showLinkResult(qv_if_set_cycle_time(m_handle, ms), 1);
}
void SmartSocket::setSlices(int total, int done) {
    if (m_handle) showLinkResult(qv_if_set_slices(m_handle, total, done), 1);
}
void SmartSocket::setHermesNotification(int type, int severity, const wxString &text, int code) {
    if (m_handle) showLinkResult(qv_if_wx_set_hermes_notification(m_handle, type, severity, text, code), 1);
}

wxString formatMaintenanceDevice(int kind, int index) {
    if (kind == 1) return translate("Scanhead") + wxString::Format(" %d", index + 1);
    if (kind == 2) return translate("Motion Controller") + wxString::Format(" OUT%d", index + 2);
    return wxString();
}

void SmartSocket::setMaintenanceOverdue(int kind, int index) {
    const wxString device = formatMaintenanceDevice(kind, index);
    if (m_handle && !device.empty()) showLinkResult(qv_if_wx_set_maintenance_overdue(m_handle, device), 1);
}

void SmartSocket::setMaintenanceDue(int kind, int index, double remaining, int unit) {
    const wxString device = formatMaintenanceDevice(kind, index);
    if (m_handle && !device.empty()) showLinkResult(qv_if_wx_set_maintenance_due(m_handle, device, remaining, unit), 1);
}

void SmartSocket::setProcessInfoData(int head, int index, double value) {
    // The project keeps no names or units of process values yet; the plant
    // side gets the index and the value.
    if (m_handle)
        showLinkResult(qv_if_wx_set_process_info_data(m_handle, index + 10 * head, value, wxString(), wxString()), 1);
}

void SmartSocket::sendTraceData(const wxString &name, const wxString &value) {
    if (!m_handle) return;
    showLinkResult(qv_if_wx_send_trace_data(m_handle, name, value), 1);
    showLinkResult(qv_if_wx_append_trace_data(m_handle, name, value), 1);
}

void SmartSocket::setHermesTraceInfo(const wxString &boardId, const wxString &product) {
    if (m_handle) showLinkResult(qv_if_wx_set_hermes_trace_info(m_handle, boardId, product), 1);
}
