#include "webserver/file_content.h"

#include <new>

ereturnvalue sHTTPFileContent::allocate(std::size_t size)
{
    buffer_.reset();
    pages_.release();
    size_ = 0;
    if (size == 0)
        return rvMemAlloc;
    // Pages the system refuses leave the plain buffer, which still serves.
    if (size < pagesFrom || !pages_.create(size)) {
        buffer_.reset(new (std::nothrow) char[size]);
        if (!buffer_)
            return rvMemAlloc;
    }
    size_ = size;
    return rvOK;
}

std::string_view sHTTPFileContent::view() const
{
    const char* bytes = pages_.isOpen() ? pages_.data() : buffer_.get();
    return bytes != nullptr ? std::string_view(bytes, size_) : std::string_view();
}
