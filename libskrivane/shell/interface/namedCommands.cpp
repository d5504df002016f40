/*
 * Turns a host's list of name and value pairs into numbered commands and runs them in order until
 * a null name, a failure or the per-call limit ends the list. Names are looked up in a table built
 * once; runNamedCommand then offers the number to one family function after another until one
 * returns true and leaves its answer in rc. What a command leaves for later ones, such as the
 * head, the capture size or the command element, lives in one shared state, so a setter must come
 * before the command that uses it. A recursive lock covers the whole list and lets a thread pass
 * that is working for the holder.
 */
#include "shell/interface/namedCommands.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "marking/dataProcessing.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_thread.h"
#include "model/engine_init_data.h"
#include "model/commandRelay.h"
#include "shell/interface/elementCommands.h"
#include "shell/interface/guardedCall.h"
#include "shell/interface/named/namedCommandFamilies.h"
#include "model/result_callback.h"
#include "shell/startup/engine_lifecycle.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/undoSteps.h"
#include "skrivane.h"

// Functions that can replace the direct look at the engine. While a member is null, isMarkingBusy
// and markingEngineExists fall back to the switcher, the run state and dataProcessingPtr.
namedCommandServices commandServices = {};

namespace {

// Every name a host may send, with its number.
const commandNameRow kCommandNames[] = {
    {"CmdRedraw", NC_REDRAW},
    {"CmdSetEntGeomData", NC_SET_ENT_GEOM_DATA},
    {"CmdSetEntGeomSize", NC_SET_ENT_GEOM_SIZE},
    {"CmdGetEntGeomData", NC_GET_ENT_GEOM_DATA},
    {"CmdGetEntTransGeomData", NC_GET_ENT_TRANS_GEOM_DATA},
    {"CmdGetEntGeomSize", NC_GET_ENT_GEOM_SIZE},
    {"CmdResetEntMtx", NC_RESET_ENT_MTX},
    {"CmdSetScaleX", NC_SET_SCALE_X},
    {"CmdSetScaleY", NC_SET_SCALE_Y},
    {"CmdSetScaleZ", NC_SET_SCALE_Z},
    {"CmdDeleteEnt", NC_DELETE_ENT},
    {"CmdSelEnt", NC_SEL_ENT},
    {"CmdNewPrj", NC_NEW_PRJ},
    {"CmdStopMark", NC_STOP_MARK},
    {"CmdSetCharIO2", NC_SET_CHAR_IO2},
    {"CmdSetCharIO3", NC_SET_CHAR_IO3},
    {"CmdSetCharIO4", NC_SET_CHAR_IO4},
    {"CmdSetCharIO5", NC_SET_CHAR_IO5},
    {"CmdZoomIn", NC_ZOOM_IN},
    {"CmdZoomOut", NC_ZOOM_OUT},
    {"CmdZoomElem", NC_ZOOM_ELEM},
    {"CmdLoadPrj", NC_LOAD_PRJ},
    {"OnSize", NC_ON_SIZE},
    {"SetUIEnabled", NC_SET_UI_ENABLED},
    {"CmdRefresh", NC_REFRESH},
    {"CmdCardConfig", NC_CARD_CONFIG},
    {"CmdAddUNDOStep", NC_ADD_UNDO_STEP},
    {"CmdSetSelEnt", NC_SET_SEL_ENT},
    {"CmdSetPen", NC_SET_PEN},
    {"CmdGetSelEnt", NC_GET_SEL_ENT},
    {"CmdIsSelEnt", NC_IS_SEL_ENT},
    {"CmdGetPen", NC_GET_PEN},
    {"CmdRestartUNDO", NC_RESTART_UNDO},
    {"CmdSetRotX", NC_SET_ROT_X},
    {"CmdSetRotY", NC_SET_ROT_Y},
    {"CmdSetRotZ", NC_SET_ROT_Z},
    {"CmdDelPen", NC_DEL_PEN},
    {"CmdSelEntName", NC_SEL_ENT_NAME},
    {"CmdAppendPrj", NC_APPEND_PRJ},
    {"CmdSendNamedMark", NC_SEND_NAMED_MARK},
    {"CmdSendMark", NC_SEND_MARK},
    {"CmdWriteMark", NC_WRITE_MARK},
    {"CmdSetArrCntX", NC_SET_ARR_CNT_X},
    {"CmdSetArrCntY", NC_SET_ARR_CNT_Y},
    {"CmdSetArrCntZ", NC_SET_ARR_CNT_Z},
    {"CmdSetArrDistX", NC_SET_ARR_DIST_X},
    {"CmdSetArrDistY", NC_SET_ARR_DIST_Y},
    {"CmdSetArrDistZ", NC_SET_ARR_DIST_Z},
    {"CmdSetLoopRepeat", NC_SET_LOOP_REPEAT},
    {"CmdOpenDevs", NC_OPEN_DEVS},
    {"CmdCloseDevs", NC_CLOSE_DEVS},
    {"CmdCaptureViewWidth", NC_CAPTURE_VIEW_WIDTH},
    {"CmdCaptureViewHeight", NC_CAPTURE_VIEW_HEIGHT},
    {"CmdCaptureViewPath", NC_CAPTURE_VIEW_PATH},
    {"CmdCaptureView", NC_CAPTURE_VIEW},
    {"CmdSetApply", NC_SET_APPLY},
    {"CmdSetWAX", NC_SET_WAX},
    {"CmdSetWAY", NC_SET_WAY},
    {"CmdSetWAZ", NC_SET_WAZ},
    {"CmdSetWAWidth", NC_SET_WA_WIDTH},
    {"CmdSetWAHeight", NC_SET_WA_HEIGHT},
    {"CmdSelHead", NC_SEL_HEAD},
    {"CmdSetUniIO2", NC_SET_UNI_IO2},
    {"CmdSetUniIO3", NC_SET_UNI_IO3},
    {"CmdSetUniIO4", NC_SET_UNI_IO4},
    {"CmdSetUniIO5", NC_SET_UNI_IO5},
    {"CmdSetPosX", NC_SET_POS_X},
    {"CmdSetPosY", NC_SET_POS_Y},
    {"CmdSetPosZ", NC_SET_POS_Z},
    {"CmdImport", NC_IMPORT},
    {"CmdSetWADepth", NC_SET_WA_DEPTH},
    {"CmdLaserOn", NC_LASER_ON},
    {"CmdLaserOff", NC_LASER_OFF},
    {"CmdGetCardInp", NC_GET_CARD_INP},
    {"CmdGetCardInpVal", NC_GET_CARD_INP_VAL},
    {"CmdGetCardInpCaps", NC_GET_CARD_INP_CAPS},
    {"CmdSetCardOutpVal", NC_SET_CARD_OUTP_VAL},
    {"CmdSetCardOutpMask", NC_SET_CARD_OUTP_MASK},
    {"CmdSetCardOutp", NC_SET_CARD_OUTP},
    {"CmdGetPosX", NC_GET_POS_X},
    {"CmdGetPosY", NC_GET_POS_Y},
    {"CmdGetPosZ", NC_GET_POS_Z},
    {"CmdGetSizeX", NC_GET_SIZE_X},
    {"CmdGetSizeY", NC_GET_SIZE_Y},
    {"CmdGetSizeZ", NC_GET_SIZE_Z},
    {"CmdAxisMotion", NC_AXIS_MOTION},
    {"CmdSetAxisSpeed", NC_SET_AXIS_SPEED},
    {"CmdHasDefaultCfg", NC_HAS_DEFAULT_CFG},
    {"CmdGetType", NC_GET_TYPE},
    {"CmdAutoArr", NC_AUTO_ARR},
    {"CmdSetEAX", NC_SET_EAX},
    {"CmdSetEAY", NC_SET_EAY},
    {"CmdSetEAZ", NC_SET_EAZ},
    {"CmdSetEAWidth", NC_SET_EA_WIDTH},
    {"CmdSetEAHeight", NC_SET_EA_HEIGHT},
    {"CmdSetEADepth", NC_SET_EA_DEPTH},
    {"CmdDeleteAllEnt", NC_DELETE_ALL_ENT},
    {"CmdSetPilotMode", NC_SET_PILOT_MODE},
    {"CmdSetPilotLoop", NC_SET_PILOT_LOOP},
    {"CmdLoadPenPrj", NC_LOAD_PEN_PRJ},
    {"CmdZoomWA", NC_ZOOM_WA},
    {"CmdSetZoom", NC_SET_ZOOM},
    {"CmdSwitchView", NC_SWITCH_VIEW},
    {"CmdSetViewCol", NC_SET_VIEW_COL},
    {"CmdSetWACol", NC_SET_WA_COL},
    {"CmdSetEACol", NC_SET_EA_COL},
    {"CmdImport3D", NC_IMPORT3_D},
    {"CmdReslice", NC_RESLICE},
    {"CmdShowSlice", NC_SHOW_SLICE},
    {"CmdLockDrawArea", NC_LOCK_DRAW_AREA},
    {"CmdMarkSlice", NC_MARK_SLICE},
    {"CmdSetResCallback", NC_SET_RES_CALLBACK},
    {"CmdAxisRef", NC_AXIS_REF},
    {"CmdLoadProcPrj", NC_LOAD_PROC_PRJ},
    {"CmdGetElemNum", NC_GET_ELEM_NUM},
    {"CmdSelOutMtx", NC_SEL_OUT_MTX},
    {"CmdResetOutMtx", NC_RESET_OUT_MTX},
    {"CmdSelPrj", NC_SEL_PRJ},
    {"CmdGetPrjName", NC_GET_PRJ_NAME},
    {"CmdGetPrjPath", NC_GET_PRJ_PATH},
    {"CmdGetScaleX", NC_GET_SCALE_X},
    {"CmdGetScaleY", NC_GET_SCALE_Y},
    {"CmdGetScaleZ", NC_GET_SCALE_Z},
    {"CmdLoadProcInitPrj", NC_LOAD_PROC_INIT_PRJ},
    {"CmdGetEstMarkTime", NC_GET_EST_MARK_TIME},
    {"CmdLoadProcExitPrj", NC_LOAD_PROC_EXIT_PRJ},
    {"CmdSavePrj", NC_SAVE_PRJ},
    {"CmdSavePenPrj", NC_SAVE_PEN_PRJ},
    {"CmdGetElemFlags", NC_GET_ELEM_FLAGS},
    {"CmdSetElemFlags", NC_SET_ELEM_FLAGS},
    {"CmdLoadHWPrj", NC_LOAD_HW_PRJ},
    {"CmdLoadPLPrj", NC_LOAD_PL_PRJ},
    {"CmdHaltMark", NC_HALT_MARK},
    {"CmdImportSilent", NC_IMPORT_SILENT},
    {"CmdImport3DSilent", NC_IMPORT3_D_SILENT},
    {"CmdAddImport", NC_ADD_IMPORT},
    {"CmdAddImport3D", NC_ADD_IMPORT3_D},
    {"CmdSetCardOutpStr", NC_SET_CARD_OUTP_STR},
    {"CmdSetCardOutpStrLen", NC_SET_CARD_OUTP_STR_LEN},
    {"CmdGetKind", NC_GET_KIND},
    {"CmdGetPholdRight", NC_GET_PHOLD_RIGHT},
    {"CmdSelAxis", NC_SEL_AXIS},
    {"CmdGetAxisPos", NC_GET_AXIS_POS},
    {"CmdGetAxisRef", NC_GET_AXIS_REF},
    {"CmdGetAxisVers", NC_GET_AXIS_VERS},
    {"CmdGetAPIVers", NC_GET_API_VERS},
    {"CmdGetHeadVers", NC_GET_HEAD_VERS},
    {"CmdSetParts", NC_SET_PARTS},
    {"CmdGetPholdLeft", NC_GET_PHOLD_LEFT},
    {"CmdGetEAX", NC_GET_EAX},
    {"CmdGetEAY", NC_GET_EAY},
    {"CmdGetEAZ", NC_GET_EAZ},
    {"CmdGetEAWidth", NC_GET_EA_WIDTH},
    {"CmdGetEAHeight", NC_GET_EA_HEIGHT},
    {"CmdGetEADepth", NC_GET_EA_DEPTH},
    {"CmdGetWAX", NC_GET_WAX},
    {"CmdGetWAY", NC_GET_WAY},
    {"CmdGetWAZ", NC_GET_WAZ},
    {"CmdGetWAWidth", NC_GET_WA_WIDTH},
    {"CmdGetWAHeight", NC_GET_WA_HEIGHT},
    {"CmdGetWADepth", NC_GET_WA_DEPTH},
    {"CmdDlgPen", NC_DLG_PEN},
    {"CmdGetToolbar", NC_GET_TOOLBAR},
    {"CmdClrElems", NC_CLR_ELEMS},
    {"CmdGetHeadLaserType", NC_GET_HEAD_LASER_TYPE},
    {"CmdSelectPen", NC_SELECT_PEN},
    {"CmdSavePLPrj", NC_SAVE_PL_PRJ},
    {"CmdLoadGeomPrj", NC_LOAD_GEOM_PRJ},
    {"CmdSetSizeX", NC_SET_SIZE_X},
    {"CmdSetSizeY", NC_SET_SIZE_Y},
    {"CmdSetSizeZ", NC_SET_SIZE_Z},
    {"CmdDuplicateEnt", NC_DUPLICATE_ENT},
    {"CmdMoveTopBot", NC_MOVE_TOP_BOT},
    {"CmdMoveUpDown", NC_MOVE_UP_DOWN},
    {"CmdReparent", NC_REPARENT},
    {"CmdFinalise", NC_FINALISE},
    {"CmdSetMaxParts", NC_SET_MAX_PARTS},
    {"CmdSetUIFlags", NC_SET_UI_FLAGS},
    {"CmdGetUIFlags", NC_GET_UI_FLAGS},
    {"CmdSetPenRep", NC_SET_PEN_REP},
    {"CmdGetPenRep", NC_GET_PEN_REP},
    {"CmdSetUserID", NC_SET_USER_ID},
    {"CmdGetUserID", NC_GET_USER_ID},
    {"CmdGetElemHeadFlags", NC_GET_ELEM_HEAD_FLAGS},
    {"CmdSetElemHeadFlags", NC_SET_ELEM_HEAD_FLAGS},
    {"CmdQueueCharIO2", NC_QUEUE_CHAR_IO2},
    {"CmdQueueCharIO3", NC_QUEUE_CHAR_IO3},
    {"CmdQueueCharIO4", NC_QUEUE_CHAR_IO4},
    {"CmdQueueCharIO5", NC_QUEUE_CHAR_IO5},
    {"CmdQueueUniIO2", NC_QUEUE_UNI_IO2},
    {"CmdQueueUniIO3", NC_QUEUE_UNI_IO3},
    {"CmdQueueUniIO4", NC_QUEUE_UNI_IO4},
    {"CmdQueueUniIO5", NC_QUEUE_UNI_IO5},
    {"CmdGroupSelected", NC_GROUP_SELECTED},
    {"CmdUnGroupSelected", NC_UN_GROUP_SELECTED},
    {"CmdGetRotX", NC_GET_ROT_X},
    {"CmdGetRotY", NC_GET_ROT_Y},
    {"CmdGetRotZ", NC_GET_ROT_Z},
    {"CmdGetMachLocale", NC_GET_MACH_LOCALE},
    {"CmdGetToolbar2", NC_GET_TOOLBAR2},
    {"CmdSetLoopThickness", NC_SET_LOOP_THICKNESS},
    {"CmdSetLoopZOffsPerRep", NC_SET_LOOP_Z_OFFS_PER_REP},
    {"CmdSetSkipMarks", NC_SET_SKIP_MARKS},
    {"CmdSetSkipOffset", NC_SET_SKIP_OFFSET},
    {"CmdGetLoopRepeat", NC_GET_LOOP_REPEAT},
    {"CmdGetLoopThickness", NC_GET_LOOP_THICKNESS},
    {"CmdGetLoopZOffsPerRep", NC_GET_LOOP_Z_OFFS_PER_REP},
    {"CmdGetSkipMarks", NC_GET_SKIP_MARKS},
    {"CmdGetSkipOffset", NC_GET_SKIP_OFFSET},
    {"CmdSetCallbackLMouseDown", NC_SET_CALLBACK_L_MOUSE_DOWN},
    {"CmdSetCallbackLMouseUp", NC_SET_CALLBACK_L_MOUSE_UP},
    {"CmdSetSelEntInhib", NC_SET_SEL_ENT_INHIB},
    {"CmdSetCallbackElemParam", NC_SET_CALLBACK_ELEM_PARAM},
    {"CmdGetUNDOStepNum", NC_GET_UNDO_STEP_NUM},
    {"CmdGetREDOStepNum", NC_GET_REDO_STEP_NUM},
    {"CmdSetResCallback2", NC_SET_RES_CALLBACK2},
    {"CmdGroupCollSelected", NC_GROUP_COLL_SELECTED},
    {"CmdGroupExpSelected", NC_GROUP_EXP_SELECTED},
    {"CmdSplitGroupSelected", NC_SPLIT_GROUP_SELECTED},
    {"CmdSliceGroupSelected", NC_SLICE_GROUP_SELECTED},
    {"CmdSetHomePosX", NC_SET_HOME_POS_X},
    {"CmdSetHomePosY", NC_SET_HOME_POS_Y},
    {"CmdSetHomePosZ", NC_SET_HOME_POS_Z},
    {"CmdGetHomePosX", NC_GET_HOME_POS_X},
    {"CmdGetHomePosY", NC_GET_HOME_POS_Y},
    {"CmdGetHomePosZ", NC_GET_HOME_POS_Z},
    {"CmdSetHeadFlags", NC_SET_HEAD_FLAGS},
    {"CmdGetHeadFlags", NC_GET_HEAD_FLAGS},
    {"CmdSetEntMtx", NC_SET_ENT_MTX},
    {"CmdGetEntMtx", NC_GET_ENT_MTX},
};

// The version a host reads with "CmdGetAPIVers".
constexpr int kInterfaceVersion = 800022;

// Makes buildCommandTable run its body once, also when several threads send their first command
// together.
std::once_flag tableOnce;
// Null until the table is complete, and lookups then answer 0. As a plain pointer it has no
// destructor at exit, so a late call does not meet a destroyed map.
std::unordered_map<std::string, int> *nameTable = nullptr;
// Indexed by command number; a number without a row keeps null. buildCommandTable writes here
// without a range check, so NC_LAST_NUMBER must be at least the highest number in kCommandNames.
const char *numberNames[NC_LAST_NUMBER + 1] = {};

// One state for all callers, not one per thread. Its values outlast a call: a head selected in one
// list still applies in the next.
namedCommandState state;

// The dispatcher lock: held by one thread for a whole command list.
std::recursive_mutex dispatchMutex;
// The thread that holds dispatchMutex, or the default id when nobody does. The lock's constructor
// compares it with the thread being served, which the mutex itself could not tell.
std::atomic<std::thread::id> dispatchOwner{};
// How many locks this thread has nested. Guests are not counted, so 0 means that this thread does
// not hold the mutex.
thread_local int dispatchDepth = 0;

// False as long as there is no init data; the event thread then takes the polling wait in
// dispatcherLock instead of a plain lock.
bool everyCallerIsGuiThread() { return engineInitPtr && engineInitPtr->customWxThread; }

// The commands that only set or read the dispatcher's own state, and the
// registration of the host's result callbacks.
bool runStateCommand(int number, valueSlot value, int *rc) {
    namedCommandState &s = state;
    // A refused value returns from inside its case with rc set; the cases that break share the
    // RUVO_OK behind the switch.
    switch (number) {
        case NC_SEL_HEAD: {
            const int head = slotInt(value);
            // Heads 0 to 8 pass. The port commands cast the kept number to unsigned, so a stored
            // -1 would reach the card calls as a huge head number. A refused number leaves the
            // earlier selection in place.
            if (head < 0 || head > 8) {
                *rc = RUVO_ERROR_INVALID_INPUT;
                return true;
            }
            s.commandHead = head;
            break;
        }
        // Width and height are kept as sent, without a range check; captureView hands them to the
        // canvas when CmdCaptureView runs.
        case NC_CAPTURE_VIEW_WIDTH:
            s.captureWidth = slotInt(value);
            break;
        case NC_CAPTURE_VIEW_HEIGHT:
            s.captureHeight = slotInt(value);
            break;
        case NC_CAPTURE_VIEW_PATH:
            // A null pointer is refused and the earlier path stays. An empty text is accepted
            // here, but captureView then answers RUVO_ERROR_WRITE_FILE.
            if (!slotPointer<const char>(value)) {
                *rc = RUVO_ERROR_INVALID_INPUT;
                return true;
            }
            s.capturePath = slotAscii(value);
            break;
        case NC_SET_CARD_OUTP_VAL:
            s.cardOutputValue = slotInt(value);
            break;
        case NC_SET_CARD_OUTP_MASK:
            s.cardOutputMask = slotInt(value);
            break;
        case NC_SET_CARD_OUTP_STR_LEN: {
            // The text length stays within 0-200 whatever the host sends.
            const int length = slotInt(value);
            // The clamped length is stored even when the command fails: 250 leaves 200 and -3
            // leaves 0, both with RUVO_ERROR_INVALID_INPUT. writeOutput relies on the upper bound,
            // as it copies this many bytes into the record.
            s.cardOutputTextLength = std::clamp(length, 0, CARD_OUTPUT_TEXT_SIZE);
            if (length < 0 || length > CARD_OUTPUT_TEXT_SIZE) {
                *rc = RUVO_ERROR_INVALID_INPUT;
                return true;
            }
            break;
        }
        case NC_SET_CARD_OUTP_STR: {
            const char *text = slotPointer<const char>(value);
            if (!text) {
                *rc = RUVO_ERROR_INVALID_INPUT;
                return true;
            }
            // Clearing the whole field first keeps the tail of a longer earlier text from being
            // sent after a shorter one.
            std::memset(s.cardOutputText, 0, sizeof s.cardOutputText);
            // The length set earlier limits the copy, so CmdSetCardOutpStrLen must come before the
            // text: with 5, "ABCDEFG" is kept as "ABCDE", and with 0 nothing is kept. The copy
            // also ends at a zero byte, yet writeOutput sends the set length: "AB" with 5 goes out
            // as two letters and three zero bytes.
            const size_t length = strnlen(text, static_cast<size_t>(s.cardOutputTextLength));
            std::memcpy(s.cardOutputText, text, length);
            break;
        }
        // Hands out what the last successful CmdGetCardInp stored; the card is not read here.
        case NC_GET_CARD_INP_VAL: {
            int *out = slotPointer<int>(value);
            if (!out) {
                *rc = RUVO_ERROR_INVALID_INPUT;
                return true;
            }
            *out = s.cardInputValue;
            break;
        }
        // The slot carries a function pointer, and an empty slot passes nullptr on. The
        // registration's own code is the answer, so both callback cases return before the common
        // RUVO_OK.
        case NC_SET_RES_CALLBACK:
            *rc = setResultCallback(slotPointer<void>(value) ? reinterpret_cast<resultCallback>(value) : nullptr);
            return true;
        case NC_SET_RES_CALLBACK2:
            *rc = setResultCallback2(slotPointer<void>(value) ? reinterpret_cast<resultCallback2>(value) : nullptr);
            return true;
        case NC_GET_API_VERS: {
            int *out = slotPointer<int>(value);
            if (!out) {
                *rc = RUVO_ERROR_INVALID_INPUT;
                return true;
            }
            *out = kInterfaceVersion;
            break;
        }
        // rc stays untouched for a number that is not handled here, and runNamedCommand asks the
        // next family.
        default:
            return false;
    }
    *rc = RUVO_OK;
    return true;
}

// Runs the pairs one by one and stops at the first failure; what earlier commands did is not
// undone. The count includes the failing command: with three pairs and an unknown second name it
// ends at 2, and the third is not read.
int execList(int *count, va_list pairs) {
    // Takes the count when the host passes no counter, so the loop needs no null check.
    int ignored = 0;
    int *counter = count ? count : &ignored;
    *counter = 0;
    // Must come before the first lookup, as findCommandNumber knows no name without the table.
    buildCommandTable();
    // Held until the function returns, so another thread's list cannot change the shared state
    // between a setter and the command that uses it.
    dispatcherLock hold;
    // Reaching the limit is no error: the count then equals NAMED_COMMAND_MAX_PER_CALL and the
    // answer is RUVO_OK.
    for (int i = 0; i < NAMED_COMMAND_MAX_PER_CALL; ++i) {
        const char *name = va_arg(pairs, const char *);
        // The null name ends the list and has no value behind it. A host must pass a null pointer,
        // since a plain 0 travels through variable arguments as an int.
        if (!name) return RUVO_OK;
        ++*counter;
        const int number = findCommandNumber(name);
        if (number == 0) {
            // The name comes from the host and can have any length, so the log takes at most 100
            // characters of it.
            writeLog(5, "Named command \"%.100s\" is unknown", name);
            return RUVO_ERROR_INVALID_INPUT;
        }
        // Every name needs a value behind it, even CmdStopMark, which ignores it. If a host left
        // one out, the next name would be taken as the value and the rest of the list would shift.
        const valueSlot value = SKRV_VALUE_SLOT(pairs);
        const int rc = runNamedCommand(number, value);
        if (rc != RUVO_OK) {
            writeLog(3, "Named command %s: %d", name, rc);
            return rc;
        }
    }
    // The rest of the list is not looked at.
    return RUVO_OK;
}

}  // namespace

