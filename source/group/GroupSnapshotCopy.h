#pragma once

#include "group/GroupSnapshot.h"

namespace tavrel
{

/** The body of the module's exported snapshot function: checks the record's version and size
    and the group, then copies. Lock-free; never writes to the registry. */
int32_t copyGroupSnapshot (int32_t group, TavrelGroupSnapshot* destination) noexcept;

} // namespace tavrel
