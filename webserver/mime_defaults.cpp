/*
 * Holds the built-in MIME types as text lines and hands them out as a read-only span.
 * sHTTPMimeTable::loadDefaults() passes each one to addTypeLine(), so a line here takes the form
 * that method accepts.
 */
#include "webserver/mime_defaults.h"

#include <array>

namespace {

// The separators are kept as they always stood: TABs or blanks.
constexpr std::array<std::string_view, 35> defaultTypeLines{
    "image/bmp\tbmp dib",
    "image/png\tpng",
    "image/gif\tgif",
    "image/ief\tief",
    "image/jpeg\tjpeg jpg jpe",
    "image/tiff\ttiff tif",
    "image/x-xwindowdump\txwd",
    "image/x-icon\tico",
    "text/html\thtml htm asp shtm shtml php php3 php4",
    "text/css css",
    "text/plain\ttxt c cc h asc text",
    "text/xml xml dtd xsl",
    "application/x-javascript\tjs",
    "audio/mpeg\tmp3",
    "audio/basic\tau snd",
    "audio/mid\tmid midi",
    "audio/x-aiff\taif aiff",
    "audio/x-wav\twav",
    "application/x-shockwave-flash\tswf",
    "video/quicktime\tqt mov",
    "video/x-msvideo\tavi",
    "video/x-sgi-movie\tmovie",
    "video/mpeg\tmpga m1v mp2 mpg mpeg enc",
    "model/vrml\twrl vrml",
    "application/x-tar\t\ttar",
    "application/x-tcl\t\ttcl",
    "application/x-tex\t\ttex",
    "application/vnd.ms-excel xls",
    "application/vnd.ms-powerpoint\tppt",
    "application/pdf\t\t\tpdf",
    "application/msword\t\tdoc",
    "application/postscript         ai eps ps",
    "application/x-java-vm\tclass",
    "application/octet-stream exe",
    "application/x-zip-compressed zip",
};

}  // namespace

std::span<const std::string_view> mimeDefaultTypeLines()
{
    // The array has static storage, so the span stays valid for the whole run. Its size is written
    // out as 35 and must grow with an added line, or the array does not compile.
    return defaultTypeLines;
}
