// `VmRegex`: a compiled regular expression (ICU, the language's dialect, UTF-16 offsets).
#pragma once

#include <unicode/regex.h>

#include <memory>

#include "core/runtime/vm_value.h"

namespace vyl::core::ast {
class VylNode;
}

namespace vyl::core::runtime {

// Holds the compiled pattern and its source text; two values are equal when their pattern
// texts are. Invalid pattern text is rejected before a `VmRegex` exists (`compile`).
class VmRegex final : public VmValue {
 public:
  static constexpr HeapKind kKind = HeapKind::Regex;

  static Ref<VmRegex> create(std::shared_ptr<const icu::RegexPattern> pattern, Ref<VmString> patternText) {
    return Ref<VmRegex>(new VmRegex(std::move(pattern), std::move(patternText)));
  }
  // Compiles `text`; an invalid pattern is the evaluation error "invalidRegexSyntax" with the
  // ICU error's name, located at `location` when given.
  static std::shared_ptr<const icu::RegexPattern> compile(std::u16string_view text,
                                                          const ast::VylNode* location = nullptr);
  // Whether `compile` accepts `text`: the very same translation and options, without the error.
  static bool isValid(std::u16string_view text);
  // The engine's pattern for `text`, translated as `compile` translates it; null with `status`
  // set when the engine refuses it. For patterns of the host (allow-lists) that must match what
  // the same text matches as a `Regex`.
  static std::unique_ptr<icu::RegexPattern> compileForEngine(std::u16string_view text, UErrorCode& status);

  // The compiled pattern (matchers are made from it per use).
  const icu::RegexPattern& getPattern() const { return *pattern_; }
  const std::shared_ptr<const icu::RegexPattern>& getPatternPtr() const { return pattern_; }
  VmString* getPatternText() const { return text_.get(); }

  bool equals(const Value& other) override;
  int32_t hashCode() override { return text_->hash(); }
  // Regex("...") with the pattern as a single-line string literal.
  std::u16string toString() override;
  void accept(VmValueVisitor& visitor) override;
  Value accept(VmValueConverter& converter, const ConverterPath& path) override;
  void force(bool) override {}
  VmClass* getVmClass() const override;

 private:
  VmRegex(std::shared_ptr<const icu::RegexPattern> pattern, Ref<VmString> text)
      : VmValue(kKind), pattern_(std::move(pattern)), text_(std::move(text)) {}
  std::shared_ptr<const icu::RegexPattern> pattern_;
  Ref<VmString> text_;
};

}  // namespace vyl::core::runtime
