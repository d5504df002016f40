/*
 * Exercises the plugin loader and the serial port layer against real operating-system objects: a
 * shared library built for the tests, device nodes and pseudo-terminals. In the pseudo-terminal
 * tests the test keeps the master end and the layer opens the other end by its ptsname path, so
 * bytes cross between them without hardware. grantpt and unlockpt have to succeed before that
 * open. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "ruvo_dlib.h"
#include "ruvo_serial.h"

TEST(RuvoDlib, LoadsAPluginAndReportsAMissingSymbol) {
    ruvoDlib *lib = ruvo_dlib_load(RUVO_TEST_PLUGIN);
    ASSERT_NE(lib, nullptr) << ruvo_dlib_last_error();
    // The cast must match the plugin's own signature, int with no arguments. The plugin declares
    // the function extern "C", so it is found under its plain name.
    auto fn = reinterpret_cast<int (*)()>(ruvo_dlib_get_symbol(lib, "ruvo_test_answer"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    EXPECT_EQ(ruvo_dlib_get_symbol(lib, "no_such_entry"), nullptr);
    // fn points into the plugin's code, so its last call has to come before this.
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
    // /dev/null exists, so the settings decide here: the rate 12345, then 9 data bits. The third
    // call has good settings and a missing path, and gets the open error instead.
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
    // Four bytes read into eight zeroed ones leave the terminator that EXPECT_STREQ needs; read
    // adds none.
    char buf[8] = {};
    ASSERT_EQ(read(master, buf, 4), 4);
    EXPECT_STREQ(buf, "ping");
    // No newline is sent. A terminal in line mode would hold the bytes back until one came, so the
    // read below also shows that the open turned line mode off.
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

// Every rate offered opens a port; a rate between two offered ones does not.
TEST(RuvoSerial, OffersTheBaudRatesItOpens) {
    int count = 0;
    const int *rates = ruvo_serial_baud_rates(&count);
    ASSERT_NE(rates, nullptr);
    ASSERT_GE(count, 4);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    for (int i = 0; i < count; ++i) {
        ruvoSerial *p = nullptr;
        EXPECT_EQ(ruvo_serial_open(ptsname(master), rates[i], 8, RUVO_SERIAL_PARITY_NONE, 1, &p), RUVO_OK) << rates[i];
        ruvo_serial_close(p);
        // The first rate has no predecessor to compare with. For the others one less than the rate
        // is tried, so 9600 would be probed with 9599.
        if (i) {
            EXPECT_LT(rates[i - 1], rates[i]) << "not ascending";
            EXPECT_EQ(ruvo_serial_open(ptsname(master), rates[i] - 1, 8, RUVO_SERIAL_PARITY_NONE, 1, &p),
                      RUVO_ERROR_INVALID_INPUT);
        }
    }
    close(master);
}

// The list of ports: asked for its size first, then read whole; each entry
// a character device under /dev. A buffer one byte short gets nothing.
TEST(RuvoSerial, ListsItsPortsAsCharacterDevices) {
    int needed = 0;
    const int rc = ruvo_serial_list_ports(nullptr, 0, &needed);
    ASSERT_GE(needed, 1);
    EXPECT_EQ(rc, RUVO_ERROR_OUT_OF_RANGE);  // no room even for the zero
    std::string names(size_t(needed), 'x');
    int again = 0;
    ASSERT_EQ(ruvo_serial_list_ports(&names[0], needed, &again), RUVO_OK);
    EXPECT_EQ(again, needed);
    EXPECT_EQ(names.back(), '\0');
    // Drops the terminator, so that size() counts only the entries and their newlines.
    names.pop_back();
    size_t start = 0;
    // With "/dev/ttyS0" and "/dev/ttyS1" needed is 23 and the text 22 long; newlines at 10 and 21
    // move start to 11 and then 22, the size checked below.
    for (size_t end; (end = names.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string port = names.substr(start, end - start);
        struct stat st;
        EXPECT_EQ(port.rfind("/dev/", 0), 0u) << port;
        EXPECT_TRUE(stat(port.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) << port;
    }
    EXPECT_EQ(start, names.size()) << "an entry without its newline";
    if (needed > 1) {
        // The fill of 'x' makes even a partial write show.
        std::string shorter(size_t(needed - 1), 'x');
        EXPECT_EQ(ruvo_serial_list_ports(&shorter[0], needed - 1, nullptr), RUVO_ERROR_OUT_OF_RANGE);
        EXPECT_EQ(shorter, std::string(size_t(needed - 1), 'x'));
    }
    EXPECT_EQ(ruvo_serial_list_ports(nullptr, 4, nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(ruvo_serial_list_ports(&names[0], -1, nullptr), RUVO_ERROR_INVALID_INPUT);
}
