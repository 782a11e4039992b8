// `Identifier`: an interned property or method name, compared by identity.
#pragma once

#include <string>
#include <string_view>

#include "core/runtime/heap_object.h"
#include "core/runtime/vm_string.h"

namespace vyl::core::runtime {

// One name text gives one identifier object, except that `local` properties and `local`
// methods get identifiers of their own, so they never collide with a regular member of the
// same text. Identifiers live as long as the process and are shared by all threads. They are
// immortal heap objects, so a member key can travel in a frame argument (`Value::ofHeap`).
class Identifier final : public HeapObject {
 public:
  static const Identifier* get(std::u16string_view name);
  static const Identifier* get(std::string_view utf8Name);
  // The shared identifier of `name` if some name of that text exists, else null (nothing is
  // interned): a lookup by a name no member has, which must not grow the tables for good.
  static const Identifier* find(std::u16string_view name);
  static const Identifier* property(std::u16string_view name, bool isLocal);
  static const Identifier* method(std::u16string_view name, bool isLocal);

  std::u16string_view name() const { return name_->view(); }
  // The name as an (immortal) language string, for rendering without a copy.
  VmString* nameString() const { return name_; }
  std::string toString() const { return name_->toUtf8(); }
  bool isLocal() const { return isLocal_; }
  // Lexicographic by UTF-16 code unit; identifiers of different tables may compare equal.
  int compareTo(const Identifier& o) const { return name().compare(o.name()); }

  // Predefined names that nodes and native code read members by.
  static const Identifier* const TYPED;
  static const Identifier* const ANY;
  static const Identifier* const MODULE;
  static const Identifier* const LIST;
  static const Identifier* const SET;
  static const Identifier* const MAP;
  static const Identifier* const BYTES;
  static const Identifier* const UNDERSCORE;  // the name of `_` parameters: U+0060, no source name
  static const Identifier* const DEFAULT;
  static const Identifier* const APPLY;
  static const Identifier* const TO_STRING;
  static const Identifier* const MESSAGE;
  static const Identifier* const MIN_VYL_VERSION;
  static const Identifier* const OUTPUT;
  static const Identifier* const TEXT;
  static const Identifier* const BYTES_PROPERTY;  // `bytes` (the text of the output's bytes)
  static const Identifier* const VALUE;
  static const Identifier* const FILES;
  static const Identifier* const RENDERER;

  Identifier(const Identifier&) = delete;
  Identifier& operator=(const Identifier&) = delete;

 private:
  Identifier(Ref<VmString> name, bool isLocal)
      : HeapObject(HeapKind::Identifier), name_(name.release()), isLocal_(isLocal) {
    makeImmortal();
  }
  static const Identifier* intern(int table, std::u16string_view name);

  VmString* name_;  // immortal
  bool isLocal_;
};

// Orders identifiers by name, for sorted listings of member names.
struct IdentifierNameLess {
  bool operator()(const Identifier* a, const Identifier* b) const { return a->compareTo(*b) < 0; }
};

}  // namespace vyl::core::runtime
