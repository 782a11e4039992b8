// `VmModifier`: the modifier bits of declarations, their unions, and their reflection names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/value.h"

namespace vyl::core::ast::member {

// A modifier set is one signed 32-bit integer. The first seven bits are the source keywords;
// the others are internal marks that the builders set (an import member carries IMPORT |
// LOCAL | CONST = 0xC4, a glob import adds GLOB; an element carries exactly ELEMENT and an
// entry exactly ENTRY).
struct VmModifier {
  static constexpr int32_t ABSTRACT = 0x1;
  static constexpr int32_t OPEN = 0x2;
  static constexpr int32_t LOCAL = 0x4;
  static constexpr int32_t HIDDEN = 0x8;
  static constexpr int32_t EXTERNAL = 0x10;
  static constexpr int32_t FIXED = 0x20;
  static constexpr int32_t CONST = 0x40;
  static constexpr int32_t IMPORT = 0x80;
  static constexpr int32_t CLASS = 0x100;
  static constexpr int32_t TYPE_ALIAS = 0x200;
  static constexpr int32_t ENTRY = 0x400;
  static constexpr int32_t ELEMENT = 0x800;
  static constexpr int32_t GLOB = 0x1000;

  // Unions tested with one operation.
  static constexpr int32_t LOCAL_OR_HIDDEN_OR_EXTERNAL = LOCAL | HIDDEN | EXTERNAL;                  // 0x1C
  static constexpr int32_t ABSTRACT_OR_LOCAL_OR_EXTERNAL = ABSTRACT | LOCAL | EXTERNAL;              // 0x15
  static constexpr int32_t FIXED_OR_CONST = FIXED | CONST;                                           // 0x60
  static constexpr int32_t ABSTRACT_LOCAL_EXTERNAL_FIXED_CONST = ABSTRACT | LOCAL | EXTERNAL | FIXED | CONST;  // 0x75
  static constexpr int32_t IMPORT_OR_CLASS_OR_TYPE_ALIAS = IMPORT | CLASS | TYPE_ALIAS;              // 0x380

  static bool isAbstract(int32_t m) { return m & ABSTRACT; }
  static bool isOpen(int32_t m) { return m & OPEN; }
  static bool isLocal(int32_t m) { return m & LOCAL; }
  static bool isHidden(int32_t m) { return m & HIDDEN; }
  static bool isExternal(int32_t m) { return m & EXTERNAL; }
  static bool isFixed(int32_t m) { return m & FIXED; }
  static bool isConst(int32_t m) { return m & CONST; }
  static bool isImport(int32_t m) { return m & IMPORT; }
  static bool isClass(int32_t m) { return m & CLASS; }
  static bool isTypeAlias(int32_t m) { return m & TYPE_ALIAS; }
  static bool isEntry(int32_t m) { return m & ENTRY; }
  static bool isElement(int32_t m) { return m & ELEMENT; }
  static bool isGlob(int32_t m) { return m & GLOB; }
  static bool isLocalOrHiddenOrExternal(int32_t m) { return m & LOCAL_OR_HIDDEN_OR_EXTERNAL; }
  static bool isAbstractOrLocalOrExternal(int32_t m) { return m & ABSTRACT_OR_LOCAL_OR_EXTERNAL; }
  static bool isFixedOrConst(int32_t m) { return m & FIXED_OR_CONST; }
  static bool isImportOrClassOrTypeAlias(int32_t m) { return m & IMPORT_OR_CLASS_OR_TYPE_ALIAS; }
  // Neither abstract nor open.
  static bool isClosed(int32_t m) { return !(m & (ABSTRACT | OPEN)); }

  // The reflection names of the set bits, in the order "abstract", "open", "hidden",
  // "external" (only for a class), "fixed", "const".
  static std::vector<std::string> getMirrorNames(int32_t modifiers, bool isClass);
  // The same names as a `Set` of strings (a `VmSet` value).
  static runtime::Value getMirrors(int32_t modifiers, bool isClass);

  // The embedding interface's modifiers, in their declaration order.
  enum class Exported : uint8_t { ABSTRACT, OPEN, HIDDEN, EXTERNAL };
  static std::vector<Exported> exportModifiers(int32_t modifiers, bool isClass);
};

}  // namespace vyl::core::ast::member
