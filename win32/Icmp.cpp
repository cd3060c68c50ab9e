// The ICMP library's calls on top of the current echo engine.
#include "win32/EchoEngine.h"
#include "win32/IcmpAPI.h"
#include "win32/Kernel32.h"
#include "win32/Platform.h"

#include <cstring>
#include <map>
#include <mutex>

namespace win32 {

namespace {

struct IcmpHandleObject {
    std::mutex mutex; // one request at a time per handle
    std::unique_ptr<EchoChannel> channel;
};

class HandleTable {
public:
    HANDLE Add(std::unique_ptr<EchoChannel> channel) {
        auto object = std::make_shared<IcmpHandleObject>();
        object->channel = std::move(channel);
        HANDLE handle = object.get();
        std::lock_guard lock(mutex_);
        handles_.emplace(handle, std::move(object));
        return handle;
    }

    std::shared_ptr<IcmpHandleObject> Find(HANDLE handle) {
        std::lock_guard lock(mutex_);
        const auto found = handles_.find(handle);
        return found == handles_.end() ? nullptr : found->second;
    }

    bool Remove(HANDLE handle) {
        std::lock_guard lock(mutex_);
        return handles_.erase(handle) == 1;
    }

private:
    std::mutex mutex_;
    std::map<HANDLE, std::shared_ptr<IcmpHandleObject>> handles_;
};

// Never destroyed: a probe thread may still use its handle while the program exits.
HandleTable& Handles() {
    static auto* table = new HandleTable;
    return *table;
}

constexpr UCHAR DefaultTtl = 128; // the Windows default when no option block is given

} // namespace

HANDLE IcmpCreateFile() {
    DWORD error = ERROR_SUCCESS;
    std::unique_ptr<EchoChannel> channel = CurrentPlatform().echo->Open(error);
    if (!channel) {
        SetLastError(error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE);
        return INVALID_HANDLE_VALUE;
    }
    return Handles().Add(std::move(channel));
}

BOOL IcmpCloseHandle(HANDLE icmpHandle) {
    if (!Handles().Remove(icmpHandle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

std::string IcmpHandleKind(HANDLE icmpHandle) {
    const auto object = Handles().Find(icmpHandle);
    return object ? object->channel->Kind() : std::string();
}

DWORD IcmpSendEcho(HANDLE icmpHandle, IPAddr destinationAddress, LPVOID requestData,
                   WORD requestSize, PIP_OPTION_INFORMATION requestOptions, LPVOID replyBuffer,
                   DWORD replySize, DWORD timeout) {
    if (replyBuffer == nullptr || (requestData == nullptr && requestSize != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (replySize < sizeof(ICMP_ECHO_REPLY) + requestSize) {
        SetLastError(IP_BUF_TOO_SMALL);
        return 0;
    }
    auto* reply = static_cast<ICMP_ECHO_REPLY*>(replyBuffer);
    std::memset(reply, 0, sizeof(ICMP_ECHO_REPLY));

    const auto object = Handles().Find(icmpHandle);
    if (!object) {
        reply->Status = IP_GENERAL_FAILURE;
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }

    EchoRequest request;
    request.destination = destinationAddress;
    request.ttl = requestOptions != nullptr ? requestOptions->Ttl : DefaultTtl;
    request.timeout = timeout;
    const auto* bytes = static_cast<const BYTE*>(requestData);
    request.data.assign(bytes, bytes + requestSize);

    EchoAnswer answer;
    {
        std::lock_guard lock(object->mutex);
        answer = object->channel->Echo(request);
    }

    reply->Address = answer.address;
    reply->Status = answer.status;
    reply->RoundTripTime = answer.roundTripTime;
    reply->Options.Ttl = answer.ttl;
    // The echoed data follows the record, as much of it as the buffer holds.
    auto* data = static_cast<BYTE*>(replyBuffer) + sizeof(ICMP_ECHO_REPLY);
    std::size_t room = replySize - sizeof(ICMP_ECHO_REPLY);
    std::size_t size = answer.status == IP_SUCCESS ? answer.data.size() : 0;
    size = size < room ? size : room;
    if (size > 0)
        std::memcpy(data, answer.data.data(), size);
    reply->DataSize = static_cast<USHORT>(size);
    reply->Data = data;

    if (answer.status != IP_SUCCESS) {
        SetLastError(answer.status);
        return 0;
    }
    return 1;
}

} // namespace win32
