// Message texts of the errors that the text utilities raise by key.
#include "core/util/keyed_message_error.h"

#include <utility>

namespace vyl::core::util {
namespace {

struct KeyText {
  std::string_view key;
  std::string_view text;
};

// The texts of the bundle keys raised here, used until the message bundle formats them.
constexpr KeyText kTexts[] = {
    {"badJsonFormat1", "Expected object of type `{0}`, but got type `{1}`."},
    {"badJsonFormat2", "Expected object of type `{0}` at field `{1}`, but got type `{2}`."},
    {"badJsonMissingField", "Cannot find field \"{0}\" in object {1}."},
    {"badJsonInvalidMapping", "Failed to parse key `{0}`: {1}."},
    {"malformedJson", "Malformed JSON: {0}.\n\nOriginal input:\n`{1}`"},
    {"invalidXmlCharacter", "Character `{0}` cannot be written in XML {1}."},
};

}  // namespace

std::string formatKeyedMessage(std::string_view key, const std::vector<std::string>& args) {
  std::string_view pattern = key;
  for (const auto& kt : kTexts) {
    if (kt.key == key) pattern = kt.text;
  }
  std::string out;
  out.reserve(pattern.size() + 32);
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '\'' && i + 1 < pattern.size() && pattern[i + 1] == '\'') {
      out += '\'';
      ++i;
    } else if (c == '{') {
      size_t close = pattern.find('}', i);
      size_t index = 0;
      bool digits = close != std::string_view::npos && close > i + 1;
      for (size_t k = i + 1; digits && k < close; ++k) {
        if (pattern[k] < '0' || pattern[k] > '9') digits = false;
        else index = index * 10 + (pattern[k] - '0');
      }
      if (digits && index < args.size()) {
        out += args[index];
        i = close;
      } else {
        out += c;
      }
    } else {
      out += c;
    }
  }
  return out;
}

KeyedMessageError::KeyedMessageError(std::string key, std::vector<std::string> args)
    : key_(std::move(key)), args_(std::move(args)), message_(formatKeyedMessage(key_, args_)) {}

}  // namespace vyl::core::util
