#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace netgeo {

// Messages of the service on stderr. A server error is written once per kind, however
// often it recurs (a full file table makes every accept fail); requests only when asked.
class Log {
public:
    explicit Log(bool logRequests) : logRequests_(logRequests) {}

    void errorOnce(std::string_view kind, std::string_view message);

    // A message of the service's own (a reload, say), always written.
    void message(std::string_view text);

    bool logsRequests() const { return logRequests_; }
    void request(std::string_view line);

private:
    const bool logRequests_;
    std::mutex mutex_;
    std::set<std::string, std::less<>> reported_;
};

} // namespace netgeo
