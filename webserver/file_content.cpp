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
