// The doubles, the server's answers and the fixture of the application tests.
#include "AppHarness.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "ConfigFixture.h"
#include "LoadRoutes.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "config/ConfigFile.h"
#include "config/ConfigFileXml.h"
#include "config/ConfigStream.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVGuiMessages.h"

namespace apptest {

// ---- calls ----

void Calls::add(const std::string &call) {
    // The lock covers the append because doubles add from worker threads while a test reads on the
    // GUI thread.
    std::lock_guard<std::mutex> guard(mutex_);
    calls_.push_back(call);
}

// Returns a copy taken under the lock, so a test can walk it while other threads go on adding.
std::vector<std::string> Calls::list() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return calls_;
}

// Only whole strings count: "scene StoreInputImage" does not match the recorded "scene
// StoreInputImage 3".
size_t Calls::count(const std::string &call) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<size_t>(std::count(calls_.begin(), calls_.end(), call));
}

// Walks from the newest entry back, so the order within the argument does not matter. With A, B,
// A, C recorded and {A, B} given, the answer is A.
std::string Calls::last_of(const std::vector<std::string> &calls) const {
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
        if (std::find(calls.begin(), calls.end(), *it) != calls.end()) return *it;
    return "";
}

void Calls::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    calls_.clear();
}

// Builds the same text that the doubles record for a command, the word, one space and the decimal
// id, so a test can compare the two directly.
std::string command(const char *who, UINT id) { return std::string(who) + " " + std::to_string(id); }

// ---- doubles ----

void RecordingBase::force(const std::string &call, bool answer) {
    std::lock_guard<std::mutex> guard(mutex_);
    // An existing entry is overwritten, so each call has at most one entry. Forcing "LoadPage" to
    // false and then to true leaves a single entry that says true.
    for (auto &entry : forced_)
        if (entry.first == call) {
            entry.second = answer;
            return;
        }
    forced_.emplace_back(call, answer);
}

void RecordingBase::unforce(const std::string &call) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Takes the entry out so that the page answers again; a call that was never forced changes
    // nothing.
    forced_.erase(std::remove_if(forced_.begin(), forced_.end(), [&](const auto &entry) { return entry.first == call; }),
                  forced_.end());
}

// Looks for a forced answer first and runs the page only when there is none. The caller has
// already noted the call, so a forced call shows up in the record although the page never saw it.
bool RecordingBase::answer(const std::string &call, const std::function<bool()> &page) {
    {
        // The lock ends with this block, before the page runs. The mutex is not recursive, so a
        // page that came back here through another contract call would otherwise deadlock.
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto &entry : forced_)
            if (entry.first == call) return entry.second;
    }
    return page();
}

// The entry is written before the base class does the work, here and in the other scene overrides.
// A test that waits for the entry therefore knows that the call arrived, not that it has finished.
void RecordingExtras<CSettingDlg>::StoreMultiInputImages(int firstSlot, int cellCount, int cellMask,
                                                         const QV_Image *picture) {
    calls_->add("scene StoreMultiInputImages " + std::to_string(firstSlot));
    CSettingDlg::StoreMultiInputImages(firstSlot, cellCount, cellMask, picture);
}

bool RecordingExtras<CSettingDlg>::StoreInputImage(int slot, QV_Image *picture) {
    calls_->add("scene StoreInputImage " + std::to_string(slot));
    return CSettingDlg::StoreInputImage(slot, picture);
}

void RecordingExtras<CSettingDlg>::DrawTamperImage(QV_Image *picture) {
    // The width goes into the entry so that a test can tell pictures of different sizes apart.
    calls_->add("scene DrawTamperImage " + std::to_string(qv_image_get_width(picture)));
    CSettingDlg::DrawTamperImage(picture);
}

void RecordingExtras<CSettingDlg>::ShowTamperMeasure(QV_CameraTamperMeasure *measure) {
    // The measure is dereferenced for its camera number before the page sees it, so it must not be
    // null.
    calls_->add("scene ShowTamperMeasure " + std::to_string(measure->cameraNum));
    CSettingDlg::ShowTamperMeasure(measure);
}

// CWnd and RecordingBase are unrelated bases that meet only in Recording, so the cast needs the
// run-time type; a static_cast would not compile. A null page gives null.
RecordingBase *recording(CWnd *page) { return dynamic_cast<RecordingBase *>(page); }

