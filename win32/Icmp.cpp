// The ICMP library's calls on top of the current echo engine.
#include "echo/EchoEngine.h"
#include "win32/IcmpAPI.h"
#include "win32/Kernel32.h"
#include "win32/Platform.h"

#include <netinet/in.h>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace win32 {

namespace {

struct IcmpHandleObject {
    std::mutex mutex; // one request at a time per handle
    std::unique_ptr<EchoChannel> channel;
    bool ipv6 = false; // opened by Icmp6CreateFile
};

class HandleTable {
public:
    HANDLE Add(std::unique_ptr<EchoChannel> channel, bool ipv6) {
        auto object = std::make_shared<IcmpHandleObject>();
        object->channel = std::move(channel);
        object->ipv6 = ipv6;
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

// Room after the IPv6 reply record beyond the request data, as Windows asks for it.
constexpr std::size_t Icmp6ReplySlack = 8;

HANDLE CreateFile(bool ipv6) {
    DWORD error = ERROR_SUCCESS;
    EchoEngine& engine = *CurrentPlatform().echo;
    std::unique_ptr<EchoChannel> channel = ipv6 ? engine.Open6(error) : engine.Open(error);
    if (!channel) {
        SetLastError(error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE);
        return INVALID_HANDLE_VALUE;
    }
    return Handles().Add(std::move(channel), ipv6);
}

// The request on the handle's channel; nullopt with the last error set when the handle is no
// open handle of the family.
std::optional<EchoAnswer> Send(HANDLE icmpHandle, bool ipv6, const EchoRequest& request) {
    const auto object = Handles().Find(icmpHandle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return std::nullopt;
    }
    if (object->ipv6 != ipv6) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    std::lock_guard lock(object->mutex);
    return object->channel->Echo(request);
}

// The echoed data after the record, as much of it as the buffer holds; its size.
std::size_t CopyData(const EchoAnswer& answer, BYTE* data, std::size_t room) {
    std::size_t size = answer.status == IP_SUCCESS ? answer.data.size() : 0;
    size = size < room ? size : room;
    if (size > 0)
        std::memcpy(data, answer.data.data(), size);
    return size;
}

DWORD Result(const EchoAnswer& answer) {
    if (answer.status != IP_SUCCESS) {
        SetLastError(answer.status);
        return 0;
    }
    return 1;
}

EchoRequest Request(PIP_OPTION_INFORMATION options, DWORD timeout, LPVOID data, WORD size) {
    EchoRequest request;
    request.ttl = options != nullptr ? options->Ttl : DefaultTtl;
    request.timeout = timeout;
    const auto* bytes = static_cast<const BYTE*>(data);
    request.data.assign(bytes, bytes + size);
    return request;
}

} // namespace

HANDLE IcmpCreateFile() {
    return CreateFile(false);
}

HANDLE Icmp6CreateFile() {
    return CreateFile(true);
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

    EchoRequest request = Request(requestOptions, timeout, requestData, requestSize);
    request.destination = destinationAddress;
    const std::optional<EchoAnswer> answer = Send(icmpHandle, false, request);
    if (!answer) {
        reply->Status = IP_GENERAL_FAILURE;
        return 0;
    }

    reply->Address = answer->address;
    reply->Status = answer->status;
    reply->RoundTripTime = answer->roundTripTime;
    reply->Options.Ttl = answer->ttl;
    auto* data = static_cast<BYTE*>(replyBuffer) + sizeof(ICMP_ECHO_REPLY);
    reply->DataSize =
        static_cast<USHORT>(CopyData(*answer, data, replySize - sizeof(ICMP_ECHO_REPLY)));
    reply->Data = data;
    return Result(*answer);
}

DWORD Icmp6SendEcho2(HANDLE IcmpHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID,
                     sockaddr_in6* SourceAddress, sockaddr_in6* DestinationAddress,
                     LPVOID RequestData, WORD RequestSize, PIP_OPTION_INFORMATION RequestOptions,
                     LPVOID ReplyBuffer, DWORD ReplySize, DWORD Timeout) {
    if (Event != nullptr || ApcRoutine != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    if (ReplyBuffer == nullptr || DestinationAddress == nullptr ||
        DestinationAddress->sin6_family != AF_INET6 ||
        (RequestData == nullptr && RequestSize != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // No chosen source address: the kernel picks it from the route.
    if (SourceAddress != nullptr && !IN6_IS_ADDR_UNSPECIFIED(&SourceAddress->sin6_addr)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    if (ReplySize < sizeof(ICMPV6_ECHO_REPLY) + RequestSize + Icmp6ReplySlack) {
        SetLastError(IP_BUF_TOO_SMALL);
        return 0;
    }
    auto* reply = static_cast<ICMPV6_ECHO_REPLY*>(ReplyBuffer);
    std::memset(reply, 0, sizeof(ICMPV6_ECHO_REPLY));

    EchoRequest request = Request(RequestOptions, Timeout, RequestData, RequestSize);
    IPv6Address destination{};
    std::memcpy(destination.data(), &DestinationAddress->sin6_addr, destination.size());
    request.destination6 = destination;
    const std::optional<EchoAnswer> answer = Send(IcmpHandle, true, request);
    if (!answer) {
        reply->Status = IP_GENERAL_FAILURE;
        return 0;
    }

    // The address words keep the bytes' network order, as in sin6_addr.
    std::memcpy(reply->Address.sin6_addr, answer->address6.data(), answer->address6.size());
    reply->Status = answer->status;
    reply->RoundTripTime = answer->roundTripTime;
    CopyData(*answer, static_cast<BYTE*>(ReplyBuffer) + sizeof(ICMPV6_ECHO_REPLY),
             ReplySize - sizeof(ICMPV6_ECHO_REPLY));
    return Result(*answer);
}

} // namespace win32
