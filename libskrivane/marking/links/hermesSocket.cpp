// The engine's side of the HERMES board hand-over: signals the mark dialogs
// decide on go to liborvenex, results to the indicator (channel 2).
#include "marking/links/factoryLinks.h"
#include "marking/links/factoryLinksInternal.h"
#include "model/debug_log.h"
#include "model/projectData.h"
#include "orvenex.h"
#include "ruvo_error.h"

// Carries board hand-over signals to the HERMES library instance and brings its notifications back
// to the engine log and the smart interface. open() builds a fresh instance, sets its callbacks
// and permitted peers, and opens the connections last; close() deletes it. In between, the signal
// methods do nothing without an instance and otherwise show the library's result on the indicator.
// State callbacks belong to the instance, so they have to be set after open().
void hermesNotificationCallback(int side, int code, const char *text, int severity, void *) {
    const wxString t = wxString::FromUTF8(text ? text : "");
    // The text comes from a peer: it is data, never a format.
    writeLog(5, "%s", linkAscii(t, 200).c_str());
    if (smartSocket) smartSocket->setHermesNotification(side, code, t, severity);
}

// A null text is logged as an empty one, because "%s" must not be given a null pointer.
void hermesLogCallback(const char *text, void *, int side, int value) {
    writeLog(3, "HERMES %d/%d: %s", side, value, text ? text : "");
}

HermesSocket::~HermesSocket() { close(); }

// The request is counted before anything can fail, and an instance still open is closed first. The
// result goes back to the caller and is not shown on the indicator here.
int HermesSocket::open() {
    countLinkOpen(2);
    close();
    qvHermes *h = qv_hermes_wx_create_instance(linkMachineName(), 0);
    if (!h) return RUVO_ERROR_NO_MEMORY;
    // Both callbacks are in place before the connections open, so messages from the first
    // connection attempt are not missed.
    qv_hermes_wx_set_notification_callback(h, hermesNotificationCallback, nullptr);
    qv_hermes_set_log_callback(h, hermesLogCallback, nullptr);
    // Stored before the connections are opened and kept if that fails, so isOpen() means that an
    // instance exists, not that a peer is connected.
    m_handle = h;
    m_open = true;
    // Without a project the ports stay 0, the hosts empty and remote configuration off, and open()
    // still goes on with these values.
    int prevPort = 0, nextPort = 0;
    std::string prevHost, nextHost;
    bool remote = false;
    if (projectDataPtr) {
        const machineSettings &m = projectDataPtr->machine;
        prevHost = linkAscii(readTextField(m.hermesPreviousHost, sizeof m.hermesPreviousHost), 128);
        nextHost = linkAscii(readTextField(m.hermesNextHost, sizeof m.hermesNextHost), 128);
        // Keeps the low 16 bits, the range of a TCP port: 65546 becomes 10.
        prevPort = m.hermesPreviousPort & 0xFFFF;
        nextPort = m.hermesNextPort & 0xFFFF;
        remote = (m.factoryLinkFlags & FACTORY_LINK_HERMES_REMOTE) != 0;
    }
    // Only the configured next machine may connect to us.
    if (qv_hermes_set_next_peer(h, nextHost.c_str()) != RUVO_OK)
        writeLog(5, "HERMES: next machine %s not found; only this host may connect", nextHost.c_str());
    // Remote configuration comes down the line: the previous machine's host
    // is the one configurator served (this host when none is set).
    if (remote && qv_hermes_set_configuration_peer(h, prevHost.c_str()) != RUVO_OK)
        writeLog(5, "HERMES: previous machine %s not found; only this host may configure", prevHost.c_str());
    return qv_hermes_open_connections(h, prevPort, prevHost.c_str(), nextPort, remote ? 1 : 0);
}

// May be called repeatedly: after the first call the handle is null and nothing is deleted again.
// The dialog goes up before the deletion, which is the step the user may have to wait for.
void HermesSocket::close() {
    if (m_open && m_handle) {
        wxProgressDialog *dialog = showShutdownProgress("Closing Hermes connections");
        qv_hermes_delete_instance(m_handle);
        endShutdownProgress(dialog, false);
    }
    m_open = false;
    m_handle = nullptr;
}

// Like the other signals below, this is dropped without a result when no instance exists.
void HermesSocket::setNextBoardAvailable() {
    if (m_handle) showLinkResult(qv_hermes_set_next_BoardAvailable(m_handle), 2);
}
void HermesSocket::setNextTransportFinished() {
    if (m_handle) showLinkResult(qv_hermes_set_next_TransportFinished(m_handle), 2);
}
void HermesSocket::setPrevMachineReady() {
    if (m_handle) showLinkResult(qv_hermes_set_prev_MachineReady(m_handle), 2);
}
void HermesSocket::setPrevRevokeMachineReady() {
    if (m_handle) showLinkResult(qv_hermes_set_prev_RevokeMachineReady(m_handle), 2);
}
void HermesSocket::setNextBoardForecast() {
    if (m_handle) showLinkResult(qv_hermes_set_next_BoardForecast(m_handle), 2);
}
void HermesSocket::setPrevStartTransport() {
    if (m_handle) showLinkResult(qv_hermes_set_prev_StartTransport(m_handle), 2);
}

// The board is asked for after the stop signal, and its id and product go on to the smart
// interface, which ties that link's trace data to the board. Both results are shown, so the
// indicator ends on that of the board query.
void HermesSocket::setPrevStopTransport() {
    if (!m_handle) return;
    showLinkResult(qv_hermes_set_prev_StopTransport(m_handle), 2);
    wxString board, product;
    showLinkResult(qv_hermes_wx_get_curr_board_info(m_handle, &board, &product), 2);
    if (smartSocket) smartSocket->setHermesTraceInfo(board, product);
}

void HermesSocket::setProductIdentifier(const wxString &product) {
    if (m_handle) showLinkResult(qv_hermes_wx_set_product_identifier(m_handle, product), 2);
}

void HermesSocket::setMachineIdentifier(const uint8_t *field) {
    const wxString name = readTextField(field, 256);
    // Stored even without an instance, so a name set before open() is used when the instance is
    // created.
    setLinkMachineName(name);
    if (m_handle) showLinkResult(qv_hermes_wx_set_machine_identifier(m_handle, name), 2);
}

// Without an instance the callback is not remembered. It must be set after open(), and again after
// each reopening, since that creates a new instance.
void HermesSocket::setPrevStateCallback(hermesStateCallback fn, void *dialog) {
    if (m_handle) qv_hermes_set_prev_state_callback(m_handle, fn, dialog);
}
void HermesSocket::setNextStateCallback(hermesStateCallback fn, void *dialog) {
    if (m_handle) qv_hermes_set_next_state_callback(m_handle, fn, dialog);
}
// 0 is also the answer when there is no instance.
int HermesSocket::getPrevState() { return m_handle ? qv_hermes_get_prev_state(m_handle) : 0; }
int HermesSocket::getNextState() { return m_handle ? qv_hermes_get_next_state(m_handle) : 0; }

// False covers both a missing instance and a library result other than RUVO_OK; use the two
// strings only after true.
bool HermesSocket::getForecastBoard(wxString *boardId, wxString *product) {
    return m_handle && qv_hermes_wx_get_forecast_info(m_handle, boardId, product) == RUVO_OK;
}
