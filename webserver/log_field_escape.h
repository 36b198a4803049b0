#pragma once

#include <string>
#include <string_view>

// Request-log fields come from the client. Each helper appends a field so that
// no client text can end the line or start one of its own: one request always
// gives one line.

// Appends text with CR and LF written as \r and \n, and the other bytes below
// 0x20 and DEL as \xNN.
void appendLogText(std::string& line, std::string_view text);

// out := text with every white-space character (blank, TAB, LF, VT, FF, CR)
// turned into '+', and the other control bytes escaped as appendLogText does,
// so the value stays one field of a W3C line.
void w3cEscape(std::string_view text, std::string& out);

// out := the cookie names of a Cookie header value, each with "-" for its value
// ("a=-; b=-"). Cookie values are session secrets and never reach a log.
void maskCookieValues(std::string_view cookieHeader, std::string& out);
