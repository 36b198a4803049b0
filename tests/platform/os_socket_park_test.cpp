#include "platform/os_socket_park.h"

#include "platform/os_pooled_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A connected pair of sockets: the owner parks on one end, the test writes
// to the other.
struct SocketPair {
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
    ~SocketPair()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int parked() const { return fds[0]; }
    void write(char byte = 'x') const { EXPECT_EQ(::write(fds[1], &byte, 1), 1); }

    int fds[2] = {-1, -1};
};

// An owner whose turn reads what came and parks again, until it has read
// its share; it counts its turns and the bytes it read.
class Reader final : public sOSParkedTurn {
public:
    Reader(int fd, int bytesWanted) : fd_(fd), bytesWanted_(bytesWanted), place_(sOSSocketPark::takePlace()) {}
    ~Reader() { sOSSocketPark::givePlace(place_); }

    void resumeTurn() override
    {
        for (;;) {
            ranOn_ = std::this_thread::get_id();
            ++turns_;
            char bytes[64];
            const ssize_t got = ::recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
            if (got > 0)
                bytesRead_ += static_cast<int>(got);
            if (bytesRead_ >= bytesWanted_) {
                std::lock_guard guard(lock_);
                done_ = true;
                doneSignal_.notify_all();
                return;
            }
            if (sOSSocketPark::park(place_, fd_, *this) != sOSSocketPark::eParked::readyNow)
                return;
        }
    }

    // Parks it from the calling thread.
    sOSSocketPark::eParked park() { return sOSSocketPark::park(place_, fd_, *this); }

    bool waitDone(std::chrono::milliseconds limit)
    {
        std::unique_lock held(lock_);
        return doneSignal_.wait_for(held, limit, [this] { return done_; });
    }

    int turns() const { return turns_; }
    int bytesRead() const { return bytesRead_; }
    std::thread::id ranOn() const { return ranOn_; }

private:
    const int fd_;
    const int bytesWanted_;
    const std::uint32_t place_;
    std::atomic<int> turns_{0};
    std::atomic<int> bytesRead_{0};
    std::thread::id ranOn_;
    std::mutex lock_;
    std::condition_variable doneSignal_;
    bool done_ = false;
};

// Parks the reader from a kept thread, as a connection's body does.
void parkFromAKeptThread(Reader& reader)
{
    sOSPooledThread thread([&] { EXPECT_EQ(reader.park(), sOSSocketPark::eParked::parked); });
    thread.join();
}

TEST(OsSocketPark, ATurnRunsWhenItsSocketIsReadableAndNotBefore)
{
    SocketPair pair;
    Reader reader(pair.parked(), 1);
    parkFromAKeptThread(reader);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(reader.turns(), 0);
    const auto begin = Clock::now();
    pair.write();
    ASSERT_TRUE(reader.waitDone(2s));
    EXPECT_LT(Clock::now() - begin, 500ms);
    EXPECT_EQ(reader.turns(), 1);
    EXPECT_NE(reader.ranOn(), std::this_thread::get_id());
}

TEST(OsSocketPark, BytesAlreadyThereAreReadyNowAndAQuietSocketIsTurnedEachStep)
{
    SocketPair ready;
    Reader eager(ready.parked(), 1);
    ready.write();
    EXPECT_EQ(eager.park(), sOSSocketPark::eParked::readyNow);
    EXPECT_EQ(eager.turns(), 0);

    // Parked from a thread that serves nothing: the park's guard brings a
    // thread in, and the step turns the owner though nothing came.
    SocketPair quiet;
    Reader idle(quiet.parked(), 1);
    const auto begin = Clock::now();
    ASSERT_EQ(idle.park(), sOSSocketPark::eParked::parked);
    while (idle.turns() == 0 && Clock::now() - begin < 3s)
        std::this_thread::sleep_for(10ms);
    const auto took = Clock::now() - begin;
    EXPECT_EQ(idle.turns(), 1);
    EXPECT_GE(took, std::chrono::milliseconds(sOSSocketPark::stepMillis - 50));
    EXPECT_LT(took, std::chrono::milliseconds(sOSSocketPark::stepMillis + 1000));
    quiet.write();
    EXPECT_TRUE(idle.waitDone(2s));
}

// A place given back is taken by the next owner: bytes on the last owner's
// socket, still open elsewhere, must not turn the new one.
TEST(OsSocketPark, TheSocketOfAPlacesEarlierOwnerDoesNotTurnTheNextOne)
{
    SocketPair old;
    {
        Reader first(old.parked(), 1);
        parkFromAKeptThread(first);
        old.write();
        ASSERT_TRUE(first.waitDone(2s));
    }
    SocketPair fresh;
    Reader second(fresh.parked(), 1);
    parkFromAKeptThread(second);
    old.write();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(second.turns(), 0);
    fresh.write();
    EXPECT_TRUE(second.waitDone(2s));
}

// Many owners, each fed one byte at a time by its own writer after each
// turn: every byte is read exactly once, whichever thread runs the turn.
TEST(OsSocketPark, ManyOwnersReadEveryByteOnce)
{
    constexpr int owners = 64;
    constexpr int rounds = 50;
    std::vector<std::unique_ptr<SocketPair>> pairs;
    std::vector<std::unique_ptr<Reader>> readers;
    for (int i = 0; i < owners; ++i) {
        pairs.push_back(std::make_unique<SocketPair>());
        readers.push_back(std::make_unique<Reader>(pairs.back()->parked(), rounds));
        parkFromAKeptThread(*readers.back());
    }
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            for (int round = 0; round < rounds; ++round) {
                for (int i = w; i < owners; i += 4) {
                    // Waits until the last byte was read, so each byte makes a turn of its own.
                    while (readers[static_cast<std::size_t>(i)]->bytesRead() < round)
                        std::this_thread::yield();
                    pairs[static_cast<std::size_t>(i)]->write();
                }
            }
        });
    for (auto& writer : writers)
        writer.join();
    for (int i = 0; i < owners; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(readers[static_cast<std::size_t>(i)]->waitDone(10s));
        EXPECT_EQ(readers[static_cast<std::size_t>(i)]->bytesRead(), rounds);
    }
}

}  // namespace
