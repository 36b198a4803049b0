/*
 * Holds the one editor of the process and moves its document between disk and memory under the
 * editor lock. Loading and saving both use the stored path, so setPath has to come first. After
 * that open loads at most once, while reload is the way to pick up changes made on disk.
 */
#include "serverscript/config_editor.h"

#include "foundation/process_instance.h"
#include "webserver/web_server_app.h"

namespace {

sXPProcessInstance<sScriptConfigEditor> theEditor;

}  // namespace

sScriptConfigEditor* sScriptConfigEditor::instance()
{
    return theEditor.get();
}

void sScriptConfigEditor::destroyInstance()
{
    theEditor.destroy();
}

sScriptConfigEditor::sScriptConfigEditor() = default;

sScriptConfigEditor::~sScriptConfigEditor()
{
    // A script still inside an operation finishes it before the document goes.
    barrier();
}

// A document already loaded stays, so a later save writes it to the new path.
ereturnvalue sScriptConfigEditor::setPath(const std::string& newPath)
{
    return locked([&] {
        path = newPath;
        return rvOK;
    });
}

ereturnvalue sScriptConfigEditor::openLocked()
{
    if (document)
        return rvOK;
    // Loaded into a local, so a failed load leaves document null.
    auto loaded = std::make_unique<sXPConfigFile>();
    std::string errorText;
    const ereturnvalue result = loaded->load(path, errorText);
    if (result != rvOK)
        return result;
    document = std::move(loaded);
    sHTTPWebServerApp::instance()->applyAdminPort(*document);
    return rvOK;
}

ereturnvalue sScriptConfigEditor::open()
{
    return locked([&] { return openLocked(); });
}

ereturnvalue sScriptConfigEditor::close()
{
    return locked([&] { return document ? rvOK : rvClosed; });
}

ereturnvalue sScriptConfigEditor::reload()
{
    return locked([&] {
        // Reset first, because openLocked returns at once while a document is loaded.
        document.reset();
        return openLocked();
    });
}

bool sScriptConfigEditor::isEdited()
{
    return onDocument([](sXPConfigFile& doc) { return doc.edited() ? rvOK : rvEmpty; }) == rvOK;
}

ereturnvalue sScriptConfigEditor::save()
{
    return onDocument([&](sXPConfigFile& doc) {
        std::string errorText;
        // An empty path throws 4, which the lock's guard turns into 7.
        const ereturnvalue result = doc.save(path, errorText);
        // Only after the file is written, so a failed save leaves the stored port alone.
        if (result == rvOK)
            sHTTPWebServerApp::instance()->storeAdminPort(doc);
        return result;
    });
}
