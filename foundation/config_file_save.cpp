#include "foundation/config_file.h"

#include "foundation/byte_buffer.h"
#include "platform/os_file.h"
#include "platform/os_file_mode.h"

#include <random>
#include <string_view>

namespace {

constexpr unsigned kNewFileMode = 0600;

bool holdsLineBreak(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Each comment line must stay a comment line, or it would be read as a setting.
bool commentWritable(std::string_view comment)
{
    while (!comment.empty()) {
        size_t end = comment.find("\r\n");
        std::string_view line = comment.substr(0, end);
        if (line.empty() || line[0] != '#' || holdsLineBreak(line))
            return false;
        comment = end == std::string_view::npos ? std::string_view() : comment.substr(end + 2);
    }
    return true;
}

// Why the reader would not give this entry back as it stands, or null when it would.
// Each of these would turn the text of one field into other settings or contexts.
const char* unwritableReason(const sXPConfigEntry& entry)
{
    if (holdsLineBreak(entry.type) || holdsLineBreak(entry.name) || holdsLineBreak(entry.key) ||
        holdsLineBreak(entry.value))
        return "holds CR, LF or NUL";
    // The reader turns every TAB into a blank and trims the value; it takes
    // values as written, quotes and all, so quoting cannot carry these.
    if (entry.value.find('\t') != std::string::npos || entry.name.find('\t') != std::string::npos)
        return "has a TAB in its value or context name";
    if (!entry.value.empty() && (entry.value.front() == ' ' || entry.value.back() == ' '))
        return "has a value that begins or ends with a blank";
    if (!commentWritable(entry.comment))
        return "has a comment line that does not begin with '#'";
    if (entry.key.empty())
        return "has no key";
    if (entry.key.find_first_of(" \t") != std::string::npos)
        return "has a blank or TAB in its key";
    if (entry.key[0] == '#' || entry.key[0] == '<')
        return "has a key beginning with '#' or '<'";
    if (entry.type.find_first_of(" \t>") != std::string::npos || entry.type[0] == '/')
        return "has a context type with a blank, TAB or '>' in it or beginning with '/'";
    if (entry.type.empty() && !entry.name.empty())
        return "has a context name but no context type";
    if (entry.name.find('>') != std::string::npos)
        return "has '>' in its context name";
    return nullptr;
}

// Control bytes of a key shown in a message would break the message's line.
std::string printable(std::string_view text)
{
    std::string shown(text);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    return shown;
}

std::string temporaryPathFor(const std::string& path)
{
    static const char digits[] = "0123456789abcdef";
    std::random_device random;
    std::string suffix = ".";
    for (int i = 0; i < 4; ++i) {
        unsigned bits = random();
        for (int j = 0; j < 4; ++j, bits >>= 4)
            suffix += digits[bits & 15];
    }
    return path + suffix + ".tmp";
}

const char* openFailure(eOSFileOpen result)
{
    switch (result) {
    case eOSFileOpen::denied:
        return "permission denied";
    case eOSFileOpen::missing:
        return "no such folder";
    default:
        return "cannot create the file";
    }
}

// Writes text to a new file beside path and renames it over path, so that a failure
// never leaves a half-written file behind. why := the failing step.
bool replaceFile(const std::string& path, std::string_view text, std::string& why)
{
    unsigned mode = kNewFileMode;
    osFileMode(path, mode);
    std::string temporary;
    sOSFile file;
    eOSFileOpen opened = eOSFileOpen::exists;
    for (int attempt = 0; attempt < 16 && opened == eOSFileOpen::exists; ++attempt) {
        temporary = temporaryPathFor(path);
        opened = file.openCreate(temporary, kNewFileMode);
    }
    if (opened != eOSFileOpen::opened) {
        why = std::string("cannot create ") + temporary + ": " + openFailure(opened);
        return false;
    }
    const char* failedStep = nullptr;
    if (!osSetFileMode(file, mode))
        failedStep = "setting the mode of ";
    else if (!file.writeAll(text.data(), text.size()))
        failedStep = "writing ";
    else if (!file.sync())
        failedStep = "flushing ";
    if (failedStep == nullptr && !file.close())
        failedStep = "closing ";
    if (failedStep == nullptr && !osRenameFile(temporary, path))
        failedStep = "renaming over the file ";
    if (failedStep == nullptr)
        return true;
    why = failedStep + temporary + " failed: " + osLastErrorText();
    file.close();
    osRemoveFile(temporary);
    return false;
}

}  // namespace

bool sXPConfigFile::findUnwritable(std::string& why) const
{
    int number = 0;
    for (const auto& entry : entryList) {
        ++number;
        if (const char* reason = unwritableReason(entry)) {
            why = "setting " + std::to_string(number) + " (" + printable(entry.key) + ") " + reason;
            return true;
        }
    }
    return false;
}

ereturnvalue sXPConfigFile::save(const std::string& path, std::string& errorText)
{
    const char* failure = "Could not write configuration file";
    std::string why;
    if (findUnwritable(why)) {
        errorText += std::string(failure) + ": " + path + ": " + why;
        return rvFileError;
    }
    if (path.empty())
        throw rvDataError;
    if (!replaceFile(path, renderText(), why)) {
        errorText += std::string(failure) + ": " + path + ": " + why;
        return rvFileError;
    }
    editedFlag = false;
    return rvOK;
}
