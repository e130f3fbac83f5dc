/*
 * Gathers the product constants and the maker's shared data folder into one value for support
 * code.
 */
#include "editor/SupportIdentity.h"

#include "params/Product.h"
#include "state/Presets.h"

namespace tavrel
{

quillmerefx::support::ProductIdentity supportIdentity()
{
    return { product::name, product::version, product::description, product::manualSlug, Presets::makerDataFolder ("Shared", "") };
}

} // namespace tavrel
