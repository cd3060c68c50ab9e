// The geolocation sequence: one NetGeo request per hop table row, through the browser.
#include "app/Tracemap.h"

void TTracemap::GETCORD(TObject* /*Sender*/) {}

void TTracemap::CppWebBrowser1ProgressChange(TObject* /*Sender*/, int /*Progress*/,
                                             int /*ProgressMax*/) {}
