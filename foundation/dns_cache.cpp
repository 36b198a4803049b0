/*
 * Resolves host names to addresses and keeps successful answers for a limited time. A request for
 * a name searches the map under the lock, asks the system resolver with the lock released, and
 * takes the lock again to store the new entry. The entry's time stamp, set on success alone,
 * decides later whether it may still be used. Reverse look-ups fill an entry of their own and
 * leave the map alone.
 */
#include "foundation/dns_cache.h"

#include <mutex>

#include "foundation/string_utils.h"
#include "platform/os_resolver.h"

void sXPHostEntry::clear()
{
    resolvedAt.clear();
    name.clear();
    canonicalName.clear();
    aliases.clear();
    addresses.clear();
}

ereturnvalue sXPHostEntry::lookupName(const std::string& host)
{
    sOSHostRecord record;
    ereturnvalue result;
    if (sOSResolver::current().lookupName(host, record)) {
        result = fillFromHostent(&record);
        if (result == rvOK)
            resolvedAt.setNow();
    } else {
        clear();
        result = rvOSDNSError;
    }
    // Set last because both branches clear the entry; after a failure resolvedAt stays zero, which
    // isExpired takes as expired.
    name = host;
    return result;
}

ereturnvalue sXPHostEntry::lookupAddress(const std::string& address)
{
    if (!inetIsNumericAddress(address, true))
        return rvInvalidInput;
    std::string found;
    if (!sOSResolver::current().lookupAddress(sOSResolver::parseAddress(address), found))
        return rvOSDNSError;
    name = found;
    return name.empty() ? rvOSDNSError : rvOK;
}

ereturnvalue sXPHostEntry::fillFromHostent(const sOSHostRecord* record)
{
    clear();
    if (!record)
        return rvOSDNSError;
    canonicalName = record->name;
    for (const std::string& alias : record->aliases) {
        if (alias.empty())
            break;
        aliases.push_back(alias);
    }
    for (std::uint32_t ip : record->addresses)
        addresses.emplace_back(ip);
    return addresses.empty() ? rvOSDNSError : rvOK;
}

bool sXPHostEntry::isExpired(const sXPTimeSpanMinutes& lifetime, sXPFileTime reference) const
{
    if (resolvedAt.isZero())
        return true;
    if (reference.isZero())
        reference.setNow();
    // With a lifetime of 30 minutes, an entry resolved at 12:00 is good at 12:29 and expired at
    // exactly 12:30.
    reference.subtractMinutes(lifetime);
    return resolvedAt <= reference;
}

ereturnvalue sXPHostEntry::firstAddress(sXPInetAddress& out) const
{
    if (addresses.empty())
        return rvOSDNSError;
    out = addresses.front();
    return rvOK;
}

sXPDnsCache* sXPDnsCache::instance()
{
    static sXPDnsCache* theCache = nullptr;
    if (!theCache)
        theCache = new sXPDnsCache();
    return theCache;
}

ereturnvalue sXPDnsCache::resolve(const std::string& host, sXPInetAddress& out, bool forceRefresh)
{
    if (inetIsNumericAddress(host, false)) {
        out = sXPInetAddress(host);
        return out.isValid();
    }
    std::string key;
    strToLowerCase(host, key);
    ereturnvalue result = rvOSDNSError;
    bool fromCache = false;
    {
        // The pointer from find is good only while the lock is held, since another thread may
        // erase or replace the entry; the address is therefore copied out inside this block.
        std::lock_guard guard(lock);
        if (sXPHostEntry* entry = find(key)) {
            if (!forceRefresh && !entry->isExpired(lifetime, sXPFileTime())) {
                result = entry->firstAddress(out);
                fromCache = true;
            } else {
                // Removed before the new look-up, so that a failure does not leave the old address
                // to be served next time.
                erase(key);
            }
        }
    }
    if (!fromCache) {
        auto entry = std::make_unique<sXPHostEntry>();
        result = entry->lookupName(host);
        if (result == rvOK) {
            // Must come before the move below, which empties the pointer. Two threads that miss on
            // the same name both look it up, and the later insert replaces the earlier.
            entry->firstAddress(out);
            std::lock_guard guard(lock);
            insert(key, std::move(entry));
        }
    }
    if (result != rvOK)
        out.clear();
    return result;
}

ereturnvalue sXPDnsCache::reverseLookup(const std::string& address, std::string& name, bool)
{
    sXPHostEntry entry;
    ereturnvalue result = entry.lookupAddress(address);
    if (result == rvOK)
        name = entry.name;
    return result;
}

sXPHostEntry* sXPDnsCache::find(const std::string& key)
{
    auto it = entries.find(key);
    return it == entries.end() ? nullptr : it->second.get();
}

bool sXPDnsCache::insert(const std::string& key, std::unique_ptr<sXPHostEntry> entry)
{
    if (!entry)
        return false;
    entries[key] = std::move(entry);
    return true;
}

void sXPDnsCache::erase(const std::string& key)
{
    entries.erase(key);
}

void sXPDnsCache::setLifetime(const sXPTimeSpanMinutes& minutes)
{
    std::lock_guard guard(lock);
    // Entries already stored are affected too, because their age is checked when they are asked
    // for.
    lifetime = minutes;
}

sXPTimeSpanMinutes sXPDnsCache::getLifetime()
{
    std::lock_guard guard(lock);
    return lifetime;
}
