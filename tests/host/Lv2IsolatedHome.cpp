/*
 * Gives the test process a temporary home folder whose .lv2 folder holds the built bundle, as a
 * link or, when the decoy variable is set, a copy. A static initialiser registers the environment,
 * so GoogleTest runs SetUp before the first test and TearDown after the last. HOME is set before
 * JUCE starts.
 */
#include "host/Lv2IsolatedHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace tavrel::test
{
namespace
{
juce::File home;

class IsolatedHost : public ::testing::Environment
{
public:
    void SetUp() override
    {
        home = juce::File::createTempFile ("home");
        ASSERT_TRUE (home.createDirectory());
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        const juce::File built = juce::File (TAVREL_LV2_BINARY).getParentDirectory();
        const auto userLv2 = home.getChildFile (".lv2");
        ASSERT_TRUE (userLv2.createDirectory());
        const auto inHome = userLv2.getChildFile (built.getFileName());
        if (std::getenv (lv2DecoyInHomeVariable) != nullptr)
            ASSERT_TRUE (built.copyDirectoryTo (inHome));
        else
            ASSERT_EQ (::symlink (built.getFullPathName().toRawUTF8(), inHome.getFullPathName().toRawUTF8()), 0);

        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        juce.reset();
        // Symbolic links are not followed by default, so this removes the link and leaves the
        // built bundle alone.
        home.deleteRecursively();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new IsolatedHost());
} // namespace

juce::File isolatedHome()
{
    return home;
}

} // namespace tavrel::test
