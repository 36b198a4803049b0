#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "foundation/file_time.h"
#include "foundation/result_codes.h"
#include "platform/os_adaptive_mutex.h"
#include "platform/os_file.h"

// Makes the text a file begins with, from the time of the first line that goes
// into it (a log's header); a plain function, as it may run on another thread
// long after the line's writer has gone.
using sXPFileHeaderMaker = void (*)(std::string& header, const sXPFileTime& firstLineTime);

// A log file that many threads append lines to, kept open between lines.
//
// A thread that appends while no write is in progress writes its line at once,
// so a quiet server's line is on disk when append returns. Lines appended while
// a write is in progress are gathered and written together by the file's own
// writer thread, which then stays the writer while lines keep coming: a busy
// server makes one write for many lines, and no connection waits for the disk
// or for another connection. Nothing is held back longer than the write in
// progress takes.
//
// Before every write the path is looked at again: when the file was deleted or
// moved away, a new one is created there, and it begins with the header of the
// first line written into it.
class sXPAppendFile {
public:
    explicit sXPAppendFile(std::string path);
    // Writes what is still gathered.
    ~sXPAppendFile();
    sXPAppendFile(const sXPAppendFile&) = delete;
    sXPAppendFile& operator=(const sXPAppendFile&) = delete;

    // Appends text unchanged. header: null for a file without one; stamp: the
    // time its header tells when this text is the first in a new file. rvError
    // when this thread wrote and the file could not be opened or written; a
    // text left to the writer thread gives rvOK.
    ereturnvalue append(std::string_view text, sXPFileHeaderMaker header, const sXPFileTime& stamp);
    // Returns once everything appended before is written.
    void flush();
    // Flushes and closes the file; the next append opens it again.
    void close();

    const std::string& path() const { return path_; }

private:
    using sHeld = std::unique_lock<sOSAdaptiveMutex>;

    // Called with the lock held and writing_ set: writes what is gathered,
    // with the lock released meanwhile.
    ereturnvalue writeGathered(sHeld& held);
    // Opens the file anew when nothing is open or the path now names another
    // file, or none; false when it cannot be opened. created: it was not there.
    bool ensureOpen(bool& created);
    // Called with the lock held when text is left after a write: the writer
    // thread (started on first need) takes it.
    void wakeWriter(sHeld& held);
    void writerLoop();

    const std::string path_;
    // Every line passes through it, from every connection at once; each holds
    // it only to add its line. Copying the line in keeps its memory with the
    // thread that made it.
    sOSAdaptiveMutex lock_;
    std::condition_variable_any writerWake_;
    std::condition_variable_any idle_;
    std::string gathered_;
    std::string spare_;
    sXPFileHeaderMaker gatheredHeader_ = nullptr;
    sXPFileTime gatheredStamp_;
    bool writing_ = false;
    bool wakeRequested_ = false;
    int flushesWaiting_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread writer_;

    // Used only by the thread that is writing.
    sOSFile file_;
    std::uint64_t inode_ = 0;
    std::uint64_t device_ = 0;
};
