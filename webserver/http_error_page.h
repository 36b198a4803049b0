#pragma once

#include "webserver/http_status_table.h"

#include <string_view>

class sXPByteBuffer;

// The error pages, appended to out. The server text and the port go into the
// ADDRESS line; the page grows to whatever length they need.

// Lines ended by LF, on a coloured background.
void appendShortErrorPage(sXPByteBuffer& out, ehttpstatus status, std::string_view server, int port);
// Lines ended by CR LF (the last one by nothing), the reason repeated after the heading.
void appendLongErrorPage(sXPByteBuffer& out, ehttpstatus status, std::string_view server, int port);
