/*
 * Runs curl as a child process and peels response heads off its output one at a time, collecting
 * 1xx statuses, until the final head is left with its body.
 */
#include "tests/e2e/curl_client.h"

#include <string_view>

#include "tests/e2e/child_process.h"

CurlReply runCurl(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"curl", "-sS", "-i", "--max-time", "20"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramOutput output = runProgram(argv);
    CurlReply reply;
    reply.exitCode = output.exitCode;
    reply.errorText = output.err;
    std::string_view rest = output.out;
    for (;;) {
        HttpReply head;
        std::size_t headLength = 0;
        if (!parseReplyHead(rest, head, headLength))
            break;
        rest.remove_prefix(headLength);
        if (head.status / 100 == 1) {
            reply.interimStatuses.push_back(head.status);
            continue;
        }
        // Only the base part is assigned, so the exit code, error text and interim statuses
        // gathered so far survive.
        static_cast<HttpReply&>(reply) = head;
        reply.body = std::string(rest);
        break;
    }
    return reply;
}

std::string localUrl(int port, const std::string& path)
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}
