// `YamlEmitter`: writes single YAML scalars so that readers of the chosen YAML version read
// back exactly the same string.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/util/text_sink.h"

namespace vyl::core::util::yaml {

// Writes strings (values and mapping keys), floats and byte sequences into the YAML
// renderer's sink, choosing for each string plain, single-quoted, double-quoted or literal
// block style. The mode names the YAML version of the readers: "compat" (1.1 and 1.2 readers
// alike), "1.1" or "1.2". Layout around the scalars is the renderer's.
class YamlEmitter {
 public:
  // An emitter of the mode writing into `buffer`; `indent` is one indentation step. Any other
  // mode is an invalid argument whose message is the mode.
  static std::unique_ptr<YamlEmitter> create(TextSink& buffer, std::string_view mode, std::string indent);
  static std::unique_ptr<YamlEmitter> create(TextSink& buffer, std::u16string_view mode, std::string indent);

  virtual ~YamlEmitter() = default;

  // Writes one string; `currentIndent` is the caller's indentation, returned unchanged. A key
  // longer than 1024 UTF-16 units as written, or written as a block, becomes an explicit key:
  // "? " before it, and a line feed and `currentIndent` after it.
  void emit(std::u16string_view value, std::string& currentIndent, bool isKey);
  // ".NaN", ".Inf", "-.Inf", else the float text form; for YAML 1.1 readers (modes "compat" and
  // "1.1") a positive exponent carries its sign ("1.0E+7").
  void emit(double value);
  // "!!binary " and the Base64 text of the bytes, written as a string value.
  void emit(std::span<const uint8_t> bytes, std::string& currentIndent);

  // The YAML 1.1 reserved words (39, the empty string among them).
  static bool isReserved11Word(std::u16string_view value);

 protected:
  YamlEmitter(TextSink& buffer, std::string indent) : buffer_(buffer), indent_(std::move(indent)) {}

  // Whether a YAML reader of the mode takes the value for a number; `colonIndex` is the first
  // colon at a position of 1 or more, or -1.
  virtual bool isNumber(std::u16string_view value, int32_t colonIndex) const = 0;
  virtual bool isReservedWord(std::u16string_view value) const = 0;
  // YAML 1.1 reads an exponent without its sign as part of a string: "1.0E7" is no float there.
  virtual bool signsExponents() const { return true; }

 private:
  enum class Style { Plain, SingleQuoted, DoubleQuoted, Literal };

  Style chooseStyle(std::u16string_view value, bool isKey) const;
  void writeSingleQuoted(std::u16string_view value);
  void writeDoubleQuoted(std::u16string_view value);
  void writeLiteral(std::u16string_view value, std::string& currentIndent);

  TextSink& buffer_;
  std::string indent_;
  std::u16string scratch_;
};

// "compat": quotes what a YAML 1.1 or a YAML 1.2 reader would take for another type.
class YamlCompatEmitter final : public YamlEmitter {
 public:
  YamlCompatEmitter(TextSink& buffer, std::string indent) : YamlEmitter(buffer, std::move(indent)) {}
  static bool isDecimalNumber(std::u16string_view s);

 protected:
  bool isNumber(std::u16string_view value, int32_t colonIndex) const override;
  bool isReservedWord(std::u16string_view value) const override { return isReserved11Word(value); }
};

class Yaml11Emitter final : public YamlEmitter {
 public:
  Yaml11Emitter(TextSink& buffer, std::string indent) : YamlEmitter(buffer, std::move(indent)) {}
  static bool isDecimalNumber(std::u16string_view s);
  static bool isBinaryNumber(std::u16string_view s);
  static bool isOctalNumber(std::u16string_view s);
  static bool isHexadecimalNumber(std::u16string_view s);
  static bool isSexagesimalNumber(std::u16string_view s);

 protected:
  bool isNumber(std::u16string_view value, int32_t colonIndex) const override;
  bool isReservedWord(std::u16string_view value) const override { return isReserved11Word(value); }
};

class Yaml12Emitter final : public YamlEmitter {
 public:
  Yaml12Emitter(TextSink& buffer, std::string indent) : YamlEmitter(buffer, std::move(indent)) {}
  static bool isDecimalNumber(std::u16string_view s);
  static bool isOctalNumber(std::u16string_view s);
  static bool isHexadecimalNumber(std::u16string_view s);

 protected:
  bool isNumber(std::u16string_view value, int32_t colonIndex) const override;
  bool isReservedWord(std::u16string_view value) const override;
  bool signsExponents() const override { return false; }
};

}  // namespace vyl::core::util::yaml
