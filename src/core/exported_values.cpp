// Equality, hashes and text forms of the exported values.
#include "core/exported_values.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/runtime/vm_string.h"
#include "core/util/float_text.h"

namespace vyl::core {

namespace {

int32_t doubleHash(double d) {
  uint64_t bits = std::isnan(d) ? 0x7ff8000000000000ull : std::bit_cast<uint64_t>(d);
  return static_cast<int32_t>(bits ^ (bits >> 32));
}

std::string symbolOf(std::u16string_view symbol) { return runtime::utf16ToUtf8(symbol); }

}  // namespace

template <class Unit>
int32_t UnitAmount<Unit>::hashCode() const {
  return doubleHash(canonicalAmount());
}

template <class Unit>
std::string UnitAmount<Unit>::toString() const {
  return util::durationToVylString(value_, symbolOf(runtime::unitInfo(unit_).symbol));
}

template class UnitAmount<runtime::DataSizeUnit>;
template class UnitAmount<runtime::DurationUnit>;

std::optional<runtime::DataSizeUnit> parseDataSizeUnit(std::string_view symbol) {
  for (int i = 0; i <= static_cast<int>(runtime::DataSizeUnit::PEBIBYTES); ++i) {
    auto unit = static_cast<runtime::DataSizeUnit>(i);
    if (symbolOf(runtime::unitInfo(unit).symbol) == symbol) return unit;
  }
  return std::nullopt;
}

std::optional<runtime::DurationUnit> parseDurationUnit(std::string_view symbol) {
  for (int i = 0; i <= static_cast<int>(runtime::DurationUnit::DAYS); ++i) {
    auto unit = static_cast<runtime::DurationUnit>(i);
    if (symbolOf(runtime::unitInfo(unit).symbol) == symbol) return unit;
  }
  return std::nullopt;
}

ExportedValue ExportedValue::list(ExportedList elements) {
  return ExportedValue(std::make_shared<const ListValue>(ListValue{std::move(elements)}));
}

ExportedValue ExportedValue::set(ExportedList elements) {
  return ExportedValue(std::make_shared<const SetValue>(SetValue{std::move(elements)}));
}

ExportedValue ExportedValue::map(ExportedMap entries) {
  return ExportedValue(std::make_shared<const MapValue>(MapValue{std::move(entries)}));
}

ExportedValue ExportedValue::bytes(std::vector<uint8_t> bytes) {
  return ExportedValue(std::make_shared<const BytesValue>(BytesValue{std::move(bytes)}));
}

const VObject* ExportedValue::asObject() const {
  auto* p = std::get_if<std::shared_ptr<const VObject>>(&v_);
  return p ? p->get() : nullptr;
}

const ExportedList* ExportedValue::asList() const {
  if (auto* l = std::get_if<std::shared_ptr<const ListValue>>(&v_)) return &(*l)->elements;
  if (auto* s = std::get_if<std::shared_ptr<const SetValue>>(&v_)) return &(*s)->elements;
  return nullptr;
}

const VRegex* ExportedValue::asRegex() const {
  auto* r = std::get_if<std::shared_ptr<const VRegex>>(&v_);
  return r ? r->get() : nullptr;
}

const ExportedMap* ExportedValue::asMap() const {
  auto* m = std::get_if<std::shared_ptr<const MapValue>>(&v_);
  return m ? &(*m)->entries : nullptr;
}

bool ExportedValue::operator==(const ExportedValue& o) const {
  if (v_.index() != o.v_.index()) return false;
  return std::visit(
      [&](const auto& a) -> bool {
        using T = std::decay_t<decltype(a)>;
        const T& b = std::get<T>(o.v_);
        if constexpr (std::is_same_v<T, std::shared_ptr<const ListValue>>) {
          return a->elements == b->elements;
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const SetValue>>) {
          if (a->elements.size() != b->elements.size()) return false;
          for (const auto& e : a->elements)
            if (std::find(b->elements.begin(), b->elements.end(), e) == b->elements.end()) return false;
          return true;
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const MapValue>>) {
          if (a->entries.size() != b->entries.size()) return false;
          for (const auto& e : a->entries)
            if (std::find(b->entries.begin(), b->entries.end(), e) == b->entries.end()) return false;
          return true;
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const BytesValue>>) {
          return a->bytes == b->bytes;
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const VObject>>) {
          return a->equals(*b);
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const Pair>> ||
                             std::is_same_v<T, std::shared_ptr<const VRegex>>) {
          return *a == *b;
        } else {
          return a == b;
        }
      },
      v_);
}

std::string ExportedValue::toString() const {
  return std::visit(
      [](const auto& a) -> std::string {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, VNull>) {
          return "null";
        } else if constexpr (std::is_same_v<T, int64_t>) {
          return std::to_string(a);
        } else if constexpr (std::is_same_v<T, double>) {
          return util::floatToString(a);
        } else if constexpr (std::is_same_v<T, bool>) {
          return a ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::string>) {
          return a;
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const ListValue>> ||
                             std::is_same_v<T, std::shared_ptr<const SetValue>>) {
          std::string out = "[";
          for (size_t i = 0; i < a->elements.size(); ++i) out += (i ? ", " : "") + a->elements[i].toString();
          return out + "]";
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const MapValue>>) {
          std::string out = "{";
          for (size_t i = 0; i < a->entries.size(); ++i)
            out += (i ? ", " : "") + a->entries[i].first.toString() + "=" + a->entries[i].second.toString();
          return out + "}";
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const BytesValue>>) {
          std::string out = "[";
          for (size_t i = 0; i < a->bytes.size(); ++i) out += (i ? ", " : "") + std::to_string(a->bytes[i]);
          return out + "]";
        } else if constexpr (std::is_same_v<T, DataSize> || std::is_same_v<T, Duration>) {
          return a.toString();
        } else {
          return a->toString();
        }
      },
      v_);
}

