// Runs a program (argv[1..]) that dies with the test that started it, so a
// test killed by a time-out leaves no Xvfb or host behind. The programs run
// in process groups of their own, out of reach of the test runner's kill.
#include <sys/prctl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) return 1;  // the test ended before the request took hold
    execv(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}
