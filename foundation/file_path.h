#pragma once

#include "foundation/result_codes.h"

#include <cstdint>
#include <set>
#include <string>

class sXPDateTime;
class sXPUrl;
struct sXPDirEntry;

// The kind of file-system object at a path.
enum epathkind {
    pathEmpty = 0,             // the path is empty
    pathMissing = 1,           // nothing there
    pathFile = 2,              // a regular file
    pathDirectory = 3,         // a directory
    pathMissingDirectory = 4,  // nothing there, and the path ends with '/'
};

// How another path lies relative to this one (sXPFilePath::relationTo).
enum epathrelation {
    pathSame = 0,       // the same path
    pathOneLevel = 1,   // a file directly in the directory, or beside the file
    pathInside = 2,     // further inside
    pathUnrelated = 3,  // unrelated, or either path empty
};

// False for the seven characters that never stand in a name: * + , < > ? |
bool charIsValidInName(char c);

// A file-system path held as one text with '/' as separator; the one root is
// "/", and a path is absolute when it begins with '/'. The text is kept as
// given: only append, prepend and setFromUrlPath remove dot segments.
// Paths compare byte by byte, as the file system names them.
class sXPFilePath {
public:
    sXPFilePath() = default;
    sXPFilePath(const std::string& text) : text_(text) {}
    sXPFilePath(const char* text) : text_(text != nullptr ? text : "") {}
    // From a URL's path component (its query is not used).
    explicit sXPFilePath(const sXPUrl& url);
    sXPFilePath(const sXPFilePath&) = default;
    sXPFilePath(sXPFilePath&&) = default;
    virtual ~sXPFilePath() = default;

    sXPFilePath& operator=(const sXPFilePath&) = default;
    sXPFilePath& operator=(sXPFilePath&&) = default;
    sXPFilePath& operator=(const std::string& text);
    sXPFilePath& operator=(const char* text);

    ereturnvalue setPath(const std::string& text);
    void clear() { text_.clear(); }
    const std::string& text() const { return text_; }

    bool operator<(const sXPFilePath& other) const { return text_ < other.text_; }
    bool operator==(const sXPFilePath& other) const { return text_ == other.text_; }
    bool operator!=(const sXPFilePath& other) const { return text_ != other.text_; }

    // rvOK when the path is not empty, else rvEmpty.
    ereturnvalue isSet() const { return text_.empty() ? rvEmpty : rvOK; }
    bool isRoot() const { return text_ == "/"; }
    bool isRelative() const { return text_.empty() || text_.front() != '/'; }
    bool endsWithSeparator() const { return !text_.empty() && text_.back() == '/'; }
    // True when the path holds a ".." segment that would climb above where it starts.
    bool climbsUp() const;
    bool isValidName() const;

    // Joins part on with exactly one '/' at the seam, then removes dot segments.
    ereturnvalue append(const sXPFilePath& part);
    ereturnvalue prepend(const sXPFilePath& base);
    void appendText(const std::string& text) { text_ += text; }
    // On this platform: turns every '\' into '/'.
    void toBackslashes();
    void setRoot() { text_ = "/"; }
    bool ensureTrailingSeparator();
    void addTrailingSeparator() { ensureTrailingSeparator(); }
    bool stripTrailingSeparator();
    ereturnvalue removeLastComponent();
    ereturnvalue removeExtension();
    ereturnvalue toParent();
    bool sanitizeName(bool keepSpaces);
    ereturnvalue setFromUrlPath(const std::string& urlPath);

    void fileName(std::string& name) const;
    void extension(std::string& ext) const;

    // The kind of object at the path, with its size and last write time (GMT).
    // The 32-bit size is clamped at 0xFFFFFFFF; the 64-bit form gives it whole.
    epathkind stat(std::uint32_t& size, sXPDateTime& modified) const;
    epathkind stat(std::uint64_t& size, sXPDateTime& modified) const;
    epathkind kind() const;
    ereturnvalue setToCurrentDirectory();
    // $TMPDIR, else "/tmp/", always ending with '/'.
    ereturnvalue setToTempDirectory();
    ereturnvalue makeCurrentDirectory() const;
    ereturnvalue ensureDirectory() const;
    // Makes every missing directory of the path, each by its full path; the
    // current directory is never changed.
    ereturnvalue createDirectories() const;
    epathrelation relationTo(const sXPFilePath& other) const;
    // Lists the entries of this directory that match the wildcard pattern ("*.*"
    // when empty) into out, directories first, then by name (sXPDirEntry and
    // the matching rules: foundation/directory_listing.h).
    ereturnvalue listDirectory(const std::string& pattern, bool withDirectories, bool withDotEntries,
                               std::set<sXPDirEntry>& out) const;

private:
    std::string text_;
};
