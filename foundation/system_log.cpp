/*
 * Turns events into single text lines and writes them to a log file or standard output, with
 * severe ones optionally copied to standard error. open picks the output from its target; log then
 * tests the level and the output flags, formats the line and writes it under the object's lock.
 * setFileName has to come before open, because the full path is built there. A second lock,
 * keptLock, guards the map of kept files, which callers write to on their own.
 */
#include "foundation/system_log.h"

#include "foundation/append_file.h"
#include "foundation/date_time.h"
#include "foundation/file_time.h"
#include "foundation/process_instance.h"
#include "foundation/string_utils.h"
#include "platform/os_file.h"

#include <array>
#include <cstdio>
#include <mutex>

namespace {

struct LevelText {
    std::string_view name;  // as the "LogLevel" setting gives it
    std::string_view tag;   // as the line shows it
};

// The index is the level number, so the order must match eloglevel: levelFromName returns the
// index and formatLine picks the tag by it.
constexpr std::array<LevelText, 8> kLevels = {{
    {"EMERG", " {EMERGENCY} "},
    {"ALERT", " {ALERT} "},
    {"CRIT", " {CRITICAL} "},
    {"ERR", " {ERROR} "},
    {"WARNING", " {WARNING} "},
    {"NOTICE", " {NOTICE} "},
    {"INFO", " {INFO} "},
    {"DEBUG", " {DEBUG} "},
}};

sXPProcessInstance<sXPSystemLog> theInstance;

// Appends text with CR, LF, the other bytes below 0x20 and DEL written as \r, \n
// and \xNN, so client text can neither end a line nor forge another one.
void appendEscaped(std::string& line, std::string_view text)
{
    for (const char c : text) {
        // Plain char may be signed; without the cast, bytes from 0x80 up, as in UTF-8 text, could
        // compare as negative and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            line += c;
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\n') {
            line += "\\n";
        } else {
            line += "\\x";
            // High half first, always two digits: byte 0x07 gives \x07.
            line += hexDigit(byte >> 4);
            line += hexDigit(byte & 0x0F);
        }
    }
}

}  // namespace

sXPSystemLog* sXPSystemLog::instance()
{
    return theInstance.get();
}

void sXPSystemLog::destroyInstance()
{
    theInstance.destroy();
}

sXPSystemLog::sXPSystemLog() = default;

sXPSystemLog::~sXPSystemLog() = default;

ereturnvalue sXPSystemLog::setFileName(const std::string& name)
{
    std::lock_guard guard(*this);
    fileName = name;
    return rvOK;
}

ereturnvalue sXPSystemLog::open(const std::string& newTarget)
{
    // A new start: what the last one kept open is written and closed.
    closeKeptFiles();
    std::lock_guard guard(*this);
    target = newTarget;
    // Both flags are cleared before the target is examined, so a failed open leaves the log
    // without output rather than on the old one.
    fileOutput = false;
    consoleOutput = false;
    if (target.empty())
        return rvOK;
    if (target == "console") {
        consoleOutput = true;
        return rvOK;
    }
    path = target;
    strEnsureTrailingBackslash(path);
    path += fileName;
    sOSFile file;
    // A trial open and close: fileOutput is raised only after both succeed, and no handle is kept.
    if (file.openAppend(path) != eOSFileOpen::opened || !file.close())
        return rvError;
    fileOutput = true;
    return rvOK;
}

ereturnvalue sXPSystemLog::pathFor(const std::string& name, sXPFilePath& result)
{
    std::lock_guard guard(*this);
    if (target.empty() || name.empty())
        return rvEmpty;
    result = target;
    result.append(sXPFilePath(name));
    return rvOK;
}

int32_t sXPSystemLog::levelFromName(std::string_view name)
{
    for (size_t level = 0; level < kLevels.size(); ++level) {
        if (strCompareNoCase(name, kLevels[level].name) == 0)
            return static_cast<int32_t>(level);
    }
    return logEmergency;
}

void sXPSystemLog::setLevelName(std::string_view name)
{
    threshold = levelFromName(name);
}

void sXPSystemLog::setLevel(int32_t level)
{
    threshold = level;
}

int32_t sXPSystemLog::getLevel() const
{
    return threshold;
}

bool sXPSystemLog::isEnabled(int32_t level) const
{
    // A lower number is more severe: threshold 4 lets 0 to 4 through and stops 5. The initial 255
    // lets all eight named levels through.
    return level <= threshold;
}

