/* liborvenex: the smart-factory links of a marking machine. MQTT reports
 * (qv_mqtt_*), the smart interface (qv_if_*, one JSON object a line over
 * TCP) and the IPC-HERMES-9852 board hand-over (qv_hermes_*).
 *
 * Every link runs its network work on a thread of its own: no call here
 * waits on the network for longer than a short, fixed time, and deleting an
 * instance returns in bounded time even while a connect hangs. Handles are
 * null on failure; results are RUVO_ERROR codes (1 = success). */
#ifndef ORVENEX_H
#define ORVENEX_H

#include "ruvo_error.h"

#ifdef __cplusplus
#include <wx/string.h>
#define QV_API extern "C" __attribute__((visibility("default")))
#define QV_API_CXX __attribute__((visibility("default")))
#else
#define QV_API __attribute__((visibility("default")))
#endif

typedef struct qvMqtt qvMqtt;
typedef struct qvIf qvIf;
typedef struct qvHermes qvHermes;

/* ---- MQTT ---------------------------------------------------------------- */

/* New client with this client id (UTF-8); null on failure; release with qv_mqtt_delete_instance. */
QV_API qvMqtt *qv_mqtt_create_instance(const char *client_id);
/* User name and password (UTF-8, either may be null); the password is kept in memory only; 1 or 16. */
QV_API int qv_mqtt_set_credentials(qvMqtt *h, const char *user, const char *password);
/* Use TLS with this CA file (PEM) for the next connection; null or "" switches TLS off; 1, 16 or 19 (the file cannot
 * be read: the client then refuses to connect at all, so that a login never goes in clear). */
QV_API int qv_mqtt_set_tls(qvMqtt *h, const char *ca_file);
/* Starts connecting to host:port on the link thread and waits at most ~1 s for the outcome; 1 connected, 2 not (yet;
 * retried in the background), 8 (the broker refused the login; retried), 16, 19 (the CA file given to qv_mqtt_set_tls
 * cannot be used: nothing is started). */
QV_API int qv_mqtt_open_connection(qvMqtt *h, int port, const char *host);
/* Queues topic/payload (UTF-8) for the link thread, never blocks; 1 when connected, 2 when queued while
 * disconnected, 16. The queue holds 1000 reports: when it is full, the oldest report whose topic has a newer one
 * queued is given up (the oldest of all only when none has), so the newest report of every topic survives an
 * outage. Every report is either delivered (the broker acknowledged it; a report the broker had not acknowledged
 * when the connection went is sent again on the next one, so it may arrive twice) or given up and counted in
 * QV_MQTT_EVENT_REPORTS_DROPPED: by the full queue, or by qv_mqtt_delete_instance for what is still queued or
 * unacknowledged after a short wait for it to go out. */
QV_API int qv_mqtt_publish(qvMqtt *h, const char *topic, const char *payload);

/* What the link thread tells the event callback. */
enum {
    QV_MQTT_EVENT_CONNECTED = 1,       /* code 0: first connection; 1: connected again after a loss */
    QV_MQTT_EVENT_CONNECTION_LOST = 2, /* an established connection went down; text: the reason */
    QV_MQTT_EVENT_LOGIN_REFUSED = 3,   /* the broker refused the user name or password; code: its answer */
    QV_MQTT_EVENT_CONNECT_REFUSED = 4, /* the broker refused the connection for another reason; code: its answer */
    QV_MQTT_EVENT_REPORTS_DROPPED = 5, /* code: reports the full queue gave up since the last such event */
    QV_MQTT_EVENT_TLS_FAILED = 6       /* the CA file cannot be used; text: the file; nothing is connected */
};
/* Event: one of QV_MQTT_EVENT_*, a code, a text (UTF-8 data, never a format; may be ""), the registered user data.
 * Called on the link thread (REPORTS_DROPPED also from qv_mqtt_delete_instance), one call at a time. */
typedef void (*qv_mqtt_event_fn)(int event, int code, const char *text, void *user);
/* Registers the event callback (null: none). No call is made after qv_mqtt_delete_instance has returned. */
QV_API void qv_mqtt_set_event_callback(qvMqtt *h, qv_mqtt_event_fn fn, void *user);
/* 1 while the broker connection is up, else 0. */
QV_API int qv_mqtt_is_connected(qvMqtt *h);
/* Stops the link thread (bounded wait, ~2 s at most; up to 1 s of it lets queued reports go out while connected)
 * and frees the handle; accepts null. */
QV_API void qv_mqtt_delete_instance(qvMqtt *h);

/* ---- Smart interface ---------------------------------------------------- */

/* New interface for this machine (UTF-8); null on failure; release with qv_if_delete_instance. */
QV_API qvIf *qv_if_create_instance(const char *machine);
/* The TCP endpoint the JSON lines go to (default: $ORVENEX_IF_ENDPOINT "host:port", else 127.0.0.1:7420); 1 or 16. */
QV_API int qv_if_set_endpoint(qvIf *h, const char *host, int port);
/* Starts the link thread and waits at most ~1 s for the connection; 1 connected, 2 not (retried in the background), 16.
 */
