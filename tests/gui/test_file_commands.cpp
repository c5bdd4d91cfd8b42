// The configuration file commands: open with its questions, files that cannot be read, save and save
// as (sealed XML, written in one step), the keyword format, import into the record and the next send.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AppHarness.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigFile.h"
#include "config/ConfigFileXml.h"
#include "config/ConfigStream.h"

namespace fs = std::filesystem;

namespace {

using apptest::AppTest;
using apptest::command;
using apptest::ServerSetup;

// Reads in binary, so the bytes come back exactly as written. A path that cannot be opened gives
// an empty string rather than an exception, so a missing file shows up as a failed comparison in
// the test.
std::string read_file(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// The whole record as XML without its seal.
std::string record_xml(_qv_config *config) {
    // The text is copied into a std::string before qv_string_finish, since the pointer belongs to
    // out. Leaving the seal off lets two records be compared by content alone.
    QV_String out;
    qv_string_init_null(&out);
    EXPECT_EQ(qv_config_writeXml(config, &out, QV_FALSE, QV_FALSE), QV_OK);
    std::string xml = qv_string_get_charptr_or_empty(&out);
    qv_string_finish(&out);
    return xml;
}

// A record of network cameras with these names.
_qv_config *cameras(const std::vector<std::string> &names) {
    // The caller owns the record and must end it with qv_config_finish.
    _qv_config *config = nullptr;
    EXPECT_EQ(qv_config_init(&config, QV_FALSE, QV_FALSE), QV_OK);
    int id = 1;
    for (const std::string &name : names) {
        EXPECT_EQ(qv_config_add_videostream(config, 31, id, QV_CONFIG_UNCHANGED, "2024-05-06T07:01:00.000", 1), QV_OK);
        qv_config_set_network_settings(config, id, 9, ("10.9.0." + std::to_string(id)).c_str(), 80, 1, 1, "", "");
        EXPECT_EQ(qv_config_add_channel(config, id, id, QV_CONFIG_UNCHANGED, "2024-05-06T07:03:00.000", 1), QV_OK);
        qv_config_set_camera_name(config, id, name.c_str());
        qv_config_set_selected_input(config, id - 1, id);
        ++id;
    }
    // The record was built through the same setters that edits use, so the flags are cleared to
    // hand it out without pending changes.
    qv_config_clear_change_flags(config);
    return config;
}

// Fixture with an empty recent-file list and a folder of its own for each test. Both are cleared
// again in TearDown, because the checks on recent entry 0 and on leftover temporary files count on
// a clean start.
class FileCommands : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        app->LoadStdProfileSettings(5);
        // Later entries move up after each removal, so removing index 0 five times empties a list
        // of five. The count has to match the size given to LoadStdProfileSettings.
        for (int i = 0; i < 5; ++i) app->m_pRecentFileList->Remove(0);
        const char *data = std::getenv("XDG_DATA_HOME");
        // The folder goes beside the data folder, not in it: /t/run/data gives
        // /t/run/configurations. Without XDG_DATA_HOME it goes under the system's temporary
        // folder.
        dir_ = (data != nullptr ? fs::path(data).parent_path() : fs::temp_directory_path()) / "configurations";
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp stopped early, so app and the list may still be
        // null. The list is emptied before the base teardown, after which app is no longer
        // touched.
        if (app != nullptr && app->m_pRecentFileList != nullptr)
            for (int i = 0; i < 5; ++i) app->m_pRecentFileList->Remove(0);
        AppTest::TearDown();
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Connects and loads a configuration from the test server, then forgets the boxes and page
    // calls of that load, so a test's later checks see only what its own commands caused.
    void load(const char *version, std::vector<std::string> options = {}, int streams = 2) {
        ServerSetup setup;
        setup.version = version;
        setup.options = std::move(options);
        setup.streams = streams;
        route_load(setup);
        open_window();
        ASSERT_TRUE(wait_loads(1));
        pump_for(100);
        boxes->Clear();
        calls.clear();
    }
    fs::path file(const std::string &name) const { return dir_ / name; }
    // A sealed file of these cameras.
    fs::path sealed(const std::string &name, const std::vector<std::string> &names) {
        // The record is needed only for the writing and is finished here; the caller gets just the
        // path.
        _qv_config *config = cameras(names);
        fs::path path = file(name);
        EXPECT_EQ(qv_config_write_file(config, path.c_str()), QV_OK);
        qv_config_finish(&config);
        return path;
    }
    std::string camera_name(int id) { return qv_config_get_camera_name(app->GetConfig(), id); }

    fs::path dir_;
};

TEST_F(FileCommands, OpenNeedsAConnection) {
    open_window(false);
    // Set to true beforehand to show that a refused open leaves the flag alone. A file that cannot
    // be read, by contrast, turns it false.
    main->SetConfigFileOpen(true);
    fs::path path = sealed("a.xml", {"Hall"});
    EXPECT_FALSE(app->OpenConfigFile(path.c_str()));
    EXPECT_EQ(box_texts(), std::vector<std::string>{catalogue("KTRGU0092")});
    EXPECT_TRUE(main->IsConfigFileOpen());
    EXPECT_FALSE(calls.has("video LoadPage"));
}

// One situation and the box it should bring: the server's version, whether it is processing, how
// many pictures the load has. The type is compared only when code is set.
struct QuestionCase {
    const char *name;
    const char *version;
    bool processing;
    int streams;
    const char *code;  // the question, null for none
    UINT type;
};

// GoogleTest prints the parameter through this operator, so a failure shows the case name instead
// of raw bytes.
std::ostream &operator<<(std::ostream &out, const QuestionCase &c) { return out << c.name; }

class OpenQuestions : public FileCommands, public ::testing::WithParamInterface<QuestionCase> {};

// A configuration the server processes, or one on the pages, is replaced only after a question;
// Cancel keeps record and pages, OK opens.
TEST_P(OpenQuestions, AskBeforeReplacing) {
    const QuestionCase &c = GetParam();
    load(c.version, {}, c.streams);
    if (c.processing) app->SetProcessingStatus("traitement", 4);
    // Three cameras, while the load brings two at most, so a camera 3 named "Quai 3" can only come
    // from the file.
    fs::path path = sealed("quai.xml", {"Quai 1", "Quai 2", "Quai 3"});
    // Pointer and content are both kept: the pointer shows that the record was not swapped, the
    // XML that it was not edited in place.
    _qv_config *before = app->GetConfig();
    const std::string beforeXml = record_xml(before);
    if (c.code != nullptr) {
        // The answer must be set before the call, as the box is answered while OpenConfigFile
        // runs.
        boxes->Answer(IDCANCEL);
        EXPECT_FALSE(app->OpenConfigFile(path.c_str()));
        ASSERT_EQ(box_texts(), std::vector<std::string>{catalogue(c.code)});
        EXPECT_EQ(boxes->Calls()[0].type, c.type);
        EXPECT_EQ(app->GetConfig(), before);
        EXPECT_EQ(record_xml(app->GetConfig()), beforeXml);
        EXPECT_FALSE(calls.has("video LoadPage"));
        EXPECT_FALSE(calls.has("video ResetPage"));
        EXPECT_FALSE(main->IsConfigFileOpen());
        // Drops the cancelled question, so that the count after the second open covers that open
        // alone.
        boxes->Clear();
    }
    boxes->Answer(IDOK);
    EXPECT_TRUE(app->OpenConfigFile(path.c_str()));
    EXPECT_EQ(box_texts().size(), c.code != nullptr ? 1u : 0u);
    EXPECT_EQ(camera_name(3), "Quai 3");
    EXPECT_TRUE(main->IsConfigFileOpen());
    EXPECT_TRUE(app->m_bSendWholeConfig);
    EXPECT_TRUE(calls.has("video LoadPage"));
    // This command reaches the page through the message loop, so it has to be pumped for, unlike
    // the LoadPage call, which is there as soon as the open returns.
    ASSERT_TRUE(pump_until([&] { return calls.has(command("video", ID_CONFIG_FILE_LOADED)); }));
    CString title;
    main->GetWindowText(title);
    EXPECT_EQ(std::string(title.GetString()), "quai.xml - " + catalogue("KTRGU003e"));
    CString recent;
    app->GetRecentFile(recent, 0);
    EXPECT_STREQ(recent, path.c_str());
}

// The processing cases have two pictures as well, yet expect a single box: the question about
// processing takes the place of the one about pictures. Its text and icon differ between 5.0 and
// 4.12. With no picture and no processing, nothing is asked. The names use underscores because
// GoogleTest allows no dots in them.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenQuestions,
    ::testing::Values(QuestionCase{"processing_5_0", "5.0", true, 2, "KTRGU009d", MB_OKCANCEL | MB_ICONEXCLAMATION},
                      QuestionCase{"processing_4_12", "4.12", true, 2, "KTRGU009b", MB_OKCANCEL},
                      QuestionCase{"pictures_on_the_pages", "5.24", false, 2, "KTRGU009c", MB_OKCANCEL},
                      QuestionCase{"no_picture_answered", "5.24", false, 0, nullptr, 0}),
    [](const ::testing::TestParamInfo<QuestionCase> &info) { return std::string(info.param.name); });

