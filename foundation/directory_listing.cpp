/*
 * Lists one directory into a sorted set, keeping the names that fit a wildcard. The pattern is
 * joined to the path and the result is split at its last slash into the folder to open and the
 * mask for names. An item must pass the mask and the directory filters before its size and time
 * are filled in.
 */
#include "foundation/directory_listing.h"

#include "foundation/size_clamp.h"

#include "platform/os_directory.h"

namespace {

bool plainMatch(std::string_view pattern, std::string_view name)
{
    // Greedy match with one back-tracking point: the last '*' seen.
    std::size_t p = 0, n = 0;
    std::size_t starAt = std::string_view::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (starAt != std::string_view::npos) {
            // Lets the last star take one more byte and tries again: with "*ab" on "aab", the b
            // fails against the second a, so matching restarts there.
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace

bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    if (plainMatch(pattern, name))
        return true;
    const bool hasDot = name.find('.') != std::string_view::npos;
    // Reached only when the pattern failed as written. "*.*" on "README" is cut to "*" and
    // matches; the dot test stops "x?y.*" from taking "x.y".
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return !hasDot && plainMatch(pattern.substr(0, pattern.size() - 2), name);
    if (!pattern.empty() && pattern.back() == '.')
        return !hasDot && plainMatch(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

ereturnvalue sXPFilePath::listDirectory(const std::string& pattern, bool withDirectories, bool withDotEntries,
                                        std::set<sXPDirEntry>& out) const
{
    out.clear();
    if (text_.empty())
        return rvPrograming;
    if (kind() != pathDirectory)
        return rvReject;

    sXPFilePath search(*this);
    search.append(pattern.empty() ? std::string("*.*") : pattern);
    const auto cut = search.text_.rfind('/');
    // A slash in first place is kept, so that the root is opened as "/" and not as an empty name.
    const std::string folder = cut == std::string::npos ? std::string(".") : search.text_.substr(0, cut == 0 ? 1 : cut);
    // The mask is a view into search, which must stay unchanged while the loop runs.
    const std::string_view mask = cut == std::string::npos ? std::string_view(search.text_)
                                                           : std::string_view(search.text_).substr(cut + 1);

    sOSDirectory directory;
    if (directory.open(folder)) {
        sOSDirectoryItem item;
        while (directory.next(item)) {
            if (!wildcardMatch(mask, item.name))
                continue;
            sXPDirEntry entry;
            entry.name = item.name;
            entry.isDirectory = item.status.type == eOSPathType::directory ? 1 : 0;
            if (entry.isDirectory && (!withDirectories || (!withDotEntries && entry.isDotEntry())))
                continue;
            entry.size64 = item.status.size;
            entry.size = clampToUnsigned32(entry.size64);
            entry.modified.setTime(item.status.modifiedSeconds);
            out.insert(std::move(entry));
        }
    }
    // A folder that could not be opened also gives rvEmpty.
    return out.empty() ? rvEmpty : rvOK;
}
