// The smart-factory, MQTT and HERMES link objects and the trace log, as the
// start-up and the shell use them. Stand-ins until the factory links are
// built: they hold no connection, and opening one reports that the link is
// not supported yet (4), which the status bar shows as "not connected".
#pragma once

#include <wx/string.h>

class SmartSocket {
  public:
    virtual ~SmartSocket() = default;
    int open();
    void close() {}
};

class MQTTSocket {
  public:
    virtual ~MQTTSocket() = default;
    void setCredentials(const wxString &user, const wxString &password);
    int open();
    void close() {}
    const wxString &getUser() const { return user; }

  private:
    wxString user, password;
};

class HermesSocket {
  public:
    virtual ~HermesSocket() = default;
    int open();
    void close() {}
};

class TraceLog {
  public:
    virtual ~TraceLog() = default;
};

// The process-wide objects, created by the start-up and deleted at exit.
extern SmartSocket *smartSocket;
extern MQTTSocket *mqttSocket;
extern HermesSocket *hermesSocket;
extern TraceLog *traceLog;

// How often each link was asked to open (channel 0 MQTT, 1 smart, 2 HERMES).
int linkOpenCount(int channel);
void resetLinkOpenCounts();
