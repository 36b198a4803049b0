/*
 * Tells scripts about paths, directory contents and MIME types. callFileBuiltin sends the listing
 * and the MIME lookup to their own handlers and leaves the other ids to pathFacts. Answers go into
 * result, and the listing also fills four arrays among the caller's arguments. A failure in the
 * file layer is not returned as an error code: the dispatcher returns rvOK, and the script sees a
 * zero, blank or empty answer.
 */
#include "serverscript/builtins_files.h"

#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include "foundation/directory_listing.h"
#include "foundation/file_path.h"
#include "foundation/string_utils.h"
#include "script/script_array.h"
#include "script/script_constants.h"
#include "script/script_value.h"
#include "serverscript/script_text_argument.h"
#include "webserver/mime_table.h"

// Paths are taken as the script gives them: a relative one against the
// process's current directory. The file layer treats a path holding NUL as
// missing, so such a path gives -2, 0, a blank date or no entries.
namespace {

enum : std::int32_t {
    idFilePathIsRelative = -0x4301,
    idFilePathStatus = -0x4302,
    idFileSize = -0x4303,
    idFileTime = -0x4304,
    idDirectoryList = -0x4305,
    idMimeType = -0x4306,
};

// Script ints are 32 bits: a larger size stops at the top.
std::int32_t scriptSize(std::uint64_t size)
{
    // A file of 3,000,000,000 bytes is reported as 2,147,483,647, where a bare cast would give a
    // negative number.
    constexpr std::uint64_t top = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(size > top ? top : size);
}

void pathFacts(sScriptServerInterpreter& interpreter, std::int32_t id, sScriptArray& arguments, std::int32_t count,
               sScriptValue& result)
{
    checkScriptArgCount(interpreter, "scriptsdebug", 1, count);
    const sXPFilePath path(scriptTextArgument(interpreter, arguments[1]));
    std::uint64_t size = 0;
    sXPDateTime modified;
    // Whether a path is relative follows from its text alone, so the disk is not touched for that
    // id and the placeholder kind is never read.
    const epathkind kind = id == idFilePathIsRelative ? pathEmpty : path.stat(size, modified);
    switch (id) {
    case idFilePathIsRelative: result.setInt(path.isRelative() ? CONST_TRUE : CONST_FALSE); break;
    case idFilePathStatus:
        // Whatever is neither a file nor a directory gets the same answer as a missing path.
        result.setInt(kind == pathFile ? 1 : kind == pathDirectory ? CONST_EVENT : CONST_NOTFOUND);
        break;
    case idFileSize: result.setInt(scriptSize(size)); break;
    case idFileTime: result.setDate(modified); break;
    default: break;
    }
}

// Patterns match without regard to ASCII case; "*.*" and the empty pattern
// match every name.
void directoryList(sScriptServerInterpreter& interpreter, sScriptArray& arguments, sScriptValue& result)
{
    // Arguments 3 to 6 are outputs, turned into arrays before the listing so that they are arrays
    // even when it fails. Each match pushes one element to all four, which keeps them parallel; a
    // skipped push would shift every later entry.
    sScriptArray& names = arguments[3].makeArray();
    sScriptArray& sizes = arguments[4].makeArray();
    sScriptArray& dates = arguments[5].makeArray();
    sScriptArray& flags = arguments[6].makeArray();
    const sXPFilePath directory(scriptTextArgument(interpreter, arguments[1]));
    std::string pattern;
    strToLowerCase(scriptTextArgument(interpreter, arguments[2]), pattern);
    if (pattern.empty())
        pattern = "*.*";
    const bool withDirectories = arguments[7].asInt() != 0;
    const bool withDotEntries = arguments[8].asInt() != 0;

    // The set fixes the order of the output: entries appear as sXPDirEntry sorts them, not as the
    // file system returns them.
    std::set<sXPDirEntry> entries;
    std::int32_t listed = 0;
    // The directory is read with a match-all pattern and filtered here on lowercased copies, so
    // "*.TXT" finds "Readme.txt" whatever the platform's own matching does.
    if (directory.listDirectory("*.*", withDirectories, withDotEntries, entries) == rvOK) {
        std::string lowerName;
        for (const sXPDirEntry& entry : entries) {
            strToLowerCase(entry.name, lowerName);
            if (!wildcardMatch(pattern, lowerName))
                continue;
            // The name goes out in its original case; lowerName serves the match only.
            names.push().setStringRef(entry.name);
            sizes.push().setInt(scriptSize(entry.size64));
            dates.push().setDate(entry.modified);
            flags.push().setInt(entry.isDirectory ? 1 : 0);
            ++listed;
        }
    }
    result.setInt(listed);
}

void mimeType(sScriptServerInterpreter& interpreter, sScriptArray& arguments, std::int32_t count,
              sScriptValue& result)
{
    checkScriptArgCount(interpreter, "mimetype", 1, count);
    std::string extension;
    sXPFilePath(scriptTextArgument(interpreter, arguments[1])).extension(extension);
    std::string type;
    const sHTTPMimeTable* table = sHTTPMimeTable::instance();
    // Without an extension or a table the type stays empty, and the script gets an empty string
    // instead of a default type.
    if (!extension.empty() && table != nullptr) {
        std::string lower;
        // The lookup is made in lower case, so "HTML" and "html" ask for the same entry.
        strToLowerCase(extension, lower);
        if (table->typeOfExtension(lower, type) != rvOK)
            type.clear();
    }
    result.setStringRef(type);
}

}  // namespace

ereturnvalue callFileBuiltin(sScriptServerInterpreter& interpreter, std::int32_t id, sScriptArray& arguments,
                             std::int32_t count, sScriptValue& result)
{
    switch (id) {
    case idDirectoryList: directoryList(interpreter, arguments, result); break;
    case idMimeType: mimeType(interpreter, arguments, count, result); break;
    // An id that pathFacts does not know either leaves result as it was.
    default: pathFacts(interpreter, id, arguments, count, result); break;
    }
    return rvOK;
}
