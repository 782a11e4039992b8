// The names of the base module's top-level properties and methods, as two fixed sorted tables.
#include "core/runtime/base_module_members.h"

#include <algorithm>
#include <array>

namespace vyl::core::runtime {

namespace {

// The classes, type aliases and constant properties of `vyl:base`, in code-unit order.
constexpr std::array<std::u16string_view, 73> kProperties = {
    u"AlsoKnownAs", u"Annotation",  u"Any",          u"BaseValueRenderer",  u"Boolean",     u"Bytes",
    u"BytesRenderer", u"Char",      u"Charset",      u"Class",              u"Collection",  u"Comparable",
    u"ConvertProperty", u"DataSize", u"DataSizeUnit", u"Deprecated",        u"DocExample",  u"Duration",
    u"DurationUnit", u"Dynamic",    u"FileOutput",   u"Float",              u"Function",    u"Function0",
    u"Function1",   u"Function2",   u"Function3",    u"Function4",          u"Function5",   u"Infinity",
    u"Int",         u"Int16",       u"Int32",        u"Int8",               u"IntSeq",      u"JsonRenderer",
    u"List",        u"Listing",     u"Map",          u"Mapping",            u"Mixin",       u"Module",
    u"ModuleInfo",  u"ModuleOutput", u"NaN",         u"NonNull",            u"Null",        u"Number",
    u"Object",      u"PListRenderer", u"Pair",       u"PropertiesRenderer", u"Regex",       u"RegexMatch",
    u"RenderDirective", u"Resource", u"Set",         u"Since",              u"SourceCode",  u"String",
    u"TcnRenderDirective", u"TcnRenderer", u"TypeAlias", u"Typed",          u"UInt",        u"UInt16",
    u"UInt32",      u"UInt8",       u"Unlisted",     u"Uri",                u"ValueRenderer", u"VarArgs",
    u"YamlRenderer"};

constexpr std::array<std::u16string_view, 10> kMethods = {u"Bytes", u"IntSeq", u"List", u"Map", u"Null",
                                                          u"Pair",  u"Regex",  u"Set",  u"TODO", u"Undefined"};

// Demands strictly ascending order, so a duplicate fails as well. The comparison is by code unit,
// not alphabetical: `PListRenderer` comes before `Pair` because `L` is less than `a`, and `Int32`
// before `Int8` because `3` is less than `8`.
constexpr bool isSorted(const auto& names) {
  for (size_t i = 1; i < names.size(); ++i)
    if (!(names[i - 1] < names[i])) return false;
  return true;
}
// Binary search needs sorted input; a misplaced name would otherwise make lookups miss entries
// silently, so the build stops instead.
static_assert(isSorted(kProperties) && isSorted(kMethods));

}  // namespace

bool BaseModuleMembers::hasMethod(std::u16string_view name) {
  return std::binary_search(kMethods.begin(), kMethods.end(), name);
}

bool BaseModuleMembers::hasProperty(std::u16string_view name) {
  return std::binary_search(kProperties.begin(), kProperties.end(), name);
}

}  // namespace vyl::core::runtime
