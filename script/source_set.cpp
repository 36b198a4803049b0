/*
 * Expands the "#include" directives of a script into a flat list of text segments in reading
 * order. load stores the whole text as segment 0 and walks the list by position. expandSegment
 * cuts a segment at its first directive and inserts the included file and the remaining text right
 * behind it, so the same walk reaches both later and expands what they contain. A failure stops
 * the walk and leaves its position, line and message in the error fields, with the segments made
 * so far still in place.
 */
#include "script/source_set.h"

#include <algorithm>
#include <string_view>

#include "script/text_cursor.h"

namespace {

constexpr std::string_view kDirective = "#include";

bool isTrailingJunk(char c) { return c == 8 || c == 9 || c == 32 || c == 13 || c == 10; }

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A leading '/' is absolute here; the drive-letter forms "X:/" and "X:\" (the
// latter already turned into the former) are refused as well.
bool isAbsoluteName(const std::string& name) {
    // A name that began with a backslash is caught here too, because the caller has already turned
    // backslashes into slashes.
    if (!name.empty() && name[0] == '/') return true;
    return name.size() >= 3 && isAsciiLetter(name[0]) && name[1] == ':' && name[2] == '/';
}

std::string quoted(std::string_view prefix, const std::string& name) {
    std::string text(prefix);
    text += '"';
    text += name;
    text += '"';
    return text;
}

// The folder of the including file: its path without the last component.
sXPFilePath folderOf(const sXPFilePath& path) {
    sXPFilePath folder(path);
    folder.removeLastComponent();
    // The root is put back when removing the last component leaves no text of an absolute path;
    // otherwise the name appended later would become relative.
    if (folder.text().empty() && !path.isRelative()) folder.setRoot();
    return folder;
}

// One directive found in a segment's text.
struct sIncludeDirective {
    int lineStart = 0;   // offset of the first character of its line
    int lineNumber = 0;  // its line within the segment, from 1
    int lineEnd = 0;     // offset of the line end after it (or the text's end)
    std::string text;    // the text after "#include" and the blanks
};

// Finds the first line whose directive text is not empty.
bool findDirective(const sXPByteBuffer& text, sIncludeDirective& found) {
    sScriptTextCursor cursor;
    // An empty text cannot be attached and simply counts as having no directive.
    if (cursor.attach(&text) != rvOK) return false;
    // Blank lines are swallowed here, so each round starts at the first character of a line that
    // is not empty.
    while (cursor.skipLineEnds() == rvOK) {
        // Taken before the blanks are skipped, so cutting the segment here also removes the
        // directive's indentation.
        found.lineStart = cursor.position();
        // The cursor counts the LFs already passed: on the third line it has passed two, which
        // gives 3.
        found.lineNumber = cursor.lineCount() + 1;
        cursor.skipBlanks();
        if (cursor.matchAt(kDirective) == rvOK) {
            cursor.skipChars(kDirective);
            cursor.skipBlanks();
            found.text.clear();
            cursor.readUntilAny(found.text, "\r\n");
            // A directive with nothing after it is ignored and the search goes on with the next
            // line.
            if (!found.text.empty()) {
                found.lineEnd = cursor.position();
                return true;
            }
        }
        // The rest of the line is passed over, so a directive is recognised only as the first
        // thing on its line after blanks.
        cursor.skipToLineEnd();
    }
    return false;
}

}  // namespace

ereturnvalue sScriptSourceSet::load(const sXPByteBuffer* text, const sXPFilePath& path, int startLine) {
    clear();
    auto first = std::make_unique<sScriptSourceFile>();
    first->path = path;
    first->startLine = startLine;
    if (text != nullptr) first->text.assignBuffer(*text);
    // Position -1 puts the segment at the front of the list, which is empty after clear.
    insertAfter(-1, std::move(first));
    current_ = 0;
    // count() is read again in each round because expandSegment makes the list grow. One visit per
    // segment is enough: what stays in a cut segment lies before its first directive.
    for (int position = 0; position < count(); ++position) {
        ereturnvalue result = rvReject;
        try {
            result = expandSegment(position);
        } catch (...) {
            // An exception, such as running out of memory while text is copied, becomes an
            // ordinary rvReject; the empty message makes fail use its general text.
            result = fail(position, errorLine_, "");
        }
        if (result != rvOK) return result;
    }
    return rvOK;
}

