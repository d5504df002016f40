/*
 * Feeds variable argument lists of key and value pairs to the start-key parser and checks what
 * lands in engineInitData. The parser works through the pairs until a null key, an unknown key or
 * the limit of fifty, and reports a result, 1 for success and 16 for an unknown key, with the
 * position it reached. Values go into the record, except that callbacks go into a struct of their
 * own and the settings file name into a global. The last tests cover copying the record and the
 * message-box bit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/engine_init_data.h"

namespace {

// Forwards its variable arguments as a va_list. Callers end the list with a null pointer, as
// nothing else tells the parser where the pairs stop.
startKeyParse parse(engineInitData &rec, startKeyCallbacks *callbacks, ...) {
    va_list args;
    va_start(args, callbacks);
    startKeyParse r = parseStartKeys(rec, args, callbacks);
    va_end(args);
    return r;
}

// An int slot whose upper half holds rubbish, as x86-64 leaves it when a
// host passes a plain int.
uint64_t dirtyInt(int32_t v) { return 0xDEADBEEF00000000ull | static_cast<uint32_t>(v); }

TEST(StartKeys, EmptyListStoresTheDefaults) {
    engineInitData rec;
    rec.showUI = 7;
    rec.appName = "kept";
    const startKeyParse r = parse(rec, nullptr, nullptr);
    EXPECT_EQ(r.result, 1);
    // The closing null counts as a position, so an empty list gives 1.
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(rec.showUI, 255u);
    EXPECT_EQ(rec.waX, -50000);
    EXPECT_EQ(rec.waDepth, 100000);
    EXPECT_EQ(rec.gridWidth, 5000);
    EXPECT_EQ(rec.gridHeight, 5000);
    EXPECT_EQ(rec.appName, "kept");  // texts keep the value of an earlier call
}

TEST(StartKeys, ValuesAreReadFromTheLowBitsOfEachSlot) {
    engineInitData rec;
    int host = 0;
    const startKeyParse r =
        parse(rec, nullptr, "InitShowUI", dirtyInt(0x181), "InitDebugLog", uint64_t{256}, "InitNoPlugins", dirtyInt(7),
              "InitDisableUndo", dirtyInt(-1), "InitPostDefault", dirtyInt(3), "InitIsPlugin", dirtyInt(-2), "InitWAX",
              dirtyInt(-1234), "InitGridHeight", dirtyInt(77), "InitAppName", "Tarvisk", "InitIfHead8", "192.168.0.8",
              "InitCustomParent", &host, "InitCustomOperation", dirtyInt(3), nullptr);
    EXPECT_EQ(r.result, 1);
    // Twelve pairs and the closing null make 13.
    EXPECT_EQ(r.count, 13);
    EXPECT_EQ(rec.showUI, 0x181u);
    EXPECT_EQ(rec.virtualKeyboard, 1);
    EXPECT_EQ(rec.debugLog, 0);  // only the low byte counts
    EXPECT_EQ(rec.noPlugins, 1);
    // The flags do not all treat numbers alike: 7 and -2 turn into 1, yet -1 leaves disableUndo at
    // 0.
    EXPECT_EQ(rec.disableUndo, 0);
    EXPECT_EQ(rec.postDefault, 1);
    EXPECT_EQ(rec.isPlugin, 1);
    EXPECT_EQ(rec.waX, -1234);
    EXPECT_EQ(rec.gridHeight, 77);
    EXPECT_EQ(rec.appName, "Tarvisk");
    EXPECT_EQ(rec.ifHead[8], "192.168.0.8");
    EXPECT_EQ(rec.customParent, reinterpret_cast<wxWindow *>(&host));
    EXPECT_EQ(rec.customOperation, 3);
}

TEST(StartKeys, UnknownKeyStopsWithItsPosition) {
    engineInitData rec;
    const startKeyParse r =
        parse(rec, nullptr, "InitShowUI", 1, "InitAppName", "a", "InitBogus", 5, "InitAppVersion", "v", nullptr);
    EXPECT_EQ(r.result, 16);
    // InitBogus is the third key, and the parser stops there, so InitAppVersion behind it is never
    // applied.
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.unknownKey, "InitBogus");
    EXPECT_EQ(rec.showUI, 1u);  // pairs before the unknown key are applied
    EXPECT_EQ(rec.appVersion, "");
    // Keys compare case-sensitively, and the thread switch is no list key.
    EXPECT_EQ(parse(rec, nullptr, "initshowui", 1, nullptr).result, 16);
    // Count 2 shows that the refusal falls on InitCustomWXThread and not on the pair before it.
    EXPECT_EQ(parse(rec, nullptr, "InitShowUI", 1, "InitCustomWXThread", 1, nullptr).count, 2);
}

TEST(StartKeys, AtMostFiftyPairsAreRead) {
    engineInitData rec;
    // 50 known pairs, then one the parser must never look at.
    std::vector<std::string> keys;
    // The same key takes the values 1 to 50 in turn, so a final width of 50 shows that the last
    // allowed pair was still read. NeverRead would give result 16 if it were looked at.
    const startKeyParse r =
        parse(rec, nullptr, "InitGridWidth", 1, "InitGridWidth", 2, "InitGridWidth", 3, "InitGridWidth", 4,
              "InitGridWidth", 5, "InitGridWidth", 6, "InitGridWidth", 7, "InitGridWidth", 8, "InitGridWidth", 9,
              "InitGridWidth", 10, "InitGridWidth", 11, "InitGridWidth", 12, "InitGridWidth", 13, "InitGridWidth", 14,
              "InitGridWidth", 15, "InitGridWidth", 16, "InitGridWidth", 17, "InitGridWidth", 18, "InitGridWidth", 19,
              "InitGridWidth", 20, "InitGridWidth", 21, "InitGridWidth", 22, "InitGridWidth", 23, "InitGridWidth", 24,
              "InitGridWidth", 25, "InitGridWidth", 26, "InitGridWidth", 27, "InitGridWidth", 28, "InitGridWidth", 29,
              "InitGridWidth", 30, "InitGridWidth", 31, "InitGridWidth", 32, "InitGridWidth", 33, "InitGridWidth", 34,
              "InitGridWidth", 35, "InitGridWidth", 36, "InitGridWidth", 37, "InitGridWidth", 38, "InitGridWidth", 39,
              "InitGridWidth", 40, "InitGridWidth", 41, "InitGridWidth", 42, "InitGridWidth", 43, "InitGridWidth", 44,
              "InitGridWidth", 45, "InitGridWidth", 46, "InitGridWidth", 47, "InitGridWidth", 48, "InitGridWidth", 49,
              "InitGridWidth", 50, "NeverRead", 51, nullptr);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.count, 50);
    EXPECT_EQ(rec.gridWidth, 50);
}

TEST(StartKeys, ElementListsGrowAndGlobalsAreSet) {
    engineInitData rec;
    parse(rec, nullptr, "InitHideElem", "Barcode", "InitHideElem", "Text", "InitInhibElem", "Spiral",
          "InitMachineSettingsFile", ".skrvui_test", nullptr);
    EXPECT_EQ(rec.hideElements.size(), 2u);
    EXPECT_EQ(rec.inhibitElements.size(), 1u);
    EXPECT_EQ(machineSettingsFileName, ".skrvui_test");
    // The name is a global and outlives the record, so the usual value is put back for later
    // tests.
    machineSettingsFileName = ".skrvui";
}

TEST(StartKeys, CallbacksAreCollected) {
    engineInitData rec;
    startKeyCallbacks cb;
    int marker = 0;
    parse(rec, &cb, "InitResCallback2", &marker, nullptr);
    EXPECT_FALSE(cb.haveCallback);
    EXPECT_TRUE(cb.haveCallback2);
    EXPECT_EQ(cb.callback2, &marker);
}

TEST(StartKeys, CopiesAreDeep) {
    auto *source = new engineInitData;
    source->appName = "Host";
    source->hideElements.Add("Text");
    int host = 0;
    source->customTool = &host;
    engineInitData copy = *source;
    // The source goes away before the checks, so texts or lists shared with it would show up.
    // customTool is copied as a plain address and still refers to host.
    delete source;
    EXPECT_EQ(copy.appName, "Host");
    ASSERT_EQ(copy.hideElements.size(), 1u);
    EXPECT_EQ(copy.hideElements[0], "Text");
    EXPECT_EQ(copy.customTool, &host);
}

TEST(StartKeys, MessageBoxSwitch) {
    engineInitData rec;
    rec.showUI = 0x80;
    EXPECT_TRUE(isMessageBoxEnabled(&rec));
    // 0x7F sets all the bits below 0x80, so that one bit alone decides; a null record counts as
    // enabled.
    rec.showUI = 0x7F;
    EXPECT_FALSE(isMessageBoxEnabled(&rec));
    EXPECT_TRUE(isMessageBoxEnabled(nullptr));
}

}  // namespace
