/*
 * Holds the program's built-in strings and finds a text by its id. The lookup works on the set it
 * is given, so the same function serves the built-in table and any other set.
 */
#include "monitor/string_table.h"

namespace {

// The ids have gaps, so an id is not an index. Ids 211 to 214 have no name in emonstringid; they
// lie between strTipNotRunning and strTipError.
constexpr sMonStringResource kStrings[] = {
    {103, "LWWebServer"},
    {121, "LW Web Server"},
    {122, "Installation of system service completed"},
    {123, "An error occured installing the system service"},
    {124, "Un-installation of system service completed"},
    {125, "An error occured un-installing the system service"},
    {206, "Lunaweir Ltd."},
    {210, "LWWS Server - Not Running"},
    {211, "LWWS Server - Starting"},
    {212, "LWWS Server - Running"},
    {213, "LWWS Server - Busy"},
    {214, "LWWS Server - Info"},
    {215, "LWWS Server - Error"},
    {216, "A&bout"},
    {217, "&Administration"},
    {218, "S&tatistics"},
    {219, "&Start Server"},
    {220, "Sto&p Server"},
    {221, "&Restart Server"},
    {222, "E&xit"},
    {223, "&Help"},
    {227, "&LWWS Home Page"},
    {228, "Auto Start &On Boot-up"},
    {229, "St&art Server On Run"},
    {230, "&Install As System Service"},
    {231, "&Un-install System Service"},
};

}  // namespace

const std::span<const sMonStringResource> monStringResources(kStrings);

const std::string_view* findStringResource(std::span<const sMonStringResource> set, int id)
{
    for (const sMonStringResource& resource : set) {
        if (resource.id == id)
            return &resource.text;
    }
    // The pointer given on a match points into the set's own array and is valid only as long as
    // that array.
    return nullptr;
}
