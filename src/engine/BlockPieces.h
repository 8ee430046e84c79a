#pragma once

#include <algorithm>

// Cuts [first, end) into consecutive pieces of at most `pieceSize` samples and hands each to
// `render` (start, end): buffers made for the prepared block size hold one piece at a time,
// whatever span a host hands over.
template <typename Render>
void forEachPiece (int first, int end, int pieceSize, Render&& render)
{
    for (int start = first; start < end; start += pieceSize)
        render (start, std::min (end, start + pieceSize));
}
