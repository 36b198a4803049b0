#!/bin/sh
# A CGI program: /bin/sh runs it for GET /cgi-bin/hello.sh?... and its output
# (header lines, an empty line, the body) becomes the response.
printf 'Content-Type: text/plain\n'
printf '\n'
printf 'Hello from %s\n' "$SERVER_NAME"
printf 'REQUEST_METHOD=%s\n' "$REQUEST_METHOD"
printf 'QUERY_STRING=%s\n' "$QUERY_STRING"
printf 'SERVER_PROTOCOL=%s\n' "$SERVER_PROTOCOL"
printf 'REMOTE_ADDR=%s\n' "$REMOTE_ADDR"
