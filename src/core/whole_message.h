// The whole text of a failure of the core, for callers that pass it on as text.
#pragma once

#include <exception>
#include <string>

namespace vyl::core {

// The failure's message. The core's failures that may quote an input text (an evaluation
// error, a refused argument, a URI that does not parse, an I/O error) keep it whole beside
// `what()`, which ends at the first U+0000; any other failure gives `what()`.
std::string wholeMessage(const std::exception& e);

}  // namespace vyl::core
