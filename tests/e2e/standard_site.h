#pragma once

#include <string>

#include "tests/e2e/lwws_server.h"

// The server root most tests run on: two virtual sites chosen by Host on
// @PORT@ (www.example.test, docs.example.test), the Admin site on
// 127.0.0.1:@ADMIN_PORT@, a realm "members" guarding /private/ of the www
// site, and shell CGI programs under /cgi-bin/. Keys put in front of the text
// win, since the server reads the first occurrence of a key.
std::string standardConfig();

// Writes the files of the standard sites below the server's root.
void writeStandardSite(const LwwsServer& server);

// /data.bin of the www site: 1000 bytes of letters.
std::string dataFileContent();

constexpr const char* kWwwHost = "www.example.test";
constexpr const char* kDocsHost = "docs.example.test";
constexpr const char* kRealmUser = "editor";
constexpr const char* kRealmPassword = "letmein-42";