QV_API int qv_if_open_connections(qvIf *h);
/* Stops the link thread (bounded wait) and frees the handle; accepts null. */
QV_API void qv_if_delete_instance(qvIf *h);
/* Each report below queues one JSON line; 1 when connected, 2 when queued while disconnected, 16 on a null handle. */
QV_API int qv_if_set_state(qvIf *h, int state);
QV_API int qv_if_set_parts(qvIf *h, int parts);
QV_API int qv_if_set_cycle_time(qvIf *h, int milliseconds);
QV_API int qv_if_set_slices(qvIf *h, int total, int done);
QV_API int qv_if_set_machine_identifier(qvIf *h, const char *name);
QV_API int qv_if_set_product_identifier(qvIf *h, const char *product);
QV_API int qv_if_set_error(qvIf *h, const char *text);
QV_API int qv_if_set_hermes_notification(qvIf *h, int type, int severity, const char *text, int code);
QV_API int qv_if_set_maintenance_overdue(qvIf *h, const char *device);
QV_API int qv_if_set_maintenance_due(qvIf *h, const char *device, double remaining, int unit);
QV_API int qv_if_set_process_info_data(qvIf *h, int index, double value, const char *name, const char *unit);
QV_API int qv_if_send_trace_data(qvIf *h, const char *name, const char *value);
QV_API int qv_if_append_trace_data(qvIf *h, const char *name, const char *value);
QV_API int qv_if_set_hermes_trace_info(qvIf *h, const char *board_id, const char *product);

/* ---- IPC-HERMES-9852 ---------------------------------------------------- */

/* Board hand-over states of a neighbour as qv_hermes_get_*_state reports them. */
enum {
    QV_HERMES_NOT_CONNECTED = 0,
    QV_HERMES_SOCKET_CONNECTED = 1,
    QV_HERMES_SERVICE_DESCRIPTION_DOWNSTREAM = 2,
    QV_HERMES_NOT_AVAILABLE_NOT_READY = 3,
    QV_HERMES_BOARD_AVAILABLE = 4,
    QV_HERMES_MACHINE_READY = 5,
    QV_HERMES_AVAILABLE_AND_READY = 6,
    QV_HERMES_TRANSPORTING = 7,
    QV_HERMES_TRANSPORT_STOPPED = 8,
    QV_HERMES_TRANSPORT_FINISHED = 9,
    QV_HERMES_DISCONNECTED = 10,
    /* Not a state of the link: the previous machine's state callback reports it, with the time until the board is
     * available in ms (-1 unknown) as the value, when that machine announces a board; its link state stays. */
    QV_HERMES_BOARD_FORECAST = 11
};

/* Notification: side (0 previous, 1 next, 2 configuration service), code (1 unspecific, 2 protocol error, 3 connection
 * refused, 4 connection reset or configuration changed, 5 configuration error), text (UTF-8, from us or the peer: data,
 * never a format), severity (1 fatal, 2 error, 3 warning, 4 info). */
typedef void (*qv_hermes_notification_fn)(int side, int code, const char *text, int severity, void *user);
/* Log line: a finished text (never a format), user data and two values (the side, 0 previous / 1 next, and a state). */
typedef void (*qv_hermes_log_fn)(const char *text, void *user, int side, int value);
/* State change of a neighbour: the new state, the board-related value, the registered context. */
typedef void (*qv_hermes_state_fn)(int state, int value, void *context);

/* New instance for this machine (UTF-8); flags are reserved (0); null on failure; release with
 * qv_hermes_delete_instance. */
QV_API qvHermes *qv_hermes_create_instance(const char *machine, int flags);
QV_API void qv_hermes_set_notification_callback(qvHermes *h, qv_hermes_notification_fn fn, void *user);
QV_API void qv_hermes_set_log_callback(qvHermes *h, qv_hermes_log_fn fn, void *user);
QV_API void qv_hermes_set_prev_state_callback(qvHermes *h, qv_hermes_state_fn fn, void *context);
QV_API void qv_hermes_set_next_state_callback(qvHermes *h, qv_hermes_state_fn fn, void *context);
/* Only this address (numeric or name) may connect as the next machine; null or "" allows loopback only; 1 or 16. */
QV_API int qv_hermes_set_next_peer(qvHermes *h, const char *host);
/* Only this address (numeric or name) is served by the remote configuration; null or "" allows loopback only; 1 or 16.
 */
QV_API int qv_hermes_set_configuration_peer(qvHermes *h, const char *host);
/* Sends a check-alive ping on every connection this often (default 10000 ms, at least 100); 1 or 16. A peer whose
 * service description names FeatureCheckAliveResponse and that leaves three pings in a row unanswered (saying nothing
 * else either) is dropped at the fourth, with a protocol-error notification and the reason in the log; a next machine
 * silent for three pings, whatever it named, gives up its place to a new connection instead of that one being
 * refused. */
