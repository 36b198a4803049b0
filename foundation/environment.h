#pragma once

#include "foundation/result_codes.h"

#include <map>
#include <string>
#include <string_view>

class sXPByteBuffer;

// Whole copies of variable maps, made several times for every script page,
// and the variables an environment adds, reuse the nodes of maps given back
// earlier on the same thread instead of allocating anew. A given-back node is
// never read: its name and value are both replaced before it is used again.
void copyVariableMap(std::map<std::string, std::string>& target, const std::map<std::string, std::string>& source);
// Empties the map, keeping its nodes (a few maps per thread) for the next copy.
void releaseVariableMap(std::map<std::string, std::string>& variables) noexcept;

// A set of environment variables, ordered by name byte by byte. Names set
// through set are stored upper-cased, so lookups ignore case.
class sXPEnvironment {
public:
    sXPEnvironment() = default;
    sXPEnvironment(const sXPEnvironment&) = default;
    sXPEnvironment& operator=(const sXPEnvironment&) = default;
    sXPEnvironment(sXPEnvironment&&) = default;
    sXPEnvironment& operator=(sXPEnvironment&&) = default;
    virtual ~sXPEnvironment() { releaseVariableMap(variables_); }

    // An empty name does nothing; an empty value removes the variable unless keepEmpty.
    void set(std::string_view name, std::string_view value, bool keepEmpty = false);
    // rvOK with the value, or rvEmpty (value unchanged) when the variable is not set.
    ereturnvalue get(const std::string& name, std::string& value) const;
    // NAME=VALUE; a line without '=' is ignored.
    void parseLine(const std::string& line);
    // Empties this set, then copies every variable of other.
    void assign(const sXPEnvironment& other);
    // Empties this set, then copies every entry unchanged (names keep their case).
    void assignMap(const std::map<std::string, std::string>& variables);
    // The names the script engine uses for assign and assignMap.
    void merge(const sXPEnvironment& other) { assign(other); }
    void mergeMap(const std::map<std::string, std::string>& variables) { assignMap(variables); }
    bool isEmpty() const { return variables_.empty(); }
    void clear() { releaseVariableMap(variables_); }
    // Replaces the set by the running process's variables: rvOK, or rvEmpty when none are kept.
    ereturnvalue loadFromProcess();
    // Replaces the set by a copy of sXPProcessEnvironment: rvOK, or rvEmpty when that is empty.
    ereturnvalue loadProcessEnvironment();
    // buffer := NAME=VALUE NUL for each variable in name order, then two NULs:
    // rvOK, or rvEmpty (and just the two NULs) for an empty set.
    ereturnvalue toBlock(sXPByteBuffer& buffer) const;

    const std::map<std::string, std::string>& variables() const { return variables_; }

private:
    std::map<std::string, std::string> variables_;
};

// The one process-wide copy of the server's own environment, made on first use
// (safely when several threads come at once) and only read afterwards.
class sXPProcessEnvironment : public sXPEnvironment {
public:
    static const sXPProcessEnvironment& instance();
    // Deletes the copy at shut-down; the next instance call makes a new one.
    static void destroyInstance();

private:
    sXPProcessEnvironment();
};
