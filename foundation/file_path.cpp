/*
 * Edits and compares paths purely as text, without asking the file system about them. Joins go
 * through append, which settles the separator at the seam and then removes dot segments; prepend
 * reuses it with the two sides swapped. toParent is built from the strip and remove steps, which
 * leave the root "/" as it is. relationTo walks two paths component by component and judges by how
 * many leading components they share.
 */
#include "foundation/file_path.h"

#include "foundation/path_components.h"
#include "foundation/url.h"
#include "foundation/url_escape.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr char kSeparator = '/';

}  // namespace

bool charIsValidInName(char c)
{
    switch (c) {
    case '*':
    case '+':
    case ',':
    case '<':
    case '>':
    case '?':
    case '|':
        return false;
    default:
        return true;
    }
}

sXPFilePath::sXPFilePath(const sXPUrl& url)
{
    setFromUrlPath(url.path);
}

sXPFilePath& sXPFilePath::operator=(const std::string& text)
{
    setPath(text);
    return *this;
}

sXPFilePath& sXPFilePath::operator=(const char* text)
{
    if (text == nullptr)
        text_.clear();
    else
        text_ = text;
    return *this;
}

ereturnvalue sXPFilePath::setPath(const std::string& text)
{
    text_ = text;
    return isSet();
}

bool sXPFilePath::climbsUp() const
{
    if (text_.find("/../") != std::string::npos)
        return true;
    // The size test comes first because size() - 3 is unsigned and would wrap on a shorter text.
    // For "a/.." the comparison starts at index 1 and matches.
    return text_.size() > 2 && text_.compare(text_.size() - 3, 3, "/..") == 0;
}

bool sXPFilePath::isValidName() const
{
    // An empty path passes, and '/' is no refused character, so a whole path can be tested as well
    // as a single name.
    return std::all_of(text_.begin(), text_.end(), charIsValidInName);
}

ereturnvalue sXPFilePath::append(const sXPFilePath& part)
{
    const std::string& r = part.text_;
    // With nothing on the left no separator is put in, so a relative part stays relative. This
    // return comes before the dot segments are removed, so the part is taken over unchanged.
    if (text_.empty()) {
        text_ = r;
        return isSet();
    }
    if (r.empty())
        return isSet();
    // The seam ends up with one slash in each case: "a/" with "/b", "a" with "b" and "a" with "/b"
    // all give "a/b".
    if (text_.back() == kSeparator) {
        text_.append(r, r.front() == kSeparator ? 1 : 0);
    } else {
        if (r.front() != kSeparator)
            text_.push_back(kSeparator);
        text_ += r;
    }
    urlRemoveDotSegments(text_, kSeparator);
    return isSet();
}

ereturnvalue sXPFilePath::prepend(const sXPFilePath& base)
{
    // The join is made in a copy, so base stays untouched and this path's text is still whole
    // while append reads it.
    sXPFilePath joined(base);
    const ereturnvalue result = joined.append(*this);
    text_ = std::move(joined.text_);
    return result;
}

void sXPFilePath::toBackslashes()
{
    std::replace(text_.begin(), text_.end(), '\\', kSeparator);
}

bool sXPFilePath::ensureTrailingSeparator()
{
    if (text_.empty() || text_.back() == kSeparator)
        return false;
    text_.push_back(kSeparator);
    return true;
}

bool sXPFilePath::stripTrailingSeparator()
{
    if (text_.empty() || isRoot() || text_.back() != kSeparator)
        return false;
    text_.pop_back();
    return true;
}

ereturnvalue sXPFilePath::removeLastComponent()
{
    if (isRoot())
        return rvEmpty;
    const auto cut = text_.rfind(kSeparator);
    // A lone name such as "a" is emptied and reported as rvEmpty, whereas "a/b" becomes "a" with
    // rvOK.
    if (cut == std::string::npos) {
        text_.clear();
        return rvEmpty;
    }
    text_.erase(cut);
    return rvOK;
}

