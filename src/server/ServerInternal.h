#pragma once
// Helpers shared inside the server layer.

#include <string>

#include "runtime/QVTypes.h"

struct _qv_HttpdClient;

// The Authorization and Accept-Language lines of one connection, built under the client's lock. basicCache
// keeps the Basic line for the request thread's reconnects. 0, or the status of the line that cannot be built.
QV_Status qv_httpd_auth_request_lines(_qv_HttpdClient *client, std::string *basicCache, std::string *authLine,
                                      std::string *languageLine);