namespace {

// Sets the window's maker for the page kind of T. The lambda keeps the bare pointers to the record
// and the name, so both must outlive the window's use of it; record_pages passes string literals
// for the names.
template <class T>
void record(CKelvaraDlg &window, Calls *calls, const char *who) {
    window.SetPageMake(T::kKind, [calls, who](CAppPageContext *context) -> CAppPageDlg * {
        return new Recording<T>(calls, who, context);
    });
}

}  // namespace

// Has to run before the window is created, since it only sets the makers and builds no page
// itself. open_window calls it ahead of prepare_window, so a test's own maker for a kind replaces
// the one set here.
void record_pages(CKelvaraDlg &window, Calls *calls) {
    record<CVideoSetupDlg>(window, calls, "video");
    record<CSettingDlg>(window, calls, "scene");
    record<CCameraGroupDlg>(window, calls, "groups");
    record<CDlgMultiviewCalibration>(window, calls, "calibration");
    record<CSystemSetupDlg>(window, calls, "system");
}

// Only the low word, the command id, is recorded. The notification code in the high word is
// dropped, so different notifications of one control give the same entry.
BOOL FakeMainDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    calls_->add(command("main", LOWORD(wParam)));
    return CKelvaraDlg::OnCommand(wParam, lParam);
}

// ---- server answers ----

namespace {

constexpr const char *kNamespace = "http://www.sentrova.com/kelvara";

}  // namespace

// The id serves as stream id and channel id at once. The stream is added first, then the settings
// that refer to it, then the channel with its name, scene type and objects, and last the
// selection.
void add_camera(_qv_config *config, int id, const char *subnet, const char *namePrefix) {
    EXPECT_EQ(qv_config_add_videostream(config, 31, id, QV_CONFIG_UNCHANGED, "2024-05-06T07:01:00.000", 1), QV_OK);
    char address[32];
    std::snprintf(address, sizeof address, "%s.%d", subnet, id);
    qv_config_set_network_settings(config, id, 9, address, 80, 1, 1, "", "");
    EXPECT_EQ(qv_config_add_channel(config, id, id, QV_CONFIG_UNCHANGED, "2024-05-06T07:03:00.000", 1), QV_OK);
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", namePrefix, id);
    qv_config_set_camera_name(config, id, name);
    qv_config_set_scenetype(config, id, 3);
    qv_config_set_channel_product(config, id, 1);
    // Two people and two cars: the channel is complete.
    const QV_ConfigSceneObject objects[] = {{0, 10, 40, 20, 120, 0.0f, 0.0f},
                                            {0, 60, 90, 20, 120, 0.0f, 0.0f},
                                            {1, 100, 220, 60, 140, 0.0f, 0.0f},
                                            {1, 120, 260, 80, 160, 0.0f, 0.0f}};
    for (const QV_ConfigSceneObject &object : objects) qv_config_add_scene_object(config, id, &object);
    // Slots count from 0 and ids from 1, so camera 1 goes into slot 0; an id of 0 would ask for
    // slot -1.
    qv_config_set_selected_input(config, id - 1, id);
}

namespace {

// Makes a record with cameras 1 to streams and hands it over: the caller must release it with
// qv_config_finish. The shape function runs after the cameras and the event exist, so it can
// change or extend them.
_qv_config *camera_config(int streams, bool tamperEvent, const std::function<void(_qv_config *)> &shape = nullptr) {
    _qv_config *config = nullptr;
    EXPECT_EQ(qv_config_init(&config, QV_FALSE, QV_FALSE), QV_OK);
    for (int id = 1; id <= streams; ++id) add_camera(config, id);
    qv_config_selected_configured(config);
    // The event goes on channel 1, which exists only when there is at least one stream.
    if (tamperEvent && streams > 0) {
        EXPECT_EQ(config_fixture::add_event(config, 1, 0xcc, 0, 0), QV_OK);
    }
    if (shape) shape(config);
    // Cleared last, so that neither the making nor the shaping is served as a pending change.
    qv_config_clear_change_flags(config);
    return config;
}

}  // namespace