// Gives the live state, not a copy. Work passed to the relay should take its values along, as
// captureView does with path, width and height.
namedCommandState &commandState() { return state; }

// Checks the kept element against the tree before handing it out, since it may have been deleted
// after it was selected. Without a project or root group it counts as gone.
entityBase *currentCommandElement() {
    entityBase *element = state.commandElement;
    if (!element) return nullptr;
    entityGroup *root = projectDataPtr ? projectDataPtr->rootGroup : nullptr;
    bool valid = false;
    if (root) {
        if (element == root) {
            valid = true;
        } else {
            // The tree must not change while it is searched.
            ruvoMutexLocker lock(projectDataPtr->entityMutex);
            // The kept pointer is compared but not dereferenced, as it may point to freed memory.
            // Both uid and address must match: a new element at the old address has another uid,
            // and another object with the same uid has another address.
            valid = root->findByUid(state.commandElementUid, false) == element;
        }
    }
    if (!valid) {
        // Logged before the clearing, which sets the uid to 0.
        writeLog(3, "Named commands: the command element %u is gone", state.commandElementUid);
        setCommandElement(nullptr);
    }
    return valid ? element : nullptr;
}

// The uid is copied while the element is alive, so that currentCommandElement can search for it
// later without touching the pointer. Null clears both.
void setCommandElement(entityBase *element) {
    state.commandElement = element;
    state.commandElementUid = element ? element->uid : 0;
}

