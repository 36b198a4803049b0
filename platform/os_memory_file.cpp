#include "platform/os_memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

sOSMemoryFile::~sOSMemoryFile()
{
    release();
}

bool sOSMemoryFile::create(std::size_t size)
{
    release();
    if (size == 0)
        return false;
    const int fd = ::memfd_create("lwws-content", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        ::close(fd);
        return false;
    }
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        ::close(fd);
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
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    data_ = nullptr;
    size_ = 0;
}
