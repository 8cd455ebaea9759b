/* The script language's grammar. The parser enters declarations into the
   engine's tables and builds one syntax tree per function definition. */

%require "3.8"
%define api.prefix {ksc_yy}
%define api.pure full
%define api.value.type {kscParseValue}
%define parse.error custom
%parse-param {kscParseState* state}
%lex-param {kscParseState* state}
%expect 1

%code requires {
#include "script/kscLexer.h"
/* The value is plain data: the stack may be moved as it grows. */
#define KSC_YYSTYPE_IS_TRIVIAL 1
#define YYSTYPE_IS_TRIVIAL 1
}

%code {
#include <cstdio>
#include <cstring>
#include <string>

#include "script/kscCompilator.h"
#include "script/kscSyntaxNode.h"

/* The state stack starts at 200 entries and doubles up to 10000. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

namespace {

int ksc_yylex(KSC_YYSTYPE* value, kscParseState* state) { return state->lexer->Next(*value); }
void ksc_yyerror(kscParseState* state, const char* message);

i32 Line(const kscParseState* state) { return state->lexer->Line(); }

kscSyntaxNode* Node(kscParseState* state, i32 kind, i32 count = 0, kscSyntaxNode* a = nullptr,
                    kscSyntaxNode* b = nullptr, kscSyntaxNode* c = nullptr, kscSyntaxNode* d = nullptr) {
  return state->compiler->NewNode(kind, Line(state), count, a, b, c, d);
}

kscSyntaxNode* Named(kscParseState* state, i32 kind, const char* name, kscSyntaxNode* child) {
  kscSyntaxNode* node = Node(state, kind, child ? 1 : 0, child);
  node->m_name = name;
  return node;
}

kscParseValue Empty() { return kscParseValue{}; }

}  // namespace

#define C (state->compiler)
#define LINE (Line(state))
}

%token TOKEN_IF TOKEN_ELSE TOKEN_WHILE TOKEN_FOR TOKEN_RETURN TOKEN_EXTERN TOKEN_INCLUDE
%token TOKEN_WAIT_TRAME TOKEN_PARALLEL
%token TOKEN_ADD_ASSIGN TOKEN_SUB_ASSIGN TOKEN_MUL_ASSIGN TOKEN_DIV_ASSIGN
%token TOKEN_AND_OP TOKEN_OR_OP TOKEN_ADDONE_UNARYOP TOKEN_SUBONE_UNARYOP
%token TOKEN_EQUAL_TEST TOKEN_NOTEQUAL_TEST TOKEN_SUPEQUAL_TEST TOKEN_INFEQUAL_TEST
%token TOKEN_IDENTIFIER TOKEN_ENTIER TOKEN_FLOAT TOKEN_STRING TOKEN_OPERATOR TOKEN_ERROR

%start program

%%

program: element_list ;

element_list: element_list element
  | %empty { $$ = Empty(); } ;

element: list_glob_var
  | extern_glob_var
  | function { $1.node->m_line = LINE; C->AddFunctionNode($1.node); }
  | extern_function
  | include_file
  | error ';' { C->ReportError("Syntaxe element inconnue", LINE); } ;

list_glob_var: var_type list_glob_var_decl ';' { C->DeclareGlobals($1.text, false); } ;

list_glob_var_decl: list_glob_var_decl ',' glob_var_decl
  | glob_var_decl ;

glob_var_decl: glob_var_name { C->AddGlobalName($1.text); }
  | glob_var_name '=' const_f32 { C->AddGlobalName($1.text); }
  | glob_var_name '=' const_u32 { C->AddGlobalName($1.text); } ;

extern_glob_var: TOKEN_EXTERN var_type list_glob_var_decl ';' { C->DeclareGlobals($2.text, true); } ;

include_file: TOKEN_INCLUDE TOKEN_STRING {
    std::printf("line %d: include %s\n", LINE, $2.text);
    std::fflush(stdout);
  } ;

extern_function: TOKEN_EXTERN var_type func_name '(' liste_decl_argument ')' ';' {
    C->DeclarePrototype($3.text, $2.text);
  } ;

liste_decl_argument: %empty { $$ = Empty(); }
  | liste_decl_argument_non_vide ;

liste_decl_argument_non_vide: decl_argument
  | liste_decl_argument_non_vide ',' decl_argument ;

decl_argument: var_type { C->AddArgumentType($1.text); }
  | var_type local_var_name { C->AddArgumentType($1.text); } ;

function: var_type func_name '(' liste_decl_param ')' compound_statement {
    $$ = Empty();
    $$.node = C->DefineFunction($2.text, $1.text, $6.node, LINE);
  } ;

liste_decl_param: %empty { $$ = Empty(); }
  | liste_decl_param_non_vide ;

liste_decl_param_non_vide: decl_param
  | liste_decl_param_non_vide ',' decl_param ;

decl_param: var_type local_var_name { C->AddParameter($1.text, $2.text); } ;

statement: expression_statement
  | list_local_var_statement
  | compound_statement
  | iteration_statement
  | if_statement
  | return_statement
  | wait_statement
  | parallel_statement
  | error ';' {
    C->ReportError("Syntaxe statement inconnue", LINE);
    $$ = Empty();
    $$.node = Node(state, NODE_ERROR);
  } ;

statement_list: statement_list_non_vide
  | %empty { $$ = Empty(); } ;

statement_list_non_vide: statement_list_non_vide statement {
    $$.node = Node(state, NODE_STATEMENT_LIST, 2, $1.node, $2.node);
  }
  | statement ;

compound_statement: '{' statement_list '}' { $$ = $2; } ;

expression_statement: ';' { $$ = Empty(); }
  | expression ';' ;

if_statement: TOKEN_IF '(' expression ')' statement TOKEN_ELSE statement {
    $$.node = Node(state, NODE_IF_ELSE, 3, $3.node, $5.node, $7.node);
  }
  | TOKEN_IF '(' expression ')' statement { $$.node = Node(state, NODE_IF_ELSE, 2, $3.node, $5.node); } ;

iteration_statement: TOKEN_WHILE '(' expression ')' statement {
    $$.node = Node(state, NODE_WHILE, 2, $3.node, $5.node);
  }
  | TOKEN_FOR '(' option_expression ';' expression ';' option_expression ')' statement {
    $$.node = Node(state, NODE_FOR, 4, $3.node, $5.node, $7.node, $9.node);
  } ;

return_statement: TOKEN_RETURN expression ';' { $$.node = Node(state, NODE_RETURN, 1, $2.node); }
  | TOKEN_RETURN ';' { $$ = Empty(); $$.node = Node(state, NODE_RETURN); } ;

wait_statement: TOKEN_WAIT_TRAME '(' ')' ';' { $$ = Empty(); $$.node = Node(state, NODE_WAIT_TRAME); } ;

parallel_statement: TOKEN_PARALLEL '(' function_expression ')' ';' {
    $$.node = Node(state, NODE_PARALLEL, 1, $3.node);
  } ;

list_local_var_statement: var_type list_local_var_decl ';' {
    $$.node = Named(state, NODE_DECL_LOCAL_VARIABLE, $1.text, $2.node);
  } ;

list_local_var_decl: list_local_var_decl ',' local_var_decl {
    $$.node = Node(state, NODE_DECL_LOCAL_VARIABLE_LIST, 2, $1.node, $3.node);
  }
  | local_var_decl { $$.node = Node(state, NODE_DECL_LOCAL_VARIABLE_LIST, 2, nullptr, $1.node); } ;

local_var_decl: local_var_name { $$.node = Named(state, NODE_DECL_LOCAL_VARIABLE_NAME, $1.text, nullptr); } ;

option_expression: %empty { $$ = Empty(); }
  | expression ;

function_expression: defined_function '(' liste_argument ')' {
    $$.node = Named(state, NODE_CALL, $1.text, $3.node);
  } ;

liste_argument: %empty { $$ = Empty(); }
  | liste_argument_non_vide ;

liste_argument_non_vide: assignement_expression
  | liste_argument_non_vide ',' assignement_expression {
    $$.node = Node(state, NODE_LIST_ARG, 2, $1.node, $3.node);
  } ;

expression: assignement_expression ;

assignement_expression: logical_or_expression
  | variable '=' assignement_expression { $$.node = Named(state, NODE_ASSIGN, $1.text, $3.node); }
  | defined_variable TOKEN_ADD_ASSIGN assignement_expression { $$.node = Named(state, NODE_ADD_ASSIGN, $1.text, $3.node); }
  | defined_variable TOKEN_SUB_ASSIGN assignement_expression { $$.node = Named(state, NODE_SUB_ASSIGN, $1.text, $3.node); }
  | defined_variable TOKEN_MUL_ASSIGN assignement_expression { $$.node = Named(state, NODE_MUL_ASSIGN, $1.text, $3.node); }
  | defined_variable TOKEN_DIV_ASSIGN assignement_expression { $$.node = Named(state, NODE_DIV_ASSIGN, $1.text, $3.node); } ;

logical_or_expression: logical_and_expression
  | logical_or_expression TOKEN_OR_OP logical_and_expression { $$.node = Node(state, NODE_OR_OP, 2, $1.node, $3.node); } ;

logical_and_expression: equality_expression
  | logical_and_expression TOKEN_AND_OP equality_expression { $$.node = Node(state, NODE_AND_OP, 2, $1.node, $3.node); } ;

equality_expression: relational_expression
  | equality_expression TOKEN_EQUAL_TEST relational_expression { $$.node = Node(state, NODE_EQUAL_TEST, 2, $1.node, $3.node); }
  | equality_expression TOKEN_NOTEQUAL_TEST relational_expression { $$.node = Node(state, NODE_NOTEQUAL_TEST, 2, $1.node, $3.node); } ;

relational_expression: additive_expression
  | relational_expression '>' additive_expression { $$.node = Node(state, NODE_SUP_TEST, 2, $1.node, $3.node); }
  | relational_expression '<' additive_expression { $$.node = Node(state, NODE_INF_TEST, 2, $1.node, $3.node); }
  | relational_expression TOKEN_SUPEQUAL_TEST additive_expression { $$.node = Node(state, NODE_SUPEQUAL_TEST, 2, $1.node, $3.node); }
  | relational_expression TOKEN_INFEQUAL_TEST additive_expression { $$.node = Node(state, NODE_INFEQUAL_TEST, 2, $1.node, $3.node); } ;

additive_expression: multiplicative_expression
  | additive_expression '+' multiplicative_expression { $$.node = Node(state, NODE_ADD, 2, $1.node, $3.node); }
  | additive_expression '-' multiplicative_expression { $$.node = Node(state, NODE_SUB, 2, $1.node, $3.node); } ;

multiplicative_expression: unary_expression
  | multiplicative_expression '*' unary_expression { $$.node = Node(state, NODE_MUL, 2, $1.node, $3.node); }
  | multiplicative_expression '/' unary_expression { $$.node = Node(state, NODE_DIV, 2, $1.node, $3.node); } ;

unary_expression: primary_expression
  | '+' primary_expression { $$ = $2; }
  | '-' primary_expression { $$.node = Node(state, NODE_SUB_UNARYOP, 1, $2.node); }
  | primary_expression TOKEN_ADDONE_UNARYOP { $$.node = Node(state, NODE_ADDONE_UNARYOP, 1, $1.node); }
  | primary_expression TOKEN_SUBONE_UNARYOP { $$.node = Node(state, NODE_SUBONE_UNARYOP, 1, $1.node); }
  | '!' primary_expression { $$.node = Node(state, NODE_NOT_UNARYOP, 1, $2.node); } ;

primary_expression: defined_variable { $$.node = Named(state, NODE_VARIABLE, $1.text, nullptr); }
  | TOKEN_ENTIER { $$.node = Node(state, NODE_CONST_ENTIER); $$.node->m_value = $1.integer; }
  | TOKEN_FLOAT { $$.node = Node(state, NODE_CONST_FLOAT); $$.node->m_floatValue = $1.real; }
  | '(' expression ')' { $$ = $2; }
  | function_expression
  | chaine { $$.node = Named(state, NODE_VARIABLE, $1.text, nullptr); } ;

var_type: TOKEN_IDENTIFIER ;
glob_var_name: TOKEN_IDENTIFIER ;
local_var_name: TOKEN_IDENTIFIER ;
func_name: TOKEN_IDENTIFIER ;
defined_variable: TOKEN_IDENTIFIER ;
variable: TOKEN_IDENTIFIER ;
defined_function: TOKEN_IDENTIFIER ;

chaine: TOKEN_STRING { $$.text = C->AddStringLiteral($1.text); } ;

const_u32: TOKEN_ENTIER ;
const_f32: TOKEN_FLOAT ;

%%

namespace {

void ksc_yyerror(kscParseState* state, const char* message) {
  if (std::strcmp(message, "memory exhausted") == 0) C->ReportError("parser stack overflow", LINE);
  else C->ReportError(message, LINE);
}

// A grammar symbol as the messages name it: "$" for the end of the text.
const char* SymbolName(yysymbol_kind_t symbol) {
  if (symbol == YYSYMBOL_YYEOF) return "$";
  return yysymbol_name(symbol);
}

}  // namespace

// "parse error", then, when fewer than five tokens could follow, each of
// them quoted `like this'.
static int yyreport_syntax_error(const yypcontext_t* context, kscParseState* state) {
  yysymbol_kind_t expected[4];
  const int count = yypcontext_expected_tokens(context, expected, 4);
  if (count < 0) return count;
  std::string message = "parse error";
  for (int i = 0; i < count; ++i) {
    message += i == 0 ? ", expecting `" : " or `";
    message += SymbolName(expected[i]);
    message += '\'';
  }
  C->ReportError(message.c_str(), LINE);
  return 0;
}

int kscParse(kscParseState& state) { return ksc_yyparse(&state); }
