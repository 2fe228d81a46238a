'''RealtimeKit for the tests, a template for python3-dbusmock.

Like the real service it makes a thread of the calling process real-time only when
the caller's hard RLIMIT_RTTIME is within RTTimeUSecMax and the priority within
MaxRealtimePriority; run as root it really sets the policy. Like the real one it
reads its properties only one by one (Get, no GetAll). Parameters:
MaxRealtimePriority, RTTimeUSecMax, and refuses (true: every request is refused).
'''

import os

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.RealtimeKit1'
MAIN_OBJ = '/org/freedesktop/RealtimeKit1'
MAIN_IFACE = 'org.freedesktop.RealtimeKit1'
SYSTEM_BUS = True


def load(mock, parameters):
    mock.refuses = parameters.get('refuses', False)
    mock.requests = []
    mock.AddProperties(MAIN_IFACE, {
        'MaxRealtimePriority': dbus.Int32(parameters.get('MaxRealtimePriority', 20)),
        'MinNiceLevel': dbus.Int32(-15),
        'RTTimeUSecMax': dbus.Int64(parameters.get('RTTimeUSecMax', 200000)),
    })


def hard_run_limit(pid):
    '''The process's hard RLIMIT_RTTIME in µs, None when unlimited.'''
    with open(f'/proc/{pid}/limits', encoding='ascii') as limits:
        for line in limits:
            if line.startswith('Max realtime timeout'):
                hard = line.split()[4]
                return None if hard == 'unlimited' else int(hard)
    return None


@dbus.service.method(MAIN_IFACE, in_signature='tu', out_signature='', sender_keyword='sender')
def MakeThreadRealtime(self, thread, priority, sender=None):
    bus = dbus.Interface(self.connection.get_object('org.freedesktop.DBus', '/org/freedesktop/DBus'),
                         'org.freedesktop.DBus')
    pid = int(bus.GetConnectionUnixProcessID(sender))
    limit = hard_run_limit(pid)
    properties = self.props[MAIN_IFACE]
    granted = (not self.refuses and limit is not None and limit <= properties['RTTimeUSecMax']
               and 1 <= priority <= properties['MaxRealtimePriority']
               and os.path.exists(f'/proc/{pid}/task/{thread}'))
    self.requests.append((thread, priority, granted))
    if not granted:
        raise dbus.exceptions.DBusException('not granted', name='org.freedesktop.DBus.Error.AccessDenied')
    if os.geteuid() == 0:
        os.sched_setscheduler(thread, os.SCHED_RR | os.SCHED_RESET_ON_FORK, os.sched_param(priority))


@dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='ss', out_signature='v')
def Get(self, interface, name):
    try:
        return self.props[interface][name]
    except KeyError as unknown:
        raise dbus.exceptions.DBusException(f'Unknown property {name}',
                                            name='org.freedesktop.DBus.Error.UnknownProperty') from unknown


@dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='s', out_signature='a{sv}')
def GetAll(self, interface):
    raise dbus.exceptions.DBusException(f'GetAll({interface}) is not there',
                                        name='org.freedesktop.DBus.Error.UnknownMethod')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(tub)')
def GetRequests(self):
    '''The requests so far, each as (thread, priority, granted).'''
    return dbus.Array(self.requests, signature='(tub)')
