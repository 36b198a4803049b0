/*
 * Creates an anonymous memfd, sizes it and maps it shared, so the descriptor and the mapping show
 * the same bytes. A process-wide atomic counter limits how many objects hold one, and each
 * successful create is matched by one release.
 */
#include "platform/os_memory_file.h"

#include <atomic>
#include <sys/mman.h>
#include <unistd.h>

sOSMemoryFile::~sOSMemoryFile()
{
    release();
}

namespace {

std::atomic<int> openCount{0};

}  // namespace

bool sOSMemoryFile::create(std::size_t size)
{
    release();
    if (size == 0)
        return false;
    // The slot is taken before the check, so two threads cannot both get the last one; each
    // failure path gives it back.
    if (openCount.fetch_add(1) >= maxOpen) {
        openCount.fetch_sub(1);
        return false;
    }
    const int fd = ::memfd_create("lwws-content", MFD_CLOEXEC);
    void* mapped = MAP_FAILED;
    if (fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0)
        mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        if (fd >= 0)
            ::close(fd);
        openCount.fetch_sub(1);
        return false;
    }
    fd_ = fd;
    data_ = static_cast<char*>(mapped);
    size_ = size;
    return true;
}

void sOSMemoryFile::release()
{
    if (data_ != nullptr)
        ::munmap(data_, size_);
    if (fd_ >= 0) {
        ::close(fd_);
        openCount.fetch_sub(1);
    }
    fd_ = -1;
    data_ = nullptr;
    size_ = 0;
}