QV_API int qv_hermes_set_check_alive_period(qvHermes *h, int milliseconds);
/* Connects to the previous machine (client) and listens for the next one (0: none); remote configuration listens on
 * next port + 1 only when remote_config is 1, answers GetConfiguration and applies SetConfiguration (previous host and
 * port, next port and client address) to this session, reporting the change to the notification callback; 1, 16, 2
 * (cannot listen). */
QV_API int qv_hermes_open_connections(qvHermes *h, int prev_port, const char *prev_host, int next_port,
                                      int remote_config);
/* Closes the connections (bounded wait) and frees the handle; accepts null. */
QV_API void qv_hermes_delete_instance(qvHermes *h);
/* Signals towards the neighbours; 1 sent, 2 not connected, 15 not allowed in the current state, 16 null handle. */
QV_API int qv_hermes_set_next_BoardAvailable(qvHermes *h);
QV_API int qv_hermes_set_next_TransportFinished(qvHermes *h);
QV_API int qv_hermes_set_prev_MachineReady(qvHermes *h);
QV_API int qv_hermes_set_prev_RevokeMachineReady(qvHermes *h);
QV_API int qv_hermes_set_prev_StartTransport(qvHermes *h);
QV_API int qv_hermes_set_prev_StopTransport(qvHermes *h);
/* Announces the board this machine will have to the next machine (the board held, else the one the previous machine
 * announced, else a new one); previous machines' forecasts are passed on by themselves; 1, 2, 4 (the next machine takes
 * no forecasts), 15, 16. */
QV_API int qv_hermes_set_next_BoardForecast(qvHermes *h);
/* The current neighbour state (QV_HERMES_*), 0 on a null handle. */
QV_API int qv_hermes_get_prev_state(qvHermes *h);
QV_API int qv_hermes_get_next_state(qvHermes *h);
/* Identifiers (UTF-8) sent with the service description and the board data; 1 or 16. */
QV_API int qv_hermes_set_product_identifier(qvHermes *h, const char *product);
QV_API int qv_hermes_set_machine_identifier(qvHermes *h, const char *machine);
/* Copies the current board id and product (UTF-8, zero-terminated, cut to the sizes); 1, 5 (no board), 16. */
QV_API int qv_hermes_get_curr_board_info(qvHermes *h, char *board_id, int board_id_size, char *product,
                                         int product_size);
/* The same for the board the previous machine last announced; 1, 5 (none), 16. */
QV_API int qv_hermes_get_forecast_info(qvHermes *h, char *board_id, int board_id_size, char *product, int product_size);

#ifdef __cplusplus
/* wxString forms of the calls above, as the engine uses them (texts go as UTF-8). */
QV_API_CXX qvMqtt *qv_mqtt_wx_create_instance(const wxString &client_id);
QV_API_CXX int qv_mqtt_wx_set_credentials(qvMqtt *h, const wxString &user, const wxString &password);
QV_API_CXX int qv_mqtt_wx_publish(qvMqtt *h, const wxString &topic, const wxString &payload);
QV_API_CXX qvIf *qv_if_wx_create_instance(const wxString &machine);
QV_API_CXX int qv_if_wx_set_machine_identifier(qvIf *h, const wxString &name);
QV_API_CXX int qv_if_wx_set_product_identifier(qvIf *h, const wxString &product);
QV_API_CXX int qv_if_wx_set_error(qvIf *h, const wxString &text);
QV_API_CXX int qv_if_wx_set_hermes_notification(qvIf *h, int type, int severity, const wxString &text, int code);
QV_API_CXX int qv_if_wx_set_maintenance_overdue(qvIf *h, const wxString &device);
QV_API_CXX int qv_if_wx_set_maintenance_due(qvIf *h, const wxString &device, double remaining, int unit);
QV_API_CXX int qv_if_wx_set_process_info_data(qvIf *h, int index, double value, const wxString &name,
                                              const wxString &unit);
QV_API_CXX int qv_if_wx_send_trace_data(qvIf *h, const wxString &name, const wxString &value);
QV_API_CXX int qv_if_wx_append_trace_data(qvIf *h, const wxString &name, const wxString &value);
QV_API_CXX int qv_if_wx_set_hermes_trace_info(qvIf *h, const wxString &board_id, const wxString &product);
QV_API_CXX qvHermes *qv_hermes_wx_create_instance(const wxString &machine, int flags);
QV_API_CXX void qv_hermes_wx_set_notification_callback(qvHermes *h, qv_hermes_notification_fn fn, void *user);
QV_API_CXX int qv_hermes_wx_set_product_identifier(qvHermes *h, const wxString &product);
QV_API_CXX int qv_hermes_wx_set_machine_identifier(qvHermes *h, const wxString &machine);
QV_API_CXX int qv_hermes_wx_get_curr_board_info(qvHermes *h, wxString *board_id, wxString *product);
QV_API_CXX int qv_hermes_wx_get_forecast_info(qvHermes *h, wxString *board_id, wxString *product);
#endif

#endif
