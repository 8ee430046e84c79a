#pragma once

// Makes flock in this test program fail, for as long as it lives, as it does on a file system
// that locks only descriptors open for writing (NFS refuses an exclusive lock on a descriptor
// open only for reading with EBADF) or on one without locks (ENOLCK on every descriptor). The
// code under test calls flock as it always does: the test program's own flock, which forwards
// to the C library's at every other time, answers in its place. One at a time.
class ScopedFlockFailure
{
public:
    enum class On
    {
        readOnlyDescriptors, // exclusive locks of them only
        everyDescriptor
    };

    ScopedFlockFailure (On which, int error);
    ~ScopedFlockFailure();

    // How many calls it failed so far: proof that the code under test got to flock.
    int failures() const;

    ScopedFlockFailure (const ScopedFlockFailure&) = delete;
    ScopedFlockFailure& operator= (const ScopedFlockFailure&) = delete;
};
