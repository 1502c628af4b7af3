#pragma once

// For a program a test forks: it is killed when the test process ends, crashed or not, so that it never
// outlives the test and keeps the test runner waiting on the output it inherited.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

// Call in the child, between fork and exec.
inline void endWithParent()
{
    prctl (PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) // the parent is already gone
        _exit (127);
}
