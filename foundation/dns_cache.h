#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/critical_section.h"
#include "foundation/file_time.h"
#include "foundation/inet_address.h"
#include "foundation/result_codes.h"
#include "foundation/time_span.h"

struct sOSHostRecord;

// What one name or address look-up returned.
class sXPHostEntry {
public:
    void clear();
    // Forward look-up of a name: 1 with at least one IPv4 address, else 11.
    ereturnvalue lookupName(const std::string& host);
    // Reverse look-up of a dotted address: 1 with a name, 11 without one, 26
    // for a text that is not a numeric address.
    ereturnvalue lookupAddress(const std::string& address);
    // Takes the resolver's record (null: 11); 1 when it holds an address.
    ereturnvalue fillFromHostent(const sOSHostRecord* record);
    // True when never resolved, or resolved at or before reference - lifetime
    // (a zero reference is now).
    bool isExpired(const sXPTimeSpanMinutes& lifetime, sXPFileTime reference) const;
    // The first address (ip and text) into out: 1, or 11 when there is none.
    ereturnvalue firstAddress(sXPInetAddress& out) const;

    sXPFileTime resolvedAt;  // last successful forward look-up; zero = never
    std::string name;        // the name looked up; after a reverse look-up, the name found
    std::string canonicalName;
    std::vector<std::string> aliases;
    std::vector<sXPInetAddress> addresses;
};

// The process-wide resolver with a cache of forward look-ups, keyed by the
// lower-cased name. A failed look-up is never cached; an entry leaves only when
// its name is resolved again after its lifetime, or with a forced refresh.
// Resolver calls run outside the lock, so look-ups of different names proceed
// in parallel.
class sXPDnsCache {
public:
    // Created on the first call (not locked: the settings reader makes it on the
    // server's thread before requests are served); lives until the process ends.
    static sXPDnsCache* instance();

    // A numeric text is converted without a look-up (1, or 11 for 0.0.0.0);
    // a name comes from the cache or the resolver. 11 clears out.
    ereturnvalue resolve(const std::string& host, sXPInetAddress& out, bool forceRefresh);
    // Uncached; name is set only on 1. forceRefresh has no effect.
    ereturnvalue reverseLookup(const std::string& address, std::string& name, bool forceRefresh);

    // The map operations, called with the lock held.
    sXPHostEntry* find(const std::string& key);
    // False for a null entry; an entry already under the key is replaced.
    bool insert(const std::string& key, std::unique_ptr<sXPHostEntry> entry);
    void erase(const std::string& key);

    void setLifetime(const sXPTimeSpanMinutes& minutes);
    sXPTimeSpanMinutes getLifetime();

private:
    sXPDnsCache() = default;

    sXPCriticalSection lock;
    std::map<std::string, std::unique_ptr<sXPHostEntry>> entries;
    sXPTimeSpanMinutes lifetime{30};
};
