// The main window and a scripted NetGeo server on loopback, for the geolocation tests.
#pragma once

#include "LoopbackHttpServer.h"
#include "MainWindowFixture.h"
#include "PumpUntil.h"

#include "app/Tracemap.h"
#include "trace/TTLPingTread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class GeoFixture : public testing::Test {
protected:
    using Exchange = LoopbackHttpServer::Exchange;
    using Cells = std::vector<std::string>;

    // The server answers each request with the handler.
    explicit GeoFixture(LoopbackHttpServer::Handler handler)
        : server(std::make_unique<LoopbackHttpServer>(std::move(handler))) {
        form = ShowMainWindow();
        form->NetGeoHost = "127.0.0.1:" + std::to_string(server->Port());
        PumpFor(20);
    }
    ~GeoFixture() override {
        CloseMainWindow(form);
        server.reset();
    }

    // The request for an address, as the server sees its target.
    static std::string Target(const std::string& address) {
        return "/perl/netgeo.cgi?method=getLatLong&target=" + address;
    }
    // The address that a request target asks for.
    static std::string AddressOf(const std::string& target) {
        const std::string prefix = Target("");
        return target.rfind(prefix, 0) == 0 ? target.substr(prefix.size()) : "?" + target;
    }

    // Replaces the hop table's data rows: one row for each address.
    void SetRows(const Cells& addresses) {
        form->SG->SetRowCount(static_cast<int>(addresses.size()) + 1);
        for (int row = 1; row <= static_cast<int>(addresses.size()); ++row) {
            form->SG->SetCells(TTracemap::ColNumber, row, std::to_string(row));
            form->SG->SetCells(TTracemap::ColAddress, row,
                               addresses[static_cast<std::size_t>(row - 1)]);
            form->SG->SetCells(TTracemap::ColLatitude, row, "");
            form->SG->SetCells(TTracemap::ColLongitude, row, "");
        }
    }
    Cells Position(int row) const {
        return {form->SG->Cells(TTracemap::ColLatitude, row),
                form->SG->Cells(TTracemap::ColLongitude, row)};
    }

    // Waits until the sequence has answered every row (bounded).
    bool SequenceOver(int ms = 30000) {
        return PumpUntil(
            [this] {
                return form->GeoRow >= form->SG->RowCount() && !form->CppWebBrowser1->Busy();
            },
            std::chrono::milliseconds(ms));
    }

    // Loads a page into the window's browser and waits for its end, outside any sequence.
    void Load(const std::string& path) {
        form->CppWebBrowser1->Navigate(server->Url(path));
        ASSERT_TRUE(PumpUntil([this] { return !form->CppWebBrowser1->Busy(); }));
    }

    std::unique_ptr<LoopbackHttpServer> server;
    TTracemap* form = nullptr;
};