// New project, loads, imports and the emptying of the tree refuse with RUVO_ERROR_BUSY while this
// is true. An installed isMarkingActive gives the whole answer. Otherwise the switcher is asked
// first, unless a hasMarkingEngine service is installed, and then the run state.
bool isMarkingBusy() {
    if (commandServices.isMarkingActive) return commandServices.isMarkingActive();
    // What a host reads as a run going on: also a run it asked for that has
    // not started yet, and a mark dialog while it marks.
    if (DrawCanvasSwitcher *switcher = switcherPtr)
        if (!commandServices.hasMarkingEngine && switcher->isMarkingFinished() == 0) return true;
    return isMarkingRunActive();
}

// The port commands ask this before they use the card. As an installed service may answer without
// dataProcessingPtr being set, writeOutput tests that pointer as well.
bool markingEngineExists() {
    if (commandServices.hasMarkingEngine) return commandServices.hasMarkingEngine();
    return dataProcessingPtr != nullptr;
}

void buildCommandTable() {
    // A second thread waits here until the table is complete. If the body throws, the flag stays
    // unset and the next call tries again.
    std::call_once(tableOnce, [] {
        auto *table = new std::unordered_map<std::string, int>();
        table->reserve(sizeof kCommandNames / sizeof kCommandNames[0]);
        for (const commandNameRow &row : kCommandNames) {
            // For a name listed twice emplace keeps the first row, whereas numberNames keeps the
            // last name of a number.
            table->emplace(row.name, row.number);
            numberNames[row.number] = row.name;
        }
        installElementCanvasCommands(canvasCommandRelay());
        // Set last, so an exception further up leaves the pointer null and lookups do not see a
        // partly filled table.
        nameTable = table;
    });
}

