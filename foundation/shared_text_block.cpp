#include "foundation/shared_text_block.h"

#include "platform/os_runtime_dir.h"

#include <algorithm>
#include <cstring>

sXPSharedTextBlock::sXPSharedTextBlock(const std::string& name)
    : blockName(name), semaphoreObjectName(name + "Semaphore")
{
}

sXPSharedTextBlock::~sXPSharedTextBlock() { close(); }

bool sXPSharedTextBlock::close()
{
    bool wasOpen = openFlag;
    if (openFlag) {
        view = nullptr;
        openFlag = false;
    }
    mapping.close();
    semaphore.close();
    return wasOpen;
}

bool sXPSharedTextBlock::openExisting()
{
    if (openFlag) {
        close();
        return false;
    }
    semaphore.close();
    if (semaphore.open(semaphoreObjectName, eOSNamedOpen::existing) != eOSNamedResult::opened ||
        mapping.open(blockName, blockSize, eOSNamedOpen::existing) != eOSNamedResult::opened) {
        close();
        return false;
    }
    view = static_cast<char*>(mapping.data());
    createdFileFlag = false;
    openFlag = true;
    return true;
}

bool sXPSharedTextBlock::create()
{
    if (openFlag) {
        close();
        return false;
    }
    backingPath = osRuntimeDirectoryPath() + "/" + blockName;
    semaphore.close();
    // A semaphore that some holder still has is joined, as a named semaphore
    // would be; the memory itself is made only when nobody holds it, so a live
    // block of another process is never wiped.
    if (semaphore.open(semaphoreObjectName, eOSNamedOpen::openOrCreate) != eOSNamedResult::opened ||
        mapping.open(blockName, blockSize, eOSNamedOpen::createOnly) != eOSNamedResult::opened) {
        createdFileFlag = false;
        close();
        return false;
    }
    createdFileFlag = true;
    backingPath = mapping.path();
    view = static_cast<char*>(mapping.data());
    openFlag = true;
    // The creator's memory is all zero before any other holder can reach it, so
    // no fill is needed here (one now could wipe what a joiner wrote meanwhile).
    return true;
}

bool sXPSharedTextBlock::writeText(std::string_view text)
{
    if (!openFlag || !semaphore.acquire(semaphoreWaitMillis))
        return false;
    std::size_t count = std::min(text.size(), textLimit);
    std::memcpy(view, text.data(), count);
    std::memset(view + count, 0, textLimit - count);
    semaphore.release();
    return true;
}

bool sXPSharedTextBlock::readText(std::string& text)
{
    text.clear();
    if (!openFlag || !semaphore.acquire(semaphoreWaitMillis))
        return false;
    // Bounded by the block, in case another writer left no 0 byte.
    const void* end = std::memchr(view, 0, blockSize);
    text.assign(view, end != nullptr ? static_cast<const char*>(end) - view : blockSize);
    semaphore.release();
    return true;
}

bool sXPSharedTextBlock::writeLines(sXPSharedTextBlock* block, const std::vector<std::string>& lines, int n)
{
    if (block == nullptr)
        return false;
    std::string text;
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            text += '\n';
        if (static_cast<std::size_t>(i) < lines.size())
            text += lines[static_cast<std::size_t>(i)];
    }
    return block->writeText(text);
}

bool sXPSharedTextBlock::readLines(sXPSharedTextBlock* block, std::vector<std::string>& lines, int n)
{
    lines.clear();
    if (block == nullptr)
        return false;
    std::string text;
    bool read = block->readText(text);
    if (!text.empty()) {
        std::size_t start = 0;
        for (;;) {
            std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    while (lines.size() < static_cast<std::size_t>(std::max(n, 0)))
        lines.emplace_back();
    return read;
}
