// Reading the settings of renderer and parser objects, and the class tests that renderers share.
#pragma once

#include <string>
#include <string_view>

#include "core/runtime/value.h"

namespace vyl::core::ast {
class VylNode;
}

namespace vyl::core::runtime {
class MessageArgument;
class VmClass;
class VmMapping;
class VmObjectLike;
class VmTyped;
}  // namespace vyl::core::runtime

namespace vyl::core::stdlib {

using runtime::Value;

// A member of the object read as the language reads it (computed once, type-checked, cached);
// a missing member is the cannot-find-member error.
Value readSetting(runtime::VmObjectLike* object, std::string_view name, const ast::VylNode* callNode = nullptr);

// The value as the kind a setting's type guarantees; another kind is the type mismatch of that
// class (a renderer object built outside the language could hold one).
runtime::VmString* expectString(const Value& value);
bool expectBoolean(const Value& value);
int64_t expectInt(const Value& value);
runtime::VmMapping* expectMapping(const Value& value);

std::string readStringSetting(runtime::VmObjectLike* object, std::string_view name);
bool readBooleanSetting(runtime::VmObjectLike* object, std::string_view name);

// The class of a value as a message argument (messages print it as they print class values).
runtime::MessageArgument classArgument(const Value& value);

// True when the class is declared by the module of URI `moduleUri` under `simpleName`.
bool isClassNamed(const runtime::VmClass* clazz, std::string_view moduleUri, std::string_view simpleName);
// True for a typed object of exactly the base module's `RenderDirective`.
bool isRenderDirective(const Value& value);
bool isRenderDirective(const runtime::VmTyped* value);
// The `text` of a render directive (a String), in UTF-8.
void appendDirectiveText(runtime::VmTyped* directive, std::string& out);

}  // namespace vyl::core::stdlib
