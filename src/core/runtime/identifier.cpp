// The three process-wide intern tables of identifiers.
#include "core/runtime/identifier.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vyl::core::runtime {

namespace {

enum Table { kShared = 0, kLocalProperty = 1, kLocalMethod = 2 };

struct Tables {
  std::mutex mutex;
  // Keys view the identifiers' own immortal name strings.
  std::unordered_map<std::u16string_view, Identifier*> maps[3];
};

Tables& tables() {
  static Tables* t = new Tables();  // never destroyed: identifiers outlive every static user
  return *t;
}

}  // namespace

const Identifier* Identifier::intern(int table, std::u16string_view name) {
  Tables& t = tables();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto& map = t.maps[table];
  auto it = map.find(name);
  if (it != map.end()) return it->second;
  Ref<VmString> text = VmString::create(name);
  text->makeImmortal();
  // Every thread reads the name (as a map key, say), so what a string otherwise works out on
  // its first use is worked out now, before the name is published: no thread writes it later.
  text->hash();
  text->hasNoSurrogates();
  auto* id = new Identifier(text, table != kShared);
  map.emplace(id->name(), id);
  return id;
}

const Identifier* Identifier::get(std::u16string_view name) { return intern(kShared, name); }

const Identifier* Identifier::find(std::u16string_view name) {
  Tables& t = tables();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto& map = t.maps[kShared];
  auto it = map.find(name);
  return it == map.end() ? nullptr : it->second;
}

const Identifier* Identifier::get(std::string_view utf8Name) { return intern(kShared, utf8ToUtf16(utf8Name)); }

const Identifier* Identifier::property(std::u16string_view name, bool isLocal) {
  return intern(isLocal ? kLocalProperty : kShared, name);
}

const Identifier* Identifier::method(std::u16string_view name, bool isLocal) {
  return intern(isLocal ? kLocalMethod : kShared, name);
}

const Identifier* const Identifier::TYPED = Identifier::get(u"Typed");
const Identifier* const Identifier::ANY = Identifier::get(u"Any");
const Identifier* const Identifier::MODULE = Identifier::get(u"Module");
const Identifier* const Identifier::LIST = Identifier::get(u"List");
const Identifier* const Identifier::SET = Identifier::get(u"Set");
const Identifier* const Identifier::MAP = Identifier::get(u"Map");
const Identifier* const Identifier::BYTES = Identifier::get(u"Bytes");
const Identifier* const Identifier::UNDERSCORE = Identifier::get(u"`");
const Identifier* const Identifier::DEFAULT = Identifier::get(u"default");
const Identifier* const Identifier::APPLY = Identifier::get(u"apply");
const Identifier* const Identifier::TO_STRING = Identifier::get(u"toString");
const Identifier* const Identifier::MESSAGE = Identifier::get(u"message");
const Identifier* const Identifier::MIN_VYL_VERSION = Identifier::get(u"minVylVersion");
const Identifier* const Identifier::OUTPUT = Identifier::get(u"output");
const Identifier* const Identifier::TEXT = Identifier::get(u"text");
const Identifier* const Identifier::BYTES_PROPERTY = Identifier::get(u"bytes");
const Identifier* const Identifier::VALUE = Identifier::get(u"value");
const Identifier* const Identifier::FILES = Identifier::get(u"files");
const Identifier* const Identifier::RENDERER = Identifier::get(u"renderer");

}  // namespace vyl::core::runtime
