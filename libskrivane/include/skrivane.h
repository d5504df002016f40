/* The exported interface of the engine library libskrivane. A host loads the
 * library, starts it with skrv_init_if, drives it, and ends it with
 * skrv_exit_if. Every function returns a RUVO_ERROR code unless it says
 * otherwise; no exception leaves the library. The engine frees nothing that
 * a host hands in (windows, callbacks, user data, texts are copied).
 * docs/host-interface.md is the reference: every start key, named command,
 * element kind with its keys, pen key and user-interface id. */
#ifndef SKRIVANE_H
#define SKRIVANE_H

#include <stdarg.h>

#include "ruvo_error.h"

#ifdef __cplusplus
#define SKRV_API extern "C" __attribute__((visibility("default")))
#else
#define SKRV_API __attribute__((visibility("default")))
#endif

/* The host's result callbacks: (event, a, b, c, d, e) and the same with two
 * pointers. They may be called from any engine thread. */
typedef void (*skrv_result_callback)(int event, int a, int b, int c, int d, double e);
typedef void (*skrv_result_callback2)(int event, int a, int b, int c, int d, double e, void *p1, void *p2);

/* The host's busy callback: (user data, 1) when a mark run starts, 0 at its end. */
typedef void (*skrv_busy_callback)(void *data, int busy);

/* Event codes of the result callbacks (arguments a, b, c, d, e, p1). */
#define SKRV_EVENT_RUN_RESULT 1        /* a: result of a marking run (24: its elements gave nothing to mark) */
#define SKRV_EVENT_ELEMENT_DONE 2      /* a: result, b: running count */
#define SKRV_EVENT_INPUTS 3            /* b: input flag, c: its value, d: head */
#define SKRV_EVENT_DEVICE_VALUE 4      /* b: device, c: state word, e: value */
#define SKRV_EVENT_RUN_STOPPED 5       /* a: result after a stop request */
#define SKRV_EVENT_AXIS_POSITION 6     /* b: controller + 2, c: axis, d: state, e: mm */
#define SKRV_EVENT_SLICE_LIST_DONE 7   /* b: running count */
#define SKRV_EVENT_PARTS 8             /* b: parts counter */
#define SKRV_EVENT_PROGRESS 9          /* b: percent, 0 when idle */
#define SKRV_EVENT_SELECTION 10        /* b: uid of the selected element, 0 for none */
#define SKRV_EVENT_CLICK 11            /* a left click in drawing mode */
#define SKRV_EVENT_ELEMENT_CREATED 12  /* b: uid */
#define SKRV_EVENT_ELEMENT_EDITED 13   /* b: uid */
#define SKRV_EVENT_EDIT_ENDED 14       /* b: uid of the first selected element */
#define SKRV_EVENT_DUPLICATED 15       /* b: uid of the copy */
#define SKRV_EVENT_PENS_APPLIED 16     /* b: 1 */
#define SKRV_EVENT_PROJECT_SETTINGS 17 /* b: 1 accepted, 0 cancelled */
#define SKRV_EVENT_MACHINE_SETTINGS 18 /* b: 1 accepted, 0 cancelled */
#define SKRV_EVENT_PROJECT_RESET 19    /* b: 1 */
#define SKRV_EVENT_PROJECT_LOADED 20   /* a: load result */
#define SKRV_EVENT_RUN_ENDED 21        /* a: 1 dialog closed, 3 no devices, 11 no memory */
#define SKRV_EVENT_MOUSE_DOWN 22       /* c, d, e: X, Y, Z in micrometres */
#define SKRV_EVENT_MOUSE_UP 23         /* c, d, e: X, Y, Z in micrometres */
#define SKRV_EVENT_RUN_STARTED 24      /* a marking run or the pilot loop starts */
#define SKRV_EVENT_GEOMETRY_READY 25   /* b: uid, c: points, p1: the drvx_point array */
#define SKRV_EVENT_ELEMENT_DELETED 26  /* b: uid */
#define SKRV_EVENT_ELEMENT_CHANGED 27  /* b: uid */
#define SKRV_EVENT_ELEMENT_NEW 28      /* b: uid */
#define SKRV_EVENT_PLUGIN_REFRESH 29   /* b: uid, c: UI-parameter id, d: 1 start, 2 end */
#define SKRV_EVENT_DATA_SENT 30        /* a: result, b: send mode */
#define SKRV_EVENT_UNDO_STEP 31        /* b: name length, p1: name in UTF-8 */
#define SKRV_EVENT_REDO_STEP 32        /* b: name length, p1: name in UTF-8 */
#define SKRV_EVENT_ENGINE_STARTED 33   /* a: start-up result, b: 0 no window shown (none built, the own frame kept
                                        * hidden, or a failed start that ended the engine's thread), 1 own frame,
                                        * 2 built into the host */
#define SKRV_EVENT_ENGINE_ENDED 34     /* a: 1; the engine's frame was closed, call skrv_exit_if */

/* Key/value lists: every value takes one 8-byte slot; an integer is read from its low 32 bits, so int literals
 * are right on the 64-bit platforms served (x86-64, AArch64 Linux); end each list with NULL, not 0. */

