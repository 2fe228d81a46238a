/* Hands every ioctl straight to the kernel. Listed before umockdev's preload, it keeps
 * the serial port's requests (TIOCEXCL, TCGETS2, TCSETS2) working under umockdev, whose
 * own ioctl refuses them on every tty, emulated or not. */
#define _GNU_SOURCE
#include <stdarg.h>
#include <sys/syscall.h>
#include <unistd.h>

int ioctl(int fd, unsigned long request, ...) {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return (int)syscall(SYS_ioctl, fd, request, argument);
}
