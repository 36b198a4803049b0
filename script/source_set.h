#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_buffer.h"
#include "foundation/file_path.h"
#include "foundation/result_codes.h"
#include "script/source_stamp.h"

// One segment of a unit's source: a piece of one file's text with that file's
// path and the number of the line on which the piece begins. The text's read
// cursor is the scanner's read position.
struct sScriptSourceFile {
    sXPFilePath path;
    int startLine = 1;
    sXPReadBuffer text;
    // How many include directives lie between the unit and this file's text.
    int includeDepth = 0;
};

// The segments of one unit after its "#include" directives have been expanded,
// in the order the parser reads them. Belongs to the compiler and is used only
// under its lock.
class sScriptSourceSet {
public:
    // Bounds that end an include cycle with an error instead of exhausting memory.
    static constexpr int kMaxIncludeDepth = 16;
    static constexpr int kMaxSegments = 1000;

    // One segment from a copy of text (none: an empty one), then every include
    // directive expanded. 1, or 15 with the error text, position and line set.
    ereturnvalue load(const sXPByteBuffer* text, const sXPFilePath& path, int startLine);
    void clear();
    ereturnvalue select(int position);  // 1, or 2 outside 0..count-1

    sScriptSourceFile* currentFile() { return fileAt(current_); }
    sXPReadBuffer* currentText();
    sScriptSourceFile* fileAt(int position);
    void insertAfter(int position, std::unique_ptr<sScriptSourceFile> file);

    int count() const { return static_cast<int>(segments_.size()); }
    int currentPosition() const { return current_; }
    int errorPosition() const { return errorPosition_; }
    int errorLine() const { return errorLine_; }
    const std::string& errorText() const { return errorText_; }
    // Every included file read since the last clear, stamped before its read.
    const std::vector<sScriptFileStamp>& includedFiles() const { return includedFiles_; }

private:
    // 1 when the segment holds no directive or its first one was expanded;
    // else 15 with the error set.
    ereturnvalue expandSegment(int position);
    ereturnvalue fail(int position, int line, const std::string& message);

    std::vector<std::unique_ptr<sScriptSourceFile>> segments_;
    int current_ = -1;
    int errorPosition_ = -1;
    int errorLine_ = 1;
    std::string errorText_;
    std::vector<sScriptFileStamp> includedFiles_;
};
