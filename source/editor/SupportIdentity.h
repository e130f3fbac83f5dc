#pragma once

#include "support/ProductIdentity.h"

namespace tavrel
{

/** Tavrel as the maker's support parts (about actions, reminder) present it: its name, version
    and description, and the maker's shared data folder. Message thread. */
quillmerefx::support::ProductIdentity supportIdentity();

} // namespace tavrel
