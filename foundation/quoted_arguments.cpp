/*
 * Splits a program text into words in one pass from left to right. The first word goes through
 * readProgram, where backslashes are plain characters, and the others through readArgument, where
 * they can escape a quote. Both return the index at which they stopped, and the next word is
 * looked for from there.
 */
#include "foundation/quoted_arguments.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::size_t skipBlanks(const std::string& text, std::size_t i)
{
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return i;
}

// An unclosed quote takes the rest of the text into the word.
std::size_t readProgram(const std::string& text, std::size_t i, std::string& word)
{
    bool quoted = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            quoted = !quoted;
        else if (isBlank(c) && !quoted)
            break;
        else
            word.push_back(c);
    }
    return i;
}

std::size_t readArgument(const std::string& text, std::size_t i, std::string& word)
{
    bool quoted = false;
    while (i < text.size()) {
        std::size_t slashes = 0;
        while (i < text.size() && text[i] == '\\') {
            ++slashes;
            ++i;
        }
        if (i < text.size() && text[i] == '"') {
            // Two backslashes and a quote give one backslash and switch quoting; three give one
            // backslash and a literal quote.
            word.append(slashes / 2, '\\');
            if (slashes % 2 == 1) {
                word.push_back('"');
            } else if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                word.push_back('"');
                ++i;
            } else {
                quoted = !quoted;
            }
            ++i;
            continue;
        }
        word.append(slashes, '\\');
        if (i >= text.size() || (isBlank(text[i]) && !quoted))
            break;
        word.push_back(text[i++]);
    }
    return i;
}

}  // namespace

void splitQuotedArguments(const std::string& text, std::vector<std::string>& words)
{
    words.clear();
    std::size_t i = skipBlanks(text, 0);
    if (i >= text.size())
        return;
    words.emplace_back();
    i = readProgram(text, i, words.back());
    for (i = skipBlanks(text, i); i < text.size(); i = skipBlanks(text, i)) {
        // The word is added before it is read, so a bare "" still counts as an empty argument.
        words.emplace_back();
        i = readArgument(text, i, words.back());
    }
}