// The match is exact, including upper and lower case. 0 means unknown, so no command may have that
// number.
int findCommandNumber(const char *name) {
    if (!name || !nameTable) return 0;
    auto it = nameTable->find(name);
    return it == nameTable->end() ? 0 : it->second;
}

// Gives the static rows in their written order, whether or not the lookup table has been built;
// count may be null.
const commandNameRow *commandNameTable(size_t *count) {
    if (count) *count = sizeof kCommandNames / sizeof kCommandNames[0];
    return kCommandNames;
}

// Counts the distinct names, and is 0 before buildCommandTable has run.
int commandTableSize() { return nameTable ? static_cast<int>(nameTable->size()) : 0; }

// The range check guards the array. Null also comes back for a number without a name, and for
// every number before the table is built.
const char *commandName(int number) { return number > 0 && number <= NC_LAST_NUMBER ? numberNames[number] : nullptr; }

int runNamedCommand(int number, valueSlot value) {
    // No user rights here: a host acts with its own authority (see
    // commandRights.h); its user-interface ids run as the menu commands do.
    int rc = RUVO_OK;
    // The first family that returns true ends the chain, so a number known to two of them goes to
    // the earlier one. rc counts only after a true: runHostNamedCommand, for one, sets it to
    // RUVO_OK before it knows whether the number is its own.
    if (runElementCommand(number, value, &rc)) return rc;
    if (runStateCommand(number, value, &rc)) return rc;
    if (runMarkingControlCommand(number, value, &rc)) return rc;
    if (runUndoCommand(number, value, &rc)) return rc;
    if (runViewCommand(number, value, &rc)) return rc;
    if (runPenDialogCommand(number, value, &rc)) return rc;
    if (runEditNamedCommand(number, value, &rc)) return rc;
    if (runProjectNamedCommand(number, value, &rc)) return rc;
    if (runHostNamedCommand(number, value, &rc)) return rc;
    if (runDeviceNamedCommand(number, value, &rc)) return rc;
    if (runPortNamedCommand(number, value, &rc)) return rc;
    if (runAxisNamedCommand(number, value, &rc)) return rc;
    if (runAreaNamedCommand(number, value, &rc)) return rc;
    return answerNotSupported(number);
}

