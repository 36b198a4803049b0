/*
 * Takes one script file from its path to a finished CGI-style answer. load() gets a program from a
 * compiled script, a kept program or a fresh compile; then run() executes it in one go, or
 * repeated step() calls do so in slices. Either way the engine's output is copied into the code
 * blocks, collectOutput() joins it with the page's text in body, and compose() puts the headers in
 * front. status guards the order: load() works only on a new job, and step() refuses one that was
 * not loaded.
 */
#include "serverscript/script_job.h"

#include <array>
#include <string_view>

#include "foundation/id_counters.h"
#include "script/script_program.h"

namespace {

// Indexed by escriptjobstatus, so the order must match the enum: 3 gives Waiting, while -1 or 9
// falls outside and statusName() gives Error.
constexpr std::array<std::string_view, 9> kStatusNames = {
    "Created", "Loaded", "Running", "Waiting", "LoadError", "CompileError", "Complete", "RuntimeError", "Killed",
};

// Ends its own line only; compose() and composeHeaders() add one more newline for the empty line
// that closes the headers.
constexpr std::string_view kDefaultHead = "Content-type: text/html\n";

constexpr std::string_view kErrorPageTop =
    "<HTML>\n"
    "<HEAD>\n"
    "<TITLE>Lunaweir</TITLE>\n"
    "</HEAD>\n"
    "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\" LINK=\"#800080\" VLINK=\"#800080\" ALINK=\"#FF0000\">\n";
constexpr std::string_view kErrorPageBottom = "\n</BODY>\n</HTML>";

// A thrown code as the result, 2 for anything else.
template <class Step>
ereturnvalue guarded(Step&& step)
{
    try {
        return step();
    } catch (ereturnvalue code) {
        return code;
    } catch (...) {
        return rvError;
    }
}

}  // namespace

sScriptJob::sScriptJob(std::int32_t mode)
{
    createEngine(mode);
}

sScriptJob::~sScriptJob()
{
    clearUnits();
    if (engine)
        engine->reset();
}

void sScriptJob::createEngine(std::int32_t mode)
{
    languageMode = mode;
    // Any other mode throws, also out of the constructor, before an engine or an id is made.
    if (mode != scriptLanguageMode)
        throw rvNotSupported;
    setLanguage("lwl");
    engine = std::make_unique<sScriptServerEngine>();
    id = sXPIdCounters::instance()->nextJobId();
}

void sScriptJob::setLanguage(const std::string& name)
{
    openTag = "<?" + name;
    closeTag = "?>";
}

void sScriptJob::setEnvironment(const sXPEnvironment& variables)
{
    environment.merge(variables);
}

void sScriptJob::setEnvironment(sXPEnvironment&& variables)
{
    // Replaces the whole set, while the copying overload merges into what is there.
    environment = std::move(variables);
}

void sScriptJob::statusName(std::int32_t status, std::string& text)
{
    if (status >= 0 && static_cast<std::size_t>(status) < kStatusNames.size())
        text = kStatusNames[static_cast<std::size_t>(status)];
    else
        text = "Error";
}

std::string sScriptJob::errorText() const
{
    return engine ? engine->lastErrorText : std::string("Not defined");
}

ereturnvalue sScriptJob::load(bool& isCompiled)
{
    isCompiled = false;
    return guarded([&] {
        if (status != jsCreated)
            throw rvPrograming;
        if (cgiMode)
            environment.get("PATH_TRANSLATED", scriptPath);
        ereturnvalue result = readScriptFile(isCompiled);
        if (result != rvOK) {
            status = jsLoadError;
        } else {
            if (isCompiled)
                result = loadCompiledScript();
            else if (storedProgram)
                result = useStoredProgram();
            else if ((result = compileSource()) == rvOK)
                keepCompiledProgram();
            if (result != rvOK) {
                // Brings the error fragments that compileUnits() left in the blocks into body for
                // compose().
                collectOutput();
                status = jsCompileError;
            }
        }
        // rvNotFound gets no page at all. A source page is composed as rvOK, so that its collected
        // error text is shown, while a compiled script gets the fixed error page; the load's own
        // code is returned in both cases.
        if (result != rvOK && result != rvNotFound)
            compose(isCompiled ? result : rvOK);
        engine->setScriptPath(scriptPath);
        if (result == rvOK)
            status = jsLoaded;
        return result;
    });
}

ereturnvalue sScriptJob::compileSource()
{
    // A failure thrown half-way must never leave a program that runs half
    // compiled: it becomes a compile failure.
    try {
        ereturnvalue result = splitSource();
        if (result == rvOK)
            result = registerUnits();
        if (result == rvOK)
            result = compileUnits();
        return result;
    } catch (ereturnvalue code) {
        engine->program.clear();
        // A thrown rvOK must not pass for a successful compile.
        return code == rvOK ? rvError : code;
    } catch (...) {
        engine->program.clear();
        return rvError;
    }
}

