// A virtual X server shown in this process with the application object on it, for a suite
// that drives real X windows through the server (xdotool). Made once per suite, before the
// suite's first window; without Xvfb or xdotool there is neither.
#pragma once

#include "VirtualXServer.h"

#include "vcl/Forms.h"

#include <memory>

class X11Application {
public:
    // The text a suite's tests skip with when there is no server.
    static constexpr const char* Missing =
        "Xvfb and xdotool are needed (scripts/setup.sh installs them)";

    explicit X11Application(const char* programName)
        : server_(VirtualXServer::ShownInThisProcess()) {
        if (server_ == nullptr)
            return;
        name_ = programName;
        argv_[0] = name_.data();
        application_ = std::make_unique<TApplication>(argc_, argv_);
        application_->Initialize();
    }
    X11Application(const X11Application&) = delete;
    X11Application& operator=(const X11Application&) = delete;

    // Null when there is no server.
    TApplication* Application() const { return application_.get(); }

private:
    std::unique_ptr<VirtualXServer> server_; // outlives the application
    std::string name_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<TApplication> application_;
};
