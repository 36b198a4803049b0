#pragma once

#include <cstdint>
#include <string>

#include "foundation/result_codes.h"

class sScriptServerInterpreter;

// Starts the script at path (relative to the caller's PATH_INFO, or from the
// site's root when it begins with '/') as a background job, confined to the
// caller's site: the file must lie below the caller's DOCUMENT_ROOT, else
// below the script host's document root. 26 for a URL with a scheme or host,
// a caller without PATH_INFO, or a decoded backslash or NUL; 20 for a path
// outside the root or no such script file; else startJob's answer.
ereturnvalue startBackgroundScript(sScriptServerInterpreter& interpreter, const std::string& path,
                                   std::int32_t& jobId, bool waitedOn);

// root joined with the decoded URL path, dot segments removed; 20 unless the
// result is the root itself or lies below it (compared byte by byte).
ereturnvalue confineToRoot(const std::string& root, const std::string& urlPath, std::string& filePath);
