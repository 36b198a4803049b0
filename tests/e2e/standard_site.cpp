/*
 * Supplies the configuration text and the matching files that the end-to-end tests start from. The
 * two halves depend on each other: the sites, aliases and types named in the configuration decide
 * which of the written files can be reached and with what answer, so a change to one usually needs
 * a change to the other and to the expected values in the tests.
 */
#include "tests/e2e/standard_site.h"

std::string standardConfig()
{
    // The @...@ marks are placeholders, so this text is not usable until they are filled in. The
    // Alias /outside/ has no Directory block on purpose of the 403 case, while cgi-bin is opened
    // by its own block.
    return R"(ServerRoot @ROOT@
LogLevel INFO
ServerPort @PORT@
BindAddress 127.0.0.1
DirectoryIndex index.html
AllowMethods GET HEAD POST
AddType text/html html htm
AddType text/css css
AddType text/plain txt
AddType application/octet-stream bin
AddType application/x-sh sh
Action application/x-sh /bin/sh
ActionInterface application/x-sh EXECL

<WEBSITE www.example.test>
    ServerName www.example.test
    DocumentRoot htdocs/www
    Alias /cgi-bin/ cgi-bin
    Alias /outside/ htdocs/outside
</WEBSITE>
<WEBSITE docs.example.test>
    ServerName docs.example.test
    DocumentRoot htdocs/docs
</WEBSITE>
<WEBSITE Admin>
    BindAddress 127.0.0.1
    ServerPort @ADMIN_PORT@
    DocumentRoot htdocs/admin
</WEBSITE>
<Realm members>
    user editor bGV0bWVpbi00Mg==
</Realm>
<Directory {www.example.test}>
    deny none
</Directory>
<Directory {www.example.test}/private>
    AuthName members
    require valid-user
</Directory>
<Directory {docs.example.test}>
    deny none
</Directory>
<Directory {Admin}>
    allow 127.0.0.1
</Directory>
<Directory {ServerRootPath}/cgi-bin>
    deny none
</Directory>
)";
}

std::string dataFileContent()
{
    // Letters repeat every 26 bytes: offset 0 holds 'a', offset 990 holds 'c' (990 % 26 = 2) and
    // the last, 999, holds 'l'. The first and last ten bytes thus differ, but offsets 26 apart
    // look the same.
    std::string data(1000, ' ');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + i % 26);
    return data;
}

void writeStandardSite(const LwwsServer& server)
{
    server.writeFile("htdocs/www/index.html", "<p>www index</p>\n");
    server.writeFile("htdocs/www/page.html", "<p>www page</p>\n");
    server.writeFile("htdocs/www/a b.html", "<p>blank in the name</p>\n");
    server.writeFile("htdocs/www/data.bin", dataFileContent());
    server.writeFile("htdocs/www/notes.xyz", "a file whose extension has no type\n");
    server.writeFile("htdocs/www/private/secret.html", "<p>members only</p>\n");
    server.writeFile("htdocs/outside/x.html", "<p>no rule covers this</p>\n");
    server.writeFile("htdocs/docs/index.html", "<p>docs index</p>\n");
    server.writeFile("htdocs/admin/index.html", "<p>admin index</p>\n");
    // Lies beside htdocs, below no document root or alias; its text in an answer means a path got
    // out of its site.
    server.writeFile("conf/secret.txt", "not for the web\n");
    // Prints the CGI variables the tests look at, then the request body as received.
    server.writeFile("cgi-bin/echo.sh", R"(#!/bin/sh
printf 'Content-Type: text/plain\n\n'
for v in REQUEST_METHOD QUERY_STRING CONTENT_LENGTH CONTENT_TYPE SERVER_NAME SERVER_PORT \
         SCRIPT_NAME PATH_INFO GATEWAY_INTERFACE HTTP_HOST; do
    eval "printf '%s=%s\n' $v \"\${$v-unset}\""
done
printf 'body='
cat
)",
                     0755);
}
