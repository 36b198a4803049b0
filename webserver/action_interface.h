#pragma once

// How a MIME type's Action program is started: EXECL and EXECLNH pass the
// requested file as the one argument; with EXECLNH the whole output is the body.
enum eactioninterface {
    actionInterfaceExe = 0,
    actionInterfaceExecl = 1,
    actionInterfaceExeclnh = 2,
    actionInterfaceNone = 3,
};
