#include "netgeo/MappedRead.h"

#include <csetjmp>
#include <csignal>

namespace netgeo {

namespace {

// The read running on this thread, if any.
thread_local sigjmp_buf* activeRead = nullptr;
struct sigaction previousAction {};

void onBusError(int signal, siginfo_t* info, void* context) {
    if (sigjmp_buf* read = activeRead) {
        activeRead = nullptr;
        siglongjmp(*read, 1);
    }
    // Not a guarded read: whatever would have happened without us.
    if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction != nullptr)
        return previousAction.sa_sigaction(signal, info, context);
    if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN)
        return previousAction.sa_handler(signal);
    // Back to the default; returning runs the faulting instruction again, which ends the
    // process with SIGBUS as before.
    ::signal(SIGBUS, SIG_DFL);
}

bool installHandler() {
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    // SA_NODEFER: the jump out of the handler leaves SIGBUS unblocked for the next fault.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &previousAction) == 0;
}

} // namespace

bool readMapped(void (*read)(void* state), void* state) {
    static const bool installed = installHandler();
    (void)installed;
    sigjmp_buf jump;
    // The signal mask is not saved (a system call each time); SA_NODEFER keeps it unchanged.
    if (sigsetjmp(jump, 0) != 0)
        return false;
    activeRead = &jump;
    read(state);
    activeRead = nullptr;
    return true;
}

} // namespace netgeo
