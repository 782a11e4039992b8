// Exported values: host-side objects (`VObject`, `VModule`, `VNull`, `Pair`, `Reference`, `VRegex`, `DataSize`, `Duration`, collections, classes and type aliases) that outlive the evaluator.
#pragma once

#include <array>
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
#include "core/vtype.h"

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace vyl::core {

class ExportedValue;
class VObject;
class VModule;
class Pair;
class Reference;
class VClass;
class TypeAlias;

// The null value; one shared instance.
struct VNull {
  bool operator==(const VNull&) const { return true; }
  std::string toString() const { return "null"; }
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
// bytes, or one of the exported objects. Classes and type aliases keep the declaration graph of
// their evaluation context alive (and with it every class they name).
class ExportedValue {
 public:
  // The composites free what they hold without recursing once per level, so that a value nested
  // deeper than the thread's stack can take is destroyed as any other.
  struct ListValue {
    ExportedList elements;
    ~ListValue();
  };
  struct SetValue {
    ExportedList elements;  // insertion order
    ~SetValue();
  };
  struct MapValue {
    ExportedMap entries;
    ~MapValue();
  };
  struct BytesValue {
    std::vector<uint8_t> bytes;
  };
  using Variant = std::variant<VNull, int64_t, double, bool, std::string, std::shared_ptr<const ListValue>,
                               std::shared_ptr<const SetValue>, std::shared_ptr<const MapValue>,
                               std::shared_ptr<const BytesValue>, std::shared_ptr<const VObject>,
                               std::shared_ptr<const Pair>, DataSize, Duration, std::shared_ptr<const VRegex>,
                               std::shared_ptr<const VClass>, std::shared_ptr<const TypeAlias>,
                               std::shared_ptr<const Reference>>;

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
  const VClass* asClass() const;
  const TypeAlias* asTypeAlias() const;
  const Reference* asReference() const;
  const Pair* asPair() const;

  // Equality, hashes and texts walk the value with a work list of their own, so they give their
  // answer at any depth on any thread.
  bool operator==(const ExportedValue& o) const;
  // Consistent with `==`: ordered for lists, order-free for sets, maps and objects.
  int32_t hashCode() const;
  std::string toString() const;

 private:
  Variant v_;
};

// An object's identity and its computed properties, in the order the exporter met them.
class VObject {
 public:
  using Properties = std::vector<std::pair<std::string, ExportedValue>>;

  VObject(std::shared_ptr<const VClassInfo> classInfo, Properties properties);
  virtual ~VObject();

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
  // 31 × (31 + hash(classInfo)) + hash(properties).
  virtual int32_t hashCode() const;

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
  int32_t hashCode() const override;

 private:
  util::Uri moduleUri_;
  std::string moduleName_;
};

// Iterates `first`, then `second`.
class Pair {
 public:
  Pair(ExportedValue first, ExportedValue second) : elements_{std::move(first), std::move(second)} {}
  Pair(const Pair&) = default;
  ~Pair();
  const ExportedValue& first() const { return elements_[0]; }
  const ExportedValue& second() const { return elements_[1]; }
  // Element 0 or 1; std::out_of_range "Pair only has two elements." beyond.
  const ExportedValue& at(size_t index) const;
  auto begin() const { return elements_.begin(); }
  auto end() const { return elements_.end(); }
  bool operator==(const Pair& o) const;
  int32_t hashCode() const;
  std::string toString() const;

 private:
  std::array<ExportedValue, 2> elements_;
};

// A value of the `vyl:ref` module: its domain object, its data, the access steps of its path
// (objects of the `Access` class) and the type it points to.
class Reference {
 public:
  Reference(std::shared_ptr<const VObject> domain, ExportedValue data, std::vector<std::shared_ptr<const VObject>> path,
            VTypePtr referentType);
  Reference(const Reference&) = default;
  ~Reference();
  const VObject& domain() const { return *domain_; }
  const ExportedValue& data() const { return data_; }
  const std::vector<std::shared_ptr<const VObject>>& path() const { return path_; }
  const VType& referentType() const { return *referentType_; }
  // All four fields equal.
  bool operator==(const Reference& o) const;
  int32_t hashCode() const;
  // The generic identity text: "org.vyl.core.Reference@" and the hash in lower-case hex.
  std::string toString() const;

 private:
  std::shared_ptr<const VObject> domain_;
  ExportedValue data_;
  std::vector<std::shared_ptr<const VObject>> path_;
  VTypePtr referentType_;
};


class NoSuchPropertyException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vyl::core
