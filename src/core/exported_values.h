// Exported values: host-side objects (`VObject`, `VModule`, `VNull`, `Pair`, `DataSize`, `Duration`, `VRegex`, collections) that outlive the evaluator.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <unicode/uversion.h>

#include "core/runtime/units.h"
#include "core/util/uri.h"
#include "core/vclass_info.h"

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace vyl::core {

class ExportedValue;
class VObject;
class VModule;
class Pair;

// The null value; one shared instance.
struct VNull {
  bool operator==(const VNull&) const { return true; }
};

// An amount in a unit (`DataSize`: a data-size unit, `Duration`: a duration unit); equal by
// canonical amount (1.kb == 1000.b, 60.s == 1.min), never to the other kind.
template <class Unit>
class UnitAmount {
 public:
  UnitAmount(double value, Unit unit) : value_(value), unit_(unit) {}
  double value() const { return value_; }
  Unit unit() const { return unit_; }
  // The amount in bytes or nanoseconds.
  double canonicalAmount() const { return value_ * static_cast<double>(runtime::unitInfo(unit_).factor); }
  bool operator==(const UnitAmount& o) const { return canonicalAmount() == o.canonicalAmount(); }
  int32_t hashCode() const;
  std::string toString() const;  // "1.5.gb", "2.gb"

 private:
  double value_;
  Unit unit_;
};

using DataSize = UnitAmount<runtime::DataSizeUnit>;
using Duration = UnitAmount<runtime::DurationUnit>;

// "b", "kb", ... and "ns", "us", ...; none for any other text (exact, case-sensitive).
std::optional<runtime::DataSizeUnit> parseDataSizeUnit(std::string_view symbol);
std::optional<runtime::DurationUnit> parseDurationUnit(std::string_view symbol);

// An exported `Regex`: its pattern text and the compiled pattern the evaluator matched with.
// Equal by pattern text, as Regex values are; its text form is the pattern.
class VRegex {
 public:
  VRegex(std::string pattern, std::shared_ptr<const icu::RegexPattern> compiled)
      : pattern_(std::move(pattern)), compiled_(std::move(compiled)) {}
  const std::string& pattern() const { return pattern_; }
  const icu::RegexPattern& compiled() const { return *compiled_; }
  bool operator==(const VRegex& o) const { return pattern_ == o.pattern_; }
  std::string toString() const { return pattern_; }

 private:
  std::string pattern_;  // UTF-8
  std::shared_ptr<const icu::RegexPattern> compiled_;
};

using ExportedList = std::vector<ExportedValue>;
using ExportedMap = std::vector<std::pair<ExportedValue, ExportedValue>>;  // insertion order

// Any exported value: a host scalar (Int, Float, Boolean, String), null, a list, set or map,
// bytes, or one of the exported objects.
class ExportedValue {
 public:
  struct ListValue {
    ExportedList elements;
  };
  struct SetValue {
    ExportedList elements;  // insertion order
  };
  struct MapValue {
    ExportedMap entries;
  };
  struct BytesValue {
    std::vector<uint8_t> bytes;
  };
  using Variant = std::variant<VNull, int64_t, double, bool, std::string, std::shared_ptr<const ListValue>,
                               std::shared_ptr<const SetValue>, std::shared_ptr<const MapValue>,
                               std::shared_ptr<const BytesValue>, std::shared_ptr<const VObject>,
                               std::shared_ptr<const Pair>, DataSize, Duration, std::shared_ptr<const VRegex>>;

  ExportedValue() : v_(VNull{}) {}
  template <class T>
    requires std::is_constructible_v<Variant, T>
  ExportedValue(T value) : v_(std::move(value)) {}

  static ExportedValue list(ExportedList elements);
  static ExportedValue set(ExportedList elements);
  static ExportedValue map(ExportedMap entries);
  static ExportedValue bytes(std::vector<uint8_t> bytes);

  const Variant& variant() const { return v_; }
  bool isNull() const { return std::holds_alternative<VNull>(v_); }
  const std::string* asString() const { return std::get_if<std::string>(&v_); }
  // The object (also a module), or null.
  const VObject* asObject() const;
  const ExportedList* asList() const;  // a list or a set
  const ExportedMap* asMap() const;
  const Duration* asDuration() const { return std::get_if<Duration>(&v_); }
  const bool* asBoolean() const { return std::get_if<bool>(&v_); }
  const VRegex* asRegex() const;

  bool operator==(const ExportedValue& o) const;
  std::string toString() const;

 private:
  Variant v_;
};

// An object's identity and its computed properties, in the order the exporter met them.
class VObject {
 public:
  using Properties = std::vector<std::pair<std::string, ExportedValue>>;

  VObject(std::shared_ptr<const VClassInfo> classInfo, Properties properties);
  virtual ~VObject() = default;

  const VClassInfo& classInfo() const { return *classInfo_; }
  const Properties& properties() const { return properties_; }
  // Throws NoSuchPropertyException for a name the object does not hold.
  virtual const ExportedValue& getProperty(const std::string& name) const;
  const ExportedValue* findProperty(const std::string& name) const;
  virtual bool isModule() const { return false; }

  // "prefix { a = 1; b = x }", "{ ... }" without prefix.
  std::string render(const std::string* prefix) const;
  virtual std::string toString() const;
  // Same class (not a module), same identity, same entries in any order.
  virtual bool equals(const VObject& other) const;

 protected:
  std::string availableNames() const;

 private:
  std::shared_ptr<const VClassInfo> classInfo_;
  Properties properties_;
};

class VModule final : public VObject {
 public:
  VModule(util::Uri moduleUri, std::string moduleName, std::shared_ptr<const VClassInfo> classInfo,
          Properties properties);
  const util::Uri& moduleUri() const { return moduleUri_; }
  const std::string& moduleName() const { return moduleName_; }
  const ExportedValue& getProperty(const std::string& name) const override;
  bool isModule() const override { return true; }
  std::string toString() const override { return render(&moduleName_); }
  bool equals(const VObject& other) const override;

 private:
  util::Uri moduleUri_;
  std::string moduleName_;
};

class Pair {
 public:
  Pair(ExportedValue first, ExportedValue second) : first_(std::move(first)), second_(std::move(second)) {}
  const ExportedValue& first() const { return first_; }
  const ExportedValue& second() const { return second_; }
  bool operator==(const Pair& o) const { return first_ == o.first_ && second_ == o.second_; }
  std::string toString() const { return "Pair(" + first_.toString() + ", " + second_.toString() + ")"; }

 private:
  ExportedValue first_;
  ExportedValue second_;
};

class NoSuchPropertyException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vyl::core
