// The canvas command relay: commands that change the user interface or the
// element tree run in the thread of the engine's event loop, whatever thread
// asks for them. A caller hands over a canvas command id with its argument
// (or a piece of element-tree work) and waits for the result code; the GUI
// thread runs the command's handler and hands the code back.
//
// Every call has its own mailbox, so callers in several threads at once each
// get their own result. A caller in the GUI thread (or every caller with
// "InitCustomWXThread") runs the command at once. A caller in another thread
// waits on its mailbox's signal in steps of 100 ms until the result is 0 or
// more; it never turns the event loop itself. When the loop ends before the
// command ran, the caller gets 7.
//
// The view switcher owns the relay once it exists; until then the relay is
// one process-wide object (canvasCommandRelay).
#pragma once

#include <wx/string.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class entityBase;

// Canvas command ids that the exported interface sends.
enum canvasCommandId : int {
    TOOLBAR_CMD_SET_INPUT_2 = 2007,
    TOOLBAR_CMD_SET_INPUT_3 = 2008,
    TOOLBAR_CMD_SET_INPUT_4 = 2009,
    TOOLBAR_CMD_SET_INPUT_5 = 2010,
    TOOLBAR_CMD_LOAD_PROJECT = 2011,
    TOOLBAR_CMD_APPEND_PROJECT = 2012,
    TOOLBAR_CMD_SEND_NAMED_DATA = 2013,
    TOOLBAR_CMD_SEND_DATA = 2014,
    TOOLBAR_CMD_WRITE_DATA = 2015,
    TOOLBAR_CMD_OPEN_DEVICES = 2016,
    TOOLBAR_CMD_CLOSE_DEVICES = 2017,
    TOOLBAR_CMD_SELECT_ELEMENT = 2018,
    TOOLBAR_CMD_UPDATE_FIELDS = 2019,
    TOOLBAR_CMD_CREATE_CHILD_ELEMENT = 2020,
    TOOLBAR_CMD_CREATE_ELEMENT = 2021,
    TOOLBAR_CMD_CREATE_INPUT_ELEMENT = 2022,
    TOOLBAR_CMD_SET_ELEMENT_DATA = 2023,
    TOOLBAR_CMD_LOAD_PENS = 2026,
    TOOLBAR_CMD_MARK_SLICE = 2027,
    TOOLBAR_CMD_LOAD_PROC_PROJECT = 2028,
    TOOLBAR_CMD_LOAD_PROC_INIT_PROJECT = 2029,
    TOOLBAR_CMD_GET_EST_MARK_TIME = 2030,
    TOOLBAR_CMD_LOAD_PROC_EXIT_PROJECT = 2031,
    TOOLBAR_CMD_SAVE_PROJECT = 2032,
    TOOLBAR_CMD_SAVE_PENS = 2033,
    TOOLBAR_CMD_LOAD_HW_PROJECT = 2034,
    TOOLBAR_CMD_LOAD_PAYLOAD_PROJECT = 2035,
    TOOLBAR_CMD_SHOW_WARNING = 2037,
    TOOLBAR_CMD_SAVE_PAYLOAD = 2038,
    TOOLBAR_CMD_LOAD_GEOMETRY_PROJECT = 2039,
    TOOLBAR_CMD_QUEUE_INPUT_2 = 2041,
    TOOLBAR_CMD_QUEUE_INPUT_3 = 2042,
    TOOLBAR_CMD_QUEUE_INPUT_4 = 2043,
    TOOLBAR_CMD_QUEUE_INPUT_5 = 2044,
    TOOLBAR_CMD_SELECT_ELEMENT_ADD = 2046,
    TOOLBAR_CMD_IMPORT = 2047,
};

class commandRelay {
  public:
    // The mailbox of one command as its handler sees it: the arguments the
    // caller stored, and value as the integer output of the int-out form.
    struct command {
        int id = 0;
        int value = 0;
        wxString text;
        entityBase *element = nullptr;
        void *request = nullptr;
    };
    // Runs one command in the GUI thread and returns its result code (a
    // negative code is stored as 9).
    typedef std::function<int(command &)> handler;

    commandRelay() = default;
    ~commandRelay();
    commandRelay(const commandRelay &) = delete;
    commandRelay &operator=(const commandRelay &) = delete;

    // Installs the handler of a command id (null removes it).
    void setHandler(int id, handler fn);
    // Installs the handler only when the id has none yet.
    void setDefaultHandler(int id, handler fn);
    bool hasHandler(int id) const;

    // The waiting forms, one per kind of argument; each returns the result
    // code the handler stored, 16 for an id without handler, 7 when the
    // event loop ended before the command ran.
    int execute(int id, int value, const wxString &text);
    int execute(int id, const wxString &text);
    int execute(int id, entityBase *element);
    int execute(int id, void *request);
    // The int-out form: *valueOut (when not null) receives the command's value.
    int execute(int id, int *valueOut);
    // Queues the command with element and value and returns at once.
    void executeAsync(int id, entityBase *element, int value);
    // Element-tree work that has no canvas command id: fn runs in the GUI
    // thread and its result is returned like a command's.
    int run(std::function<int()> fn);

    // GUI thread: runs every queued command now. The dispatcher calls it
    // while the GUI thread waits for another caller that may itself be
    // waiting for the relay.
    void runQueued();

    // The thread whose command the calling thread is running right now (the
    // GUI thread inside a handler); a default id outside a handler.
    static std::thread::id servedThread();

  private:
    struct pending;
    int submit(const std::shared_ptr<pending> &p, bool wait);
    int runOne(pending &p);
    bool takeBack(const std::shared_ptr<pending> &p);

    mutable std::mutex lock;
    std::map<int, handler> handlers;
    std::deque<std::shared_ptr<pending>> queue;
};

// The engine's one relay.
commandRelay &canvasCommandRelay();
