// Before main: a closed standard descriptor is opened on /dev/null, so the
// image or the palette file can never take its number and be mistaken for
// the keyboard or the screen.
#include <fcntl.h>
#include <unistd.h>

__attribute__((constructor)) static void open_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0) continue;
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}
