// A tool that prints the parent-death signal it was started with: nothing else shows it.
#include <sys/prctl.h>

#include <cstdio>

int main()
{
    int signal = 0;
    if (prctl(PR_GET_PDEATHSIG, &signal) != 0)
        return 1;
    std::printf("%d", signal);
    return 0;
}
