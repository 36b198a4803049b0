#pragma once

#include <string>

class sOSFile;

// Permission bits of files, for writers that replace a file and keep its mode.

// mode := the permission bits (07777) of the file at path, symbolic links followed;
// false when there is no such file or the path holds a NUL byte.
bool osFileMode(const std::string& path, unsigned& mode);
// Sets the permission bits of an open file exactly (the umask plays no part).
bool osSetFileMode(const sOSFile& file, unsigned mode);
// The system's text for the error of the last failed call on this thread.
std::string osLastErrorText();
