'''systemd-logind for the tests, a template for python3-dbusmock: its own logind
template, and on request a sleep that begins before the answer to the next lock
request, as when the system goes to sleep while the request is on its way.
'''

import dbus

from dbusmock import MOCK_IFACE, mockobject
from dbusmock.templates import logind
from dbusmock.templates.logind import *  # noqa: F401,F403 pylint: disable=wildcard-import,unused-wildcard-import

MAIN_IFACE = logind.MAIN_IFACE


@dbus.service.method(MAIN_IFACE, in_signature='ssss', out_signature='h')
def Inhibit(self, what, who, why, mode):
    if getattr(mockobject, 'sleep_first', False):
        mockobject.sleep_first = False
        # Sent before the answer, so the caller hears of the sleep first.
        self.EmitSignal(MAIN_IFACE, 'PrepareForSleep', 'b', [True])
    return logind.Inhibit(self, what, who, why, mode)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def SleepBeforeNextLock(_):
    mockobject.sleep_first = True
