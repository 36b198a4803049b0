#include "script/interpreter.h"

#include "foundation/environment.h"
#include "script/text_conversions.h"

ereturnvalue sScriptInterpreter::setEnvironment(const std::map<std::string, std::string>& variables)
{
    // A whole copy first (names that are identifiers already are most, often
    // all), then each mapped name is renamed in place. A mapped name never
    // replaces one that is an identifier already, so a request field such as
    // REMOTE~ADDR can never replace the REMOTE_ADDR that the server set,
    // whatever the byte order; of two mapped names the later wins.
    copyVariableMap(environment, variables);
    std::string identifier;
    for (const auto& entry : variables) {
        const std::string& name = entry.first;
        if (isIdentifierText(name))
            continue;
        auto node = environment.extract(name);
        identifier.clear();
        makeIdentifier(identifier, name);
        if (variables.count(identifier) != 0)
            continue;
        auto earlier = environment.find(identifier);
        if (earlier != environment.end()) {
            earlier->second = std::move(node.mapped());
        } else {
            node.key() = identifier;
            environment.insert(std::move(node));
        }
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
