// Route search: Start, Enter in the host field, the poll timer and Stop.
#include "app/Tracemap.h"

void TTracemap::STARTROUTE(TObject* /*Sender*/) {}

void TTracemap::IPV4KeyPress(TObject* /*Sender*/, char& /*Key*/) {}

void TTracemap::Timer1Timer(TObject* /*Sender*/) {}

void TTracemap::STOPBClick(TObject* /*Sender*/) {}