ereturnvalue sXPFilePath::removeExtension()
{
    const auto dot = text_.rfind('.');
    if (dot == std::string::npos)
        return rvEmpty;
    text_.erase(dot);
    return isSet();
}

ereturnvalue sXPFilePath::toParent()
{
    if (text_.empty())
        return rvInvalidInput;
    if (isRoot())
        return rvEmpty;
    // A closing slash has to go first, or removeLastComponent would cut only that slash. "/x/y/"
    // becomes "/x/y" and then "/x"; the second strip takes the slash left over from a doubled one,
    // as in "x//y".
    stripTrailingSeparator();
    removeLastComponent();
    stripTrailingSeparator();
    return rvOK;
}

bool sXPFilePath::sanitizeName(bool keepSpaces)
{
    if (text_.empty())
        return false;
    for (char& c : text_) {
        // Characters are replaced one for one, so the length stays the same: without keepSpaces "a
        // b?" becomes "a_b_".
        if (!charIsValidInName(c) || (!keepSpaces && c == ' '))
            c = '_';
    }
    return true;
}

ereturnvalue sXPFilePath::setFromUrlPath(const std::string& urlPath)
{
    if (urlPath.empty())
        text_.assign(1, '/');
    else
        text_ = urlPath;
    // Two passes are needed, since a ".." between backslashes is not a segment until they are
    // turned into slashes. "/a\..\b" comes through the first pass unchanged, turns into "/a/../b"
    // and ends as "/b".
    urlRemoveDotSegments(text_, '/');
    toBackslashes();
    urlRemoveDotSegments(text_, kSeparator);
    return isSet();
}

void sXPFilePath::fileName(std::string& name) const
{
    // A path that ends with '/' gives an empty name.
    const auto cut = text_.rfind(kSeparator);
    name = cut == std::string::npos ? text_ : text_.substr(cut + 1);
}

void sXPFilePath::extension(std::string& ext) const
{
    ext.clear();
    // Searching from the end and stopping at the first separator keeps a dot in a directory name
    // from counting: "a.b/c" has no extension, while "x.tar.gz" gives "gz" without its dot.
    for (auto i = text_.size(); i > 0; --i) {
        const char c = text_[i - 1];
        if (c == kSeparator)
            return;
        if (c == '.') {
            ext = text_.substr(i);
            return;
        }
    }
}

epathrelation sXPFilePath::relationTo(const sXPFilePath& other) const
{
    if (text_ == other.text_)
        return pathSame;
    if (text_.empty() || other.text_.empty())
        return pathUnrelated;

    sXPPathComponents a(text_);
    sXPPathComponents b(other.text_);
    std::size_t countA = 0, countB = 0, common = 0;
    bool matching = true;
    std::string_view partA, partB;
    // The walk goes on after a mismatch or after one path has ended, because the tests below need
    // both full counts. Once matching is false it stays false, so common counts only the shared
    // beginning.
    for (;;) {
        const bool hasA = a.next(partA);
        const bool hasB = b.next(partB);
        countA += hasA;
        countB += hasB;
        if (!hasA || !hasB) {
            matching = false;
            if (!hasA && !hasB)
                break;
            continue;
        }
        if (matching && partA == partB)
            ++common;
        else
            matching = false;
    }

    // A closing slash marks this path as a directory, so all its components must begin the other
    // path. From "/a/", "/a" is the same, "/a/b" is one level down, and "/a/b/" or "/a/b/c" is
    // inside.
    if (endsWithSeparator()) {
        if (common < countA)
            return pathUnrelated;
        if (countB == countA)
            return pathSame;
        if (countB == countA + 1)
            return other.endsWithSeparator() ? pathInside : pathOneLevel;
        return pathInside;
    }
    if (common == countA)
        return pathInside;
    // Only the last component differs, so the two share a parent directory: from "/a/x", "/a/y" is
    // one level and "/a/y/z" is inside.
    if (common + 1 == countA)
        return countB == countA ? pathOneLevel : pathInside;
    return pathUnrelated;
}
