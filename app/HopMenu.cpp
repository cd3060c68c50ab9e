// The hop table's context menu, which opens a hop's host in the web browser.
#include "app/Tracemap.h"

void TTracemap::SGContextPopup(TObject* /*Sender*/, const TPoint& /*MousePos*/, bool& /*Handled*/) {
}

void TTracemap::MD(TObject* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/, int /*X*/,
                   int /*Y*/) {}

void TTracemap::WHEEL(TObject* /*Sender*/, TShiftState /*Shift*/, const TPoint& /*MousePos*/,
                      bool& /*Handled*/) {}

void TTracemap::OPEN_URIClick(TObject* /*Sender*/) {}
