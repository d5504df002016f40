// IPC-HERMES-9852 board hand-over.
#include <cstdio>
#include <mutex>
#include <string>

#include "orvenex.h"

struct qvHermes {
    std::mutex mutex;
    std::string machine, product, boardId, boardProduct;
};

QV_API qvHermes *qv_hermes_create_instance(const char *machine, int) {
    try {
        auto *h = new qvHermes;
        h->machine = machine ? machine : "";
        return h;
    } catch (...) {
        return nullptr;
    }
}
QV_API void qv_hermes_set_notification_callback(qvHermes *, qv_hermes_notification_fn, void *) {}
QV_API void qv_hermes_set_log_callback(qvHermes *, qv_hermes_log_fn, void *) {}
QV_API void qv_hermes_set_prev_state_callback(qvHermes *, qv_hermes_state_fn, void *) {}
QV_API void qv_hermes_set_next_state_callback(qvHermes *, qv_hermes_state_fn, void *) {}
QV_API int qv_hermes_set_next_peer(qvHermes *h, const char *) { return h ? RUVO_OK : RUVO_ERROR_INVALID_INPUT; }
QV_API int qv_hermes_open_connections(qvHermes *h, int, const char *, int, int) {
    return h ? RUVO_ERROR_NOT_SUPPORTED : RUVO_ERROR_INVALID_INPUT;
}
QV_API void qv_hermes_delete_instance(qvHermes *h) { delete h; }
static int notConnected(qvHermes *h) { return h ? RUVO_ERROR_NO_CONNECTION : RUVO_ERROR_INVALID_INPUT; }
QV_API int qv_hermes_set_next_BoardAvailable(qvHermes *h) { return notConnected(h); }
QV_API int qv_hermes_set_next_TransportFinished(qvHermes *h) { return notConnected(h); }
QV_API int qv_hermes_set_prev_MachineReady(qvHermes *h) { return notConnected(h); }
QV_API int qv_hermes_set_prev_RevokeMachineReady(qvHermes *h) { return notConnected(h); }
QV_API int qv_hermes_set_prev_StartTransport(qvHermes *h) { return notConnected(h); }
QV_API int qv_hermes_set_prev_StopTransport(qvHermes *h) { return notConnected(h); }
QV_API int qv_hermes_get_prev_state(qvHermes *) { return QV_HERMES_NOT_CONNECTED; }
QV_API int qv_hermes_get_next_state(qvHermes *) { return QV_HERMES_NOT_CONNECTED; }
QV_API int qv_hermes_set_product_identifier(qvHermes *h, const char *p) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(h->mutex);
    h->product = p ? p : "";
    return RUVO_OK;
}
QV_API int qv_hermes_set_machine_identifier(qvHermes *h, const char *m) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(h->mutex);
    h->machine = m ? m : "";
    return RUVO_OK;
}
QV_API int qv_hermes_get_curr_board_info(qvHermes *h, char *board_id, int board_id_size, char *product,
                                         int product_size) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(h->mutex);
    if (board_id && board_id_size > 0) snprintf(board_id, size_t(board_id_size), "%s", h->boardId.c_str());
    if (product && product_size > 0) snprintf(product, size_t(product_size), "%s", h->boardProduct.c_str());
    return h->boardId.empty() ? RUVO_ERROR_NO_MORE_DATA : RUVO_OK;
}

#define U8(s) (s).utf8_str().data()
QV_API_CXX qvHermes *qv_hermes_wx_create_instance(const wxString &machine, int flags) {
    return qv_hermes_create_instance(U8(machine), flags);
}
QV_API_CXX void qv_hermes_wx_set_notification_callback(qvHermes *h, qv_hermes_notification_fn fn, void *user) {
    qv_hermes_set_notification_callback(h, fn, user);
}
QV_API_CXX int qv_hermes_wx_set_product_identifier(qvHermes *h, const wxString &p) {
    return qv_hermes_set_product_identifier(h, U8(p));
}
QV_API_CXX int qv_hermes_wx_set_machine_identifier(qvHermes *h, const wxString &m) {
    return qv_hermes_set_machine_identifier(h, U8(m));
}
QV_API_CXX int qv_hermes_wx_get_curr_board_info(qvHermes *h, wxString *board_id, wxString *product) {
    char b[256] = "", p[256] = "";
    int r = qv_hermes_get_curr_board_info(h, b, sizeof b, p, sizeof p);
    if (board_id) *board_id = wxString::FromUTF8(b);
    if (product) *product = wxString::FromUTF8(p);
    return r;
}
