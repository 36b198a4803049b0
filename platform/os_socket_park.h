#pragma once

#include <cstdint>

// What the park runs when a parked owner is due: the owner's next turn, on
// whichever thread found it due.
class sOSParkedTurn {
public:
    virtual void resumeTurn() = 0;

protected:
    ~sOSParkedTurn() = default;
};

// Owners of sockets that wait for their next bytes without a thread of their
// own. A thread sleeping in a receive per connection makes a busy server
// switch threads for every request; parked, a connection is served by a
// thread that is awake anyway, between its other work. The park is one epoll
// set, watched by kept threads between their bodies (serve).
//
// A parked owner's turn runs once, when its socket is readable (bytes, an end
// of input, an error or a shutdown) or a step of at most a second has gone
// by, whichever comes first; the turn parks again or ends.
class sOSSocketPark {
public:
    static constexpr int stepMillis = 1000;

    // A place for one owner, held for the owner's life; 0 when none can be had.
    static std::uint32_t takePlace();
    static void givePlace(std::uint32_t place);
    enum class eParked { parked, readyNow, refused };
    // Parks the owner at its place until its socket is readable or its step
    // is over. Called once the owner's turn has returned: once parked, the
    // owner may run on another thread. readyNow: the socket is readable
    // already, and the owner goes on on the calling thread; refused: the
    // system refused the watch, and so does the owner.
    static eParked park(std::uint32_t place, int fd, sOSParkedTurn& owner);
    // Called by every kept thread between bodies: it runs due turns while
    // any owner is parked and the park wants the thread, then returns.
    static void serve();
    // Called by a turn before work that takes a while (a send that waits for
    // its peer, a script page, a program): its shard, left without a watcher
    // while it runs, gets another thread.
    static void lendWatch();
};
