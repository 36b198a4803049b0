#pragma once

#include "platform/os_named_object.h"
#include "platform/os_named_semaphore.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A text of at most 32767 bytes in named shared memory, guarded between
// processes by a named semaphore. The memory is 32768 bytes: the text from
// offset 0, then zero bytes; a writer rewrites offsets 0 to 32766, so offset
// 32767 always stays 0. Whichever process comes first creates the objects
// (all zero); the others open them.
class sXPSharedTextBlock {
public:
    static constexpr std::size_t blockSize = 32768;
    static constexpr std::size_t textLimit = blockSize - 1;
    static constexpr long long semaphoreWaitMillis = 4000;

    explicit sXPSharedTextBlock(const std::string& name);
    ~sXPSharedTextBlock();
    sXPSharedTextBlock(const sXPSharedTextBlock&) = delete;
    sXPSharedTextBlock& operator=(const sXPSharedTextBlock&) = delete;

    // Opens the objects another process holds; false when they are not there.
    // Called while open, it closes and gives false.
    bool openExisting();
    // Makes the objects anew; false when another process holds them already.
    // Called while open, it closes and gives false.
    bool create();
    // Gives the open flag it had.
    bool close();

    // False when not open or the semaphore is not had within 4000 ms; a longer text is cut.
    bool writeText(std::string_view text);
    // text := the bytes up to the first 0 byte; empty and false as for writeText.
    bool readText(std::string& text);
    // Joins lines 1 to n with LF (a missing line is empty) and writes that.
    static bool writeLines(sXPSharedTextBlock* block, const std::vector<std::string>& lines, int n);
    // lines := the text cut at every LF (an empty text gives none), with empty
    // lines added up to n; more than n all stay.
    static bool readLines(sXPSharedTextBlock* block, std::vector<std::string>& lines, int n);

    bool isOpen() const { return openFlag; }
    bool createdFile() const { return createdFileFlag; }
    const std::string& name() const { return blockName; }
    const std::string& semaphoreName() const { return semaphoreObjectName; }
    const std::string& filePath() const { return backingPath; }

private:
    bool createdFileFlag = false;
    bool openFlag = false;
    // The mapping and its file in one: the named object's file in the runtime
    // folder is the backing file (in place of a hidden file in the temporary folder).
    sOSNamedObject mapping;
    sOSNamedSemaphore semaphore;
    std::string blockName;
    std::string backingPath;
    std::string semaphoreObjectName;
    char* view = nullptr;
};