// A file that cannot be read shows the reader's message (the path where the message names it) and
// keeps the record and the pages; the file-open flag goes false.
TEST_F(FileCommands, UnreadableFilesKeepRecordAndPages) {
    load("5.24");
    fs::path tampered = sealed("tampered.xml", {"Dock"});
    {
        std::string text = read_file(tampered);
        size_t at = text.find("Dock");
        ASSERT_NE(at, std::string::npos);
        // One letter changes and the length stays, so the XML is still well formed and only the
        // seal no longer fits.
        text.replace(at, 4, "Dick");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it is opened below.
        std::ofstream(tampered, std::ios::binary | std::ios::trunc) << text;
    }
    fs::path garbage = file("garbage.xml");
    // The elements are never closed, so the parser reaches the end of the file too early.
    std::ofstream(garbage) << "<?xml version=\"1.0\"?><VideoConfig version=\"5.24\"><videoStreams>";
    fs::create_directories(file("folder.xml"));
    const struct {
        fs::path path;
        const char *code;
        // Whether the message must hold the path; checked both ways, so a path in the message for
        // the tampered file fails too.
        bool named;
    } cases[] = {{file("missing.xml"), "KTRGU000f", true},
                 {file("folder.xml"), "KTRGU000f", true},
                 {tampered, "KTRGU0011", false},
                 {garbage, "KTRGU0014", true}};
    _qv_config *before = app->GetConfig();
    const std::string beforeXml = record_xml(before);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.string());
        boxes->Clear();
        calls.clear();
        // Set again in each round, otherwise the false left by the previous file would satisfy the
        // check at the end.
        main->SetConfigFileOpen(true);
        boxes->Answer(IDOK);  // the question of the pictures on the pages
        EXPECT_FALSE(app->OpenConfigFile(c.path.c_str()));
        // The first box is the question, asked even for a path that does not exist; the second is
        // the reader's message.
        ASSERT_EQ(box_texts().size(), 2u);
        const std::string shown = box_texts()[1];
        if (c.code != nullptr) {
            EXPECT_EQ(shown.rfind(catalogue_prefix(c.code), 0), 0u) << shown;
        }
        EXPECT_EQ(shown.find(c.path.string()) != std::string::npos, c.named) << shown;
        EXPECT_EQ(app->GetConfig(), before);
        EXPECT_EQ(record_xml(app->GetConfig()), beforeXml);
        EXPECT_FALSE(calls.has("video LoadPage"));
        EXPECT_FALSE(calls.has("video ResetPage"));
        EXPECT_FALSE(main->IsConfigFileOpen());
    }
}

