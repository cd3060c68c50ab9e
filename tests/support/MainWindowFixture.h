// The program's main window for the suites that drive it: created and shown as the program
// does it, and deleted again after a probe of a search that still runs.
#pragma once

#include "app/Tracemap.h"
#include "trace/TTLPingTread.h"

#include <QApplication>

// The main window, created as the program creates it and shown, its first events handled;
// `active` makes it the active window, as a user's click on it would.
inline TTracemap* ShowMainWindow(bool active = false) {
    TTracemap* form = nullptr;
    Application->CreateForm(form);
    form->Show();
    if (active)
        QApplication::setActiveWindow(form->Widget());
    QApplication::processEvents();
    return form;
}

// Deletes the window (none: nothing), the probe of a search still running first, so that
// it is over before what the test set up for it goes.
inline void CloseMainWindow(TTracemap*& form) {
    if (form == nullptr)
        return;
    delete form->Ping;
    form->Ping = nullptr;
    delete form;
    form = nullptr;
}