void sXPSystemLog::setUseGMT(bool flag)
{
    std::lock_guard guard(*this);
    useGmt = flag;
}

ereturnvalue sXPSystemLog::sync()
{
    barrier();
    std::lock_guard guard(keptLock);
    for (auto& [name, file] : keptFiles)
        file->flush();
    return rvOK;
}

std::shared_ptr<sXPAppendFile> sXPSystemLog::keptFile(const std::string& file)
{
    std::lock_guard guard(keptLock);
    auto found = keptFiles.find(file);
    if (found == keptFiles.end())
        found = keptFiles.emplace(file, std::make_shared<sXPAppendFile>(file)).first;
    // The caller shares ownership, so it can use the file after keptLock is released. Entries are
    // closed but not erased, so a path keeps the same object.
    return found->second;
}

void sXPSystemLog::closeKeptFiles()
{
    std::lock_guard guard(keptLock);
    for (auto& [name, file] : keptFiles)
        file->close();
}

void sXPSystemLog::setErrorEcho(bool on)
{
    errorEcho = on;
}

ereturnvalue sXPSystemLog::log(int32_t level, std::string_view text, std::string_view detail)
{
    const bool echo = errorEcho && level <= logError;
    // Tested without the lock, so a line nobody wants costs only a few atomic reads.
    if (!isEnabled(level) || (!fileOutput && !consoleOutput && !echo))
        return rvOK;
    std::lock_guard guard(*this);
    if (echo)
        echoToStandardError(text, detail);
    if (!fileOutput && !consoleOutput)
        return rvOK;
    std::string line;
    formatLine(line, level, text, detail);
    if (fileOutput)
        return appendToFile(path, line);
    if (consoleOutput) {
        // A short write counts as a failure, and the flush makes the line appear at once.
        const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
        return written && std::fflush(stdout) == 0 ? rvOK : rvError;
    }
    return rvOK;
}

ereturnvalue sXPSystemLog::appendLine(const sXPFilePath& file, int32_t level, std::string_view text,
                                      bool onlyIfExists)
{
    if (text.empty() || !isEnabled(level) || file.text().empty())
        return rvEmpty;
    std::lock_guard guard(*this);
    if (onlyIfExists) {
        const epathkind kind = file.kind();
        if (kind == pathMissing || kind == pathMissingDirectory)
            return rvNotFound;
    }
    return appendToFile(file.text(), text);
}

void sXPSystemLog::formatLine(std::string& line, int32_t level, std::string_view text,
                              std::string_view detail) const
{
    sXPFileTime now;
    now.setNow();
    sXPDateTime date(now);
    if (!useGmt)
        date.toLocal();
    std::string stamp;
    date.toStandardText(stamp);

    // The 32 spare bytes cover the fixed parts: at most 21, with the 13 of the EMERGENCY tag.
    // Escapes can exceed the estimate; the string then grows by itself.
    line.reserve(stamp.size() + text.size() + detail.size() + 32);
    line += '[';
    line += stamp;
    line += "] ";
    appendEscaped(line, text);
    // A level outside the table, such as 8, is still written but without a tag. Negative values
    // are ruled out before the cast to size_t.
    if (level >= 0 && static_cast<size_t>(level) < kLevels.size())
        line += kLevels[static_cast<size_t>(level)].tag;
    if (!detail.empty()) {
        line += " <";
        appendEscaped(line, detail);
        line += '>';
    }
    // Added after the escaping, so this is the line's only raw CR LF.
    line += "\r\n";
}

void sXPSystemLog::echoToStandardError(std::string_view text, std::string_view detail)
{
    std::string line;
    appendEscaped(line, text);
    if (!detail.empty()) {
        line += ": ";
        appendEscaped(line, detail);
    }
    line += '\n';
    // A console that cannot take it changes nothing for the log.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

ereturnvalue sXPSystemLog::appendToFile(const std::string& file, std::string_view bytes)
{
    // Opened and closed for every line, so the file may be moved or deleted between lines.
    sOSFile out;
    if (out.openAppend(file) != eOSFileOpen::opened)
        return rvError;
    const bool written = out.writeAll(bytes.data(), bytes.size());
    // Closed even when the write failed, and its result counts too, since closing can itself
    // report an error.
    const bool closed = out.close();
    return written && closed ? rvOK : rvError;
}
