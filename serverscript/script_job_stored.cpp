/*
 * Moves a compiled page between a job and the program store. One method rebuilds the job's text
 * pieces, code blocks and program from the kept entry, in place of splitting and compiling; the
 * other copies the same parts out of the job into a new entry.
 */
#include "serverscript/script_job.h"

#include "script/script_program.h"

// storedProgram must be set. The rebuilt blocks carry just their line, since the code itself comes
// from the image.
ereturnvalue sScriptJob::useStoredProgram()
{
    const sStoredScriptProgram& stored = *storedProgram;
    clearUnits();
    for (const sXPByteBuffer& piece : stored.textPieces)
        textPieces.push_back(std::make_unique<sXPByteBuffer>(piece));
    for (std::int32_t line : stored.blockLines) {
        codeBlocks.push_back(std::make_unique<sScriptCodeBlock>());
        codeBlocks.back()->line = line;
    }
    ereturnvalue result = registerUnits();
    if (result != rvOK)
        return result;
    // The run gets its own copy: the kept image stays as the compile left it.
    sXPByteBuffer image(stored.image);
    sScriptProgram& program = engine->program;
    // The names are set even when the load fails; the load's result is what the caller gets.
    result = program.load(image);
    for (const auto& [unitId, name] : stored.unitNames)
        program.setUnitName(unitId, name);
    return result;
}

void sScriptJob::keepCompiledProgram()
{
    sScriptProgram& program = engine->program;
    // Without the status of a real file, later lookups would have nothing to compare the entry
    // with.
    if (pageStamp.status.type != eOSPathType::file)
        return;
    auto entry = std::make_shared<sStoredScriptProgram>();
    entry->page = pageStamp;
    entry->includes = program.includedFiles();
    entry->image = program.code();
    entry->unitNames = program.unitNames();
    // Pieces are copied, not moved, so the job can still use its own.
    for (const auto& piece : textPieces)
        entry->textPieces.push_back(*piece);
    for (const auto& block : codeBlocks)
        entry->blockLines.push_back(block->line);
    sScriptProgramStore::instance().keep(std::move(entry));
}
