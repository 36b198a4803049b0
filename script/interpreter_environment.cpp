#include "script/interpreter.h"
#include "script/text_conversions.h"

ereturnvalue sScriptInterpreter::setEnvironment(const std::map<std::string, std::string>& variables)
{
    environment.clear();
    // The names that are identifiers already come first and in key order, so
    // each goes in at the end without a search.
    for (const auto& [name, value] : variables) {
        if (isIdentifierText(name))
            environment.emplace_hint(environment.end(), name, value);
    }
    // A mapped name never replaces one that is an identifier already, so a
    // request field such as REMOTE~ADDR can never replace the REMOTE_ADDR that
    // the server set, whatever the byte order; of two mapped names the later wins.
    std::string identifier;
    for (const auto& [name, value] : variables) {
        if (isIdentifierText(name))
            continue;
        identifier.clear();
        makeIdentifier(identifier, name);
        if (variables.find(identifier) == variables.end())
            environment.insert_or_assign(identifier, value);
    }
    return rvOK;
}

ereturnvalue sScriptInterpreter::getEnvVar(const std::string& name, std::string& value) const
{
    auto found = environment.find(name);
    if (found == environment.end())
        return rvEmpty;
    value = found->second;
    return rvOK;
}
