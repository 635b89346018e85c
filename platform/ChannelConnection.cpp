// What both systems' connections share: owning the handle, which close() lets go of.
#include "platform/InstanceChannel.h"

#include <utility>

namespace platform {

ChannelConnection::~ChannelConnection() { close(); }

ChannelConnection::ChannelConnection(ChannelConnection&& other) noexcept
    : handle_(other.handle_), received_(std::move(other.received_))
{
    other.handle_ = -1;
}

ChannelConnection& ChannelConnection::operator=(ChannelConnection&& other) noexcept
{
    if (this != &other) {
        close();
        handle_ = other.handle_;
        received_ = std::move(other.received_);
        other.handle_ = -1;
    }
    return *this;
}

} // namespace platform
