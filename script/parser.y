/* The grammar of the script language. Every complete top-level statement is
   handed to the statement hook as soon as it has been reduced. */
%define api.pure full
%define api.prefix {scriptyy}
%define api.token.prefix {GRAMMAR_}
%locations
%expect 0

%code top {
#include "script/parser.h"

#include <exception>
#include <string_view>
#include <utility>

#include "script/parse_node.h"
#include "script/scanner.h"
#include "script/script_tokens.h"

// The stacks start with room for 200 entries and double up to 10000.
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
}

%code {
namespace {

sScriptStatementHook statementHook;
sScriptParseErrorHook errorHook;
// An exception met inside the parse; passed on once the stacks are freed.
std::exception_ptr pendingException;

// The parser's messages, in the words the compiler reports.
constexpr const char* parserMessage(const char* message) {
    const std::string_view text(message);
    if (text == "syntax error") return "parse error";
    if (text == "memory exhausted") return "parser stack overflow";
    return message;
}

int scriptyylex(SCRIPTYYSTYPE* value, SCRIPTYYLTYPE* location);
void recordError(const char* message);
void scriptyyerror(SCRIPTYYLTYPE*, const char* message) { recordError(message); }

}  // namespace

#undef YY_
#define YY_(message) parserMessage(message)
// An exception from a node maker ends the parse; the maker has freed the children it was given.
#define BUILD(target, expression) \
    try { target = (expression); } catch (...) { pendingException = std::current_exception(); YYABORT; }
#define YYLLOC_DEFAULT(Current, Rhs, N) \
    do { (Current).first_line = (Current).last_line = YYRHSLOC(Rhs, (N) ? 1 : 0).first_line; \
         (Current).first_column = (Current).last_column = 0; } while (0)
}

%union {
    std::int32_t integer;
    double number;
    sScriptParseNode* node;
}

%destructor { freeParseNode($$); } <node>

%token <node> TOKEN_BADCHAR 258
%token <integer> TOKEN_INTEGER 259
%token TOKEN_TRUE 260 TOKEN_FALSE 261 TOKEN_TIMEOUT 262 TOKEN_NOTFOUND 263
%token TOKEN_INVALIDINPUT 264 TOKEN_EVENT 265 TOKEN_EVENTFAILED 266
%token <number> TOKEN_FLOAT 267
%token <node> TOKEN_STRING 268 TOKEN_TEXT 269 TOKEN_NAME 270 TOKEN_VARIABLE 271 TOKEN_REFERENCE 272
%token TOKEN_WHILE 273 TOKEN_FOR 274 TOKEN_TO 275 TOKEN_SWITCH 276 TOKEN_CASE 277 TOKEN_DEFAULT 278
%token TOKEN_IF 279 TOKEN_BREAK 280 TOKEN_CONTINUE 281 TOKEN_FUNCTION 282 TOKEN_RETURN 283
%token TOKEN_GLOBAL 284 TOKEN_EXIT 285 TOKEN_CALL 286 TOKEN_ELSE 288
%token TOKEN_ADD_ASSIGN 289 TOKEN_SUB_ASSIGN 290 TOKEN_MUL_ASSIGN 291 TOKEN_DIV_ASSIGN 292
%token TOKEN_CAT_ASSIGN 293 TOKEN_MOD_ASSIGN 294
%token TOKEN_AND 295 TOKEN_OR 296 TOKEN_GE 297 TOKEN_LE 298 TOKEN_EQ 299 TOKEN_NE 300 TOKEN_MOD 301
%token TOKEN_EXPRESSION 302 TOKEN_INDEX 303 TOKEN_INCREMENT 304 TOKEN_DECREMENT 305
%token TOKEN_NEGATE 306 TOKEN_NOT 307 TOKEN_LBRACKET 308 TOKEN_RBRACKET 309

/* From loosest to tightest; an else belongs to the nearest if. */
%precedence IF_WITHOUT_ELSE
%precedence TOKEN_ELSE
%nonassoc '?' ':'
%left TOKEN_AND TOKEN_OR
%left TOKEN_GE TOKEN_LE TOKEN_EQ TOKEN_NE '>' '<'
%left '+' '-'
%left '*' '/' TOKEN_MOD
%left '.'
%precedence TOKEN_NOT TOKEN_NEGATE

%type <node> constant variable element parameter target parameterList globalList argumentList
%type <node> statement statementList expression name

%start program

%%

program
    : topStatements { YYACCEPT; }
    ;

topStatements
    : topStatements statement {
          int refused = 0;
          try {
              if (statementHook) refused = statementHook($2);
          } catch (...) {
              pendingException = std::current_exception();
          }
          freeParseNode($2);
          if (refused != 0 || pendingException) YYABORT;
      }
    | %empty
    ;

