/*
 * Settles a script path on the named file or its compiled twin, looks up the chosen file's stamp
 * among the kept programs, and reads the file into source when none fits. Source text is then cut
 * into text pieces with code blocks between them. splitSource needs the source that readScriptFile
 * left and empties it; after a kept program was found there is none to split.
 */
#include "serverscript/script_job.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "foundation/date_time.h"

namespace {

constexpr std::string_view kCompiledMarker = "wlwCompiledScript";
constexpr std::string_view kCompiledExtension = "clw";

bool isCompiledExtension(const std::string& extension)
{
    return extension.size() == kCompiledExtension.size() &&
           std::equal(extension.begin(), extension.end(), kCompiledExtension.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Modification times count in whole seconds.
sXPDateTime wholeSeconds(sXPDateTime time)
{
    time.millisecond = 0;
    return time;
}

// Where the next open tag begins at or after from, without regard to case.
std::size_t findOpenTag(std::string_view text, std::string_view tag, std::size_t from)
{
    auto found = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), tag.begin(), tag.end(),
                             [](char a, char b) {
                                 return std::tolower(static_cast<unsigned char>(a)) ==
                                        std::tolower(static_cast<unsigned char>(b));
                             });
    return found == text.end() ? std::string_view::npos : static_cast<std::size_t>(found - text.begin());
}

}  // namespace

// The kind returned describes the file named in resolved, and so does size. The twin wins when the
// requested path is no file, or when the twin is at least as new.
epathkind resolveScriptFile(const std::string& path, std::string& resolved, std::uint32_t& size)
{
    resolved = path;
    size = 0;
    if (path.empty())
        return pathMissing;
    const sXPFilePath requested(path);
    sXPDateTime modified;
    const epathkind kind = requested.stat(size, modified);
    std::string extension;
    requested.extension(extension);
    // Without an extension there is nothing to swap, and a compiled file has no twin but itself.
    if (extension.empty() || isCompiledExtension(extension))
        return kind;
    // The extension comes without its dot, so the dot stays: page.abc loses 3 characters and
    // becomes page.clw.
    const std::string twin = path.substr(0, path.size() - extension.size()) + std::string(kCompiledExtension);
    std::uint32_t twinSize = 0;
    sXPDateTime twinModified;
    if (sXPFilePath(twin).stat(twinSize, twinModified) != pathFile)
        return kind;
    // A tie goes to the twin: stamped 10:00:05.200 against a page of 10:00:05.900, both count as
    // 10:00:05. A twin with a blank time replaces a missing page but not an existing one.
    if (kind != pathFile || (!twinModified.isBlank() && wholeSeconds(twinModified) >= wholeSeconds(modified))) {
        resolved = twin;
        size = twinSize;
        return pathFile;
    }
    return kind;
}

// On rvOK either storedProgram is set and source stays empty, or storedProgram is null and source
// holds the file's bytes. isCompiled can be true in the second case alone.
ereturnvalue sScriptJob::readScriptFile(bool& isCompiled)
{
    isCompiled = false;
    source.clear();
    if (scriptPath.empty()) {
        errorMessage = "Script not specified";
        return rvNotFound;
    }
    std::string resolved;
    std::uint32_t size = 0;
    if (resolveScriptFile(scriptPath, resolved, size) != pathFile) {
        errorMessage = "Script not found: " + scriptPath;
        return rvNotFound;
    }
    if (size == 0) {
        errorMessage = "Empty script: " + scriptPath;
        return rvEmpty;
    }
    // The stamp is taken before the bytes are read, so a change in between leaves a stamp that no
    // longer matches the file. It carries the resolved path, which may be the twin's.
    pageStamp = sScriptFileStamp::take(resolved);
    storedProgram = sScriptProgramStore::instance().find(pageStamp);
    if (storedProgram)
        return rvOK;
    // loadFile takes its hint as an int, so larger sizes are capped at the largest 32-bit one.
    const int sizeHint = size > 0x7fffffffu ? 0x7fffffff : static_cast<int>(size);
    if (source.loadFile(resolved, sizeHint) != rvOK || source.size() == 0) {
        errorMessage = "Error reading script" + scriptPath;
        return rvEmpty;
    }
    // The content decides, not the extension. A file shorter than the marker simply compares
    // unequal.
    isCompiled = source.view().substr(0, kCompiledMarker.size()) == kCompiledMarker;
    // One trailing zero byte is cut from source text; a compiled image keeps its bytes as they
    // are.
    if (!isCompiled && source.view().back() == '\0')
        source.truncate(source.size() - 1);
    return rvOK;
}

// Adds one text piece before each block and one after the last. With tags [[ and ]], a[[b]]c gives
// the pieces a and c around the block b, whose start is 1 and end is 6. Text without a block ends
// as a single piece and rvEmpty.
ereturnvalue sScriptJob::splitSource()
{
    if (source.size() == 0) {
        errorMessage = "Empty Script: " + scriptPath;
        return rvNotFound;
    }
    const std::string_view text = source.view();
    std::size_t previousEnd = 0;
    std::size_t cursor = 0;
    std::int32_t line = 1;
    std::size_t linesCountedTo = 0;
    for (;;) {
        const std::size_t tagStart = findOpenTag(text, openTag, cursor);
        // An open tag with nothing after it opens no block and stays in the last text piece.
        if (tagStart == std::string_view::npos || tagStart + openTag.size() >= text.size())
            break;
        cursor = tagStart + openTag.size();
        // Counting resumes where the last count stopped, so newlines inside earlier blocks and
        // text are included once. The line is that of the first character after the open tag.
        line += static_cast<std::int32_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(linesCountedTo),
                                                     text.begin() + static_cast<std::ptrdiff_t>(cursor), '\n'));
        linesCountedTo = cursor;
        const std::size_t closeAt = text.find(closeTag, cursor);
        // An unclosed block runs to the end of the text.
        const std::size_t codeEnd = closeAt == std::string_view::npos ? text.size() : closeAt;
        auto block = std::make_unique<sScriptCodeBlock>();
        block->code.appendString(text.substr(cursor, codeEnd - cursor));
        cursor = closeAt == std::string_view::npos ? text.size() : closeAt + closeTag.size();
        block->start = static_cast<std::int32_t>(tagStart);
        block->end = static_cast<std::int32_t>(cursor);
        block->line = line;
        auto piece = std::make_unique<sXPByteBuffer>();
        piece->appendString(text.substr(previousEnd, tagStart - previousEnd));
        textPieces.push_back(std::move(piece));
        codeBlocks.push_back(std::move(block));
        previousEnd = cursor;
        if (closeAt == std::string_view::npos || cursor >= text.size())
            break;
    }
    // This piece may be empty, as when the text ends with a close tag, but is still added to keep
    // one more piece than blocks.
    auto last = std::make_unique<sXPByteBuffer>();
    last->appendString(text.substr(previousEnd));
    textPieces.push_back(std::move(last));
    // text is a view into source, so source can be emptied only after the last piece is copied.
    source.clear();
    return codeBlocks.empty() ? rvEmpty : rvOK;
}
