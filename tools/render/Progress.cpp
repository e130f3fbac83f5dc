/*
 * Draws a single-line progress bar and wipes it again. The constructor decides once whether the
 * bar may appear, update() limits how often it is redrawn, and the drawn flag tells finish()
 * whether there is a line to clear, so calling it again from the destructor does nothing.
 */
#include "render/Progress.h"

#include <algorithm>
#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace tavrel::render
{

namespace
{
    bool isTerminal (std::FILE* stream)
    {
       #if JUCE_WINDOWS
        return _isatty (_fileno (stream)) != 0;
       #else
        return ::isatty (::fileno (stream)) == 1;
       #endif
    }
} // namespace

// The one-second minimum also keeps total above zero for the division in draw().
Progress::Progress (double totalSeconds, std::FILE* stream)
    : out (stream), total (totalSeconds), shown (totalSeconds > 1.0 && isTerminal (stream))
{
}

Progress::~Progress()
{
    finish();
}

void Progress::update (double doneSeconds)
{
    if (! shown)
        return;
    const auto now = juce::Time::getMillisecondCounter();
    // The unsigned difference stays right when the millisecond counter wraps. Reaching the total
    // skips the wait, so the full bar gets drawn.
    if (drawn && now - lastDrawMs < 100 && doneSeconds < total)
        return;
    lastDrawMs = now;
    draw (doneSeconds);
}

void Progress::draw (double doneSeconds)
{
    constexpr int width = 30;
    const double fraction = std::clamp (doneSeconds / total, 0.0, 1.0);
    const int filled = (int) (fraction * width + 0.5);

    char bar[width + 1];
    for (int i = 0; i < width; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';

    // \r and a clear to the end of the line: the bar always stays on one line.
    std::fprintf (out, "\r\033[Krendering [%s] %3d %%  %.1f of %.1f s", bar, (int) (fraction * 100.0 + 0.5),
                  std::min (doneSeconds, total), total);
    std::fflush (out);
    drawn = true;
}

void Progress::finish()
{
    if (! drawn)
        return;
    std::fprintf (out, "\r\033[K");
    std::fflush (out);
    drawn = false;
}

} // namespace tavrel::render