bool runMarkingControlCommand(int number, valueSlot value, int *rc) {
    DrawCanvasSwitcher *switcher = switcherPtr;
    *rc = RUVO_OK;
    switch (number) {
        case NC_STOP_MARK:
            // Without a switcher this does nothing and still answers RUVO_OK; the halt and valid
            // pilot settings do the same.
            if (switcher) switcher->stopMarking();
            return true;
        case NC_HALT_MARK:
            if (switcher) switcher->haltMarking(slotInt(value) != 0);
            return true;
        case NC_SET_PILOT_MODE: {
            const char *text = slotPointer<const char>(value);
            static const struct {
                const char *name;
                int mode;
            } modes[] = {{"PrjOutline", 1}, {"ElemOutline", 2}, {"ElemShape", 3}};
            *rc = RUVO_ERROR_INVALID_INPUT;
            // The error set above stands until a name matches exactly, so a null, unknown or
            // differently cased text is refused. "ElemOutline" selects mode 2.
            for (const auto &m : modes)
                if (text && std::strcmp(text, m.name) == 0) {
                    if (switcher) switcher->setPilotMode(m.mode);
                    *rc = RUVO_OK;
                }
            return true;
        }
        case NC_SET_PILOT_LOOP:
            // Checked before the switcher, so 0 or a negative count is refused even when there is
            // nothing to set it on.
            if (slotInt(value) < 1) {
                *rc = RUVO_ERROR_INVALID_INPUT;
            } else if (switcher) {
                switcher->setPilotLoops(slotInt(value));
            }
            return true;
        default:
            return false;
    }
}

