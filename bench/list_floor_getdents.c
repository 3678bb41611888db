/* The floor for wavetab's listing on Linux: the plain loop over getdents64
 * that anyone would write, counting the entries the wave rule takes (a name
 * ending in ".h" or ".H" that does not start with "."; an ordinary file, or
 * where the listing says a link or nothing, whatever stat says leads to
 * one). Built static, as wavetab is. Run in the folder to list. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

struct linux_dirent64 {
    unsigned long long d_ino;
    long long d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

static char buf[64 * 1024] __attribute__((aligned(8)));

int main(void) {
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 1;
    long count = 0;
    for (;;) {
        long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n < 0) return 1;
        if (n == 0) break;
        for (long pos = 0; pos < n;) {
            struct linux_dirent64* e = (struct linux_dirent64*)(buf + pos);
            pos += e->d_reclen;
            const char* name = e->d_name;
            size_t len = strlen(name);
            if (len < 2 || name[0] == '.' || name[len - 2] != '.' ||
                (name[len - 1] != 'h' && name[len - 1] != 'H'))
                continue;
            if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                struct stat st;
                if (fstatat(fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
            } else if (e->d_type != DT_REG) {
                continue;
            }
            count++;
        }
    }
    printf("%ld\n", count);
    return 0;
}
