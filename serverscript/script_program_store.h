#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/byte_buffer.h"
#include "script/source_stamp.h"

// What a successful compile of one source page left, never changed once
// kept: the page's stamp, every included file's, the code image, the unit
// names, the page's text pieces and the first line of each code block.
struct sStoredScriptProgram {
    sScriptFileStamp page;
    std::vector<sScriptFileStamp> includes;
    sXPByteBuffer image;
    std::map<std::int32_t, std::string> unitNames;
    std::vector<sXPByteBuffer> textPieces;
    std::vector<std::int32_t> blockLines;
};

// The compiled source pages kept for reuse, one per page path, at most
// capacity of them (the least recently used leaves first). An entry is used
// only while the page and every included file still have the status they had
// when the compile read them. The lock guards the table alone: no file is
// looked at while it is held.
class sScriptProgramStore {
public:
    static constexpr std::size_t kDefaultCapacity = 256;

    explicit sScriptProgramStore(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    // The process's store; emptied when the script host stops.
    static sScriptProgramStore& instance();

    // The entry of the page whose status is page.status, when no file it read
    // has changed since; else none, and a changed entry is dropped.
    std::shared_ptr<const sStoredScriptProgram> find(const sScriptFileStamp& page);
    void keep(std::shared_ptr<const sStoredScriptProgram> entry);
    void clear();
    std::size_t size() const;

private:
    using sEntryList = std::list<std::shared_ptr<const sStoredScriptProgram>>;

    void drop(const std::shared_ptr<const sStoredScriptProgram>& entry);

    const std::size_t capacity_;
    mutable std::mutex lock_;
    sEntryList recent_;  // most recently used first
    std::map<std::string, sEntryList::iterator> byPath_;
};
