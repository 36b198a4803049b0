#include "foundation/append_file.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "platform/os_file_system.h"
#include "platform/os_thread.h"

namespace {

// The longest the writer thread sleeps before it looks at its stop request.
constexpr auto writerCheckInterval = std::chrono::seconds(1);
// Once woken, the writer thread stays the writer, writing what came every
// this long, until nothing has come: while lines keep coming, the connections
// only add theirs, and the writer sleeps between its writes.
constexpr auto writerLinger = std::chrono::microseconds(200);

}  // namespace

sXPAppendFile::sXPAppendFile(std::string path) : path_(std::move(path)) {}

sXPAppendFile::~sXPAppendFile()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    writerWake_.notify_all();
    if (writer_.joinable())
        writer_.join();
    flush();
}

ereturnvalue sXPAppendFile::append(std::string_view text, sXPFileHeaderMaker header, const sXPFileTime& stamp)
{
    if (text.empty())
        return rvEmpty;
    sHeld held(lock_);
    if (gathered_.empty()) {
        gatheredHeader_ = header;
        gatheredStamp_ = stamp;
    }
    gathered_.append(text);
    // The thread writing now looks for gathered text when it is done.
    if (writing_)
        return rvOK;
    writing_ = true;
    const ereturnvalue result = writeGathered(held);
    writing_ = false;
    idle_.notify_all();
    if (!gathered_.empty())
        wakeWriter(held);
    return result;
}

void sXPAppendFile::flush()
{
    sHeld held(lock_);
    for (;;) {
        if (writing_) {
            // Announced, so that the writer thread does not stay the writer
            // for ever while lines keep coming.
            ++flushesWaiting_;
            idle_.wait(held);
            --flushesWaiting_;
            continue;
        }
        if (gathered_.empty())
            return;
        writing_ = true;
        writeGathered(held);
        writing_ = false;
        idle_.notify_all();
    }
}

void sXPAppendFile::close()
{
    flush();
    sHeld held(lock_);
    idle_.wait(held, [this] { return !writing_; });
    file_.close();
}

ereturnvalue sXPAppendFile::writeGathered(sHeld& held)
{
    // The gathered text leaves; appends meanwhile go to the spare buffer, and
    // both keep their capacity from one write to the next.
    std::string batch = std::move(gathered_);
    gathered_ = std::move(spare_);
    gathered_.clear();
    const sXPFileHeaderMaker header = gatheredHeader_;
    const sXPFileTime stamp = gatheredStamp_;
    gatheredHeader_ = nullptr;
    held.unlock();
    ereturnvalue result = rvError;
    try {
        bool created = false;
        if (ensureOpen(created)) {
            bool written = true;
            if (created && header != nullptr) {
                std::string text;
                header(text, stamp);
                written = file_.writeAll(text.data(), text.size());
            }
            written = written && file_.writeAll(batch.data(), batch.size());
            result = written ? rvOK : rvError;
            // Opened again for the next write, which may succeed.
            if (!written)
                file_.close();
        }
    } catch (...) {
        result = rvOSException;
    }
    batch.clear();
    held.lock();
    spare_ = std::move(batch);
    return result;
}

bool sXPAppendFile::ensureOpen(bool& created)
{
    const sOSPathStatus now = sOSFileSystem::statPath(path_);
    const bool present = now.type == eOSPathType::file;
    if (file_.isOpen() && present && now.inode == inode_ && now.device == device_)
        return true;
    file_.close();
    created = !present;
    if (file_.openAppend(path_) != eOSFileOpen::opened)
        return false;
    sOSFileInfo info;
    file_.info(info);
    inode_ = info.inode;
    device_ = info.device;
    return true;
}

void sXPAppendFile::wakeWriter(sHeld& held)
{
    if (!writer_.joinable() && !stopping_) {
        try {
            writer_ = std::thread([this] { writerLoop(); });
        } catch (const std::system_error&) {
            // No thread to be had: the caller writes the rest itself.
            while (!gathered_.empty()) {
                writing_ = true;
                writeGathered(held);
                writing_ = false;
            }
            idle_.notify_all();
            return;
        }
    }
    wakeRequested_ = true;
    writerWake_.notify_one();
}

void sXPAppendFile::writerLoop()
{
    sOSThread::setCurrentName("Log writer");
    sHeld held(lock_);
    while (!stopping_) {
        writerWake_.wait_for(held, writerCheckInterval,
                             [this] { return stopping_ || (wakeRequested_ && !writing_); });
        wakeRequested_ = false;
        // Also after a time-out, so that nothing can stay behind.
        if (writing_ || gathered_.empty())
            continue;
        writing_ = true;
        for (;;) {
            while (!gathered_.empty() && !stopping_)
                writeGathered(held);
            if (stopping_)
                break;
            // Sleeps a moment instead of looking all the time: the lines that
            // come meanwhile are gathered, and written together after it.
            writerWake_.wait_for(held, writerLinger, [this] { return stopping_.load(); });
            if (gathered_.empty() || flushesWaiting_ > 0)
                break;
        }
        writing_ = false;
        idle_.notify_all();
    }
}
