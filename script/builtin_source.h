#pragma once

#include "foundation/result_codes.h"

class sScriptAssembler;

// What the assembler needs of an interpreter before a compile: that it enters
// its builtin names and ids (through sScriptAssembler::registerBuiltin). The
// interpreter classes implement it with their virtual registerBuiltins, so the
// compiler's stages never depend on the virtual machine.
class sScriptBuiltinSource {
public:
    virtual ~sScriptBuiltinSource() = default;
    virtual ereturnvalue registerBuiltins(sScriptAssembler& assembler) = 0;
};
