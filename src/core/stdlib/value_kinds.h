// Every value class of the value model, for renderers that handle them all.
#pragma once

#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_data_size.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_int_seq.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_null.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_regex.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_type_alias.h"
#include "core/runtime/vm_typed.h"
