#pragma once

#include <QObject>
#include <QSet>

// A connection lives exactly while it is a member of its owner's set; ending one that
// is no member any more does nothing, so every late event of it may try.
template <typename Connection>
void endConnection(QSet<Connection*>& members, Connection* connection, const QObject* owner) {
    if (!members.remove(connection))
        return;
    connection->disconnect(owner);
    connection->abort();
    connection->deleteLater();
}
