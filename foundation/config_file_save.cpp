/*
 * Writes the document to disk so that the old file stays whole until a complete replacement stands
 * beside it. save first has findUnwritable test the entries, then renders the text and gives it to
 * replaceFile, which fills a new file in the same folder and renames it over the target. A failure
 * at either stage comes back as a reason that save appends to errorText after the path.
 */
#include "foundation/config_file.h"

#include "foundation/byte_buffer.h"
#include "foundation/config_writable.h"
#include "platform/os_file.h"
#include "platform/os_file_mode.h"

#include <random>
#include <string_view>

namespace {

constexpr unsigned kNewFileMode = 0600;

// Control bytes of a key shown in a message would break the message's line.
std::string printable(std::string_view text)
{
    std::string shown(text);
    // Without the cast, bytes above 127 would be negative where char is signed and would turn into
    // '?' as well.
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
    // Starting at exists makes the loop run at least once; only a name clash is tried again, with
    // a fresh random name, and other failures end the loop at once.
    eOSFileOpen opened = eOSFileOpen::exists;
    for (int attempt = 0; attempt < 16 && opened == eOSFileOpen::exists; ++attempt) {
        temporary = temporaryPathFor(path);
        opened = file.openCreate(temporary, kNewFileMode);
    }
    if (opened != eOSFileOpen::opened) {
        why = std::string("cannot create ") + temporary + ": " + openFailure(opened);
        return false;
    }
    // The chain stops at the first failure. The mode is set before the first byte goes in, and the
    // data is flushed before the rename, so that the final name does not come to stand for
    // unwritten data.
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
    // The error text is fetched before close and remove, which could replace the system's last
    // error.
    why = failedStep + temporary + " failed: " + osLastErrorText();
    file.close();
    osRemoveFile(temporary);
    return false;
}

}  // namespace

bool sXPConfigFile::findUnwritable(std::string& why) const
{
    // Written, it would be a file the server refuses to start from.
    if (entryList.empty()) {
        why = "no settings left, and a file without settings does not load";
        return true;
    }
    int number = 0;
    for (const auto& entry : entryList) {
        // Counts from 1 through the whole list, contexts included; it is not a line of the file.
        ++number;
        if (const char* reason = configUnwritableReason(entry)) {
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
