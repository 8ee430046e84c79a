#pragma once

#include <juce_events/juce_events.h>

#include <exception>
#include <thread>
#include <utility>

// A thread with no history. The plug-in judges a thread by what it has done (AudioThreadRole: a
// thread that has made process calls, of any instance, counts so for good), and this thread,
// which every test of a program shares, has made them in earlier tests of the same run. A test
// that needs its thread as a host's thread is before any block runs there takes a new one.
//
// gtest records what the body's assertions find from any thread, for the test running; a fatal
// one ends the body only (see ::testing::Test::HasFatalFailure). What the body throws is thrown
// again here.
template <typename Body>
void onFreshThread (Body&& body)
{
    std::exception_ptr thrown;
    std::thread fresh ([&body, &thrown]
    {
        try
        {
            body();
        }
        catch (...)
        {
            thrown = std::current_exception();
        }
    });
    fresh.join();

    if (thrown != nullptr)
        std::rethrow_exception (thrown);
}

// The same with the new thread made the message thread while the body runs, as a host's UI
// thread that has made no process calls: the body may run the message loop and make windows.
// This thread is the message thread again afterwards.
template <typename Body>
void onFreshMessageThread (Body&& body)
{
    auto* messages = juce::MessageManager::getInstance();

    struct BackHere
    {
        ~BackHere() { messages->setCurrentThreadAsMessageThread(); }
        juce::MessageManager* messages;
    } backHere { messages };

    onFreshThread ([&body, messages]
    {
        messages->setCurrentThreadAsMessageThread();
        body();
    });
}
