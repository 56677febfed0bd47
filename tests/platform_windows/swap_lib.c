/* A library for the loader's swap race, built twice (one copy lies in the
 * image, the other outside it): its construction appends one byte to the
 * file that the variable SWAP_MARK names, so a test counts its loads. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void MarkLoad(void) {
    const char* path = getenv(SWAP_MARK);
    if (!path) return;
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (write(fd, "x", 1) != 1) {
        /* the count is only short by one */
    }
    close(fd);
}
