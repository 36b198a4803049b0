/*
 * Keeps a private copy of four status values and exchanges it with another process as lines of one
 * shared text. A successful open comes first; then read replaces the copy with the shared text,
 * the setters change only the copy, and write publishes the copy as a whole. signalUpdate, or
 * write when asked to, sets a named event that wakes a thread in waitForUpdate. One lock guards
 * the copy and the open objects.
 */
#include "foundation/status_block.h"

#include "foundation/string_utils.h"
#include "platform/os_named_event.h"

#include <mutex>
#include <vector>

namespace {

constexpr const char* blockObjectName = "LunaweirLWWSMMFile";
constexpr int statusLines = 5;

// A line 1 or 2 value: its decimal number when that is 0 to 5, else 0.
int lineNumber(const std::string& line)
{
    // Text such as "7", "-1" or "abc" gives 0, so a line that makes no sense reads as the unknown
    // state or as no request; "4" stays 4.
    int value = strToInt(line);
    return value >= 0 && value <= 5 ? value : 0;
}

}  // namespace

sXPStatusBlock::sXPStatusBlock()
    : textBlock(blockObjectName), eventName(std::string(blockObjectName) + "UpdateEvent")
{
}

sXPStatusBlock::~sXPStatusBlock() { close(); }

ereturnvalue sXPStatusBlock::open()
{
    std::lock_guard guard(lock);
    try {
        if (openFlag)
            return rvOK;
        // Trying the existing block first makes createdHere true only on the side that really made
        // it.
        openFlag = textBlock.openExisting();
        if (!openFlag) {
            openFlag = textBlock.create();
            createdHere = openFlag;
        }
        if (openFlag) {
            event.reset();
            auto update = std::make_shared<sOSNamedEvent>();
            if (update->open(eventName, eOSNamedOpen::openOrCreate) == eOSNamedResult::opened) {
                event = std::move(update);
            } else {
                // Without its event the block is given up again, so this failure leaves nothing
                // half open and open can be tried anew.
                textBlock.close();
                openFlag = false;
                createdHere = false;
            }
        }
        return openFlag ? rvOK : rvError;
    } catch (...) {
        return rvOSException;
    }
}

ereturnvalue sXPStatusBlock::close()
{
    std::lock_guard guard(lock);
    try {
        if (!openFlag)
            return rvOK;
        openFlag = false;
        createdHere = false;
        textBlock.close();
        if (event) {
            // This clears the signal both sides share; the next line only drops this object's
            // reference.
            event->reset();
            event.reset();
        }
        return rvOK;
    } catch (...) {
        return rvOSException;
    }
}

ereturnvalue sXPStatusBlock::waitForUpdate()
{
    try {
        std::shared_ptr<sOSNamedEvent> update;
        {
            // Only the pointer is fetched under the lock. Waiting with the lock held would block
            // signalUpdate, write and close on this object.
            std::lock_guard guard(lock);
            if (openFlag)
                update = event;
        }
        if (!update || update->wait(-1) != sOSNamedEvent::eWait::signalled)
            return rvOSException;
        // A manual-reset event stays set, so without this the next wait would return at once.
        // Updates signalled before this point count as one wake-up.
        update->reset();
        return rvOK;
    } catch (...) {
        return rvOSException;
    }
}

ereturnvalue sXPStatusBlock::signalUpdate()
{
    std::lock_guard guard(lock);
    try {
        if (!openFlag || !event || !event->set())
            return rvOSException;
        return rvOK;
    } catch (...) {
        return rvOSException;
    }
}

ereturnvalue sXPStatusBlock::read(bool resetEvent)
{
    std::lock_guard guard(lock);
    try {
        std::vector<std::string> lines;
        // On failure the copy keeps its earlier values.
        if (!openFlag || !sXPSharedTextBlock::readLines(&textBlock, lines, statusLines))
            return rvOSException;
        serverState = static_cast<eserverstate>(lineNumber(lines[0]));
        serverRequest = static_cast<eserverrequest>(lineNumber(lines[1]));
        info = lines[2] == "T" || lines[2] == "t";
        message = lines[3];
        if (resetEvent && event)
            event->reset();
        return rvOK;
    } catch (...) {
        return rvOSException;
    }
}

ereturnvalue sXPStatusBlock::write(bool signalEvent)
{
    std::lock_guard guard(lock);
    try {
        if (!openFlag)
            return rvOSException;
        std::vector<std::string> lines;
        // The text is read first because the fifth line has no field here and must go back
        // unchanged.
        if (!sXPSharedTextBlock::readLines(&textBlock, lines, statusLines))
            return rvError;
        // All four values go out, so a caller changing only one reads first; otherwise its older
        // request or message replaces the shared one.
        lines[0] = std::to_string(static_cast<int>(serverState));
        lines[1] = std::to_string(static_cast<int>(serverRequest));
        lines[2].assign(1, info ? 'T' : 'F');
        lines[3] = message;
        ereturnvalue result = sXPSharedTextBlock::writeLines(&textBlock, lines, statusLines) ? rvOK : rvError;
        if (signalEvent && event)
            event->set();
        return result;
    } catch (...) {
        return rvOSException;
    }
}

void sXPStatusBlock::setState(eserverstate value)
{
    // The other side sees the new state only after write.
    std::lock_guard guard(lock);
    serverState = value;
}

eserverrequest sXPStatusBlock::request()
{
    std::lock_guard guard(lock);
    return serverRequest;
}

void sXPStatusBlock::setRequest(eserverrequest value)
{
    std::lock_guard guard(lock);
    serverRequest = value;
}

eserverstate sXPStatusBlock::state()
{
    std::lock_guard guard(lock);
    return serverState;
}

bool sXPStatusBlock::infoFlag()
{
    std::lock_guard guard(lock);
    return info;
}

bool sXPStatusBlock::isCreator()
{
    std::lock_guard guard(lock);
    return createdHere;
}