// The version and the options are put in as they are, without escaping, so they must already be
// valid XML text. With no options the serverOptions element stays, but empty.
std::string server_info_xml(const std::string &version, const std::vector<std::string> &options) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<serverInfo xmlns=\"" + std::string(kNamespace) +
                      "\" version=\"" + version + "\">\n  <serverOptions>\n";
    for (const std::string &option : options) xml += "    <serverOption>" + option + "</serverOption>\n";
    return xml + "  </serverOptions>\n</serverInfo>\n";
}

// The permissions belong to the single user "u", the same name that SetUp logs in with.
std::string permissions_xml(const std::vector<std::string> &permissions) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<userPermissions xmlns=\"" + std::string(kNamespace) +
                      "\">\n  <user>\n    <username>u</username>\n    <permissions>\n";
    for (const std::string &permission : permissions) xml += "      <permission>" + permission + "</permission>\n";
    return xml + "    </permissions>\n  </user>\n</userPermissions>\n";
}

// Offers two events, 17 and 204. The second is the 0xcc that camera_config adds for a tamper
// event, so a record with that event refers to a type the server declares. The counts are written
// by hand: numEvents, numUserEvents and numParameters must be changed together with the elements
// they count.
std::string supported_events_xml() {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<supportedEvents xmlns=\"") + kNamespace +
           "\" version=\"5.24\">\n"
           "  <lastUnused>220</lastUnused><numEvents>2</numEvents><numUserEvents>2</numUserEvents>\n"
           "  <events>\n"
           "    <event><type>17</type><name>Entree</name><fullName>Objet entre</fullName>"
           "<description>Entree</description><columnName>entered</columnName><hidden>no</hidden>"
           "<objectRequired>yes</objectRequired><autoAdd>no</autoAdd><category>1</category><zoneType>1</zoneType>"
           "<numZones>1</numZones><defaultSeverity>3</defaultSeverity><numParameters>0</numParameters>"
           "<numObjects>0</numObjects></event>\n"
           "    <event><type>204</type><name>Tamper</name><fullName>Camera tampered</fullName>"
           "<description>Tamper</description><columnName>tamper</columnName><hidden>no</hidden>"
           "<objectRequired>no</objectRequired><autoAdd>no</autoAdd><category>6</category><zoneType>0</zoneType>"
           "<numZones>0</numZones><defaultSeverity>3</defaultSeverity><numParameters>4</numParameters>"
           "<numObjects>0</numObjects><parameters>"
           "<parameter><description>Blur</description><defaultValue>50</defaultValue><minValue>-1</minValue><maxValue>100</maxValue></parameter>"
           "<parameter><description>Blind</description><defaultValue>50</defaultValue><minValue>-1</minValue><maxValue>100</maxValue></parameter>"
           "<parameter><description>Scene</description><defaultValue>50</defaultValue><minValue>-1</minValue><maxValue>100</maxValue></parameter>"
           "<parameter><description>Persistence</description><defaultValue>10</defaultValue><minValue>1</minValue><maxValue>60</maxValue></parameter>"
           "</parameters></event>\n"
           "  </events>\n"
           "  <userEvents><event><type>17</type></event><event><type>204</type></event></userEvents>\n"
           "</supportedEvents>\n";
}

// Extends the plain document with the boards and then the input options. With neither, the
// inputOptions element is left out altogether.
std::string server_info_xml(const ServerSetup &setup) {
    std::string xml = server_info_xml(setup.version, setup.options);
    if (setup.boards.empty() && setup.inputs.empty()) return xml;
    std::string inputs = "  <inputOptions>\n";
    for (const auto &[name, count] : setup.boards)
        inputs += "    <inputOption><type>framegrabber</type><name>" + name + "</name><numberInputs>" +
                  std::to_string(count) + "</numberInputs></inputOption>\n";
    for (const std::string &type : setup.inputs)
        inputs += "    <inputOption><type>" + type + "</type></inputOption>\n";
    inputs += "  </inputOptions>\n";
    // The block goes in front of the closing root tag, so it becomes the last child of serverInfo,
    // after serverOptions.
    return xml.insert(xml.rfind("</serverInfo>"), inputs);
}

