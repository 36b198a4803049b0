/*
 * Sends one warning to syslog through a fixed format, so percent signs in the text stay literal.
 */
#include "platform/os_system_log.h"

#include <syslog.h>

void osSystemLogWarning(const std::string& program, const std::string& text)
{
    ::openlog(program.c_str(), LOG_PID | LOG_PERROR, LOG_USER);
    ::syslog(LOG_WARNING, "%s", text.c_str());
    ::closelog();
}