VObject::VObject(std::shared_ptr<const VClassInfo> classInfo, Properties properties)
    : classInfo_(std::move(classInfo)), properties_(std::move(properties)) {
  if (!classInfo_) throw std::invalid_argument("classInfo");
}

const ExportedValue* VObject::findProperty(const std::string& name) const {
  for (const auto& [n, v] : properties_)
    if (n == name) return &v;
  return nullptr;
}

std::string VObject::availableNames() const {
  std::string out = "[";
  for (size_t i = 0; i < properties_.size(); ++i) out += (i ? ", " : "") + properties_[i].first;
  return out + "]";
}

const ExportedValue& VObject::getProperty(const std::string& name) const {
  if (const ExportedValue* v = findProperty(name)) return *v;
  throw NoSuchPropertyException("Object of type `" + classInfo_->qualifiedName() + "` does not have a property named `" +
                                name + "`. Available properties: " + availableNames());
}

std::string VObject::render(const std::string* prefix) const {
  std::string out = prefix ? *prefix + " { " : "{ ";
  for (size_t i = 0; i < properties_.size(); ++i) {
    if (i) out += "; ";
    out += properties_[i].first + " = " + properties_[i].second.toString();
  }
  return out + " }";
}

std::string VObject::toString() const {
  std::string name = classInfo_->getDisplayName();
  return render(&name);
}

bool VObject::equals(const VObject& other) const {
  if (this == &other) return true;
  if (other.isModule() || !(*classInfo_ == other.classInfo()) || properties_.size() != other.properties_.size())
    return false;
  for (const auto& [name, value] : properties_) {
    const ExportedValue* o = other.findProperty(name);
    if (!o || !(*o == value)) return false;
  }
  return true;
}

VModule::VModule(util::Uri moduleUri, std::string moduleName, std::shared_ptr<const VClassInfo> classInfo,
                 Properties properties)
    : VObject(std::move(classInfo), std::move(properties)),
      moduleUri_(std::move(moduleUri)),
      moduleName_(std::move(moduleName)) {}

const ExportedValue& VModule::getProperty(const std::string& name) const {
  if (const ExportedValue* v = findProperty(name)) return *v;
  throw NoSuchPropertyException("Module `" + moduleName_ + "` does not have a property named `" + name +
                                "`. Available properties: " + availableNames());
}

bool VModule::equals(const VObject& other) const {
  if (this == &other) return true;
  if (!other.isModule()) return false;
  const auto& o = static_cast<const VModule&>(other);
  if (!(moduleUri_ == o.moduleUri_) || moduleName_ != o.moduleName_ || !(classInfo() == o.classInfo())) return false;
  if (properties().size() != o.properties().size()) return false;
  for (const auto& [name, value] : properties()) {
    const ExportedValue* v = o.findProperty(name);
    if (!v || !(*v == value)) return false;
  }
  return true;
}

}  // namespace vyl::core
