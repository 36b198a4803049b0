/*
 * Runs an external program for a request and turns its standard output into the response.
 * runCgiProgram lets runProgram set up the child's folder, environment and input and wait for its
 * end, then hands the output to finishProgramOutput. Failures along the way, thrown or returned,
 * come together as one result code that picks the error status.
 */
#include "webserver/web_site.h"

#include "foundation/byte_buffer.h"
#include "foundation/date_time.h"
#include "foundation/environment.h"
#include "foundation/process.h"
#include "webserver/server_request.h"
#include "webserver/server_response.h"
#include "webserver/server_settings.h"

namespace {

// Configures, starts and serves the child until it ends or runs out of time.
ereturnvalue runProgram(sXPProcess& process, const sHTTPWebSite& site, const sHTTPServerRequest& request,
                        sHTTPServerResponse& response)
{
    process.setTimeout(sHTTPServerSettings::instance()->cgiTimeOut());
    const sXPFilePath program(response.action());
    // The program path must be absolute; a relative one ends as status 500 before a child is
    // started.
    if (program.isRelative())
        return rvConfigError;
    process.program = program.text();
    sXPFilePath folder(response.filePath());
    folder.removeLastComponent();
    process.workingDirectory = folder.text();

    sXPEnvironment environment;
    sXPByteBuffer body;
    ereturnvalue result = site.buildCgiEnvironment(request, response, environment, body, folder, true);
    if (result != rvOK)
        return result;
    process.setEnvironment(environment);
    process.stdinData.takeOver(body);
    // A program that reads its input to the end would otherwise wait until the time-out.
    process.closeInputWhenWritten = true;

    const eactioninterface interface = response.actionInterface();
    if (interface == actionInterfaceExecl || interface == actionInterfaceExeclnh)
        process.addArgument(response.filePath().text());

    result = process.start();
    if (result == rvOK)
        result = process.runToCompletion();
    return result;
}

}  // namespace

ereturnvalue sHTTPWebSite::runCgiProgram(const sHTTPServerRequest& request, sHTTPServerResponse& response)
{
    // The program's answer (or its error page) always ends the connection.
    response.setForceClose(true);
    response.setCloseAfter(true);

    ereturnvalue result = rvError;
    // Declared outside the try block so that the child can still be killed after an exception.
    sXPProcess process;
    try {
        result = runProgram(process, *this, request, response);
        // Standard error is collected only so that the child never blocks on it.
        if (result == rvOK)
            result = finishProgramOutput(response, process.stdoutData, true);
    } catch (ereturnvalue code) {
        result = code;
    } catch (...) {
        result = rvOSException;
    }
    // A child still running here (time-out or a failure while serving it) is
    // ended with everything it started.
    if (process.isStarted() && !process.isEnded())
        process.kill();

    // Empty output counts as a failure as well: finishProgramOutput gives rvEmpty, which becomes
    // status 500 here.
    if (result == rvTimedOut)
        response.setStatus(httpStatusGatewayTimeout);
    else if (result != rvOK)
        response.setStatus(httpStatusInternalServerError);
    return result;
}

ereturnvalue sHTTPWebSite::finishProgramOutput(sHTTPServerResponse& response, sXPByteBuffer& output,
                                               bool noCache) const
{
    if (output.isEmpty() || output.size() == 0)
        return rvEmpty;
    sXPDateTime now;
    now.setNow();
    // With actionInterfaceExeclnh the whole output becomes a text/html body; otherwise no type is
    // given, and makeResponse is told so by the inverted flag.
    const bool wholeBody = response.actionInterface() == actionInterfaceExeclnh;
    output.setMarks(0, output.size());
    return response.makeResponse(output, wholeBody ? "text/html" : "", serverHeader_, serverPort_,
                                 response.closeAfter(), output.size(), now, !wholeBody, noCache, nullptr);
}