int answerNotSupported(int number) {
    // Its part of the engine is not there yet: a clear answer, never a hang.
    const char *name = commandName(number);
    writeLog(5, "Named command %s is not supported yet", name ? name : "?");
    return RUVO_ERROR_NOT_SUPPORTED;
}

// Takes the lock in one of three ways: as a guest without locking, by polling on the event thread,
// or by a plain lock, which also serves nested calls of the holder.
dispatcherLock::dispatcherLock() {
    const std::thread::id self = std::this_thread::get_id();
    const std::thread::id served = commandRelay::servedThread();
    // Thread A holds the lock and waits for work it gave to the relay; if that work sends commands
    // itself, locking here would wait for A while A waits for this thread. The pass is given when
    // the served thread is the present holder and this thread holds no lock of its own.
    if (dispatchDepth == 0 && served != std::thread::id() && served != self && dispatchOwner.load() == served) {
        // Running a command for the holder, which waits for it.
        guest = true;
        return;
    }
    if (dispatchDepth == 0 && !everyCallerIsGuiThread() && isEngineEventThread()) {
        // The holder may be waiting for this very thread.
        while (!dispatchMutex.try_lock()) {
            // Runs what the holder has queued, so that it can finish its list and release the
            // mutex. Commands sent by that work enter as guests.
            canvasCommandRelay().runQueued();
            ruvo_util_thread_sleep(1);
        }
    } else {
        // A nested call gets through at once because the mutex is recursive.
        dispatchMutex.lock();
    }
    ++dispatchDepth;
    // Written after the mutex is taken, so that the id names the real holder; a nested lock stores
    // the same id again.
    dispatchOwner.store(self);
}

dispatcherLock::~dispatcherLock() {
    // A guest took neither mutex nor depth, so it has nothing to give back.
    if (guest) return;
    // The owner is cleared at the outermost level and before the unlock. Done afterwards, it could
    // wipe out the id of the next holder.
    if (--dispatchDepth == 0) dispatchOwner.store(std::thread::id());
    dispatchMutex.unlock();
}

// The variadic entry point comes through here too, so both run the list inside guardedCall.
int skrv_exec_cmds_list(int *count, va_list pairs) {
    return guardedCall([&] { return execList(count, pairs); });
}

int skrv_exec_cmds(int *count, ...) {
    va_list pairs;
    va_start(pairs, count);
    const int rc = skrv_exec_cmds_list(count, pairs);
    // The callee has read from pairs, which leaves its value indeterminate here; it may be ended
    // but not read again.
    va_end(pairs);
    return rc;
}
