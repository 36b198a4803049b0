/*
 * Passes the web server's script calls on to the script host and the configuration editor, holding
 * no state of its own. A host made by createScriptHost is handed back later to runScriptRequest
 * for each page.
 */
#include "serverscript/script_link_adapter.h"

#include "serverscript/config_editor.h"
#include "serverscript/script_host_module.h"

#include <utility>

// The adapter keeps no pointer to the new host, so its lifetime is up to the caller.
sXPServerModule* sScriptLinkAdapter::createScriptHost()
{
    auto* host = new sScriptHostModule();
    host->setSharedTextBlockEnabled(false);
    return host;
}

ereturnvalue sScriptLinkAdapter::runScriptRequest(sXPServerModule& scriptHost, const std::string& scriptPath,
                                                  const std::string& scriptFolder, sXPEnvironment& environment,
                                                  const std::string& extraText, sXPByteBuffer& body,
                                                  sXPByteBuffer& output, sXPTimeSpanMillis timeLimit)
{
    // A module of another type ends the call with rvAbandon before the environment is moved from,
    // so the caller still has it whole.
    auto* host = dynamic_cast<sScriptHostModule*>(&scriptHost);
    if (host == nullptr)
        return rvAbandon;
    // The page's environment is built for this one run: the job takes it over.
    return host->runScriptRequest(scriptPath, scriptFolder, std::move(environment), extraText, body, output,
                                  timeLimit);
}

ereturnvalue sScriptLinkAdapter::setConfigEditorPath(const std::string& path)
{
    return sScriptConfigEditor::instance()->setPath(path);
}

void sScriptLinkAdapter::destroyConfigEditor()
{
    sScriptConfigEditor::destroyInstance();
}
