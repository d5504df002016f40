// The engine's process-wide record pointer and the message-box switch, which
// every part of the engine reads (the record type is the settings').
#include "model/engine_init_data.h"

engineInitData *engineInitPtr = nullptr;

bool isMessageBoxEnabled(const engineInitData *rec) { return !rec || (rec->showUI & SHOWUI_MESSAGE_BOXES) != 0; }
