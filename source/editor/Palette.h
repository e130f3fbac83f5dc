/*
 * Holds the colours shared by the window's drawing code, written as alpha, red, green, blue. The
 * variables are inline, so every source file that includes them uses the same objects.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tavrel::Palette
{

// The window's colours: a dark, flat theme with one orange accent and three role colours.
inline const juce::Colour black { 0xff000000 };
inline const juce::Colour base { 0xff0b0b0c };
inline const juce::Colour raised { 0xff141416 };
inline const juce::Colour groupBar { 0xff161617 };
inline const juce::Colour pressed { 0xff1c1c1f };
inline const juce::Colour line { 0xff2a2a2e };
inline const juce::Colour outline { 0xff3a3a40 };
inline const juce::Colour dimText { 0xff8e8e96 };
inline const juce::Colour grey { 0xffa0a0a6 };
inline const juce::Colour white { 0xfff4f5f6 };
inline const juce::Colour orange { 0xfff8701c };
inline const juce::Colour cyan { 0xff20b8e8 };
inline const juce::Colour violet { 0xff9b7bea };
// These blacks are translucent and let what lies beneath show through: 0x9e is 158 of 255, about
// 62 % opaque.
inline const juce::Colour helpDim { 0x9e000000 };
inline const juce::Colour settingsDim { 0x8c000000 };
inline const juce::Colour helpBox { 0xeb000000 };

} // namespace tavrel::Palette
