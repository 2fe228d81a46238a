#include "stream/CompletionInbox.h"

#include <boost/asio/buffer.hpp>

#include <cassert>
#include <cstddef>

#include <sys/eventfd.h>

namespace asio = boost::asio;

CompletionInbox::CompletionInbox(asio::io_context& context)
    : _wakeups(context, eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), _wakeupFd(_wakeups.native_handle()) {
    await();
}

CompletionInbox::~CompletionInbox() {
    for (Item* item = _delivered.takeAll(); item != nullptr;) {
        Item* const next = item->next;
        delete item;
        item = next;
    }
}

void CompletionInbox::deliver(Item* item) {
    _delivered.push(item);
    [[maybe_unused]] const int written = eventfd_write(_wakeupFd, 1);
    assert(written == 0);
}

// One read at a time: the next is started once the list it announced has been taken.
// The read comes before the exchange, so an item the exchange missed was delivered
// after the read, and its write wakes the inbox again.
void CompletionInbox::await() {
    _wakeups.async_read_some(asio::buffer(&_wakeupCount, sizeof _wakeupCount),
                             [this](const boost::system::error_code& error, std::size_t) {
                                 if (error)
                                     return;
                                 runDelivered();
                                 await();
                             });
}

// In the order they were delivered.
void CompletionInbox::runDelivered() {
    Item* oldest = _delivered.takeAll();
    while (oldest != nullptr) {
        Item* const next = oldest->next;
        oldest->run();
        delete oldest;
        oldest = next;
    }
}
