#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "ruvo_dlib.h"
#include "ruvo_serial.h"

TEST(RuvoDlib, LoadsAPluginAndReportsAMissingSymbol) {
    ruvoDlib *lib = ruvo_dlib_load(RUVO_TEST_PLUGIN);
    ASSERT_NE(lib, nullptr) << ruvo_dlib_last_error();
    auto fn = reinterpret_cast<int (*)()>(ruvo_dlib_get_symbol(lib, "ruvo_test_answer"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    EXPECT_EQ(ruvo_dlib_get_symbol(lib, "no_such_entry"), nullptr);
    ruvo_dlib_release(lib);
    ruvo_dlib_release(nullptr);
}

TEST(RuvoDlib, MissingOrForeignFileGivesNull) {
    EXPECT_EQ(ruvo_dlib_load("/nonexistent/lib.so"), nullptr);
    EXPECT_NE(std::string(ruvo_dlib_last_error()), "");
    EXPECT_EQ(ruvo_dlib_load("/etc/hostname"), nullptr);
    EXPECT_EQ(ruvo_dlib_load(nullptr), nullptr);
}

TEST(RuvoSerial, RejectsBadSettingsAndMissingDevices) {
    ruvoSerial *p = nullptr;
    EXPECT_EQ(ruvo_serial_open("/dev/null", 12345, 8, 0, 1, &p), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(ruvo_serial_open("/dev/null", 9600, 9, 0, 1, &p), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(ruvo_serial_open("/dev/no-such-tty", 9600, 8, 0, 1, &p), RUVO_ERROR_OPEN_FILE);
    EXPECT_EQ(p, nullptr);
}

TEST(RuvoSerial, PseudoTerminalRoundTrip) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    ruvoSerial *p = nullptr;
    ASSERT_EQ(ruvo_serial_open(ptsname(master), 115200, 8, RUVO_SERIAL_PARITY_NONE, 1, &p), RUVO_OK);
    ASSERT_EQ(ruvo_serial_write(p, "ping", 4), RUVO_OK);
    char buf[8] = {};
    ASSERT_EQ(read(master, buf, 4), 4);
    EXPECT_STREQ(buf, "ping");
    ASSERT_EQ(write(master, "pong", 4), 4);
    int got = 0;
    char in[8] = {};
    ASSERT_EQ(ruvo_serial_read(p, in, 8, 500, &got), RUVO_OK);
    EXPECT_EQ(got, 4);
    EXPECT_STREQ(in, "pong");
    ASSERT_EQ(ruvo_serial_read(p, in, 8, 20, &got), RUVO_OK);
    EXPECT_EQ(got, 0);  // time-out, nothing there
    ruvo_serial_close(p);
    close(master);
}
