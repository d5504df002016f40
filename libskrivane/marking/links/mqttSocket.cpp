// The engine's side of the MQTT reports: topics from the topic base, the
// machine name and a suffix; every report is queued to liborvenex's own
// thread, so that a broker that is away never holds up the caller.
#include <wx/app.h>
#include <wx/filename.h>

#include "marking/links/factoryLinks.h"
#include "marking/links/factoryLinksInternal.h"
#include "model/debug_log.h"
#include "model/engine_paths.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "orvenex.h"
#include "ruvo_error.h"

class wxProgressDialog;

namespace {

// What the link thread reports about the broker connection goes to the
// engine log and the status bar's indicator. Texts come from the library or
// the broker: they are logged as data.
void mqttLinkEvent(int event, int code, const char *text, void *) {
    const char *what = text ? text : "";
    switch (event) {
        case QV_MQTT_EVENT_CONNECTED:
            writeLog(3, "%s", code ? "MQTT: connected to the broker again" : "MQTT: connected to the broker");
            showLinkResult(RUVO_OK, 0);
            break;
        case QV_MQTT_EVENT_CONNECTION_LOST:
            writeLog(5, "MQTT: connection to the broker lost (%s); reconnecting", what);
            showLinkResult(RUVO_ERROR_NO_CONNECTION, 0);
            break;
        case QV_MQTT_EVENT_LOGIN_REFUSED:
            writeLog(5, "MQTT: the broker refused the login (%d: %s)", code, what);
            showLinkResult(RUVO_ERROR_AUTHENTICATION, 0);
            break;
        case QV_MQTT_EVENT_CONNECT_REFUSED:
            writeLog(5, "MQTT: the broker refused the connection (%d: %s)", code, what);
            showLinkResult(RUVO_ERROR_NO_CONNECTION, 0);
            break;
        case QV_MQTT_EVENT_REPORTS_DROPPED:
            writeLog(5, "MQTT: %d reports dropped while the broker could not be reached", code);
            break;
        case QV_MQTT_EVENT_TLS_FAILED:
            writeLog(5, "MQTT: CA file %s cannot be used; not connecting", what);
            showLinkResult(RUVO_ERROR_OPEN_FILE, 0);
            break;
        default:
            break;
    }
}

}  // namespace

MQTTSocket::~MQTTSocket() { close(); }

void MQTTSocket::setCredentials(const wxString &user, const wxString &password) {
    m_user = user;
    m_password = password;
}

void MQTTSocket::setClientId(const uint8_t *field) {
    m_clientId = readTextField(field, 256);
    setLinkMachineName(m_clientId);
}

void MQTTSocket::setTopicBase(const uint8_t *field) { m_topicBase = readTextField(field, 256); }

void MQTTSocket::setCredentials(const uint8_t *userField, const uint8_t *passwordField) {
    setCredentials(readTextField(userField, 256), readTextField(passwordField, 256));
}

int MQTTSocket::open() {
    countLinkOpen(0);
    close();
    wxString host;
    int port = 1883;
    if (projectDataPtr) {
        const machineSettings &m = projectDataPtr->machine;
        m_topicBase = readTextField(m.mqttTopicBase, sizeof m.mqttTopicBase);
        host = readTextField(m.mqttBroker, sizeof m.mqttBroker);
        port = m.mqttPort & 0xFFFF;
    }
    if (m_clientId.empty()) m_clientId = linkMachineName();
    qvMqtt *h = qv_mqtt_wx_create_instance(m_clientId);
    if (!h) return RUVO_ERROR_NO_MEMORY;
    qv_mqtt_wx_set_credentials(h, m_user, m_password);
    qv_mqtt_set_event_callback(h, mqttLinkEvent, nullptr);
    wxString caFile = m_caFile;
    if (caFile.empty() && wxTheApp) {
        // Whatever stands there under the name is meant as the CA: a folder
        // or an unreadable file is an error, not a reason to go without TLS.
        const wxString candidate = joinPath(userConfigDir(), "mqtt_ca.pem");
        if (wxFileName::Exists(candidate)) caFile = candidate;
    }
    if (!caFile.empty() && qv_mqtt_set_tls(h, caFile.utf8_str().data()) != RUVO_OK) {
        // Plain TCP would send the user name and password in clear.
        writeLog(5, "MQTT: CA file %s cannot be read; not connecting", caFile.utf8_str().data());
        qv_mqtt_delete_instance(h);
        showLinkResult(RUVO_ERROR_OPEN_FILE, 0);
        return RUVO_ERROR_OPEN_FILE;
    }
    m_handle.set(h);
    // The password is handed over and never written anywhere.
    writeLog(3, "MQTT: connecting to %s:%d as %s (user %s)", linkAscii(host, 127).c_str(), port,
             m_clientId.utf8_str().data(), m_user.utf8_str().data());
    return qv_mqtt_open_connection(h, port, linkAscii(host, 127).c_str());
}

void MQTTSocket::close() {
    if (qvMqtt *h = m_handle.take()) {
        wxProgressDialog *dialog = showShutdownProgress("Closing MQTT connection");
        qv_mqtt_delete_instance(h);
        endShutdownProgress(dialog, false);
    }
}

wxString MQTTSocket::topic(const char *suffix) const { return m_topicBase + m_clientId + translate(suffix); }

void MQTTSocket::publish(const char *suffix, const wxString &payload) {
    const wxString where = topic(suffix);
    reportThroughLink(m_handle, 0, [&](qvMqtt *h) { return qv_mqtt_wx_publish(h, where, payload); });
}

void MQTTSocket::publishState(const wxString &state) { publish("/state/", state); }
void MQTTSocket::publishProject(const wxString &project) { publish("/project/", project); }
void MQTTSocket::publishError(const wxString &text) { publish("/error/", text); }
void MQTTSocket::publishParts(int parts) { publish("/parts/", wxString::Format("%d", parts)); }
void MQTTSocket::publishCycleTime(int ms) { publish("/ctime/", wxString::Format("%d", ms)); }
void MQTTSocket::publishSlices(int total, int done) { publish("/slices/", wxString::Format("%d/%d", done, total)); }
