/*
 * Answers which HTML entity name belongs to a code, from tables built once per process. The
 * constructor folds the entity list to one entry per code, sorts the entries and also indexes the
 * names of codes 1 to 127 directly. The lookups binary-search the sorted entries and so depend on
 * that order.
 */
#include "script/html_tables.h"

#include <algorithm>

sScriptHtmlTables::sScriptHtmlTables() {
    // List order, a later name replacing an earlier one of the same code.
    for (const sScriptHtmlEntity& entity : kScriptHtmlEntities) {
        auto end = byCode_.begin() + static_cast<std::ptrdiff_t>(codes_);
        auto at = std::find_if(byCode_.begin(), end, [&](const sScriptHtmlEntity& e) { return e.code == entity.code; });
        // For a new code, at is the first free slot, so raising the count makes the assignment
        // below an append; otherwise that assignment overwrites the earlier entry in place.
        if (at == end) ++codes_;
        *at = entity;
    }
    auto end = byCode_.begin() + static_cast<std::ptrdiff_t>(codes_);
    std::sort(byCode_.begin(), end, [](const sScriptHtmlEntity& a, const sScriptHtmlEntity& b) { return a.code < b.code; });
    for (auto it = byCode_.begin(); it != end; ++it)
        if (it->code > 0 && it->code < 128) ascii_[static_cast<std::size_t>(it->code)] = it->name;
}

const sScriptHtmlTables& sScriptHtmlTables::instance() {
    static const sScriptHtmlTables tables;  // made once, even when threads race to it
    return tables;
}

ereturnvalue sScriptHtmlTables::entityName(std::int16_t code, std::string_view& name) const {
    auto end = byCode_.begin() + static_cast<std::ptrdiff_t>(codes_);
    auto at = std::lower_bound(byCode_.begin(), end, code,
                               [](const sScriptHtmlEntity& e, std::int16_t c) { return e.code < c; });
    // lower_bound gives the first entry not below the code: with entries 34 and 38 only, asking
    // for 36 lands on 38 and must be rejected.
    if (at == end || at->code != code) return rvNotFound;
    name = at->name;
    return rvOK;
}

ereturnvalue sScriptHtmlTables::entityName(std::int16_t code, std::string& name) const {
    std::string_view found;
    ereturnvalue result = entityName(code, found);
    if (result == rvOK) name.assign(found);
    return result;
}
