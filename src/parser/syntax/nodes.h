// Every syntax node class.
#pragma once

#include "parser/syntax/declaration_nodes.h"
#include "parser/syntax/expr_nodes.h"
#include "parser/syntax/member_nodes.h"
#include "parser/syntax/type_nodes.h"
