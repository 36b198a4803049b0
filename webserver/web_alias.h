#pragma once

#include "foundation/file_path.h"
#include "foundation/result_codes.h"

#include <string>
#include <string_view>

// One Alias of a web site: a URL prefix that begins and ends with '/', and the
// directory it maps to, ending with '/' (absolute once resolved).
class sHTTPAlias {
public:
    sHTTPAlias() = default;

    // 1, or 26 when the URL text gives no prefix. A '\' in the path text is a
    // separator: configuration paths are Linux paths.
    ereturnvalue set(std::string_view urlText, std::string_view pathText);
    // A relative directory is made absolute against the server root.
    ereturnvalue resolvePath(const sXPFilePath& serverRoot);
    // "" stays ""; otherwise the text with a leading and a trailing '/'.
    static std::string normalisePrefix(std::string_view text);

    const std::string& urlPrefix() const { return urlPrefix_; }
    const std::string& filePath() const { return filePath_; }

private:
    std::string urlPrefix_;
    std::string filePath_;
};
