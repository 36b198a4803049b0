#include "foundation/named_event.h"
#include "platform/os_named_event.h"
#include "tests/foundation/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The events are the process's, made once; a second handle opened by name in
// the folder they were made in is the same event, as another process's would be.
TEST(ServerEventsTest, SignalSetsTheNamedEvent)
{
    static TempFolder folder;  // lives as long as the process's events
    ::setenv("LWWS_RUNTIME_DIR", folder.text().c_str(), 1);
    EXPECT_EQ(serverEventHandle(3), nullptr);
    EXPECT_EQ(serverEventHandle(0), nullptr);
    ASSERT_TRUE(createServerEvents());
    ASSERT_NE(serverEventHandle(serverEventStartup), nullptr);
    ASSERT_NE(serverEventHandle(serverEventShutdown), nullptr);
    EXPECT_TRUE(createServerEvents()) << "the handles stay as they are";

    std::string made = std::filesystem::path(serverEventHandle(serverEventStartup)->path()).parent_path().string();
    if (!std::filesystem::exists(made))
        GTEST_SKIP() << "another test made the events in a folder that is gone";
    ::setenv("LWWS_RUNTIME_DIR", made.c_str(), 1);
    sOSNamedEvent startup;
    sOSNamedEvent shutdown;
    ASSERT_EQ(startup.open("LunaweirWLWStartup", eOSNamedOpen::existing), eOSNamedResult::opened);
    ASSERT_EQ(shutdown.open("LunaweirWLWShutdown", eOSNamedOpen::existing), eOSNamedResult::opened);
    startup.reset();
    shutdown.reset();

    signalServerEvent(serverEventStartup);
    EXPECT_TRUE(startup.isSet());
    EXPECT_FALSE(shutdown.isSet());
    signalServerEvent(serverEventShutdown);
    EXPECT_TRUE(shutdown.isSet());
    signalServerEvent(3);
    ::unsetenv("LWWS_RUNTIME_DIR");
}
