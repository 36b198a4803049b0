/*
 * Builds the program's own instance record; a failed path lookup leaves modulePath empty.
 */
#include "monitor/program_instance.h"

#include "platform/os_program_path.h"

sMonProgramInstance currentProgramInstance()
{
    sMonProgramInstance instance;
    if (!osExecutablePath(instance.modulePath))
        instance.modulePath.clear();
    return instance;
}
