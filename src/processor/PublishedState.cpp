#include "PublishedState.h"

PublishedState::PublishedState()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init (&attributes);
    pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_RECURSIVE);

    // A waiter of higher priority lends it to the holder; where the system refuses, the lock
    // works without.
    if (pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_INHERIT) != 0)
        pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_NONE);

    if (pthread_mutex_init (&mutex, &attributes) != 0)
    {
        pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_NONE);
        pthread_mutex_init (&mutex, &attributes);
    }

    pthread_mutexattr_destroy (&attributes);
}

PublishedState::~PublishedState()
{
    pthread_mutex_destroy (&mutex);
}

void PublishedState::lock() noexcept
{
    pthread_mutex_lock (&mutex);
}

void PublishedState::unlock() noexcept
{
    pthread_mutex_unlock (&mutex);
}