constant
    : TOKEN_INTEGER                  { BUILD($$, makeIntNode(@1.first_line, $1)); }
    | TOKEN_FLOAT                    { BUILD($$, makeFloatNode(@1.first_line, $1)); }
    | TOKEN_STRING                   { $$ = $1; }
    | TOKEN_TEXT                     { $$ = $1; }
    | TOKEN_TRUE                     { BUILD($$, makeIntNode(@1.first_line, 1)); }
    | TOKEN_FALSE                    { BUILD($$, makeIntNode(@1.first_line, 0)); }
    | TOKEN_TIMEOUT                  { BUILD($$, makeIntNode(@1.first_line, -1)); }
    | TOKEN_NOTFOUND                 { BUILD($$, makeIntNode(@1.first_line, -2)); }
    | TOKEN_INVALIDINPUT             { BUILD($$, makeIntNode(@1.first_line, -3)); }
    | TOKEN_EVENT                    { BUILD($$, makeIntNode(@1.first_line, -4)); }
    | TOKEN_EVENTFAILED              { BUILD($$, makeIntNode(@1.first_line, -5)); }
    | '-' expression %prec TOKEN_NEGATE { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_NEGATE, {$2})); }
    ;

variable
    : TOKEN_VARIABLE                 { $$ = $1; }
    ;

element
    : variable TOKEN_LBRACKET expression TOKEN_RBRACKET { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_INDEX, {$1, $3})); }
    ;

parameter
    : variable                       { $$ = $1; }
    | TOKEN_REFERENCE                { $$ = $1; }
    ;

target
    : variable                       { $$ = $1; }
    | element                        { $$ = $1; }
    ;

parameterList
    : parameter                      { $$ = $1; }
    | parameterList ',' parameter    { BUILD($$, makeOperatorNode(@1.first_line, ',', {$1, $3})); }
    ;

globalList
    : variable                       { $$ = $1; }
    | globalList ',' variable        { BUILD($$, makeOperatorNode(@1.first_line, ',', {$1, $3})); }
    ;

argumentList
    : expression                     { $$ = $1; }
    | argumentList ',' expression    { BUILD($$, makeOperatorNode(@1.first_line, ',', {$1, $3})); }
    ;

statement
    : ';'                            { BUILD($$, makeOperatorNode(@1.first_line, ';', {nullptr, nullptr})); }
    | expression ';'                 { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_EXPRESSION, {$1})); }
    | target '=' expression ';'      { BUILD($$, makeOperatorNode(@1.first_line, '=', {$1, $3})); }
    | target TOKEN_ADD_ASSIGN expression ';' { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_ADD_ASSIGN, {$1, $3})); }
    | target TOKEN_SUB_ASSIGN expression ';' { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_SUB_ASSIGN, {$1, $3})); }
    | target TOKEN_MUL_ASSIGN expression ';' { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_MUL_ASSIGN, {$1, $3})); }
    | target TOKEN_DIV_ASSIGN expression ';' { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_DIV_ASSIGN, {$1, $3})); }
    | target TOKEN_CAT_ASSIGN expression ';' { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_CAT_ASSIGN, {$1, $3})); }
    | target TOKEN_MOD_ASSIGN expression ';' { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_MOD_ASSIGN, {$1, $3})); }
    | TOKEN_WHILE '(' expression ')' statement { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_WHILE, {$3, $5})); }
    | TOKEN_FOR '(' variable '=' expression TOKEN_TO expression ')' statement
                                     { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_FOR, {$3, $5, $7, $9})); }
    | TOKEN_SWITCH '(' variable ')' '{' statementList '}'
                                     { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_SWITCH, {$3, $6})); }
    | TOKEN_CASE constant ':'        { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_CASE, {$2})); }
    | TOKEN_DEFAULT ':'              { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_DEFAULT, {})); }
    | TOKEN_IF '(' expression ')' statement %prec IF_WITHOUT_ELSE
                                     { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_IF, {$3, $5})); }
    | TOKEN_IF '(' expression ')' statement TOKEN_ELSE statement
                                     { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_IF, {$3, $5, $7})); }
    | TOKEN_BREAK ';'                { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_BREAK, {})); }
    | TOKEN_EXIT ';'                 { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_EXIT, {})); }
    | TOKEN_CONTINUE ';'             { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_CONTINUE, {})); }
    | TOKEN_RETURN expression ';'    { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_RETURN, {$2})); }
    | TOKEN_RETURN ';'               { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_RETURN, {})); }
    | TOKEN_FUNCTION name '(' parameterList ')' '{' statementList '}'
                                     { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_FUNCTION, {$2, $7, $4})); }
    | TOKEN_FUNCTION name '(' ')' '{' statementList '}'
                                     { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_FUNCTION, {$2, $6})); }
    | TOKEN_GLOBAL globalList ';'    { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_GLOBAL, {$2})); }
    | '{' statementList '}'          { $$ = $2; }
    | TOKEN_BADCHAR                  { $$ = $1; }
    ;

