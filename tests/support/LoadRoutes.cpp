// The routes of a whole load.
#include "LoadRoutes.h"

namespace qvtest {

// Fills a TestServer with the fixed answers of a load, one route per document. Every route except
// the negotiation passes through guarded, which stamps the documents' authorization demand on it;
// the negotiation stays open because a client reads there which logins it may use.
Route guarded(const LoadDocuments &documents, Route route) {
    route.auth = documents.auth;
    return route;
}

void route_load_documents(TestServer &server, const LoadDocuments &documents) {
    auto xml = [&](const std::string &body) { return guarded(documents, Route::reply(HttpReply::xml(body))); };
    server.route("/getAuthTypes.xml", HttpReply::authTypes(documents.authTypes, documents.languages));
    server.route("/userPermissions.xml", xml(documents.permissions));
    server.route("/getServerInfo.xml", xml(documents.serverInfo));
    server.route("/getSupportedZones.xml", xml(documents.supportedZones));
    server.route("/getSupportedEvents.xml", xml(documents.supportedEvents));
    server.route("/getDatabaseProperties.xml", xml(documents.databaseProperties));
    server.route("/getHaldenAdminInfo.xml", xml(documents.dvrAdminInfo));
    server.route("/getVideoConfig.xml", xml(documents.videoConfig));
    // Without this route the request falls to the server's default route, a 404 unless the test
    // has set another.
    if (!documents.keywordConfig.empty()) server.route("/getConfiguration.xml", xml(documents.keywordConfig));
    server.route("/getProductInfo.xml", xml(documents.productInfo));
    server.route("/getMapList.xml", xml(documents.mapList));
    // Routed without a query, so one picture answers whatever query follows the path.
    server.route("/getImage.xml", guarded(documents, Route::reply(documents.picture)));
    server.route("/streamResults.xml", guarded(documents, Route::streaming(documents.statusStream)));
}

}  // namespace qvtest