ereturnvalue sScriptJob::registerUnits()
{
    ereturnvalue result = setRequestVariables();
    if (result != rvOK)
        return result;
    std::int32_t unitId = 0;
    for (const auto& block : codeBlocks) {
        // Unit ids count from 1 in block order, and compileUnits() and copyUnitOutputs() count the
        // same way to match texts to blocks. After a failure the other blocks are still added, and
        // the last failure is returned.
        ereturnvalue added = engine->addUnit(block->code, ++unitId, block->line, true);
        if (added != rvOK)
            result = added;
    }
    return result;
}

ereturnvalue sScriptJob::compileUnits()
{
    ereturnvalue result = engine->compile();
    if (result == rvOK)
        return result;
    std::int32_t unitId = 0;
    for (const auto& block : codeBlocks) {
        std::string text;
        if (engine->formatCompileError(++unitId, text) != rvOK) {
            block->output.clear();
            block->output.appendString(text);
        }
    }
    return result;
}

ereturnvalue sScriptJob::run()
{
    return guarded([&] {
        bool isCompiled = false;
        ereturnvalue result = load(isCompiled);
        if (result != rvOK)
            return result;
        status = jsRunning;
        result = executeToEnd();
        collectOutput();
        // A source page that fails while running still returns rvOK with the output collected; the
        // failure shows in status. Only a compiled script hands its code on and gets the error
        // page.
        return compose(isCompiled ? result : rvOK);
    });
}

ereturnvalue sScriptJob::runEngine()
{
    return codeBlocks.empty() ? rvOK : engine->run();
}

ereturnvalue sScriptJob::executeToEnd()
{
    ereturnvalue result = rvError;
    try {
        result = runEngine();
        // Copied after a failing result as well, so that output written before the failure is
        // kept.
        copyUnitOutputs();
    } catch (...) {
        status = jsRuntimeError;
        return rvError;
    }
    status = result == rvOK ? jsComplete : jsRuntimeError;
    return result;
}

ereturnvalue sScriptJob::step(std::int32_t budget)
{
    return guarded([&] {
        if (status == jsCreated)
            throw rvPrograming;
        if (status == jsLoaded)
            status = jsRunning;
        if (status != jsRunning && status != jsWaiting)
            return rvOK;
        ereturnvalue result = resume(budget);
        if (status == jsComplete || status == jsRuntimeError) {
            collectOutput();
            result = compose(rvOK);
        }
        return result;
    });
}

ereturnvalue sScriptJob::resume(std::int32_t budget)
{
    ereturnvalue result = rvOK;
    if (!codeBlocks.empty()) {
        try {
            result = engine->resume(budget);
        } catch (...) {
            result = rvError;
        }
    }
    // rvIncomplete and rvWait keep the job alive for another slice. Any other code ends it,
    // including the rvError made from an exception; a job without code blocks completes on its
    // first slice.
    if (result == rvIncomplete) {
        status = jsRunning;
    } else if (result == rvWait) {
        status = jsWaiting;
    } else {
        copyUnitOutputs();
        status = result == rvOK ? jsComplete : jsRuntimeError;
    }
    return result;
}

ereturnvalue sScriptJob::copyUnitOutputs()
{
    ereturnvalue result = rvOK;
    std::int32_t unitId = 0;
    for (const auto& block : codeBlocks) {
        ereturnvalue moved = engine->unitOutput(block->output, ++unitId);
        if (moved != rvOK && result == rvOK)
            result = moved;
    }
    return result;
}

ereturnvalue sScriptJob::collectOutput()
{
    body.clear();
    sScriptProgram& program = engine->program;
    if (program.suppressBody() != 0)
        return rvOK;
    // Error output takes the place of the whole page, not just of one block.
    if (program.errorOutput().size() != 0) {
        body.appendBuffer(program.errorOutput());
        return rvOK;
    }
    // Text and code alternate, starting with text: with two blocks and three pieces the order is
    // piece 0, block 0, piece 1, block 1, piece 2. The loop runs one past the last block for that
    // closing piece.
    for (std::size_t k = 0; k <= codeBlocks.size(); ++k) {
        if (k < textPieces.size())
            body.appendBuffer(*textPieces[k]);
        if (k < codeBlocks.size())
            body.appendBuffer(codeBlocks[k]->output);
    }
    return rvOK;
}

ereturnvalue sScriptJob::compose(ereturnvalue result)
{
    output.clear();
    if (result == rvOK) {
        composeHeaders();
        if (body.size() != 0) {
            output.appendBuffer(body);
            body.clear();
        }
        return rvOK;
    }
    output.appendString(kDefaultHead);
    output.appendChar('\n');
    output.appendString(kErrorPageTop);
    output.appendString(errorMessage);
    output.appendString(kErrorPageBottom);
    return result;
}

ereturnvalue sScriptJob::composeHeaders()
{
    // compose() has just cleared output, so if it is still empty after this call, the engine gave
    // no headers and the default is used.
    engine->headerText(output);
    if (output.size() == 0) {
        output.appendString(kDefaultHead);
        output.appendChar('\n');
    }
    return rvOK;
}

ereturnvalue sScriptJob::clearUnits()
{
    codeBlocks.clear();
    textPieces.clear();
    return rvOK;
}
