#include "netgeo/MappedRead.h"

#include <csetjmp>
#include <csignal>

#include <pthread.h>
#include <ucontext.h>

namespace netgeo {

namespace {

// The read running on this thread, if any.
thread_local sigjmp_buf* activeRead = nullptr;
struct sigaction previousAction {};

void onBusError(int signal, siginfo_t* info, void* context) {
    if (sigjmp_buf* read = activeRead) {
        activeRead = nullptr;
        // The jump does not restore the signal mask (see readMapped); whoever delivered the
        // signal may have blocked more than SIGBUS for the handler (ThreadSanitizer blocks
        // all), so the mask of the interrupted read is set again here.
        ::pthread_sigmask(SIG_SETMASK, &static_cast<ucontext_t*>(context)->uc_sigmask, nullptr);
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
    // SA_NODEFER: SIGBUS is not blocked while the handler runs.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &previousAction) == 0;
}

} // namespace

bool readMapped(void (*read)(void* state), void* state) {
    static const bool installed = installHandler();
    (void)installed;
    sigjmp_buf jump;
    // The signal mask is not saved here (a system call on every look-up); the handler
    // restores it on the rare jump.
    if (sigsetjmp(jump, 0) != 0)
        return false;
    activeRead = &jump;
    read(state);
    activeRead = nullptr;
    return true;
}

} // namespace netgeo
