// `JsonWriter`: writes one JSON document token by token into a UTF-8 buffer.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/util/char_escaper.h"

namespace vyl::core::util::json {

// Checks that the calls form one well-nested document, writes member names only when their
// value arrives, escapes strings with `JsonEscaper` and lays the document out compactly or,
// after `setIndent`, one member or element per line. Misuse raises `IllegalStateError`, a
// non-finite number `IllegalArgumentError`; `close` of an incomplete document raises
// `JsonWriter::IoError`. Text already written stays written.
class JsonWriter {
 public:
  class IoError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // Appends everything to `out`, which must outlive the writer.
  explicit JsonWriter(std::string& out);

  JsonWriter& setIndent(std::string_view indent);

  JsonWriter& beginArray();
  JsonWriter& endArray();
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& name(std::u16string_view name);

  JsonWriter& value(std::u16string_view text);
  JsonWriter& value(const char16_t* text) { return value(std::u16string_view(text)); }
  JsonWriter& value(std::nullptr_t) { return nullValue(); }
  JsonWriter& value(const char*) = delete;  // would silently become a boolean
  JsonWriter& value(bool b);
  JsonWriter& value(double x);
  JsonWriter& value(float x);
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
  JsonWriter& value(T number) {
    if constexpr (std::is_signed_v<T>) return writeInteger(static_cast<int64_t>(number));
    else return writeUnsigned(static_cast<uint64_t>(number));
  }
  JsonWriter& nullValue();

  // A line break and the current indentation when an indent is set; nothing otherwise.
  void newline();
  // Checks that exactly one top-level value is complete; afterwards every operation fails.
  void close();

 private:
  enum Scope : int32_t {
    kEmptyArray = 1,
    kNonEmptyArray = 2,
    kEmptyObject = 3,
    kDanglingName = 4,
    kNonEmptyObject = 5,
    kEmptyDocument = 6,
    kNonEmptyDocument = 7,
  };

  void push(int32_t scope);
  const std::string& lineStart();
  int32_t peek() const;
  void replaceTop(int32_t scope) { stack_[stackSize_ - 1] = scope; }
  JsonWriter& open(int32_t scope, char bracket);
  JsonWriter& close(int32_t emptyScope, int32_t nonEmptyScope, char bracket);
  void beforeName();
  void beforeValue();
  void writeDeferredName();
  void string(std::u16string_view text);
  JsonWriter& writeInteger(int64_t n);
  JsonWriter& writeUnsigned(uint64_t n);
  JsonWriter& writeNumberText(std::string_view text);

  std::string& out_;
  std::vector<int32_t> stack_;
  int32_t stackSize_ = 0;
  std::string indent_;
  std::string lineStart_;
  bool hasIndent_ = false;
  std::string separator_ = ":";
  JsonEscaper escaper_;
  std::u16string deferredName_;
  bool hasDeferredName_ = false;
};

}  // namespace vyl::core::util::json