TEST_F(FileCommands, SavedFileOpensToTheSameRecord) {
    load("5.24");
    ASSERT_EQ(qv_config_set_camera_name(app->GetConfig(), 2, "Entrée nord"), QV_OK);
    // Taken before the save and without the seal, to be compared with the record after reopening.
    const std::string saved = record_xml(app->GetConfig());
    fs::path path = file("site.xml");
    ASSERT_TRUE(app->SaveConfigFile(path.c_str()));
    // Only the owner may read or write the saved file (mode 0600).
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const std::string text = read_file(path);
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("MDC"), std::string::npos);
    CString recent;
    app->GetRecentFile(recent, 0);
    EXPECT_STREQ(recent, path.c_str());

    // Changes the record after the save, so the match below can only come from reading the file
    // back.
    ASSERT_EQ(qv_config_set_camera_name(app->GetConfig(), 2, "changed"), QV_OK);
    boxes->Answer(IDOK);
    ASSERT_TRUE(app->OpenConfigFile(path.c_str()));
    EXPECT_EQ(record_xml(app->GetConfig()), saved);
    EXPECT_EQ(camera_name(2), "Entrée nord");
    // The temporary file written beside the target has ".tmp-" in its name; none may remain after
    // a save.
    for (const auto &entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST_F(FileCommands, SaveAsksForANameUntilAFileIsOpen) {
    load("5.24");
    int dialogs = 0;
    fs::path path = file("menu.xml");
    // Stands in for the user in the file dialog: checks how it was set up, picks the path and
    // confirms. It counts its calls, which shows whether Save asked for a name.
    UiFileDialogHook previous = UiSetFileDialogHook([&](CFileDialog &dialog) -> INT_PTR {
        ++dialogs;
        EXPECT_FALSE(dialog.IsOpenDialog());
        EXPECT_TRUE(dialog.GetFlags() & OFN_OVERWRITEPROMPT);
        EXPECT_TRUE(dialog.GetFilter().IsEmpty());
        dialog.SetPathName(path.c_str());
        return IDOK;
    });
    main->SendMessage(WM_COMMAND, ID_FILE_SAVE, 0);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(main->IsConfigFileOpen());
    EXPECT_TRUE(calls.has("video StorePage"));
    ASSERT_TRUE(fs::exists(path));
    // Now Save writes the most recent file without asking.
    ASSERT_EQ(qv_config_set_camera_name(app->GetConfig(), 1, "Parking"), QV_OK);
    // SendMessage returns only after the command was handled, so the count and the file can be
    // checked at once.
    main->SendMessage(WM_COMMAND, ID_FILE_SAVE, 0);
    EXPECT_EQ(dialogs, 1);
    EXPECT_NE(read_file(path).find("Parking"), std::string::npos);
    // The hook refers to dialogs and path, which end with this test, so it must not stay
    // installed.
    UiSetFileDialogHook(previous);
}

TEST_F(FileCommands, KeywordFileOpensAndSavesAsXml) {
    load("5.24");
    _qv_config *config = cameras({"Ancienne 1", "Ancienne 2"});
    QV_String keywords;
    qv_string_init_null(&keywords);
    ASSERT_EQ(qv_config_write_nonxml(config, nullptr, &keywords, -1, nullptr, nullptr, QV_FALSE), QV_OK);
    fs::path old = file("ancienne.cfg");
    std::ofstream(old, std::ios::binary) << qv_string_get_charptr_or_empty(&keywords);
    qv_string_finish(&keywords);
    qv_config_finish(&config);
    // Makes sure the input really is not XML; otherwise the test would say nothing about the
    // keyword format.
    ASSERT_NE(read_file(old).rfind("<?xml", 0), 0u);

    boxes->Answer(IDOK);
    ASSERT_TRUE(app->OpenConfigFile(old.c_str())) << (box_texts().empty() ? "" : box_texts().back());
    EXPECT_EQ(camera_name(2), "Ancienne 2");
    fs::path saved = file("ancienne.xml");
    ASSERT_TRUE(app->SaveConfigFile(saved.c_str()));
    const std::string text = read_file(saved);
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("MDC"), std::string::npos);
    EXPECT_NE(text.find("Ancienne 2"), std::string::npos);
}

