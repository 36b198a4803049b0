#pragma once

#include "foundation/result_codes.h"
#include "webserver/action_interface.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One MIME type: its lower-case name, the extensions (lower case, no dot) that
// map to it in the order added, and the program (Action) that handles it.
class sHTTPMimeType {
public:
    explicit sHTTPMimeType(std::string_view name = {});

    void setName(std::string_view name);
    // Appends without looking for one already there.
    void addExtension(std::string_view extension);
    // Takes the other's action and interface when it has them, and the
    // extensions this record does not list yet.
    void merge(const sHTTPMimeType& other);

    std::string name;
    std::vector<std::string> extensions;
    std::string action;
    eactioninterface interface = actionInterfaceNone;
};

// The process-wide table of MIME types. It has no lock: it is filled while the
// configuration is applied, before requests are served, and only read after.
class sHTTPMimeTable {
public:
    // Made with the built-in types on first use; lives as long as the process.
    static sHTTPMimeTable* instance();

    sHTTPMimeTable();
    sHTTPMimeTable(const sHTTPMimeTable&) = delete;
    sHTTPMimeTable& operator=(const sHTTPMimeTable&) = delete;

    void clear();
    // Back to the built-in types and the script type.
    void loadDefaults();
    void addScriptTypes();
    // "type ext ext ...": a line without an extension adds nothing.
    void addTypeLine(std::string_view line);
    void add(const sHTTPMimeType& record);
    // The record of exactly that name (callers pass lower case), or null.
    const sHTTPMimeType* find(const std::string& name) const;

    // 1, or 13 when an extension is listed twice (the first type in name order
    // keeps it; each duplicate is logged, and message, when given, gets the last).
    ereturnvalue buildExtensionIndex(std::string* message);
    // 1 and the type; 14 and an empty type for an empty or unlisted extension.
    ereturnvalue typeOfExtension(std::string_view extension, std::string& type) const;
    // 1 with the type's action and interface when it has an action; else 14
    // with an empty action (the interface left as it was, unless the type exists).
    ereturnvalue actionOf(std::string_view typeName, std::string& action, eactioninterface& interface) const;

    // Configuration values "type program" and "type EXE|EXECL|EXECLNH"; any
    // other number of words is ignored.
    void addAction(std::string_view value);
    void setAction(std::string_view type, std::string_view program);
    void addActionInterface(std::string_view value);
    void setActionInterface(std::string_view type, eactioninterface interface);

    const std::map<std::string, std::unique_ptr<sHTTPMimeType>>& types() const { return types_; }

private:
    std::map<std::string, std::unique_ptr<sHTTPMimeType>> types_;
    std::map<std::string, std::string> extensionIndex_;
};
