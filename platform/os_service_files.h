#pragma once

#include <string>

#include "platform/os_service_manager.h"

// The files of one service in the stand-in's database, shared by the
// manager's and the service's side.
namespace osservicefiles {

constexpr const char* kConfigName = "config";
constexpr const char* kStatusName = "status";
constexpr const char* kLockName = "lock";

// A service name is one path component: not empty, no '/', no NUL, not "." or "..".
bool validName(const std::string& name);
// The folder of a service: the name lower-cased, since names compare without case.
std::string folderOf(const std::string& database, const std::string& name);

// Writes text to folder/fileName through a temporary file and a rename: 0 or errno.
int writeFileAtomically(const std::string& folder, const char* fileName, const std::string& text);
// 0 and text, or errno.
int readFile(const std::string& path, std::string& text);

std::string renderStatus(const sOSServiceStatus& status);
bool parseStatus(const std::string& text, sOSServiceStatus& status);
std::string renderConfig(const sOSServiceConfig& config);
bool parseConfig(const std::string& text, sOSServiceConfig& config);

// The process that holds the service's lock, or 0 when nobody does.
int lockHolder(const std::string& folder);

}  // namespace osservicefiles
