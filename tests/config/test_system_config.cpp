// The system configuration record: defaults, copy, setters, the profile store and password hygiene.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "LogCapture.h"
#include "config/SystemConfig.h"
#include "runtime/QVProfile.h"

namespace {

// Owns one record for a test: init fills rec, and the destructor hands it to finish even when an
// ASSERT ends the test early. Init is checked with EXPECT because gtest's ASSERT macros return
// from the function and cannot be used in a constructor. Copying is deleted, since two holders of
// one pointer would finish the record twice.
struct SystemConfigHolder {
    _qv_system_config *rec = nullptr;
    SystemConfigHolder() { EXPECT_EQ(qv_system_config_init(&rec), QV_OK); }
    ~SystemConfigHolder() {
        // Finish answers a null record with QV_BAD_PARAMETER, so the call is skipped if init left
        // rec null.
        if (rec != nullptr) qv_system_config_finish(&rec);
    }
    SystemConfigHolder(const SystemConfigHolder &) = delete;
    SystemConfigHolder &operator=(const SystemConfigHolder &) = delete;
    operator _qv_system_config *() const { return rec; }
};

// A private profile file for this process, named before the first profile call.
const std::filesystem::path &profile_folder() {
    // Built on the first call and then kept, so later calls in the process get the same path. With
    // process id 1234 the name is qv_sysconfig_test_1234, which keeps test processes that run side
    // by side apart.
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qv_sysconfig_test_" + std::to_string(getpid()));
    return folder;
}

// Points the profile store at a fresh file for one test. The folder is emptied and made first, so
// that no value from an earlier test can satisfy a load. The destructor removes the folder but
// leaves the variable and the root set, so a test that uses the store makes its own ProfileFile.
class ProfileFile {
public:
    explicit ProfileFile(const char *root) {
        std::filesystem::remove_all(profile_folder());
        std::filesystem::create_directories(profile_folder());
        path_ = (profile_folder() / "profile.ini").string();
        setenv(QV_PROFILE_FILE_VARIABLE, path_.c_str(), 1);
        qv_profile_set_root(root);
    }
    ~ProfileFile() {
        std::error_code ignored;
        // The error_code overload does not throw on a failed removal; an exception leaving a
        // destructor would end the program.
        std::filesystem::remove_all(profile_folder(), ignored);
    }
    // Reads the file anew on each call. A file that cannot be opened gives an empty string, so a
    // check that some text is absent proves little without a check that other text is present.
    std::string contents() const {
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string path_;
};

}  // namespace

TEST(SystemConfig, Defaults) {
    SystemConfigHolder rec;
    EXPECT_STREQ(qv_system_config_get_db_name(rec), "Kelvara44");
    EXPECT_STREQ(qv_system_config_get_db_user(rec), "SentrovaInternal");
    ASSERT_NE(qv_system_config_get_db_password(rec), nullptr);
    EXPECT_GT(strlen(qv_system_config_get_db_password(rec)), 0u);  // the build setting's value
    EXPECT_STREQ(qv_system_config_get_db_hostname(rec), "localhost");
    EXPECT_EQ(qv_system_config_get_db_port(rec), 3306);
    EXPECT_EQ(qv_system_config_get_db_max_size_in_days(rec), 60);
    EXPECT_EQ(qv_system_config_get_db_min_free_space(rec), 10000);
    EXPECT_EQ(qv_system_config_get_db_maintenance_time(rec), 0);
    EXPECT_STREQ(qv_system_config_get_dvr_admin_hostname(rec), "127.0.0.1");
    EXPECT_EQ(qv_system_config_get_dvr_admin_port(rec), 4000);
    EXPECT_STREQ(qv_system_config_get_dvr_admin_user(rec), "Administrator");
    EXPECT_STREQ(qv_system_config_get_dvr_admin_password(rec), "");

    LogCapture log;
    EXPECT_EQ(qv_system_config_init(nullptr), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("ppSysConfig is NULL"));
    // The address is valid here but the record behind it is null, so the message names pSysConfig,
    // where init above names ppSysConfig.
    _qv_system_config *none = nullptr;
    EXPECT_EQ(qv_system_config_finish(&none), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("pSysConfig is NULL"));
}

// The values differ from the defaults, so a field missed by the copy would show: dst would still
// report port 3306 instead of 3307.
TEST(SystemConfig, SettersAndCopy) {
    SystemConfigHolder src, dst;
    ASSERT_EQ(qv_system_config_set_db_user(src, "dbuser"), QV_OK);
    ASSERT_EQ(qv_system_config_set_db_password(src, "db-pass-42"), QV_OK);
    ASSERT_EQ(qv_system_config_set_db_hostname(src, "db.example"), QV_OK);
    ASSERT_EQ(qv_system_config_set_db_port(src, 3307), QV_OK);
    ASSERT_EQ(qv_system_config_set_db_max_size_in_days(src, 30), QV_OK);
    ASSERT_EQ(qv_system_config_set_db_min_free_space(src, 5000), QV_OK);
    ASSERT_EQ(qv_system_config_set_db_maintenance_time(src, 3), QV_OK);
    ASSERT_EQ(qv_system_config_set_dvr_admin_hostname(src, "10.0.0.9"), QV_OK);
    ASSERT_EQ(qv_system_config_set_dvr_admin_port(src, 4100), QV_OK);
    ASSERT_EQ(qv_system_config_set_dvr_admin_user(src, "admin2"), QV_OK);
    ASSERT_EQ(qv_system_config_set_dvr_admin_password(src, "dvr-pass-7"), QV_OK);

    ASSERT_EQ(qv_system_config_copy(dst, src), QV_OK);
    EXPECT_STREQ(qv_system_config_get_db_name(dst), "Kelvara44");
    EXPECT_STREQ(qv_system_config_get_db_user(dst), "dbuser");
    EXPECT_STREQ(qv_system_config_get_db_password(dst), "db-pass-42");
    EXPECT_STREQ(qv_system_config_get_db_hostname(dst), "db.example");
    EXPECT_EQ(qv_system_config_get_db_port(dst), 3307);
    EXPECT_EQ(qv_system_config_get_db_max_size_in_days(dst), 30);
    EXPECT_EQ(qv_system_config_get_db_min_free_space(dst), 5000);
    EXPECT_EQ(qv_system_config_get_db_maintenance_time(dst), 3);
    EXPECT_STREQ(qv_system_config_get_dvr_admin_hostname(dst), "10.0.0.9");
    EXPECT_EQ(qv_system_config_get_dvr_admin_port(dst), 4100);
    EXPECT_STREQ(qv_system_config_get_dvr_admin_user(dst), "admin2");
    EXPECT_STREQ(qv_system_config_get_dvr_admin_password(dst), "dvr-pass-7");
    // Equal text at different addresses: dst holds its own password, so finishing one record does
    // not take the text from the other.
    EXPECT_NE(qv_system_config_get_dvr_admin_password(dst), qv_system_config_get_dvr_admin_password(src));

    // The name setter restores the built-in name.
    ASSERT_EQ(qv_string_copy_char(&src.rec->dbName, "Other"), QV_OK);
    ASSERT_EQ(qv_system_config_set_db_name(src), QV_OK);
    EXPECT_STREQ(qv_system_config_get_db_name(src), "Kelvara44");
}

TEST(SystemConfig, ProfileRoundTripSavesNoPassword) {
    ProfileFile profile("Software\\Sentrova\\Kelvara\\ConfigTest");
    SystemConfigHolder saved, loaded;
    ASSERT_EQ(qv_system_config_set_db_hostname(saved, "db.example"), QV_OK);
    ASSERT_EQ(qv_system_config_set_db_port(saved, 3307), QV_OK);
    ASSERT_EQ(qv_system_config_set_db_max_size_in_days(saved, 30), QV_OK);
    ASSERT_EQ(qv_system_config_set_db_min_free_space(saved, 5000), QV_OK);
    ASSERT_EQ(qv_system_config_set_db_maintenance_time(saved, 3), QV_OK);
    ASSERT_EQ(qv_system_config_set_db_password(saved, "db-pass-42"), QV_OK);
    ASSERT_EQ(qv_system_config_save(saved), QV_OK);

    // A wrong name goes in first; without it, the check after the load would pass on the default
    // that init had already set.
    ASSERT_EQ(qv_string_copy_char(&loaded.rec->dbName, "Other"), QV_OK);
    ASSERT_EQ(qv_system_config_load(loaded), QV_OK);
    EXPECT_STREQ(qv_system_config_get_db_name(loaded), "Kelvara44");
    EXPECT_STREQ(qv_system_config_get_db_hostname(loaded), "db.example");
    EXPECT_EQ(qv_system_config_get_db_port(loaded), 3307);
    EXPECT_EQ(qv_system_config_get_db_max_size_in_days(loaded), 30);
    EXPECT_EQ(qv_system_config_get_db_min_free_space(loaded), 5000);
    EXPECT_EQ(qv_system_config_get_db_maintenance_time(loaded), 3);
    EXPECT_STRNE(qv_system_config_get_db_password(loaded), "db-pass-42");
    const std::string text = profile.contents();
    // Shows that the file was written and read, which gives the two searches for absent passwords
    // below their meaning.
    EXPECT_NE(text.find("SizeInDays"), std::string::npos);
    EXPECT_EQ(text.find("db-pass-42"), std::string::npos);
    EXPECT_EQ(text.find(qv_system_config_get_db_password(loaded)), std::string::npos);

    // Only "Port" in another root: only the port changes.
    qv_profile_set_root("Software\\Sentrova\\Kelvara\\PortOnly");
    ASSERT_EQ(qv_profile_write_string(QV_SYSTEM_CONFIG_PROFILE_SECTION, "Port", 0, "5432"), 0);
    // A fresh record, so what the store lacks must come out as init set it: the port becomes 5432
    // while the host stays localhost and the size stays 60 days.
    SystemConfigHolder portOnly;
    ASSERT_EQ(qv_system_config_load(portOnly), QV_OK);
    EXPECT_EQ(qv_system_config_get_db_port(portOnly), 5432);
    EXPECT_STREQ(qv_system_config_get_db_hostname(portOnly), "localhost");
    EXPECT_EQ(qv_system_config_get_db_max_size_in_days(portOnly), 60);
    EXPECT_EQ(qv_system_config_get_db_min_free_space(portOnly), 10000);
    EXPECT_EQ(qv_system_config_get_db_maintenance_time(portOnly), 0);
}

// Every operation, including the failing ones, keeps both passwords out of the log.
TEST(SystemConfig, NoLogLineHoldsAPassword) {
    ProfileFile profile("Software\\Sentrova\\Kelvara\\ConfigTest");
    LogCapture log;
    SystemConfigHolder rec, copy;
    // Copied into a std::string because the next line replaces the record's password, and the
    // built-in text is still needed for the search at the end.
    const std::string builtIn = qv_system_config_get_db_password(rec);
    ASSERT_EQ(qv_system_config_set_db_password(rec, "db-pass-42"), QV_OK);
    ASSERT_EQ(qv_system_config_set_dvr_admin_password(rec, "dvr-pass-7"), QV_OK);
    EXPECT_EQ(qv_system_config_copy_and_save(copy, rec), QV_OK);
    EXPECT_EQ(qv_system_config_load(copy), QV_OK);
    EXPECT_EQ(qv_system_config_copy(nullptr, rec), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_system_config_set_db_password(nullptr, "db-pass-42"), QV_BAD_PARAMETER);

    // A store that cannot be written: the failure names the value, not its text.
    const std::string blocker = (profile_folder() / "not-a-folder").string();
    std::ofstream(blocker) << "x";
    // A regular file cannot contain another file, so a path below blocker cannot be opened for
    // writing. The variable changes after the store has been used, so this step relies on later
    // calls looking at it again.
    setenv(QV_PROFILE_FILE_VARIABLE, (blocker + "/profile.ini").c_str(), 1);
    EXPECT_NE(qv_system_config_save(rec), QV_OK);
    EXPECT_NE(qv_system_config_copy_and_save(copy, rec), QV_OK);
    // Loading from the unusable path still succeeds, unlike saving to it: values that cannot be
    // found are not an error.
    EXPECT_EQ(qv_system_config_load(copy), QV_OK);

    EXPECT_TRUE(log.contains("qv_system_config_save: cannot write the profile value Hostname"));
    // Runs last so that it covers the lines from the successful calls and from the failed ones
    // alike.
    for (const std::string &line : log.lines()) {
        EXPECT_EQ(line.find(builtIn), std::string::npos) << line;
        EXPECT_EQ(line.find("db-pass-42"), std::string::npos) << line;
        EXPECT_EQ(line.find("dvr-pass-7"), std::string::npos) << line;
    }
}
