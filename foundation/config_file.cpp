/*
 * Parses a text configuration into a flat list of entries, each carrying the type and name of the
 * context it stood in. Loading reads the file into a byte buffer, takes it apart line by line and
 * passes each line to a reader that sorts it into comment, context or setting. The reader carries
 * the open context and waiting comments from line to line, so lines must arrive in file order.
 * Parsing continues after an error, and the outcome is decided at the end.
 */
#include "foundation/config_file.h"

#include "foundation/byte_buffer.h"
#include "foundation/string_utils.h"

#include <algorithm>
#include <cstdio>

sXPConfigEntry::sXPConfigEntry(const std::string& type, const std::string& name, const std::string& key,
                               const std::string& value)
    : type(type), name(name), key(key), value(value)
{
    // Same upper-case form as the types read from a file, so entries from both sources match.
    strMakeUpper(this->type);
}

sXPConfigEntry::sXPConfigEntry(const sXPConfigEntry& context, const std::string& key, const std::string& value)
    : type(context.type), name(context.name), key(key), value(value)
{
}

namespace {

// One parse error: the line it was found on and its message.
struct sConfigError {
    int line = 0;
    const char* message = nullptr;
};

// Reads the lines of a configuration file into entries, keeping the open
// context and the comment lines waiting for the next setting.
class sConfigReader {
public:
    // Keeps a reference, so the list must outlive the reader.
    explicit sConfigReader(std::list<sXPConfigEntry>& entries) : entries(entries) {}

    void readLine(std::string line, int number);
    const sConfigError& lastError() const { return error; }
    bool failed() const { return error.message != nullptr; }

private:
    void readContextLine(const std::string& line, int number);
    void readSettingLine(const std::string& line);
    // Overwrites any earlier error, so the last one in the file is the one reported.
    void fail(int number, const char* message) { error = {number, message}; }
    bool contextOpen() const { return !openType.empty(); }

    std::list<sXPConfigEntry>& entries;
    std::string openType;
    std::string openName;
    std::string pendingComment;
    sConfigError error;
};

void sConfigReader::readLine(std::string line, int number)
{
    // Applies to the whole line, so tabs inside a value turn into blanks as well.
    std::replace(line.begin(), line.end(), '\t', ' ');
    strTrimBoth(line);
    if (line.empty())
        return;
    // Counts only as the first character after trimming; a # further on is part of the setting.
    if (line[0] == '#') {
        if (!pendingComment.empty())
            pendingComment += "\r\n";
        pendingComment += line;
    } else if (line[0] == '<') {
        readContextLine(line, number);
    } else {
        readSettingLine(line);
    }
}

void sConfigReader::readContextLine(const std::string& line, int number)
{
    size_t close = line.find('>');
    // close == 1 is the empty "<>". Text after the first '>' is ignored.
    if (close == std::string::npos || close == 1) {
        fail(number, "Invalid context definition");
        return;
    }
    // A comment above a context line is dropped rather than attached to the first setting inside.
    pendingComment.clear();
    if (line[1] == '/') {
        // For "</Db>" close is 4, so two characters from position 2 give "Db", compared without
        // regard to case.
        std::string closedType = line.substr(2, close - 2);
        if (contextOpen() && strCompareNoCase(closedType, openType) == 0) {
            openType.clear();
            openName.clear();
        } else {
            fail(number, "Unexpected end of context found");
        }
        return;
    }
    if (contextOpen()) {
        // The outer context stays open, so the settings that follow still belong to it.
        fail(number, "Embedded context definitions not allowed");
        return;
    }
    std::string head;
    std::string rest;
    strSplitFirst(line.substr(1, close - 1), head, rest, "");
    strToUpperCase(head, openType);
    // A blank right after '<' opens no context: what follows is global.
    if (openType.empty()) {
        openName.clear();
        return;
    }
    openName = rest;
    // Trimmed first so that the quotes stand at the ends when they are removed.
    strTrimBoth(openName);
    strUnquote(openName);
}

void sConfigReader::readSettingLine(const std::string& line)
{
    sXPConfigEntry entry;
    // Outside any context both are empty, which marks the entry as global.
    entry.type = openType;
    entry.name = openName;
    strSplitFirst(line, entry.key, entry.value, "");
    strTrimBoth(entry.value);
    // The swap hands over the collected comment and leaves an empty one for the next setting.
    entry.comment.swap(pendingComment);
    entries.push_back(std::move(entry));
}

}  // namespace

void sXPConfigFile::clear()
{
    entryList.clear();
}

ereturnvalue sXPConfigFile::load(const std::string& path, std::string& errorText)
{
    editedFlag = false;
    entryList.clear();
    if (path.empty()) {
        errorText += "No configuration file was specified";
        return rvFileError;
    }
    // Replaces the caller's text, and the path stays there on success too, so only the return
    // value tells whether loading worked.
    errorText = path + ": ";
    sXPByteBuffer content;
    if (content.loadFile(path, 0) != rvOK) {
        errorText += "Could not open configuration file";
        return rvFileError;
    }

    sConfigReader reader(entryList);
    int lineNumber = 0;
    int32_t position = 0;
    std::string line;
    for (;;) {
        ereturnvalue got = bufferGetLine(content, position, line);
        // The last line may arrive together with rvEOF when it has no line break, so it is still
        // read before the loop ends.
        if (got == rvEOF && line.empty())
            break;
        // Blank and comment lines are counted too, so the number matches what an editor shows.
        reader.readLine(line, ++lineNumber);
        if (got == rvEOF)
            break;
    }

    sConfigError error = reader.lastError();
    ereturnvalue result = rvOK;
    // A parse error takes precedence over an empty list, and entries read before or after it stay
    // in the list.
    if (reader.failed()) {
        result = rvConfigError;
    } else if (entryList.empty()) {
        result = rvEmpty;
        error = {lineNumber, "No settings found in configuration file"};
    }
    if (result != rvOK) {
        char prefix[32];
        // Yields text such as "app.cfg: line: 7 - Unexpected end of context found".
        std::snprintf(prefix, sizeof prefix, "line: %d - ", error.line);
        errorText += prefix;
        errorText += error.message;
    }
    return result;
}