// A fixture wins over everything else: with configFixture set, streams, tamperEvent and shape have
// no effect on the document.
std::string config_xml(const ServerSetup &setup) {
    if (!setup.configFixture.empty()) return qvtest::read_fixture(setup.configFixture);
    _qv_config *config = camera_config(setup.streams, setup.tamperEvent, setup.shape);
    QV_String out;
    qv_string_init_null(&out);
    EXPECT_EQ(qv_config_writeXml(config, &out, QV_FALSE, QV_FALSE), QV_OK);
    // The text is copied into a std::string before the QV_String that holds it is finished.
    std::string xml = qv_string_get_charptr_or_empty(&out);
    qv_string_finish(&out);
    qv_config_finish(&config);
    return xml;
}

// The same steps for tests without a setup: no shape function and no fixture.
std::string config_xml(int streams, bool tamperEvent) {
    _qv_config *config = camera_config(streams, tamperEvent);
    QV_String out;
    qv_string_init_null(&out);
    EXPECT_EQ(qv_config_writeXml(config, &out, QV_FALSE, QV_FALSE), QV_OK);
    std::string xml = qv_string_get_charptr_or_empty(&out);
    qv_string_finish(&out);
    qv_config_finish(&config);
    return xml;
}

// Writes the keyword form of the record, escapes it and wraps it in one element. Only the number
// of streams can be chosen; the record has no tamper event and no shaping.
std::string keyword_config_xml(int streams) {
    _qv_config *config = camera_config(streams, false);
    QV_String out;
    qv_string_init_null(&out);
    EXPECT_EQ(qv_config_write_nonxml(config, nullptr, &out, -1, nullptr, nullptr, QV_FALSE), QV_OK);
    std::string text = qv_string_get_charptr_or_empty(&out);
    qv_string_finish(&out);
    qv_config_finish(&config);
    // Six bytes per character leave room for entities as long as &quot;, plus one for the
    // terminator: 100 characters get 601 bytes. The zero fill makes the result an empty string
    // when there is no text and the escaping is skipped.
    std::vector<char> escaped(text.size() * 6 + 1, '\0');
    if (!text.empty()) qv_xml_escape(escaped.size(), escaped.data(), text.c_str(), 0);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<configuration>" + std::string(escaped.data()) +
           "</configuration>\r\n";
}

qvtest::HttpReply jpeg_reply() {
    qvtest::HttpReply reply = qvtest::HttpReply::fixture("jpeg/grey_40x30.jpg");
    reply.contentType = "image/jpeg";
    return reply;
}

// ---- fixture ----

void AppTest::SetUp() {
    // The log capture and the scripted boxes come before the application, so that whatever it logs
    // or shows from its construction on is caught, and a message box is answered with OK instead
    // of waiting for a user.
    log = std::make_unique<LogCapture>();
    boxes = std::make_unique<UiScriptedBoxes>(IDOK);
    app = std::make_unique<CKelvaraApp>();
    app->m_strHost = "127.0.0.1";
    app->m_nPort = server.port();
    app->m_strUser = "u";
    app->m_strPassword = "p";
    app->InitApp();
}

void AppTest::TearDown() {
    // The window goes first, because close_window still writes to the application object.
    close_window();
    if (HasFailure()) {
        // The end of the application's log, to tell why.
        std::vector<std::string> lines = log->lines();
        size_t from = lines.size() > 120 ? lines.size() - 120 : 0;
        for (size_t i = from; i < lines.size(); ++i) std::fprintf(stderr, "log: %s\n", lines[i].c_str());
        for (const std::string &text : box_texts()) std::fprintf(stderr, "box: %s\n", text.c_str());
    }
    // Reverse order of SetUp: the application may still log or show a box while it is destroyed,
    // so the capture and the boxes must outlast it.
    app.reset();
    boxes.reset();
    log.reset();
}

// The namespace must be spelled out, because the member's own name hides the free function inside
// the class.
void AppTest::route_load(const ServerSetup &setup) { apptest::route_load(server, setup); }

