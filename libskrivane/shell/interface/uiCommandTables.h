// The stable user-interface ids a host names the engine's menu, canvas and
// plug-in tool functions by, and the internal commands behind them.
#pragma once

#include <cstdint>

struct uiCommandPair {
    int externalId;
    int commandId;
};

struct pluginToolCommand {
    int32_t externalId;
    char libraryName[32];
};

// Menu commands, ascending by external id.
extern const uiCommandPair uiCommandMap[];
extern const int uiCommandMapSize;
// Canvas commands of the 2-D view; ends with a zero pair.
extern const uiCommandPair canvasToolCommandTable[];
// Element plug-in tools; ends with a zero id.
extern const pluginToolCommand pluginToolCommandTable[];

// The menu command of an external id, 0 when it has none.
int findMenuCommand(int externalId);
// The canvas command of an external id, 0 when it has none.
int findCanvasCommand(int externalId);
// The smallest external id whose menu command is commandId, 0 when none.
int findExternalId(int commandId);
