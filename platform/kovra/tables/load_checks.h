// What the reference interpreter warns of once the tables are loaded, and
// uACPI does not: IDs of no characters and package elements naming nothing.
#pragma once

#include "platform/kovra/tables/sandbox.h"

#include <uacpi/namespace.h>

namespace kovra::tables {

// The checks of one node of the loaded namespace, in namespace order: one
// note each (collapsed as the load's), into the sandbox's log. The caller
// holds uACPI's lock, and no AML runs meanwhile.
void CheckLoadedNode(Sandbox &sandbox, uacpi_namespace_node *node);

} // namespace kovra::tables
