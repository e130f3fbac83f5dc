#pragma once

// Who the plug-in is, in one place. The version comes from the build (project(VERSION) in the
// top CMakeLists.txt), which also gives it to the module and the LV2 data.

namespace tavrel::product
{
inline constexpr const char* name = "Tavrel";
inline constexpr const char* maker = "QUILLMEREFX";
inline constexpr const char* version = TAVREL_VERSION;
inline constexpr const char* description = "Shape complementary layers across linked tracks.";
/** The product's folder below the maker's web site's /manuals/. */
inline constexpr const char* manualSlug = "tavrel";
} // namespace tavrel::product