/* Start keys (each followed by one 8-byte value; at most 50 pairs, NULL ends):
 *   int: "InitShowUI" (default 255), "InitShowUI2", "InitShowUI3", "InitIntFlags",
 *        "InitCustomOperation", "InitDisableUndo", "InitPostDefault", "InitIsPlugin",
 *        "InitWAX", "InitWAY", "InitWAZ", "InitWAWidth", "InitWAHeight", "InitWADepth",
 *        "InitGridWidth", "InitGridHeight"
 *   byte switch: "InitDebugLog", "InitNoPlugins", "InitNoElements"; "InitCustomWXThread"
 *        only as the first key of skrv_init_if, which then stores it and does nothing else
 *   ASCII text: "InitProjFilePath", "InitCorrFilePath", "InitAppName", "InitAppVersion",
 *        "InitOEMFilePath", "InitMachineLocale", "InitIfHead0" .. "InitIfHead8",
 *        "InitInhibElem", "InitHideElem" (repeatable), "InitDefSettingsFile",
 *        "InitMachineSettingsFile"
 *   pointer: "InitCustomParent" (wxWindow*), "InitSetHWND" (GtkWidget* container),
 *        "InitBusyCB" (skrv_busy_callback), "InitBusyCBData", "SplashScreen" (wxWindow*),
 *        "InitCustomTool", "wxApp" (wxApp*), "InitSetwxMenuBar" (wxMenuBar*),
 *        "InitCustomElemPanel", "InitResCallback" (skrv_result_callback),
 *        "InitResCallback2" (skrv_result_callback2; registered before start-up so that
 *        the host sees SKRV_EVENT_ENGINE_STARTED; 16 while the other kind is set) */

/* Starts the engine with (ASCII key, 8-byte value) pairs ended by NULL; *count receives the keys read
 * (closing NULL included, or the 1-based position of an unknown key). 1, 7, 9, 11, 16 or a start-up code;
 * 12 (count 0, nothing changed, no start event) while a started engine runs: call skrv_exit_if first. */
SKRV_API int skrv_init_if(int *count, ...);
/* skrv_init_if with a prepared argument list (no "InitCustomWXThread" shortcut). Same codes. */
SKRV_API int skrv_init_if_list(int *count, va_list args);
/* Ends the engine, waits for its own GUI thread and releases everything it holds; safe when not
 * started. A marking run is stopped, not waited for. A call of this interface that another thread makes
 * while the exit runs waits for its end and answers as after the exit. Always 1. */
SKRV_API int skrv_exit_if(void);
/* 1 while the engine's event loop runs (own thread or wxWidgets host) or a host-window start is up, else 0. */
SKRV_API int skrv_is_active(void);

/* User rights: named commands and the key/value element and pen operations check none; a host acts with its own
 * authority (it runs inside the engine's process), and one that serves an operator checks that operator's rights
 * itself. User-interface ids run as the menu commands they name, with their rights (8 without them). */

/* Named commands, (ASCII name, one 8-byte value) pairs ended by NULL; at most 50 run. 1, or the failing one's code. */
SKRV_API int skrv_exec_cmds(int *count, ...);
/* skrv_exec_cmds with a prepared list; *count: position of the last command looked at. Same codes. */
SKRV_API int skrv_exec_cmds_list(int *count, va_list pairs);

/* Element names and uids: 1, 7 for no such element (or past the end of a list), 16 for bad input. */
/* The 8-bit name of the element with that uid into buffer (zero-terminated, at most size bytes). */
SKRV_API int skrv_get_element_name(int uid, char *buffer, int size);
/* The UTF-8 name of the element with that uid into buffer (whole characters only). */
SKRV_API int skrv_get_element_name_utf8(int uid, char *buffer, int size);
/* Names the element with the first length bytes of name, read as 8-bit text; the engine keeps a copy. */
SKRV_API int skrv_set_element_name(int uid, const char *name, int length);
/* Names the element with the first length bytes of name, read as UTF-8; the engine keeps a copy. */
SKRV_API int skrv_set_element_name_utf8(int uid, const char *name, int length);
/* The 8-bit name of the element at index (from 0) of the project's depth-first list. */
SKRV_API int skrv_list_element_names(int index, char *buffer, int size);
/* The UTF-8 name of the element at index of the project's depth-first list. */
SKRV_API int skrv_list_element_names_utf8(int index, char *buffer, int size);
/* The uid of the first element (depth-first) named exactly as the 8-bit text name. */
SKRV_API int skrv_get_element_uid(const char *name, int *uid);
/* The uid of the first element (depth-first) named exactly as the UTF-8 text name. */
SKRV_API int skrv_get_element_uid_utf8(const char *name, int *uid);
/* The uid of the element at index of the project's depth-first list. */
SKRV_API int skrv_list_element_uids(int index, int *uid);
/* The uid at index below a group, or among a primary element's sub-elements; 16 for other kinds or no parent. */
SKRV_API int skrv_list_element_subuids(int index, int parentUid, int *uid);

