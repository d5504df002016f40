// The full test engine links the core test engine instead of carrying the
// bottom rooms itself: a program that links both must see one of each of the
// engine's globals, whichever library's code reaches it.
#include <gtest/gtest.h>

#include "model/engine_init_data.h"
#include "model/resource_bundle.h"
#include "shell/startup/engine_lifecycle.h"

TEST(TestEngines, TheShellSeesTheRecordTheModelHolds) {
    engineInitData record;
    engineInitData *const before = engineInitPtr;
    engineInitPtr = &record;
    // The shell creates a record only when it sees none.
    EXPECT_TRUE(ensureEngineInitRecord());
    EXPECT_EQ(engineInitPtr, &record);
    engineInitPtr = nullptr;
    ASSERT_TRUE(ensureEngineInitRecord());
    EXPECT_NE(engineInitPtr, nullptr);
    delete engineInitPtr;
    engineInitPtr = before;
}

TEST(TestEngines, OneTranslationCatalogue) {
    ruvoResourceBundle bundle;
    ruvoResourceBundle *const before = resourceBundle;
    resourceBundle = &bundle;
    parseTranslationLine("Engine globals check = Ein Katalog");
    EXPECT_EQ(translate("Engine globals check"), "Ein Katalog");
    bundle.clear();
    resourceBundle = before;
}
