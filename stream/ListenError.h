#pragma once

#include <QAbstractSocket>

// Errors of the port itself (taken, not allowed, no such address). Any other failure to
// listen means that no socket could be made at all, for example with no descriptors left.
inline bool isPortError(QAbstractSocket::SocketError error) {
    return error == QAbstractSocket::AddressInUseError || error == QAbstractSocket::SocketAccessError ||
           error == QAbstractSocket::SocketAddressNotAvailableError;
}