// Builds the answers of a load and hands them to the server together. The version must begin with
// a number, since std::stoi throws otherwise; it reads "5.24" as 5 and "1.9" as 1, and only the
// latter gets the keyword text.
void route_load(qvtest::TestServer &server, const ServerSetup &setup) {
    qvtest::LoadDocuments documents;
    documents.permissions = permissions_xml(setup.permissions);
    documents.serverInfo = server_info_xml(setup);
    documents.supportedZones = qvtest::read_fixture("server/supported_zones_5_24.xml");
    documents.supportedEvents = supported_events_xml();
    documents.databaseProperties = qvtest::read_fixture("server/database_properties.xml");
    documents.dvrAdminInfo = qvtest::read_fixture("server/halden_admin_info.xml");
    documents.videoConfig = config_xml(setup);
    // Only servers below 2.0 are asked for the keyword text (which cannot carry 64 selected channels).
    if (std::stoi(setup.version) < 2) documents.keywordConfig = keyword_config_xml(setup.streams);
    documents.productInfo = qvtest::read_fixture("server/product_info.xml");
    // A map list without maps: the root element closes itself.
    documents.mapList = std::string("<?xml version=\"1.0\"?><MapList xmlns=\"") + kNamespace + "\"/>";
    documents.picture = jpeg_reply();
    qvtest::route_load_documents(server, documents);
}

// Without connect the password is emptied, which leaves the login data incomplete. The pages'
// makers and the application's pointers to the window are set before Create, because a load can
// start from there.
void AppTest::open_window(bool connect) {
    if (!connect) app->m_strPassword.Empty();
    main = new FakeMainDlg(app.get(), &calls);
    record_pages(*main, &calls);
    // Runs after record_pages, so a maker that the test sets is the one that stays.
    if (prepare_window) prepare_window(*main);
    app->m_pMainDlg = main;
    app->m_pMainWnd = main;
    app->m_bDlgShown = true;
    // Without the login data the login dialog opens: it is cancelled.
    UiScriptedDialogs cancel([](CDialog &dialog) { dialog.EndDialog(IDCANCEL); });
    // A failed ASSERT leaves this method but not the calling test. The window pointer stays set,
    // so close_window can still clean up.
    ASSERT_TRUE(main->Create(IDD_KELVARA_DIALOG, nullptr));
}

void AppTest::close_window() {
    // Lets a test close the window itself, with TearDown calling this once more.
    if (main == nullptr) return;
    // Must come before the delete: during the base destructors the overrides of the derived
    // classes can no longer be reached.
    main->DestroyWindow();
    delete main;
    main = nullptr;
    // The application outlives the window here, so its pointers must not go on pointing at the
    // deleted object.
    app->m_pMainDlg = nullptr;
    app->m_pMainWnd = nullptr;
}

bool AppTest::pump_until(const std::function<bool()> &done, int timeoutMs) { return UiPumpUntil(done, timeoutMs); }

// Counts the loads by the video page's LoadPage entries, so clearing the calls sets the number
// back to 0.
int AppTest::loads() const { return static_cast<int>(calls.count("video LoadPage")); }

// The count is a total since the last clear, not a number of further loads: after a first load,
// wait for 2 to see the second. The loading flag must also have dropped, as a page can be called
// while the load is still running.
bool AppTest::wait_loads(int count, int timeoutMs) {
    return pump_until([&] { return loads() >= count && !app->m_bLoading.load(); }, timeoutMs);
}

std::vector<std::string> AppTest::box_texts() const {
    std::vector<std::string> texts;
    for (const UiMessageBoxCall &call : boxes->Calls()) texts.emplace_back(call.text.GetString());
    return texts;
}

// Counts boxes, not occurrences: a box that holds the text twice counts once. An empty text
// matches every box.
size_t AppTest::boxes_with(const std::string &text) const {
    size_t count = 0;
    for (const std::string &box : box_texts())
        if (box.find(text) != std::string::npos) ++count;
    return count;
}

// A code without a text gives an empty string, since std::string cannot be made from null.
std::string AppTest::catalogue(const char *code) const {
    const char *text = qv_get_gui_text_by_code(qv_gui_get_lang(), code, 0);
    return text != nullptr ? text : "";
}

std::string AppTest::catalogue_prefix(const char *code) const {
    std::string text = catalogue(code);
    // "Camera %d lost" gives "Camera ". Without a percent sign find returns npos and the whole
    // text is kept.
    return text.substr(0, text.find('%'));
}

}  // namespace apptest
