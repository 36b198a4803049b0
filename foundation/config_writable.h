#pragma once

#include "foundation/config_file.h"

// Why the file's reader would not give this entry back as it stands (each such
// text would turn one field into other settings or contexts, or lose bytes),
// or nullptr when it would. Edits refuse such entries and save refuses to
// write them.
const char* configUnwritableReason(const sXPConfigEntry& entry);
