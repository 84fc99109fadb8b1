/*
 * serial_test.cpp --
 *
 *	Serial channels on a pseudo-terminal: the "-mode" and "-pollinterval"
 *	options and their errors, non-blocking reads with nothing there, and
 *	readable events when the far end writes. A pty keeps the speed and
 *	the stop bits of a line but always reports 8 data bits and no parity,
 *	so the round trips below stay within what it keeps. On Windows the
 *	pty is mapped as COM5 by the test's wrapper; without it the cases
 *	that need a line are skipped.
 */

#include "jixtest.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace {

class SerialTest : public ScriptTest {
  protected:
    void SetUp() override {
        ScriptTest::SetUp();
#ifdef _WIN32
        const char *port = getenv("JIX_TEST_COM");
        if (port == nullptr) {
            GTEST_SKIP() << "no serial port mapped (JIX_TEST_COM)";
        }
        name_ = port;
#else
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        name_ = ptsname(master_);
#endif
        Jix_SetVar(interp, "port", name_.c_str(), 0);
        ASSERT_EQ(Eval("set com [open $port r+]"), JIX_OK) << Result();
    }
    void TearDown() override {
        Eval("catch {close $com}");
#ifndef _WIN32
        if (master_ >= 0) {
            close(master_);
        }
#endif
        ScriptTest::TearDown();
    }

    /* Bytes from the far end of the line. */
    void FarEndWrites(const char *text) {
#ifdef _WIN32
        (void)text;
#else
        ASSERT_EQ(write(master_, text, strlen(text)), static_cast<ssize_t>(strlen(text)));
#endif
    }

    std::string name_;
    int master_ = -1;
};

TEST_F(SerialTest, ModeRoundTrips) {
    RunCases({
        {"fconfigure $com -mode 9600,n,8,1", JIX_OK, ""},
        {"fconfigure $com -mode", JIX_OK, "9600,n,8,1"},
        {"fconfigure $com -mo 19200,n,8,2; fconfigure $com -mo", JIX_OK, "19200,n,8,2"},
        {"fconfigure $com -mode 115200,N,8,1; fconfigure $com -mode", JIX_OK, "115200,n,8,1"},
        {"fconfigure $com -pollinterval 50", JIX_OK, ""},
        {"fconfigure $com -pollinterval", JIX_OK, "50"},
        {"fconfigure $com -po", JIX_OK, "50"},
        {"fconfigure $com -m", JIX_OK, "115200,n,8,1"},
        {"lrange [fconfigure $com] end-3 end", JIX_OK, "-mode 115200,n,8,1 -pollinterval 50"},
    });
}

TEST_F(SerialTest, OptionErrors) {
    const char *badMode = "bad value for -mode: should be baud,parity,data,stop";
    RunCases({
        {"fconfigure $com -mode 9600,x,8,1", JIX_ERROR, badMode},
        {"fconfigure $com -mode 9600,n,9,1", JIX_ERROR, badMode},
        {"fconfigure $com -mode 9600,n,8,3", JIX_ERROR, badMode},
        {"fconfigure $com -mode fast", JIX_ERROR, badMode},
        {"fconfigure $com -mode {}", JIX_ERROR, badMode},
        {"fconfigure $com -pollinterval soon", JIX_ERROR, "expected integer but got \"soon\""},
        {"fconfigure $com -x", JIX_ERROR,
         "bad option \"-x\": should be one of -blocking, -buffering, -buffersize, "
         "-encoding, -eofchar, -translation, -mode, or -pollinterval"},
        {"fconfigure $com -bogus 1", JIX_ERROR,
         "bad option \"-bogus\": should be one of -blocking, -buffering, -buffersize, "
         "-encoding, -eofchar, -translation, -mode, or -pollinterval"},
    });
}

TEST_F(SerialTest, NonBlockingReadWithNothingThere) {
    EXPECT_EQ(Ok("fconfigure $com -blocking 0; list [read $com] [fblocked $com]"), "{} 1");
}

#ifndef _WIN32
TEST_F(SerialTest, ReadableWhenTheFarEndWrites) {
    ASSERT_EQ(Eval("fconfigure $com -blocking 0 -translation binary\n"
                   "set got {}\n"
                   "fileevent $com readable {append got [read $com]; "
                   "if {[string length $got] >= 5} {set done 1}}\n"
                   "after 5000 {set done timeout}"),
              JIX_OK);
    FarEndWrites("hello");
    EXPECT_EQ(Ok("vwait done; foreach id [after info] {after cancel $id}; list $done $got"),
              "1 hello");
}

TEST_F(SerialTest, TheLineIsRawBothWays) {
    ASSERT_EQ(Eval("fconfigure $com -translation binary; puts -nonewline $com \"a\\nb\"; "
                   "flush $com"),
              JIX_OK);
    char buf[8] = {};
    ASSERT_EQ(read(master_, buf, 3), 3);
    EXPECT_STREQ(buf, "a\nb");
    FarEndWrites("x\ry\n");
    EXPECT_EQ(Ok("read $com 4"), "x\ry\n");
}
#endif

} // namespace