statementList
    : statement                      { $$ = $1; }
    | statementList statement        { BUILD($$, makeOperatorNode(@1.first_line, ';', {$1, $2})); }
    ;

expression
    : constant                       { $$ = $1; }
    | name '(' argumentList ')'      { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_CALL, {$1, $3})); }
    | name '(' ')'                   { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_CALL, {$1})); }
    | target                         { $$ = $1; }
    | TOKEN_NOT expression           { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_NOT, {$2})); }
    | expression TOKEN_AND expression { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_AND, {$1, $3})); }
    | expression TOKEN_OR expression { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_OR, {$1, $3})); }
    | expression '*' expression      { BUILD($$, makeOperatorNode(@1.first_line, '*', {$1, $3})); }
    | expression '/' expression      { BUILD($$, makeOperatorNode(@1.first_line, '/', {$1, $3})); }
    | expression '+' expression      { BUILD($$, makeOperatorNode(@1.first_line, '+', {$1, $3})); }
    | expression '-' expression      { BUILD($$, makeOperatorNode(@1.first_line, '-', {$1, $3})); }
    | expression '<' expression      { BUILD($$, makeOperatorNode(@1.first_line, '<', {$1, $3})); }
    | expression '>' expression      { BUILD($$, makeOperatorNode(@1.first_line, '>', {$1, $3})); }
    | expression TOKEN_MOD expression { BUILD($$, makeOperatorNode(@1.first_line, '%', {$1, $3})); }
    | expression TOKEN_GE expression { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_GE, {$1, $3})); }
    | expression TOKEN_LE expression { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_LE, {$1, $3})); }
    | expression TOKEN_NE expression { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_NE, {$1, $3})); }
    | expression TOKEN_EQ expression { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_EQ, {$1, $3})); }
    | expression '.' expression      { BUILD($$, makeOperatorNode(@1.first_line, '.', {$1, $3})); }
    | expression '?' expression ':' expression
                                     { BUILD($$, makeOperatorNode(@1.first_line, '?', {$1, $3, $5})); }
    | target TOKEN_INCREMENT         { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_INCREMENT, {$1})); }
    | target TOKEN_DECREMENT         { BUILD($$, makeOperatorNode(@1.first_line, TOKEN_DECREMENT, {$1})); }
    | '(' expression ')'             { $$ = $2; }
    ;

name
    : TOKEN_NAME                     { $$ = $1; }
    ;

%%

// The generated parser's own names end here; below are the public ones.
#undef yyparse
#undef yylex
#undef yyerror

namespace {

void recordError(const char* message) {
    if (errorHook) errorHook(message);
}

// Tokens that carry a text, and the bad character, become their leaf nodes as
// they are read, so that every value on the stacks is owned by a node.
sScriptParseNode* leafNode(int code, int line, const sScriptTokenValue& token) {
    switch (code) {
    case TOKEN_BADCHAR: return makeByteNode(line, token.character);
    case TOKEN_STRING: return makeStringNode(line, token.text);
    case TOKEN_TEXT: return makeTextNode(line, token.text);
    case TOKEN_NAME: return makeNameNode(line, token.text);
    case TOKEN_VARIABLE:
    case TOKEN_REFERENCE: return makeVariableNode(line, token.text);
    default: return nullptr;
    }
}

int scriptyylex(SCRIPTYYSTYPE* value, SCRIPTYYLTYPE* location) {
    // One token value at a time: the text is copied into a node at once.
    static sScriptTokenValue token;
    sScriptTokenLocation where;
    try {
        const int code = yylex(token, where);
        *location = SCRIPTYYLTYPE{where.line, 0, where.line, 0};
        if (code == TOKEN_INTEGER) value->integer = token.integer;
        else if (code == TOKEN_FLOAT) value->number = token.number;
        else value->node = leafNode(code, where.line, token);
        return code;
    } catch (...) {
        // Ends the parse without a message; the exception is passed on.
        pendingException = std::current_exception();
        return GRAMMAR_SCRIPTYYerror;
    }
}

}  // namespace

void setParserHooks(sScriptStatementHook statement, sScriptParseErrorHook error) {
    statementHook = std::move(statement);
    errorHook = std::move(error);
}

int yyparse() {
    pendingException = nullptr;
    const int result = scriptyyparse();
    if (pendingException) std::rethrow_exception(std::exchange(pendingException, nullptr));
    return result;
}

void yyerror(const char* message) { recordError(message); }

void parseOutOfMemory(const char* message) {
    recordError(message);
    throw 3;
}
