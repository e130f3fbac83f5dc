#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

namespace tavrel::render
{

/** A one-line progress bar on stderr, for renders long enough to make someone wait.

    Shown only when stderr is a terminal (a log file or a pipe gets no carriage returns and no
    escape codes) and the render is longer than a second of audio. Redrawn at most ten times a
    second; finish() clears the line so that whatever is printed next starts on a clean one. */
class Progress
{
public:
    Progress (double totalSeconds, std::FILE* stream = stderr);
    ~Progress();

    bool isShown() const noexcept { return shown; }

    /** Seconds of audio rendered so far. */
    void update (double doneSeconds);

    void finish();

private:
    void draw (double doneSeconds);

    std::FILE* out;
    double total;
    bool shown;
    bool drawn = false;
    juce::uint32 lastDrawMs = 0;
};

} // namespace tavrel::render
