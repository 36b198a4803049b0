/*
 * Answers who the server runs as and which machine it runs on, from the password database and
 * uname. version goes through the virtual kernelRelease, so a fake that overrides the release text
 * also decides the parsed numbers. current falls back to a static instance while nothing is
 * installed, and install swaps an atomic pointer without taking ownership.
 */
#include "platform/os_system_facts.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

std::atomic<const sOSSystemFacts*> installed{nullptr};

// One field of uname, copied out whole.
template <std::size_t size>
bool unameField(char (utsname::*field)[size], std::string& out)
{
    struct utsname names {};
    if (::uname(&names) != 0)
        return false;
    // The length is bounded by the array, so a field without a terminator is not read past its
    // end.
    out.assign(names.*field, ::strnlen(names.*field, size));
    return true;
}

}  // namespace

bool sOSSystemFacts::userName(std::string& name) const
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A user without an entry gives 0 and a null found, so the return value alone is not enough.
    // The strings of entry lie in buffer, which is why the name is copied out.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr)
        return false;
    name = found->pw_name;
    return true;
}

bool sOSSystemFacts::computerName(std::string& name) const
{
    return unameField(&utsname::nodename, name);
}

bool sOSSystemFacts::kernelRelease(std::string& release) const
{
    return unameField(&utsname::release, release);
}

bool sOSSystemFacts::version(sOSVersion& version) const
{
    // Read into a local first, so that version stays untouched when the release is not known.
    std::string release;
    if (!kernelRelease(release))
        return false;
    osVersionFromRelease(release.c_str(), version);
    return true;
}

const sOSSystemFacts& sOSSystemFacts::current()
{
    static const sOSSystemFacts system;
    const sOSSystemFacts* facts = installed.load();
    return facts != nullptr ? *facts : system;
}

void sOSSystemFacts::install(const sOSSystemFacts* facts)
{
    installed.store(facts);
}
