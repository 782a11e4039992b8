// Equality, hashes and text forms of the exported values.
#include "core/exported_values.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/exported_declarations.h"
#include "core/runtime/vm_string.h"
#include "core/util/float_text.h"

namespace vyl::core {

namespace {

int32_t doubleHash(double d) {
  uint64_t bits = std::isnan(d) ? 0x7ff8000000000000ull : std::bit_cast<uint64_t>(d);
  return static_cast<int32_t>(bits ^ (bits >> 32));
}

std::string symbolOf(std::u16string_view symbol) { return runtime::utf16ToUtf8(symbol); }

int32_t orderedHash(const ExportedList& elements) {
  int32_t h = 1;
  for (const ExportedValue& e : elements) h = hashCombine(h, e.hashCode());
  return h;
}

// Sum of the elements' hashes: independent of their order, like set equality.
int32_t unorderedHash(const ExportedList& elements) {
  uint32_t h = 0;
  for (const ExportedValue& e : elements) h += static_cast<uint32_t>(e.hashCode());
  return static_cast<int32_t>(h);
}

template <class Key>
int32_t entriesHash(const std::vector<std::pair<Key, ExportedValue>>& entries) {
  uint32_t h = 0;
  for (const auto& [key, value] : entries) {
    int32_t keyHash;
    if constexpr (std::is_same_v<Key, std::string>) {
      keyHash = stringHash(key);
    } else {
      keyHash = key.hashCode();
    }
    h += static_cast<uint32_t>(keyHash ^ value.hashCode());
  }
  return static_cast<int32_t>(h);
}

int32_t int64Hash(int64_t v) {
  auto bits = static_cast<uint64_t>(v);
  return static_cast<int32_t>(bits ^ (bits >> 32));
}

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

const VClass* ExportedValue::asClass() const {
  auto* p = std::get_if<std::shared_ptr<const VClass>>(&v_);
  return p ? p->get() : nullptr;
}

const TypeAlias* ExportedValue::asTypeAlias() const {
  auto* p = std::get_if<std::shared_ptr<const TypeAlias>>(&v_);
  return p ? p->get() : nullptr;
}

const Reference* ExportedValue::asReference() const {
  auto* p = std::get_if<std::shared_ptr<const Reference>>(&v_);
  return p ? p->get() : nullptr;
}

const Pair* ExportedValue::asPair() const {
  auto* p = std::get_if<std::shared_ptr<const Pair>>(&v_);
  return p ? p->get() : nullptr;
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
                             std::is_same_v<T, std::shared_ptr<const VRegex>> ||
                             std::is_same_v<T, std::shared_ptr<const Reference>>) {
          return *a == *b;
        } else {
          // Scalars by value; classes and type aliases by identity.
          return a == b;
        }
      },
      v_);
}

int32_t ExportedValue::hashCode() const {
  return std::visit(
      [](const auto& a) -> int32_t {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, VNull>) {
          return 0;
        } else if constexpr (std::is_same_v<T, int64_t>) {
          return int64Hash(a);
        } else if constexpr (std::is_same_v<T, double>) {
          return doubleHash(a);
        } else if constexpr (std::is_same_v<T, bool>) {
          return a ? 1231 : 1237;
        } else if constexpr (std::is_same_v<T, std::string>) {
          return stringHash(a);
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const ListValue>>) {
          return orderedHash(a->elements);
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const SetValue>>) {
          return unorderedHash(a->elements);
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const MapValue>>) {
          return entriesHash(a->entries);
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const BytesValue>>) {
          int32_t h = 1;
          for (uint8_t b : a->bytes) h = hashCombine(h, static_cast<int8_t>(b));
          return h;
        } else if constexpr (std::is_same_v<T, DataSize> || std::is_same_v<T, Duration>) {
          return a.hashCode();
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const VRegex>>) {
          return stringHash(a->pattern());
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const VObject>> ||
                             std::is_same_v<T, std::shared_ptr<const Pair>> ||
                             std::is_same_v<T, std::shared_ptr<const Reference>>) {
          return a->hashCode();
        } else {
          return identityHash(a.get());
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

int32_t VObject::propertiesHash() const { return entriesHash(properties_); }

int32_t VObject::hashCode() const { return hashCombine(31 + classInfo_->hashCode(), propertiesHash()); }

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

int32_t VModule::hashCode() const {
  int32_t h = 1;
  h = hashCombine(h, stringHash(moduleUri_.toString()));
  h = hashCombine(h, stringHash(moduleName_));
  h = hashCombine(h, classInfo().hashCode());
  return hashCombine(h, propertiesHash());
}

const ExportedValue& Pair::at(size_t index) const {
  if (index > 1) throw std::out_of_range("Pair only has two elements.");
  return elements_[index];
}

int32_t Pair::hashCode() const { return hashCombine(first().hashCode(), second().hashCode()); }

Reference::Reference(std::shared_ptr<const VObject> domain, ExportedValue data,
                     std::vector<std::shared_ptr<const VObject>> path, VTypePtr referentType)
    : domain_(std::move(domain)),
      data_(std::move(data)),
      path_(std::move(path)),
      referentType_(referentType ? std::move(referentType) : VType::UNKNOWN()) {
  if (!domain_) throw std::invalid_argument("domain");
}

bool Reference::operator==(const Reference& o) const {
  if (!domain_->equals(*o.domain_) || !(data_ == o.data_) || path_.size() != o.path_.size()) return false;
  for (size_t i = 0; i < path_.size(); ++i)
    if (!path_[i]->equals(*o.path_[i])) return false;
  return referentType_->equals(*o.referentType_);
}

int32_t Reference::hashCode() const {
  int32_t pathHash = 1;
  for (const auto& access : path_) pathHash = hashCombine(pathHash, access->hashCode());
  return hashCombine(hashCombine(hashCombine(domain_->hashCode(), data_.hashCode()), pathHash), referentType_->hashCode());
}

std::string Reference::toString() const {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<uint32_t>(hashCode()));
  return std::string("org.vyl.core.Reference@") + hex;
}

}  // namespace vyl::core
