// Feeds arbitrary bytes to the sequence blob reader; whatever it accepts must write back to
// the same sequence and survive the editing operations.
#include "FuzzEntryPoint.h"
#include "data/Sequence.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Sequence sequence;

    if (! sequence.readBlob (data, size))
        return 0;

    Sequence again;

    if (! again.readBlob (sequence.writeBlob()) || again != sequence)
        std::abort();

    (void) sequence.framesPerBeat();
    sequence.cropToTrim();

    if (! sequence.isValid())
        std::abort();

    return 0;
}
