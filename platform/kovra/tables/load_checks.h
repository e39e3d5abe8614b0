// What the reference interpreter warns of once the tables are loaded, and
// uACPI does not: IDs of no characters and package elements naming nothing.
#pragma once

#include "platform/kovra/tables/sandbox.h"

namespace kovra::tables {

// One note each (collapsed as the load's), into the sandbox's log. uACPI's
// namespace is loaded; the caller holds its lock.
void CheckLoadedNames(Sandbox &sandbox);

} // namespace kovra::tables
