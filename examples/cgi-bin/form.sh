#!/bin/sh
# A CGI program for the form of the home page: the request body arrives on
# standard input, CONTENT_LENGTH bytes of it.
body=
if [ -n "$CONTENT_LENGTH" ]; then
    body=$(head -c "$CONTENT_LENGTH")
fi
printf 'Content-Type: text/plain\n'
printf '\n'
printf 'REQUEST_METHOD=%s\n' "$REQUEST_METHOD"
printf 'CONTENT_TYPE=%s\n' "$CONTENT_TYPE"
printf 'CONTENT_LENGTH=%s\n' "$CONTENT_LENGTH"
printf 'body=%s\n' "$body"
