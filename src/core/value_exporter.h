// `ValueExporter`: turns forced runtime values into exported values.
#pragma once

#include "core/exported_values.h"
#include "core/runtime/value.h"

namespace vyl::core::runtime {
class VmTyped;
}

namespace vyl::core::ValueExporter {

// The exported form of a value whose members are already computed (force it first): scalars
// unchanged, lists and listings as lists, sets as sets, maps and mappings as maps, typed and
// dynamic objects and modules with the members computed so far. Runs inside the context.
ExportedValue exportValue(const runtime::Value& value);
// A typed object as a `VObject`, a module object as a `VModule`; a new object each call.
std::shared_ptr<const VObject> exportObject(runtime::VmTyped& typed);
// As `exportObject`, for an object that the context's declaration graph keeps (an annotation
// of a declaration): the classes and type aliases in it refer to their declarations without
// sharing the graph's ownership, which would keep the graph alive for ever. Whoever reaches
// the object through a declaration holds the graph already.
std::shared_ptr<const VObject> exportObjectInGraph(runtime::VmTyped& typed);

}  // namespace vyl::core::ValueExporter
