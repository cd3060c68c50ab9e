// The check of the located hops against their round-trip times, after each reply.
#include "app/HopJudgement.h"
#include "app/Tracemap.h"

void TTracemap::JudgeHops() {
    const int last = std::min(GeoRow, SG->RowCount() - 1);
    if (last < 1)
        return;
    if (HopInfo.size() < static_cast<std::size_t>(SG->RowCount()))
        HopInfo.resize(static_cast<std::size_t>(SG->RowCount()));
    std::vector<RouteHop> hops;
    for (int row = 1; row <= last; ++row)
        hops.push_back({row, SG->Cells(ColAddress, row), SG->Cells(ColRoundTrip, row),
                        SG->Cells(ColLatitude, row), SG->Cells(ColLongitude, row),
                        HopInfo[static_cast<std::size_t>(row)]});
    const std::optional<netgeo::Origin> origin =
        RouteOrigin(netgeo::parseOrigin(OriginSetting), hops, TimeZone, Zone1970);
    for (const RouteHop& hop : hops) {
        const std::vector<netgeo::Candidate> candidates =
            HopCandidates(hop.Latitude, hop.Longitude, hop.Details);
        KeepVerdict(HopInfo[static_cast<std::size_t>(hop.Number)],
                    netgeo::judgeHop(origin, candidates, RoundTripMs(hop.RoundTrip)), candidates,
                    origin);
    }
}
