// The named-command dispatcher behind skrv_exec_cmds: the table of command
// names, the dispatcher state that selects what the commands act on, the
// common checks, and the lock that keeps one command list whole while hosts
// call from several threads.
#pragma once

#include <wx/string.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "model/value_slot.h"
#include "shell/interface/namedCommandIds.h"

class entityBase;

constexpr int NAMED_COMMAND_MAX_PER_CALL = 50;
constexpr int CARD_OUTPUT_TEXT_SIZE = 200;

// What the commands act on, kept for the process across calls. Only a
// thread that holds the dispatcher lock (or runs a command for it) reads or
// writes it.
struct namedCommandState {
    // The element of the element commands, or null. Its uid is kept beside
    // it, so that an element deleted meanwhile (by the user, by a load) is
    // recognised before it is used.
    entityBase *commandElement = nullptr;
    uint32_t commandElementUid = 0;
    bool outMatrixSelected = false;
    bool projectSelected = false;
    int commandHead = 0;     // 0-8
    int commandPenList = 0;  // 0-9
    int commandAxisController = -1;
    int commandAxis = -1;
    unsigned axisSpeedTable[2][4] = {{100, 100, 100, 100}, {100, 100, 100, 100}};
    int cardOutputValue = 0;
    int cardOutputMask = 0;
    char cardOutputText[CARD_OUTPUT_TEXT_SIZE] = {};
    int cardOutputTextLength = 0;
    int cardInputValue = 0;
    int captureWidth = -1;
    int captureHeight = -1;
    wxString capturePath;
};

namedCommandState &commandState();

// The command element when it is still part of the project (null otherwise;
// a stale pointer is then forgotten).
entityBase *currentCommandElement();
// Makes element the command element (null clears it).
void setCommandElement(entityBase *element);

// What the commands need from parts of the engine around them. A null
// entry takes the built-in answer: a marking run is active while the
// marking engine runs, the marking engine exists while its object does, and
// there is no element tree.
struct namedCommandServices {
    // A marking run is active (what skrv_is_marking_finished reports as 0,
    // the open mark dialog included).
    bool (*isMarkingActive)();
    // The marking engine object exists.
    bool (*hasMarkingEngine)();
    // GUI thread: the element's tree item shows its current name.
    void (*updateElementItem)(entityBase *element);
    // GUI thread: expands or collapses the element's tree item; false when
    // it has none.
    bool (*expandElementItem)(entityBase *element, bool expand);
};
extern namedCommandServices commandServices;

// Busy: a marking run is active.
bool isMarkingBusy();
// The marking engine object exists.
bool markingEngineExists();

// Fills the name table once (later calls return at once; any thread).
void buildCommandTable();
// The number of a command name (exact, case-sensitive), 0 when unknown.
int findCommandNumber(const char *name);
// The number of names in the table.
int commandTableSize();
// The name of a command number, or null.
const char *commandName(int number);
// Every name a host may send with its number, in the table's order; count
// receives their number (the host reference is generated from it).
struct commandNameRow {
    const char *name;
    int number;
};
const commandNameRow *commandNameTable(size_t *count);

// Runs one command with its value slot; its result code.
int runNamedCommand(int number, valueSlot value);
// Stop, halt and the pilot-laser settings of the view switcher; false for
// other numbers.
bool runMarkingControlCommand(int number, valueSlot value, int *rc);
// "CmdDlgPen": the pen settings dialog, modal on the main frame, for the
// given pen (-1 the current one) and the command head; 7 while one is open.
bool runPenDialogCommand(int number, valueSlot value, int *rc);
// Redraw, zoom, editing area and the machine's language.
bool runViewCommand(int number, valueSlot value, int *rc);
// The answer of a command whose part of the engine is not built yet: logged, 4.
int answerNotSupported(int number);

// Holds the dispatcher for one command list. Other host threads wait; the
// GUI thread, which may owe a waiting holder a relayed command, runs the
// relay's queue while it waits. A command that the GUI thread runs for the
// holder, and a host callback it calls, enters without waiting: the holder
// is blocked until it returns.
class dispatcherLock {
  public:
    dispatcherLock();
    ~dispatcherLock();
    dispatcherLock(const dispatcherLock &) = delete;
    dispatcherLock &operator=(const dispatcherLock &) = delete;

  private:
    bool guest = false;
};
