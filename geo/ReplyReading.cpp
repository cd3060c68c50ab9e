// Reading of NetGeo replies into the hop table.
#include "app/Tracemap.h"

void TTracemap::Init(const std::string& /*text*/) {}

std::string TTracemap::GetReplyValue(TStrings* /*lines*/, const std::string& /*key*/) {
    return {};
}
