# Script mode: writes OUTPUT, a C++ source holding the bytes of INPUT (the message bundle).
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR bytes "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
file(WRITE ${OUTPUT} "// Generated from src/core/runtime/error_messages.properties; do not edit.
namespace vyl::core::runtime::embedded {
extern const char errorMessagesText[] = {${body}0};
extern const unsigned errorMessagesSize = ${bytes};
}  // namespace vyl::core::runtime::embedded
")
