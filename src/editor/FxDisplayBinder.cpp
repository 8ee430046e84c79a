/*
 * Turns each binding into a polled attachment kept for the binder's lifetime. bind skips a missing
 * parameter or an empty callback, and otherwise sends the current value once before storing the
 * attachment.
 */
#include "FxDisplayBinder.h"

#include "fx/FxRackHost.h"

FxDisplayBinder::FxDisplayBinder (FxRackHost& h) : host (h) {}

FxDisplayBinder::~FxDisplayBinder() = default;

void FxDisplayBinder::bind (int parameterIndex, std::function<void (float)> update)
{
    auto* parameter = host.getRackParameter (parameterIndex);

    if (parameter == nullptr || ! update)
        return;

    auto attachment = std::make_unique<orv::PolledParameterAttachment> (*parameter, std::move (update));
    attachment->sendInitialUpdate();
    attachments.push_back (std::move (attachment));
}
