/*
 * Translates between the ids a host uses and the engine's own command ids by linear search through
 * constant tables. The menu table is bounded by its size, the canvas and plug-in tables by a
 * closing zero row. Since 0 means not found in all three searches, no real row may use it on
 * either side.
 */
#include "shell/interface/uiCommandTables.h"

// The number given to a new row also decides how execUiCommand runs it: below 3000 it is posted,
// from 3000 to 9999 the host waits for the result, except for 3003, 3004 and 3016, which are
// posted too.
const uiCommandPair uiCommandMap[] = {
    {1001, 5002}, {1002, 5000}, {1003, 1003}, {1004, 5003}, {1005, 5004}, {1006, 5022}, {1007, 1001}, {1008, 1031},
    {1009, 1032}, {1010, 1002}, {1011, 1052}, {1012, 1061}, {1013, 1004}, {1014, 1068}, {1015, 1069}, {1016, 1066},
    {1017, 1067}, {1019, 1080}, {1020, 1081}, {1021, 1082}, {1022, 1085}, {1023, 1113}, {1024, 1079}, {1101, 1005},
    {1102, 1006}, {1103, 1033}, {1104, 1099}, {2001, 5007}, {2002, 5008}, {2101, 1007}, {2102, 1020}, {2103, 1021},
    {2104, 1008}, {2105, 1010}, {2106, 1070}, {2107, 1071}, {2108, 1072}, {2109, 1073}, {2110, 1074}, {2111, 1075},
    {2112, 1084}, {2113, 1100}, {2114, 1101}, {2115, 1102}, {2201, 1009}, {2202, 1011}, {2203, 1012}, {2204, 1017},
    {2205, 1034}, {2206, 1054}, {2207, 1094}, {2208, 1095}, {2209, 1096}, {2210, 1097}, {2301, 1036}, {2302, 1044},
    {2303, 1046}, {2304, 1047}, {2305, 1048}, {2306, 1049}, {2307, 1045}, {2308, 1035}, {2309, 1055}, {3001, 1013},
    {3002, 1024}, {3003, 1025}, {3004, 1026}, {3005, 1028}, {3006, 1014}, {3007, 1015}, {3008, 1016}, {3011, 1022},
    {3012, 1023}, {3013, 1030}, {3015, 1062}, {3016, 1027}, {3017, 1098}, {3020, 1051}, {3021, 1064}, {3022, 1065},
    {3023, 1076}, {3024, 1077}, {3025, 1104}, {3026, 1105}, {4001, 5014}, {4006, 1083}, {4007, 1088}, {4008, 1093},
    {4009, 1107}, {4011, 1108}, {4012, 1109}, {4013, 1110}, {4014, 1111}, {4015, 1112}, {5001, 1056}, {5002, 1057},
    {5003, 1058}, {5004, 1059}, {5005, 1060},
};
// Computed here because the header declares the array without its length.
const int uiCommandMapSize = sizeof uiCommandMap / sizeof uiCommandMap[0];

const uiCommandPair canvasToolCommandTable[] = {
    {10001, 1089}, {10002, 1090}, {10003, 1091}, {10004, 1092}, {10005, 2005},
    {10006, 1087}, {10007, 2040}, {10008, 1103}, {0, 0},
};

// The id's range picks the plug-in list that is searched: 12001 looks in addPluginLibs, 13001 in
// inputPluginLibs, 14001 in postPluginLibs, lower ids in priPluginLibs. A name under the wrong
// range is not found. Names may have up to 31 characters plus the terminator.
const pluginToolCommand pluginToolCommandTable[] = {
    {11001, "pexo_pri_barcode"},
    {11002, "pexo_pri_bezier"},
    {11003, "pexo_pri_circle"},
    {11004, "pexo_pri_delay"},
    {11005, "pexo_pri_dot"},
    {11006, "pexo_pri_exttrigger"},
    {11007, "pexo_pri_laserinput"},
    {11008, "pexo_pri_laseroutput"},
    {11009, "pexo_pri_line"},
    {11010, "pexo_pri_motion"},
    {11011, "pexo_pri_polygon"},
    {11012, "pexo_pri_rectangle"},
    {11013, "pexo_pri_serialport"},
    {11014, "pexo_pri_spiral"},
    {11015, "pexo_pri_star"},
    {11016, "pexo_pri_text"},
    {11017, "pexo_pri_triangle"},
    {11018, "pexo_pri_zshifter"},
    {11019, "pexo_pri_programflow"},
    {12001, "pexo_add_hatch"},
    {13001, "pexo_input_ruvo"},
    {13002, "pexo_input_serialnum"},
    {14001, "pexo_post_curve"},
    {14002, "pexo_post_sine"},
    {0, ""},
};

// For example 1001 gives 5002, while 1018, a gap in the table, gives 0.
int findMenuCommand(int externalId) {
    for (int i = 0; i < uiCommandMapSize; ++i)
        if (uiCommandMap[i].externalId == externalId) return uiCommandMap[i].commandId;
    return 0;
}

// The loop ends at the zero row before comparing it, so a row placed after it would never be
// found.
int findCanvasCommand(int externalId) {
    for (const uiCommandPair *p = canvasToolCommandTable; p->externalId; ++p)
        if (p->externalId == externalId) return p->commandId;
    return 0;
}

// The first match is the smallest external id only because the table ascends; 5002 gives 1001.
int findExternalId(int commandId) {
    for (int i = 0; i < uiCommandMapSize; ++i)
        if (uiCommandMap[i].commandId == commandId) return uiCommandMap[i].externalId;
    return 0;
}
