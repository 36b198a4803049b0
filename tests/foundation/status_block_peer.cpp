// The other process of the status block tests. It reads one command a line
// from standard input and answers each with one line on standard output.
//   open                  -> "open <result> <creator 0|1>"
//   state <n>             -> sets the state and writes without signal: "write <result>"
//   read                  -> "read <result> <state> <request> <info 0|1>"
//   serve                 -> takes requests as the server's command thread does,
//                            one "taken <request>" per request marked taken, until
//                            a stop or restart: "served <result>"
//   hold                  -> takes the block's semaphore and keeps it: "holding"
//   close                 -> "close <result>"

#include "foundation/status_block.h"
#include "platform/os_named_semaphore.h"

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

ereturnvalue serve(sXPStatusBlock& block)
{
    for (;;) {
        ereturnvalue result = block.waitForUpdate();
        if (result == rvOK)
            result = block.read(true);
        if (result != rvOK)
            return result;
        eserverrequest request = block.request();
        if (request == srNone || request == srDone)
            continue;
        block.setRequest(srDone);
        result = block.write(false);
        std::cout << "taken " << request << std::endl;
        if (result != rvOK || request == srStop || request == srRestart)
            return result;
    }
}

}  // namespace

int main()
{
    sXPStatusBlock block;
    sOSNamedSemaphore semaphore;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "open") {
            ereturnvalue result = block.open();
            std::cout << "open " << result << ' ' << block.isCreator() << std::endl;
        } else if (command == "state") {
            int state = 0;
            words >> state;
            block.setState(static_cast<eserverstate>(state));
            std::cout << "write " << block.write(false) << std::endl;
        } else if (command == "read") {
            ereturnvalue result = block.read(false);
            std::cout << "read " << result << ' ' << block.state() << ' ' << block.request() << ' '
                      << block.infoFlag() << std::endl;
        } else if (command == "serve") {
            ereturnvalue result = serve(block);
            std::cout << "served " << result << std::endl;
        } else if (command == "hold") {
            if (semaphore.open("LunaweirLWWSMMFileSemaphore", eOSNamedOpen::existing) == eOSNamedResult::opened &&
                semaphore.acquire(-1)) {
                std::cout << "holding" << std::endl;
                for (;;)
                    std::this_thread::sleep_for(std::chrono::hours(1));
            }
            std::cout << "no semaphore" << std::endl;
        } else if (command == "close") {
            std::cout << "close " << block.close() << std::endl;
        } else {
            std::cout << "unknown " << command << std::endl;
        }
    }
    return 0;
}