void sScriptSourceSet::clear() {
    segments_.clear();
    current_ = -1;
    errorPosition_ = -1;
    errorLine_ = 1;
    errorText_.clear();
    includedFiles_.clear();
}

ereturnvalue sScriptSourceSet::select(int position) {
    if (position < 0 || position >= count()) return rvError;
    current_ = position;
    return rvOK;
}

sXPReadBuffer* sScriptSourceSet::currentText() {
    sScriptSourceFile* file = currentFile();
    return file != nullptr ? &file->text : nullptr;
}

sScriptSourceFile* sScriptSourceSet::fileAt(int position) {
    if (position < 0 || position >= count()) return nullptr;
    return segments_[static_cast<std::size_t>(position)].get();
}

void sScriptSourceSet::insertAfter(int position, std::unique_ptr<sScriptSourceFile> file) {
    // The clamp turns a position before the list into the front and one past the end into an
    // append; with 3 segments, position 1 inserts at index 2.
    const int at = std::clamp(position + 1, 0, count());
    segments_.insert(segments_.begin() + at, std::move(file));
}

ereturnvalue sScriptSourceSet::fail(int position, int line, const std::string& message) {
    errorPosition_ = position;
    errorLine_ = line;
    errorText_ = message.empty() ? "Internal compiler error" : message;
    return rvReject;
}

ereturnvalue sScriptSourceSet::expandSegment(int position) {
    sScriptSourceFile* segment = fileAt(position);
    if (segment == nullptr) return fail(position, 1, "");
    sIncludeDirective directive;
    if (!findDirective(segment->text, directive)) return rvOK;
    const int line = segment->startLine + directive.lineNumber - 1;

    std::string name = directive.text;
    while (!name.empty() && isTrailingJunk(name.back())) name.pop_back();
    // Three characters are the least that hold two quotes and a name, so "" is refused, and so is
    // a single quote character that would be both front and back.
    if (name.size() < 3 || name.front() != '"' || name.back() != '"')
        return fail(position, line, "Invalid include directive");
    name = name.substr(1, name.size() - 2);
    // Must come before the absolute-path test, which looks for '/' only.
    std::replace(name.begin(), name.end(), '\\', '/');
    if (isAbsoluteName(name)) return fail(position, line, quoted("Include file absolute path used: ", name));
    // A NUL would let the operating system open a shorter path than the one named.
    if (name.find('\0') != std::string::npos) return fail(position, line, quoted("Include file error: ", name));
    // Each expansion adds two segments, so it is allowed at 998 segments and refused at 999. An
    // include cycle ends when a segment at depth 16 asks for another file.
    if (segment->includeDepth >= kMaxIncludeDepth || count() + 2 > kMaxSegments)
        return fail(position, line, quoted("Include nesting too deep: ", name));

    auto included = std::make_unique<sScriptSourceFile>();
    included->path = folderOf(segment->path);
    included->path.append(sXPFilePath(name));
    included->startLine = 1;
    included->includeDepth = segment->includeDepth + 1;
    // Recorded before the load is tried, so a file that then fails to load is in the list as well.
    includedFiles_.push_back(sScriptFileStamp::take(included->path.text()));
    if (included->path.kind() != pathFile || included->text.loadFile(included->path.text(), 0) != rvOK)
        return fail(position, line, quoted("Include file error: ", name));
    included->text.stripTrailingNul();

    auto rest = std::make_unique<sScriptSourceFile>();
    rest->path = segment->path;
    rest->startLine = line;
    // The rest is still text of the same file, so many includes one after another do not add up as
    // nesting.
    rest->includeDepth = segment->includeDepth;
    const int size = segment->text.size();
    if (directive.lineEnd < size)
        rest->text.assignBytes(segment->text.data() + directive.lineEnd, size - directive.lineEnd);
    // The cut must follow the copy of the rest, which reads the bytes behind the directive from
    // this buffer.
    segment->text.truncate(directive.lineStart);

    insertAfter(position, std::move(included));
    // The included text now sits at position + 1, so the rest goes to position + 2: segment 0
    // becomes 0 (before), 1 (included) and 2 (rest).
    insertAfter(position + 1, std::move(rest));
    return rvOK;
}
