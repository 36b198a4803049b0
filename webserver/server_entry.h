#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The entry code of lwwserv: the command line, console mode, and the service
// shell driven by the service manager stand-in. Both running modes drive the
// application through the same pass loop.

constexpr const char* serviceName = "LunaweirWebServer";
constexpr const char* serviceDisplayName = "LW Web Server";
constexpr const char* serverVersionText = "1.0.2";

// Console events, with the numbers the console gives them.
constexpr int consoleEventCtrlC = 0;
constexpr int consoleEventCtrlBreak = 1;
constexpr int consoleEventClose = 2;
constexpr int consoleEventLogoff = 5;
constexpr int consoleEventShutdown = 6;

// Parses, runs the one chosen action, prints "Operation Failure" on a result
// above 0 and deletes the application; the result is the exit code.
int parseCommandLine(int argc, const char* const* argv);
int printVersion();
int printUsage();
int optionTest(const std::string& programPath, const std::string& configPath);

int runAsConsole(const std::string& programPath, const std::string& configPath);
// Start, run and shut down while a restart is pending; true when a start failed.
bool runServerLoop(bool serviceMode);
bool consoleCtrlHandler(int event);

int installService();
int uninstallService();
int runAsNtService(const std::string& programPath, const std::string& configPath);
void service_main(int argc, char** argv);
int serviceRun(int argc, char** argv);
void service_ctrl(std::uint32_t control);
bool reportServiceStatus(std::uint32_t state, std::uint32_t exitCode, std::uint32_t waitHint);
// "message (0xcode)" of the last system error, or an empty text.
char* lastErrorText(char* buffer, std::size_t size);
