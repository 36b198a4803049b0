#include "script/interpreter.h"
#include "script/text_conversions.h"

ereturnvalue sScriptInterpreter::setEnvironment(const std::map<std::string, std::string>& variables)
{
    environment.clear();
    // Mapped names first, the later of two winning; then the names that are
    // identifiers already, so a request field such as REMOTE~ADDR can never
    // replace the REMOTE_ADDR that the server set, whatever the byte order.
    std::string identifier;
    for (bool exactPass : {false, true}) {
        for (const auto& [name, value] : variables) {
            identifier.clear();
            makeIdentifier(identifier, name);
            if ((identifier == name) == exactPass)
                environment[identifier] = value;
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
