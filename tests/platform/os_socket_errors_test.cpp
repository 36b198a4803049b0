/*
 * Tests the translation between errno values and Winsock error numbers, their names and message
 * texts, and the last error kept for each thread. The tables also fix what happens to numbers
 * without a counterpart.
 */
#include "platform/os_socket_errors.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <utility>

TEST(OsSocketErrors, TranslatesErrnoToWinsockNumbersAndNames)
{
    struct Case {
        int err;
        int wsaError;
        std::string_view name;
    };
    // Several errno values share one number: EPIPE becomes 10054 like ECONNRESET, and ENFILE
    // becomes 10024, named EMFILE. The way back therefore cannot always return the value that went
    // in.
    const Case cases[] = {
        {0, 0, ""},
        {EINTR, 10004, "EINTR"},
        {EWOULDBLOCK, 10035, "EWOULDBLOCK"},
        {EAGAIN, 10035, "EWOULDBLOCK"},
        {EADDRINUSE, 10048, "EADDRINUSE"},
        {ECONNRESET, 10054, "ECONNRESET"},
        {EPIPE, 10054, "ECONNRESET"},
        {ENFILE, 10024, "EMFILE"},
        {ENOMEM, 10055, "ENOBUFS"},
        {ECONNREFUSED, 10061, "ECONNREFUSED"},
        {EREMOTE, 10071, "EREMOTE"},
        {ENOENT, ENOENT, ""},  // no counterpart: kept, and it has no name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(sOSSocketErrors::fromErrno(c.err), c.wsaError);
        EXPECT_EQ(sOSSocketErrors::name(c.wsaError), c.name);
    }
}

TEST(OsSocketErrors, MapsWinsockNumbersBackToErrno)
{
    EXPECT_EQ(sOSSocketErrors::toErrno(10054), ECONNRESET);
    EXPECT_EQ(sOSSocketErrors::toErrno(10035), EWOULDBLOCK);
    // Start-up errors have no errno.
    EXPECT_EQ(sOSSocketErrors::toErrno(10092), 0);
    // Zero is the answer for a number that has no errno.
    EXPECT_EQ(sOSSocketErrors::toErrno(10005), 0);
}

TEST(OsSocketErrors, GivesTheSystemsWordsForANumber)
{
    const std::pair<int, std::string> cases[] = {
        {10048, "Address already in use"},
        {10013, "Permission denied"},
        {ENOENT, "No such file or directory"},  // carried unchanged
        {0, ""},
        {10092, ""},  // a start-up error: the system has no words for it
    };
    for (const auto& [wsaError, text] : cases) {
        SCOPED_TRACE(wsaError);
        EXPECT_EQ(sOSSocketErrors::message(wsaError), text);
    }
}

TEST(OsSocketErrors, LastErrorBelongsToTheCallingThread)
{
    // The next call reads errno, so nothing that could change it may come between.
    errno = ECONNRESET;
    sOSSocketErrors::setLastErrorFromErrno();
    // Starts at -1, so the 0 expected below must have come from the other thread, whose own last
    // error was never set.
    int seenElsewhere = -1;
    std::thread other([&] { seenElsewhere = sOSSocketErrors::lastError(); });
    other.join();
    EXPECT_EQ(seenElsewhere, 0);
    EXPECT_EQ(sOSSocketErrors::lastError(), 10054);
}
