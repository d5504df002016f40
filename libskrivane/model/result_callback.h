// Result events to the host: one registered callback of either kind; every
// event is written to the debug log and forwarded in the caller's thread.
#pragma once

#include "skrivane.h"

class entityGroup;

typedef skrv_result_callback resultCallback;
typedef skrv_result_callback2 resultCallback2;

// Registers fn (null clears); 16 while a resultCallback2 is registered, else 1.
int setResultCallback(resultCallback fn);
// Registers fn (null clears); 16 while a resultCallback is registered, else 1.
int setResultCallback2(resultCallback2 fn);
// Either callback is registered.
bool hasResultCallback();
// Logs and forwards one event to the registered callback; nothing without one.
void callResultCallback(int event, int a, int b, int c, int d, double e, void *p);

// The host's switch for per-element parameter reports of groups.
void setElementParameterReports(bool on);
bool elementParameterReportsOn();
// One event per child of group (uid as b, the child's field named by the
// event code as c, or value for codes that name no field); nothing while the
// switch is off or the group is null.
void callResultCallbackForGroup(int event, entityGroup *group, int value, double e);
