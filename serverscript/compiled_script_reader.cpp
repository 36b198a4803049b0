#include "serverscript/script_job.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

// A compiled script: text lines (marker, version, two unread lines, the piece
// count N, N piece sizes, the code size C, the unit-name count M, M lines of
// "id<TAB>name"), an empty line, then the scrambled body of the N pieces and
// the code image. Nothing is allocated from a count before the lines it
// promises have been found, and sizes are checked against what is left of
// the file, so a hostile header can neither over-read nor wrap.

namespace {

constexpr std::string_view kCompiledMarker = "wlwCompiledScript";
constexpr std::size_t kFixedLines = 7;  // marker to M, without the N and M lines

// The header's lines, each ended by CR, LF or CR LF (a last line without an
// end counts), up to the first empty line; bodyStart := just past its end.
std::vector<std::string_view> headerLines(std::string_view data, std::size_t& bodyStart)
{
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t end = at;
        while (end < data.size() && data[end] != '\r' && data[end] != '\n')
            ++end;
        std::size_t next = end;
        if (next < data.size() && data[next] == '\r')
            ++next;
        if (next < data.size() && data[next] == '\n' && (next == end || data[next - 1] == '\r'))
            ++next;
        if (end == at) {
            bodyStart = next;
            return lines;
        }
        lines.push_back(data.substr(at, end - at));
        at = next;
    }
    bodyStart = data.size();
    return lines;
}

// Decimal text: blanks skipped, an optional sign, the digits; anything after
// them ignored, no digits 0. Saturates instead of wrapping.
std::int64_t lineNumber(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-'))
        negative = line[i++] == '-';
    constexpr std::int64_t kCap = std::numeric_limits<std::int32_t>::max() + std::int64_t{1};
    std::int64_t value = 0;
    for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
        value = value * 10 + (line[i] - '0');
        if (value > kCap)
            value = kCap;
    }
    return negative ? -value : value;
}

std::int64_t countAt(const std::vector<std::string_view>& lines, std::size_t index)
{
    if (index >= lines.size())
        throw rvInvalidInput;
    std::int64_t n = lineNumber(lines[index]);
    if (n < 0)
        throw rvInvalidInput;
    return n;
}

}  // namespace

ereturnvalue sScriptJob::loadCompiledScript()
{
    try {
        setRequestVariables();
        std::size_t position = 0;
        const std::vector<std::string_view> lines = headerLines(source.view(), position);
        if (lines.size() < 6 || lines[0] != kCompiledMarker)
            throw rvInvalidInput;
        version = std::string(lines[1]);
        const std::int64_t pieceCount = countAt(lines, 4);
        // Every count is held against the lines that are there before use.
        if (pieceCount > static_cast<std::int64_t>(lines.size()))
            throw rvInvalidInput;
        const std::size_t n = static_cast<std::size_t>(pieceCount);
        const std::uint64_t bodySize = source.view().size() - position;
        std::uint64_t total = 0;
        std::vector<std::uint64_t> pieceSizes;
        pieceSizes.reserve(n);
        for (std::size_t k = 0; k < n; ++k) {
            pieceSizes.push_back(static_cast<std::uint64_t>(countAt(lines, 5 + k)));
            total += pieceSizes.back();
            if (total > bodySize)
                throw rvInvalidInput;
        }
        const std::uint64_t codeSize = static_cast<std::uint64_t>(countAt(lines, 5 + n));
        const std::int64_t nameCount = countAt(lines, 6 + n);
        if (nameCount > static_cast<std::int64_t>(lines.size()))
            throw rvInvalidInput;
        const std::size_t m = static_cast<std::size_t>(nameCount);
        sScriptProgram& program = engine->program;
        program.clearUnitNames();
        for (std::size_t k = 0; k < m; ++k) {
            if (7 + n + k >= lines.size())
                throw rvInvalidInput;
            const std::string_view line = lines[7 + n + k];
            const std::size_t tab = line.find('\t');
            if (tab == std::string_view::npos)
                throw rvInvalidInput;
            program.setUnitName(static_cast<std::int32_t>(lineNumber(line.substr(0, tab))),
                                std::string(line.substr(tab + 1)));
        }
        if (lines.size() != kFixedLines + n + m || codeSize != bodySize - total)
            throw rvInvalidInput;

        source.setMarks(static_cast<int>(position), source.size());
        source.scramble(true);
        std::size_t at = position;
        for (std::uint64_t pieceSize : pieceSizes) {
            auto piece = std::make_unique<sXPByteBuffer>();
            piece->append(source.data() + at, static_cast<int>(pieceSize));
            at += pieceSize;
            textPieces.push_back(std::move(piece));
        }
        sXPByteBuffer image;
        image.append(source.data() + at, static_cast<int>(codeSize));
        // A code image that does not link (a guard jump out of the image, an
        // operand past its end) is a bad file like a bad header.
        ereturnvalue result = rvInvalidInput;
        try {
            result = engine->loadProgram(image);
        } catch (...) {
            throw rvInvalidInput;
        }
        if (result == rvOK) {
            for (std::int32_t u = 1; u <= program.unitCount(); ++u) {
                codeBlocks.push_back(std::make_unique<sScriptCodeBlock>());
                engine->addUnitWithId(u);
            }
        }
        return result;
    } catch (ereturnvalue code) {
        errorMessage = "Invalid compiled script";
        return code;
    } catch (...) {
        errorMessage = "Invalid compiled script";
        return rvError;
    }
}
