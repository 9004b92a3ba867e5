/* Runs a command a number of times and prints, per run, its wall time in microseconds and its
 * peak resident set in KiB: "<wall_us> <maxrss_kib>".
 *
 *   peak_rss RUNS COMMAND [ARG...]
 *
 * A child's ru_maxrss also counts the pages of the process that forked it (Linux folds the
 * pre-exec address space into the figure), so the launcher is kept tiny: measured from here,
 * /bin/true shows about 1 MiB where a Python parent adds its own ~12 MiB.
 *
 * The command's stdin, stdout and stderr are /dev/null. A run that does not exit with status 0
 * is reported on stderr and makes the launcher fail.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_us(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec * 1e6 + (double)ts.tv_nsec / 1e3;
}

static int run_once(char **argv, int devnull) {
  const double start = now_us();
  const pid_t pid = fork();
  if (pid < 0) {
    perror("peak_rss: fork");
    return -1;
  }
  if (pid == 0) {
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execv(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) {
    perror("peak_rss: wait4");
    return -1;
  }
  const double wall = now_us() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "peak_rss: %s ended with status %d\n", argv[0], status);
    return -1;
  }
  printf("%.1f %ld\n", wall, usage.ru_maxrss);
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: peak_rss RUNS COMMAND [ARG...]\n");
    return 2;
  }
  const long runs = strtol(argv[1], NULL, 10);
  const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (runs <= 0 || devnull < 0) {
    fprintf(stderr, "peak_rss: bad run count or no /dev/null\n");
    return 2;
  }
  for (long i = 0; i < runs; i++) {
    if (run_once(argv + 2, devnull) != 0) return 1;
  }
  return 0;
}