/* Key/value element operations: lists of (ASCII key, one 8-byte value) pairs ended by NULL, at most 50 keys. */
/* Creates an element: the list starts with the kind name ("PriCircle" ...) and the parent uid (0 or -1: the
 * project's root; any other uid must name an element, else 16 and nothing is made); *uid gets the new uid (0 on
 * failure). 1, 4, 11, 16 or the plug-in's code. */
SKRV_API int skrv_create_element(unsigned *uid, ...);
/* skrv_create_element with a prepared list (kind name, parent uid, pairs). Same codes. */
SKRV_API int skrv_create_element_list(unsigned *uid, va_list list);
/* Changes keys of the element with that uid; *count is 0 (the rectangle kind: key slots read). 1, 4, 16 or the plug-in's code. */
SKRV_API int skrv_modify_element(int uid, unsigned *count, ...);
/* skrv_modify_element with a prepared list. Same codes. */
SKRV_API int skrv_modify_element_list(int uid, unsigned *count, va_list list);
/* Reads keys of the element with that uid into the output pointers that follow them; *count is 0. The keys a
 * kind takes at creation read back (numbers into an int*, choice and text keys into a char buffer of 128 bytes
 * or the key's field, "Flags" as the whole flag word; the n-th "X", "Y", "Z" of one call is point n, a
 * barcode's second "X", "Y" its far corner); the serial-port element's modify keys read back the same way
 * ("SerialParams" into a block of 110 bytes, its texts into buffers of 1000 bytes); a scanner bitmap's
 * "ImgPath" into a buffer of 4096 bytes (empty before a picture is loaded); a legacy custom element's "SkpqFile"
 * as its plug-in's file name. 1, 4 or 16. */
SKRV_API int skrv_get_element_value(int uid, int *count, ...);
/* skrv_get_element_value with a prepared list. Same codes. */
SKRV_API int skrv_get_element_value_list(int uid, int *count, va_list list);

/* Pens: head 0 to 8 selects one of the nine pen lists, pen the index in it. */
/* Adds a pen to every list and applies the keys to the one of head; *penIndex gets its index, *count 0. 1, 11 or 16. */
SKRV_API int skrv_create_pen(int head, int *penIndex, int *count, ...);
/* skrv_create_pen with a prepared list. Same codes. */
SKRV_API int skrv_create_pen_list(unsigned head, int *penIndex, int *count, va_list list);
/* Applies the keys to an existing pen; *count 0. 1, or 16 (changes before a failing key stay). */
SKRV_API int skrv_modify_pen(int head, int pen, int *count, ...);
/* skrv_modify_pen with a prepared list. Same codes. */
SKRV_API int skrv_modify_pen_list(unsigned head, unsigned pen, int *count, va_list list);
/* The pen's name as 8-bit text into buffer (zero-terminated, at most size bytes). 1 or 16. */
SKRV_API int skrv_get_pen_name(unsigned head, unsigned pen, char *buffer, int size);
/* The pen's name as UTF-8 into buffer (whole characters, at most size bytes). 1 or 16. */
SKRV_API int skrv_get_pen_name_utf8(unsigned head, unsigned pen, char *buffer, int size);
/* One pen value by key into *out. 1, or 16 for a bad head, pen or key. */
SKRV_API int skrv_get_pen_value(unsigned head, unsigned pen, const char *key, int *out);

/* Runs a menu, canvas or plug-in tool function by its user-interface id, as its menu item or tool would
 * (docs/host-interface.md lists every id). Ids below 3000, canvas ids (10000-10999) and plug-in tool ids (11000
 * on) are posted and answer 1 at once. Ids 3000-9999 wait until the command has stored its result and answer it
 * (1 when it stores none): a command that opens the devices stores the opening's result, so Mark (3002) answers
 * while its dialog stays open; 12 while a mark command runs. 3003, 3004 and 3016 open the devices first and
 * answer 1 before the run begins; a silent mark (3016) asked for while one runs follows it. 8 (at once) while
 * user management is on and the logged-in user lacks the menu command's right; 16 for an unknown id, 24
 * without a running engine, 9 for Export as CLI (1103) while no slice group is selected (nothing is asked).
 * A command that opens a modal dialog does so also in a hidden engine and waits for a person. A command that
 * can do nothing says why to the user; of the waiting ids, Adjust projector (4007) without a projector window
 * and the firmware tool (4009) without a scanner card it serves answer 3, and 19 when the firmware tool is not
 * installed. Any thread. */
SKRV_API int skrv_exec_ui_cmd(int id);
/* skrv_exec_ui_cmd for the user-interface id of a menu command id: 1, or 16 when no id names it. */
SKRV_API int skrv_exec_ui_menu_fct(int menuId);

/* 0 while a marking run is active (from the user-interface id that asks for it until its result
 * event, SKRV_EVENT_RUN_RESULT, or SKRV_EVENT_RUN_ENDED when it could not start, has been sent), 1 when
 * it has finished, 255 without a marking engine, while the devices are still being opened for no run, or
 * when they could not be opened. Any thread. */
SKRV_API unsigned char skrv_is_marking_finished(void);

#endif
