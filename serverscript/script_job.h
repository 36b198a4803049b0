#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_buffer.h"
#include "foundation/environment.h"
#include "foundation/file_path.h"
#include "foundation/result_codes.h"
#include "serverscript/script_program_store.h"
#include "serverscript/server_engine.h"

enum escriptjobstatus {
    jsCreated = 0,
    jsLoaded = 1,
    jsRunning = 2,
    jsWaiting = 3,
    jsLoadError = 4,
    jsCompileError = 5,
    jsComplete = 6,
    jsRuntimeError = 7,
    jsKilled = 8,  // no operation sets it
};

// One code block of a source page, or one unit of a compiled script (offsets
// and line -1).
class sScriptCodeBlock {
public:
    std::int32_t start = -1;
    std::int32_t end = -1;
    std::int32_t line = -1;
    sXPByteBuffer code;
    // The unit's output after a run, or the HTML fragment of its compile error.
    sXPByteBuffer output;
};

// Chooses the file to read for a script path, preferring a compiled twin
// ("clw") that is not older than it (modification times in whole seconds;
// equal times choose the twin). Gives the path kind of the chosen file.
epathkind resolveScriptFile(const std::string& path, std::string& resolved, std::uint32_t& size);

// One run of one script file: loads it (a source page split at its tags and
// compiled, or a compiled script read), runs it on its own engine either to
// the end (a web request) or slice by slice (a background job), and composes
// the CGI-style output: header lines, an empty line, the body. Used by one
// thread at a time.
class sScriptJob {
public:
    static constexpr std::int32_t scriptLanguageMode = 1;

    explicit sScriptJob(std::int32_t mode = scriptLanguageMode);
    virtual ~sScriptJob();
    sScriptJob(const sScriptJob&) = delete;
    sScriptJob& operator=(const sScriptJob&) = delete;

    void createEngine(std::int32_t mode);
    void setLanguage(const std::string& name);
    void setEnvironment(const sXPEnvironment& variables);
    // The same for a set the caller has no more use for: moved, not copied.
    void setEnvironment(sXPEnvironment&& variables);

    ereturnvalue load(bool& isCompiled);
    ereturnvalue run();
    ereturnvalue step(std::int32_t budget);

    static void statusName(std::int32_t status, std::string& text);
    // The message of the run's failure; empty after a successful run.
    std::string errorText() const;

    // Steps of the load (script_job_loading.cpp, compiled_script_reader.cpp)
    // and of the request's variables (script_job_variables.cpp).
    ereturnvalue readScriptFile(bool& isCompiled);
    ereturnvalue splitSource();
    ereturnvalue loadCompiledScript();
    ereturnvalue setRequestVariables();
    ereturnvalue parseQuery(const std::string& text, bool overwrite);
    ereturnvalue compileSource();
    // A page's kept program (script_job_stored.cpp): one to run instead of a
    // compile, and the one a successful compile leaves.
    ereturnvalue useStoredProgram();
    void keepCompiledProgram();
    ereturnvalue registerUnits();
    ereturnvalue compileUnits();
    ereturnvalue resume(std::int32_t budget);
    ereturnvalue executeToEnd();
    ereturnvalue runEngine();
    ereturnvalue copyUnitOutputs();
    ereturnvalue collectOutput();
    ereturnvalue compose(ereturnvalue result);
    ereturnvalue composeHeaders();
    ereturnvalue clearUnits();

    std::int32_t id = 0;
    // Atomic: the scheduler's jobStatus reads it while a slice may change it.
    std::atomic<escriptjobstatus> status{jsCreated};
    sXPEnvironment environment;
    sXPByteBuffer requestBody;
    sXPByteBuffer output;
    sXPByteBuffer body;
    sXPByteBuffer source;
    bool cgiMode = false;
    std::string scriptPath;
    // The message of the error page ("errorText" names the operation above).
    std::string errorMessage = "Script Error";
    std::string openTag;
    std::string closeTag;
    std::int32_t languageMode = scriptLanguageMode;
    std::string version = "1.2.0";
    std::vector<std::unique_ptr<sScriptCodeBlock>> codeBlocks;
    std::vector<std::unique_ptr<sXPByteBuffer>> textPieces;
    std::unique_ptr<sScriptServerEngine> engine;
    // The page read, stamped before its read, and its kept program when it has one.
    sScriptFileStamp pageStamp;
    std::shared_ptr<const sStoredScriptProgram> storedProgram;

private:
    // The fields of a request: a query, form or cookie field may add a
    // variable, never replace one of the environment.
    bool mayAddField(const std::string& name) const;
    void addCookies(const std::string& header);
};
