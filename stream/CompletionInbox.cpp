/*
 * Runs and frees delivered items on the io_context, and frees without running those still left at
 * destruction.
 */
#include "stream/CompletionInbox.h"

CompletionInbox::CompletionInbox(boost::asio::io_context& context) : _delivered(context) {
    // In the order they were delivered.
    _delivered.serve([](Item* item) {
        item->run();
        delete item;
    });
}

CompletionInbox::~CompletionInbox() {
    for (Item* item = _delivered.leftovers(); item != nullptr;) {
        // Read before the delete frees the link.
        Item* const next = item->next;
        delete item;
        item = next;
    }
}

void CompletionInbox::deliver(Item* item) {
    _delivered.hand(item);
}
