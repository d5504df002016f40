// The factory links: MQTT reports, the smart interface, the HERMES board
// hand-over and the CSV trace log. One object of each lives for the engine's
// lifetime; the start-up creates them, the marking run and the project
// loading report through them.
#pragma once

#include <wx/string.h>

#include "marking/links/linkHandle.h"

#include <cstdint>
#include <ctime>
#include <string>

struct qvMqtt;
struct qvIf;
struct qvHermes;

// State numbers of the machine as the links report them.
enum linkMachineState { LINK_STATE_IDLE = 0, LINK_STATE_READY = 1, LINK_STATE_MARKING = 2, LINK_STATE_PAUSED = 4 };

class MQTTSocket {
  public:
    virtual ~MQTTSocket();
    void setClientId(const wxString &id) { m_clientId = id; }
    // The machine settings' fields (128 UTF-16BE characters each).
    void setClientId(const uint8_t *field);
    void setTopicBase(const uint8_t *field);
    void setCredentials(const uint8_t *userField, const uint8_t *passwordField);
    void setTopicBase(const wxString &base) { m_topicBase = base; }
    void setCredentials(const wxString &user, const wxString &password);
    // A CA file (PEM) turns TLS on for the next open; empty: plain TCP (or
    // "mqtt_ca.pem" in the user configuration folder when that exists).
    void setCaFile(const wxString &path) { m_caFile = path; }
    // The result of the connection attempt; 19 without any connection when
    // the CA file cannot be read. Connection loss, reconnection, a refused
    // login and reports given up in an outage go to the engine log.
    int open();
    void close();
    bool isOpen() const { return m_handle.held(); }
    const wxString &getUser() const { return m_user; }
    const wxString &getClientId() const { return m_clientId; }

    void publishState(const wxString &state);
    void publishProject(const wxString &project);
    void publishError(const wxString &text);
    void publishParts(int parts);
    void publishCycleTime(int milliseconds);
    void publishSlices(int total, int done);
    // The topic a suffix ("/state/" ...) is published on.
    wxString topic(const char *suffix) const;

  private:
    void publish(const char *suffix, const wxString &payload);
    LinkHandle<qvMqtt> m_handle;
    wxString m_clientId, m_topicBase, m_user, m_password, m_caFile;
};

class SmartSocket {
  public:
    virtual ~SmartSocket();
    int open();
    void close();
    bool isOpen() const { return m_handle.held(); }
    void setMachineIdentifier(const uint8_t *field);
    void setState(int state);
    void setProductIdentifier(const wxString &product);
    void setError(const wxString &text);
    void setParts(int parts);
    void setCycleTime(int milliseconds);
    void setSlices(int total, int done);
    void setHermesNotification(int type, int severity, const wxString &text, int code);
    void setMaintenanceOverdue(int kind, int index);
    void setMaintenanceDue(int kind, int index, double remaining, int unit);
    void setProcessInfoData(int head, int index, double value);
    void sendTraceData(const wxString &name, const wxString &value);
    void setHermesTraceInfo(const wxString &boardId, const wxString &product);

  private:
    template <class F> void report(F &&f);
    LinkHandle<qvIf> m_handle;
};

// The device name maintenance reports use: "Scanhead n" (kind 1, n =
// index + 1), "Motion Controller OUTn" (kind 2, n = index + 2), else empty.
wxString formatMaintenanceDevice(int kind, int index);

typedef void (*hermesStateCallback)(int state, int value, void *dialog);

class HermesSocket {
  public:
    virtual ~HermesSocket();
    int open();
    void close();
    bool isOpen() const { return m_handle != nullptr; }
    void setNextBoardAvailable();
    void setNextTransportFinished();
    // Tells the next machine which board this one will have.
    void setNextBoardForecast();
    void setPrevMachineReady();
    void setPrevRevokeMachineReady();
    void setPrevStartTransport();
    void setPrevStopTransport();
    void setProductIdentifier(const wxString &product);
    void setMachineIdentifier(const uint8_t *field);
    void setPrevStateCallback(hermesStateCallback fn, void *dialog);
    void setNextStateCallback(hermesStateCallback fn, void *dialog);
    int getPrevState();
    int getNextState();
    // The board the previous machine announced (reported to the previous
    // machine's state callback as QV_HERMES_BOARD_FORECAST); false when none.
    bool getForecastBoard(wxString *boardId, wxString *product);

  private:
    qvHermes *m_handle = nullptr;
    bool m_open = false;
};

// Callbacks the HERMES link hands to liborvenex; texts from the peers are
// logged as data, never as a format.
void hermesNotificationCallback(int side, int code, const char *text, int severity, void *user);
void hermesLogCallback(const char *text, void *user, int side, int value);

class TraceLog {
  public:
    static constexpr size_t kBufferSize = 10000;
    virtual ~TraceLog() = default;
    // Fields: UTF-16BE, 350 characters (700 bytes) and 128 characters (256 bytes).
    void setFileName(const uint8_t *field);
    void setFileName(const wxString &name);
    void setMachineName(const uint8_t *field);
    void record(int state);
    void writeProjectName(const wxString &name);
    void addTraceData(const wxString &name, const wxString &value);
    void newRow();
    const std::string &fileName() const { return m_fileName; }
    const std::string &pending() const { return m_buffer; }
    // The clock records take their time from (tests set a fixed one).
    static time_t (*now)();

  private:
    void append(const std::string &piece);
    void flush();
    std::string m_fileName, m_machineName, m_buffer;
};

// The process-wide objects, created by the start-up and deleted at exit.
extern SmartSocket *smartSocket;
extern MQTTSocket *mqttSocket;
extern HermesSocket *hermesSocket;
extern TraceLog *traceLog;

// Connects the marking run, the element trace data and project loading to
// the link objects above (each call goes to whichever objects exist).
void installFactoryLinkHooks();
// "New project": no product, no error, state idle, an empty project line
// in the trace log (which ends a pending record).
void resetFactoryLinkReports();
// Shows a link result on the status bar's communication indicator (channel
// 0 MQTT, 1 smart interface, 2 HERMES), from any thread.
void showLinkResult(int result, int channel);
// How often each link was asked to open (channel as above).
int linkOpenCount(int channel);
void resetLinkOpenCounts();
// Texts as ASCII with every other character replaced by "_".
std::string linkAscii(const wxString &text, size_t maxChars);