// A write that fails half way keeps the old file whole (the new one is written beside it first).
TEST_F(FileCommands, FailedSaveKeepsTheOldFile) {
    load("5.24");
    fs::path path = file("kept.xml");
    std::ofstream(path) << "the old configuration";
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error that the save can report.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges.
    struct rlimit small = before;
    // 64 bytes let the write begin and then fail part way. The old file, at 21 bytes, is below the
    // limit.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool saved = app->SaveConfigFile(path.c_str());
    // The limit covers the whole process, so it is lifted before the checks, which may write
    // output themselves. The signal handling comes back after it, so that no write in between can
    // end the process.
    setrlimit(RLIMIT_FSIZE, &before);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(saved);
    EXPECT_EQ(read_file(path), "the old configuration");
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0], catalogue_prefix("KTRGU0093") + path.string());
    for (const auto &entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    // SetUp emptied the list, so an entry here could only come from the failed save.
    CString recent;
    app->GetRecentFile(recent, 0);
    EXPECT_TRUE(recent.IsEmpty());
}

// Imported cameras join the record marked as new and go out with the next changes-only send.
TEST_F(FileCommands, ImportedCamerasGoOutInTheNextSend) {
    load("5.24", {"SINGLE_CHANNEL_START_STOP"});
    // Precondition of the test: with this server option the next send carries changes only.
    ASSERT_FALSE(app->m_bSendWholeConfig);
    fs::path path = sealed("import.xml", {"Quai 1", "Quai 2"});
    main->SwitchToSettingDlg();
    ASSERT_EQ(app->ImportConfigFile(path.c_str()), QV_OK);
    // Two loaded plus two imported. The file's cameras have ids 1 and 2 like the loaded ones, so a
    // total of 4 shows they were added and did not replace them.
    EXPECT_EQ(qv_config_get_num_videostream(app->GetConfig()), 4);
    EXPECT_TRUE(calls.has("video LoadPage"));
    EXPECT_TRUE(calls.has("video ReleasePage"));
    EXPECT_EQ(main->GetShownKind(), QV_PAGE_VIDEO_SETUP);
    // Unlike opening a file, which switches to sending the whole configuration, an import leaves
    // the changes-only mode on.
    EXPECT_FALSE(app->m_bSendWholeConfig);

    server.route("/changeVideoConfig.xml", qvtest::HttpReply::commandStatus(200, "OK", 0, "", ""));
    ASSERT_TRUE(app->SendConfiguration());
    auto sent = server.requests("/changeVideoConfig.xml");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].body.find("Quai 1"), std::string::npos);
    EXPECT_NE(sent[0].body.find("Quai 2"), std::string::npos);
    // "Camera 1" came with the load and was not edited, so it has no place in a changes-only body.
    EXPECT_EQ(sent[0].body.find("Camera 1"), std::string::npos);
    EXPECT_EQ(server.requestCount("/setVideoConfig.xml"), 0u);

    // A file that cannot be read changes nothing and says why.
    boxes->Clear();
    EXPECT_NE(app->ImportConfigFile(file("none.xml").c_str()), QV_OK);
    // One box only: an import that fails shows its reason without a question first, where opening
    // a file shows two.
    EXPECT_EQ(box_texts().size(), 1u);
}

}  // namespace
