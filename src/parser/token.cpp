// Source texts and names of the token kinds.
#include "parser/token.h"

namespace vyl::parser {

namespace {

// Maps token kinds to two sets of strings through parallel arrays indexed by the enum's numeric
// value. Both arrays must follow the order of Token exactly: IMPORT_STAR has value 15, so entry 15
// is "IMPORT_STAR" here and "import*" in the second array. A new kind needs an entry at the same
// position in both, plus a higher kTokenCount; an initializer list that is too short still
// compiles and leaves empty names at the end.
constexpr std::string_view kNames[kTokenCount] = {
    "ABSTRACT", "AMENDS", "AS", "CLASS", "CONST", "ELSE", "EXTENDS", "EXTERNAL", "FALSE", "FIXED",
    "FOR", "FUNCTION", "HIDDEN", "IF", "IMPORT", "IMPORT_STAR", "IN", "IS", "LET", "LOCAL",
    "MODULE", "NEW", "NOTHING", "NULL", "OPEN", "OUT", "OUTER", "READ", "READ_STAR",
    "READ_QUESTION", "SUPER", "THIS", "THROW", "TRACE", "TRUE", "TYPE_ALIAS", "UNKNOWN", "WHEN",
    "PROTECTED", "OVERRIDE", "RECORD", "DELETE", "CASE", "SWITCH", "VARARG",
    "LPAREN", "RPAREN", "LBRACE", "RBRACE", "LBRACK", "RBRACK", "LPRED", "COMMA", "DOT", "QDOT",
    "COALESCE", "NON_NULL", "AT", "ASSIGN", "GT", "LT", "NOT", "QUESTION", "COLON", "ARROW",
    "EQUAL", "NOT_EQUAL", "LTE", "GTE", "AND", "OR", "PLUS", "MINUS", "POW", "STAR",
    "DIV", "INT_DIV", "MOD", "UNION", "PIPE", "SPREAD", "QSPREAD", "UNDERSCORE", "EOF", "SOF",
    "SEMICOLON", "INT", "FLOAT", "BIN", "OCT", "HEX", "IDENTIFIER", "LINE_COMMENT",
    "BLOCK_COMMENT", "DOC_COMMENT", "SHEBANG", "INTERPOLATION_START", "STRING_START",
    "STRING_MULTI_START", "STRING_NEWLINE", "STRING_ESCAPE_NEWLINE", "STRING_ESCAPE_TAB",
    "STRING_ESCAPE_RETURN", "STRING_ESCAPE_QUOTE", "STRING_ESCAPE_BACKSLASH",
    "STRING_ESCAPE_UNICODE", "STRING_ESCAPE_CONTINUATION", "STRING_END", "STRING_PART",
};

// Not derivable by lower-casing kNames: "import*", "read*", "read?", "typealias" and "_" are
// spelled as in the source. Operators and punctuation have their names here, not their symbols, so
// LPAREN gives "lparen".
constexpr std::string_view kLowerNames[kTokenCount] = {
    "abstract", "amends", "as", "class", "const", "else", "extends", "external", "false", "fixed",
    "for", "function", "hidden", "if", "import", "import*", "in", "is", "let", "local",
    "module", "new", "nothing", "null", "open", "out", "outer", "read", "read*",
    "read?", "super", "this", "throw", "trace", "true", "typealias", "unknown", "when",
    "protected", "override", "record", "delete", "case", "switch", "vararg",
    "lparen", "rparen", "lbrace", "rbrace", "lbrack", "rbrack", "lpred", "comma", "dot", "qdot",
    "coalesce", "non_null", "at", "assign", "gt", "lt", "not", "question", "colon", "arrow",
    "equal", "not_equal", "lte", "gte", "and", "or", "plus", "minus", "pow", "star",
    "div", "int_div", "mod", "union", "pipe", "spread", "qspread", "_", "eof", "sof",
    "semicolon", "int", "float", "bin", "oct", "hex", "identifier", "line_comment",
    "block_comment", "doc_comment", "shebang", "interpolation_start", "string_start",
    "string_multi_start", "string_newline", "string_escape_newline", "string_escape_tab",
    "string_escape_return", "string_escape_quote", "string_escape_backslash",
    "string_escape_unicode", "string_escape_continuation", "string_end", "string_part",
};

}  // namespace

// Indexes without a range check, so the argument must be a declared enumerator. The view refers to
// a string literal and stays valid for the whole run.
std::string_view tokenText(Token token) { return kLowerNames[static_cast<int>(token)]; }

// Has the same precondition as tokenText().
std::string_view tokenName(Token token) { return kNames[static_cast<int>(token)]; }

}  // namespace vyl::parser
