#pragma once
// The routes of a whole load from one set of documents: the negotiation, the permissions, the server
// information, the supported zones and events, the database and DVR settings, the configuration (as
// XML, and as keyword text for the older servers), the product information, the map list, one picture
// for every camera and the status stream. The application tests and the demo server route with it.

#include <string>
#include <vector>

#include "TestServer.h"

namespace qvtest {

struct LoadDocuments {
    std::vector<std::string> authTypes = {"Basic"};
    std::vector<std::string> languages = {"fr-FR"};
    Auth auth = Auth::None;  // what every route but the negotiation demands
    std::string permissions;
    std::string serverInfo;
    std::string supportedZones;
    std::string supportedEvents;
    std::string databaseProperties;
    std::string dvrAdminInfo;
    std::string videoConfig;
    std::string keywordConfig;  // the answer of "/getConfiguration.xml" (not routed when empty)
    std::string productInfo;
    std::string mapList;
    HttpReply picture;
    std::vector<HttpReply> statusStream;  // sent first on every status stream
};

void route_load_documents(TestServer &server, const LoadDocuments &documents);
// A route's reply with the documents' authorization demand.
Route guarded(const LoadDocuments &documents, Route route);

}  // namespace qvtest
