// What Explorer shows of the Windows binaries under Properties > Details: each carries the
// project's version and names itself, and the programs carry the product's icon.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

namespace
{
    // Version details read from one binary. The strings and the fixed numbers are stored
    // separately in the resource and can disagree, so the test checks both. While found is false,
    // the other fields keep their empty or zero defaults.
    struct VersionResource
    {
        bool found = false;
        juce::String fileVersion, productVersion, productName, companyName, originalName;
        // Each packs two 16-bit parts: major above minor, then patch above a fourth part.
        DWORD fixedMajorMinor = 0, fixedPatch = 0;
    };

    VersionResource versionOf (const juce::File& binary)
    {
        VersionResource v;
        const auto path = binary.getFullPathName();
        DWORD ignored = 0;
        const auto size = GetFileVersionInfoSizeW (path.toWideCharPointer(), &ignored);
        if (size == 0)
            return v;
        // VerQueryValueW returns pointers into this buffer, so it must outlive every query below;
        // the strings are copied out before it goes.
        std::vector<char> data (size);
        if (! GetFileVersionInfoW (path.toWideCharPointer(), 0, size, data.data()))
            return v;
        const auto text = [&data] (const wchar_t* name)
        {
            void* value = nullptr;
            UINT length = 0;
            // Only this one language and code page table is searched. Strings stored under another
            // give an empty result, which then fails the comparison in the test.
            const auto key = juce::String ("\\StringFileInfo\\040904B0\\") + juce::String (name);
            return VerQueryValueW (data.data(), key.toWideCharPointer(), &value, &length) && length > 0
                       ? juce::String (static_cast<const wchar_t*> (value))
                       : juce::String();
        };
        v.fileVersion = text (L"FileVersion");
        v.productVersion = text (L"ProductVersion");
        v.productName = text (L"ProductName");
        v.companyName = text (L"CompanyName");
        v.originalName = text (L"OriginalFilename");
        void* fixed = nullptr;
        UINT length = 0;
        // The root block holds the binary fixed info; the length is checked before the cast so
        // that no field is read past its end.
        if (VerQueryValueW (data.data(), L"\\", &fixed, &length) && length >= sizeof (VS_FIXEDFILEINFO))
        {
            const auto* info = static_cast<const VS_FIXEDFILEINFO*> (fixed);
            v.fixedMajorMinor = info->dwFileVersionMS;
            v.fixedPatch = info->dwFileVersionLS;
        }
        v.found = true;
        return v;
    }

    bool hasIcon (const juce::File& binary)
    {
        // Loading as a data file maps the resources without running the binary's entry point or
        // resolving its imports.
        const auto module = LoadLibraryExW (binary.getFullPathName().toWideCharPointer(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (module == nullptr)
            return false;
        const bool found = FindResourceW (module, MAKEINTRESOURCEW (1), MAKEINTRESOURCEW (14)) != nullptr; // RT_GROUP_ICON
        FreeLibrary (module);
        return found;
    }
} // namespace

TEST (WindowsVersionResources, ThePlugInAndTheToolsCarryTheProjectsVersion)
{
    const juce::StringArray version = juce::StringArray::fromTokens (TAVREL_VERSION, ".", "");
    // Stops here unless there are exactly three parts, since version[0] to version[2] are indexed
    // below.
    ASSERT_EQ (version.size(), 3);
    const struct
    {
        juce::File binary;
        const char* name;
        bool icon;
    } binaries[] { { juce::File (TAVREL_VST3_BINARY), "Tavrel.vst3", false },
                   { juce::File (TAVREL_RENDER_BINARY), "tavrel-render.exe", true },
                   { juce::File (TAVREL_RENDER_BINARY).getSiblingFile ("tavrel-inspect.exe"), "tavrel-inspect.exe", true } };
    for (const auto& b : binaries)
    {
        SCOPED_TRACE (b.binary.getFullPathName());
        const auto v = versionOf (b.binary);
        // A binary without a readable resource ends the whole test, so those after it in the table
        // are not checked.
        ASSERT_TRUE (v.found);
        EXPECT_EQ (v.fileVersion, TAVREL_VERSION);
        EXPECT_EQ (v.productVersion, TAVREL_VERSION);
        EXPECT_EQ (v.productName, "Tavrel");
        EXPECT_EQ (v.companyName, "QUILLMEREFX");
        EXPECT_EQ (v.originalName, b.name);
        // For version 1.2.3 this expects 0x00010002, and the patch check 0x00030000, so the fourth
        // part must be zero.
        EXPECT_EQ (v.fixedMajorMinor, (DWORD) ((version[0].getIntValue() << 16) | version[1].getIntValue()));
        EXPECT_EQ (v.fixedPatch, (DWORD) (version[2].getIntValue() << 16));
        // Checked both ways: an icon group with id 1 in the plug-in fails too.
        EXPECT_EQ (hasIcon (b.binary), b.icon);
    }
}
