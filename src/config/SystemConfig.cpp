// The system configuration record: database and DVR administration settings.
// No function here writes a password, or any other setting's value, to the log.
#include "config/SystemConfig.h"

#include <climits>
#include <cstddef>
#include <type_traits>

#include "runtime/ErrorHandler.h"
#include "runtime/QVAscii.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVProfile.h"
#include "runtime/QVtime.h"

// Set by the build from the cache option QV_DEFAULT_DB_PASSWORD, hex-encoded so that
// no character of it needs escaping on a compiler command line.
#ifndef QV_DEFAULT_DB_PASSWORD_HEX
#error "QV_DEFAULT_DB_PASSWORD_HEX is not defined (build setting QV_DEFAULT_DB_PASSWORD)"
#endif

// Holds the database and DVR administration settings in one heap record and moves part of them to
// and from the profile store. Init allocates the record and fills it with built-in defaults; load
// then overlays what the store has, and finish releases it. Setters and getters work on single
// fields, with texts kept as QV_String and numbers as plain ints. Only the database hostname,
// port, size, free space and maintenance time go through load and save; names, users, passwords
// and the DVR fields live in memory only. The record must stay trivial because it is created by a
// zeroing allocation and freed without constructor or destructor.
static_assert(std::is_trivial_v<_qv_system_config>);

namespace {

// N counts the literal's terminator, so N - 1 digits give (N - 1) / 2 characters plus one for the
// new terminator. For "4142", N is 5 and the array has 3 chars.
template <size_t N>
struct DecodedText {
    char text[(N - 1) / 2 + 1];
};

// Checks at compile time that the literal consists of whole digit pairs; decode_hex relies on both
// conditions.
template <size_t N>
constexpr bool is_hex_text(const char (&hex)[N]) {
    // With an odd digit count, the last pair in decode_hex would take the literal's terminator as
    // its second digit.
    if ((N - 1) % 2 != 0) return false;
    // The bound i + 1 < N leaves out the terminator, which is not a digit and would fail every
    // literal.
    for (size_t i = 0; i + 1 < N; ++i)
        if (qv_hex_digit_value(hex[i]) < 0) return false;
    return true;
}

template <size_t N>
constexpr DecodedText<N> decode_hex(const char (&hex)[N]) {
    DecodedText<N> out{};
    // Each step joins two digits, high one first: "41" gives 4 * 16 + 1 = 65, the character 'A',
    // stored at index i / 2.
    for (size_t i = 0; i + 1 < N; i += 2)
        out.text[i / 2] = static_cast<char>(qv_hex_digit_value(hex[i]) * 16 + qv_hex_digit_value(hex[i + 1]));
    out.text[(N - 1) / 2] = '\0';
    return out;
}

// Stops the build with a readable message when the setting is malformed, before the decoded
// constant below is used.
static_assert(is_hex_text(QV_DEFAULT_DB_PASSWORD_HEX), "QV_DEFAULT_DB_PASSWORD_HEX must be hexadecimal digit pairs");
// Decoded during compilation into a constant with static lifetime, so init can pass its text
// member like the other default strings.
constexpr auto kDefaultDbPassword = decode_hex(QV_DEFAULT_DB_PASSWORD_HEX);

constexpr const char *kDefaultDbName = "Kelvara44";
constexpr const char *kDefaultDbUser = "SentrovaInternal";
constexpr const char *kDefaultDbHostname = "localhost";
constexpr int kDefaultDbPort = 3306;
constexpr int kDefaultDbMaxSizeInDays = 60;
constexpr int kDefaultDbMinFreeSpace = 10000;
constexpr int kDefaultDbMaintenanceTime = 0;
constexpr const char *kDefaultDvrAdminHostname = "127.0.0.1";
constexpr int kDefaultDvrAdminPort = 4000;
constexpr const char *kDefaultDvrAdminUser = "Administrator";
constexpr const char *kDefaultDvrAdminPassword = "";

// Buffer of one profile value.
constexpr uint32_t kProfileValueSize = 80;

// Shared by the text setters: adds a stack trace on failure and hands the string function's status
// back unchanged.
QV_Status set_text(QV_String *field, const char *text) {
    QV_Status result = qv_string_copy_char(field, text);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

// Numbers the record's text fields from 0 to 6 and returns null from 7 on, which is how the loops
// over it end. Init pairs this order with its array of default texts, so a new text field needs an
// entry at the same position in both. Negative indexes are not checked.
QV_String *text_fields(_qv_system_config *rec, int index) {
    QV_String *fields[] = {&rec->dbName,           &rec->dbUser,       &rec->dbPassword,      &rec->dbHostname,
                           &rec->dvrAdminHostname, &rec->dvrAdminUser, &rec->dvrAdminPassword};
    return index < static_cast<int>(sizeof(fields) / sizeof(fields[0])) ? fields[index] : nullptr;
}

// Finishes all seven texts, whatever state they are in. When init fails halfway, the later fields
// are still zero-filled from the allocation, so zeroed strings must remain valid input here.
void release_texts(_qv_system_config *rec) {
    for (int i = 0; QV_String *field = text_fields(rec, i); ++i) qv_string_finish(field);
}

// The reading of atoi, independent of the locale; 0 when the number does not fit an int.
int parse_int(const char *text) {
    // Read in 64 bits first so that the range test sees the real number: "3000000000" exceeds
    // INT_MAX and gives 0 rather than a wrapped value.
    const int64_t value = qv_atoi64(text);
    return value >= INT_MIN && value <= INT_MAX ? static_cast<int>(value) : 0;
}

// Reads one value of the section; false when it is missing.
bool read_value(const char *name, char (&buffer)[kProfileValueSize]) {
    // The size goes in as the capacity of the buffer; the value the call leaves in it is not used.
    uint32_t size = kProfileValueSize;
    if (qv_profile_get_string(QV_SYSTEM_CONFIG_PROFILE_SECTION, name, QV_PROFILE_TYPE_STRING_DEFAULT, buffer, &size) !=
        0)
        return false;
    // Guarantees termination even if the value fills the whole buffer, so at most 79 characters
    // are kept.
    buffer[kProfileValueSize - 1] = '\0';
    return true;
}

QV_Status write_value(const char *name, const char *text) {
    if (qv_profile_write_string(QV_SYSTEM_CONFIG_PROFILE_SECTION, name, QV_PROFILE_TYPE_STRING_DEFAULT, text) == 0)
        return QV_OK;
    // The message carries the value's name only, never its text.
    QV_ERROR_AT("qv_system_config_save: cannot write the profile value %s", name);
    return QV_BAD_PARAMETER;
}

QV_Status write_int(const char *name, int value) {
    char text[16];
    // The longest int, "-2147483648", takes 11 characters and a terminator, so 16 bytes always
    // suffice.
    qv_snprintf(text, sizeof(text), "%d", value);
    return write_value(name, text);
}

}  // namespace

// Creates a record owned by the caller, to be released with qv_system_config_finish. The output
// pointer is cleared first and set only at the end, so after any failure past the null check the
// caller sees null, not a half-built record.
QV_Status qv_system_config_init(_qv_system_config **out) {
    if (out == nullptr) {
        QV_ERROR_AT("ppSysConfig is NULL");
        return QV_BAD_PARAMETER;
    }
    *out = nullptr;
    auto *rec = static_cast<_qv_system_config *>(qv_calloc(sizeof(_qv_system_config)));
    if (rec == nullptr) return QV_OUT_OF_MEMORY;
    // Must follow the order of text_fields, since entry i initialises field i.
    const char *texts[] = {kDefaultDbName,           kDefaultDbUser,       kDefaultDbPassword.text, kDefaultDbHostname,
                           kDefaultDvrAdminHostname, kDefaultDvrAdminUser, kDefaultDvrAdminPassword};
    for (int i = 0; QV_String *field = text_fields(rec, i); ++i) {
        QV_Status result = qv_string_init_char(field, texts[i]);
        if (result != QV_OK) {
            QV_STACK_TRACE();
            // Releases the texts set so far along with the untouched, zeroed ones, before the
            // record itself goes.
            release_texts(rec);
            qv_free(rec);
            return result;
        }
    }
    rec->dbPort = kDefaultDbPort;
    rec->dbMaxSizeInDays = kDefaultDbMaxSizeInDays;
    rec->dbMinFreeSpace = kDefaultDbMinFreeSpace;
    rec->dbMaintenanceTime = kDefaultDbMaintenanceTime;
    rec->dvrAdminPort = kDefaultDvrAdminPort;
    *out = rec;
    return QV_OK;
}

// Takes the address of the caller's pointer so that it can be nulled after the release. A second
// call through the same pointer therefore reports an error and returns QV_BAD_PARAMETER instead of
// freeing twice.
QV_Status qv_system_config_finish(_qv_system_config **rec) {
    if (rec == nullptr) {
        QV_ERROR_AT("ppSysConfig is NULL");
        return QV_BAD_PARAMETER;
    }
    if (*rec == nullptr) {
        QV_ERROR_AT("pSysConfig is NULL");
        return QV_BAD_PARAMETER;
    }
    release_texts(*rec);
    qv_free(*rec);
    *rec = nullptr;
    return QV_OK;
}

// Copies field by field into an existing, initialised record. There is no rollback: on failure,
// dst keeps the fields already copied and its old values for the rest.
QV_Status qv_system_config_copy(_qv_system_config *dst, const _qv_system_config *src) {
    if (dst == nullptr || src == nullptr) {
        QV_NULL_PARAMETER("qv_system_config_copy");
        return QV_BAD_PARAMETER;
    }
    // Copying a record onto itself succeeds without handing any string to qv_string_copy as both
    // source and target.
    if (dst == src) return QV_OK;
    struct Pair {
        QV_String *to;
        const QV_String *from;
    };
    const Pair databaseTexts[] = {{&dst->dbUser, &src->dbUser},
                                  {&dst->dbPassword, &src->dbPassword},
                                  {&dst->dbName, &src->dbName},
                                  {&dst->dbHostname, &src->dbHostname}};
    // The four database texts come before the numbers, so a failure here leaves all numbers and
    // DVR fields of dst unchanged.
    for (const Pair &pair : databaseTexts) {
        QV_Status result = qv_string_copy(pair.to, pair.from);
        if (result != QV_OK) {
            QV_STACK_TRACE();
            return result;
        }
    }
    dst->dbPort = src->dbPort;
    dst->dbMaxSizeInDays = src->dbMaxSizeInDays;
    dst->dbMinFreeSpace = src->dbMinFreeSpace;
    dst->dbMaintenanceTime = src->dbMaintenanceTime;
    QV_Status result = qv_string_copy(&dst->dvrAdminHostname, &src->dvrAdminHostname);
    // Each later step runs only if the previous one succeeded. If copying the DVR user fails, for
    // example, the hostname and port are already new while the password is still the old one.
    if (result == QV_OK) {
        dst->dvrAdminPort = src->dvrAdminPort;
        result = qv_string_copy(&dst->dvrAdminUser, &src->dvrAdminUser);
    }
    if (result == QV_OK) result = qv_string_copy(&dst->dvrAdminPassword, &src->dvrAdminPassword);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

// ---- setters ----

#define QV_SYSCONFIG_CHECK(fn, rec)  \
    do {                             \
        if ((rec) == nullptr) {      \
            QV_NULL_PARAMETER(fn);   \
            return QV_BAD_PARAMETER; \
        }                            \
    } while (0)

// Takes no text: the database name is fixed, and this call restores the built-in one.
QV_Status qv_system_config_set_db_name(_qv_system_config *rec) {
    // The macro returns QV_BAD_PARAMETER from the enclosing function when the record is null, so
    // the code after it can use rec freely.
    QV_SYSCONFIG_CHECK("qv_system_config_set_db_name", rec);
    return set_text(&rec->dbName, kDefaultDbName);
}

QV_Status qv_system_config_set_db_user(_qv_system_config *rec, const char *user) {
    QV_SYSCONFIG_CHECK("qv_system_config_set_db_user", rec);
    return set_text(&rec->dbUser, user);
}

QV_Status qv_system_config_set_db_password(_qv_system_config *rec, const char *password) {
    QV_SYSCONFIG_CHECK("qv_system_config_set_db_password", rec);
    return set_text(&rec->dbPassword, password);
}

QV_Status qv_system_config_set_db_hostname(_qv_system_config *rec, const char *hostname) {
    QV_SYSCONFIG_CHECK("qv_system_config_set_db_hostname", rec);
    return set_text(&rec->dbHostname, hostname);
}

QV_Status qv_system_config_set_db_port(_qv_system_config *rec, int port) {
    QV_SYSCONFIG_CHECK("qv_system_config_set_db_port", rec);
    // Stored as given, with no range check; the other numeric setters do the same.
    rec->dbPort = port;
    return QV_OK;
}

QV_Status qv_system_config_set_db_max_size_in_days(_qv_system_config *rec, int days) {
    QV_SYSCONFIG_CHECK("qv_system_config_set_db_max_size_in_days", rec);
    rec->dbMaxSizeInDays = days;
    return QV_OK;
}

QV_Status qv_system_config_set_db_min_free_space(_qv_system_config *rec, int freeSpace) {
    QV_SYSCONFIG_CHECK("qv_system_config_set_db_min_free_space", rec);
    rec->dbMinFreeSpace = freeSpace;
    return QV_OK;
}

QV_Status qv_system_config_set_db_maintenance_time(_qv_system_config *rec, int hour) {
    QV_SYSCONFIG_CHECK("qv_system_config_set_db_maintenance_time", rec);
    rec->dbMaintenanceTime = hour;
    return QV_OK;
}

QV_Status qv_system_config_set_dvr_admin_hostname(_qv_system_config *rec, const char *hostname) {
    QV_SYSCONFIG_CHECK("qv_system_config_set_dvr_admin_hostname", rec);
    return set_text(&rec->dvrAdminHostname, hostname);
}

QV_Status qv_system_config_set_dvr_admin_port(_qv_system_config *rec, int port) {
    QV_SYSCONFIG_CHECK("qv_system_config_set_dvr_admin_port", rec);
    rec->dvrAdminPort = port;
    return QV_OK;
}

QV_Status qv_system_config_set_dvr_admin_user(_qv_system_config *rec, const char *user) {
    QV_SYSCONFIG_CHECK("qv_system_config_set_dvr_admin_user", rec);
    return set_text(&rec->dvrAdminUser, user);
}

QV_Status qv_system_config_set_dvr_admin_password(_qv_system_config *rec, const char *password) {
    QV_SYSCONFIG_CHECK("qv_system_config_set_dvr_admin_password", rec);
    return set_text(&rec->dvrAdminPassword, password);
}

// ---- getters ----

const char *qv_system_config_get_db_name(const _qv_system_config *rec) {
    // A null record gives null without an error report, as in the other text getters.
    return rec != nullptr ? qv_string_get_charptr(&rec->dbName) : nullptr;
}

const char *qv_system_config_get_db_user(const _qv_system_config *rec) {
    return rec != nullptr ? qv_string_get_charptr(&rec->dbUser) : nullptr;
}

const char *qv_system_config_get_db_password(const _qv_system_config *rec) {
    return rec != nullptr ? qv_string_get_charptr(&rec->dbPassword) : nullptr;
}

const char *qv_system_config_get_db_hostname(const _qv_system_config *rec) {
    return rec != nullptr ? qv_string_get_charptr(&rec->dbHostname) : nullptr;
}

int qv_system_config_get_db_port(const _qv_system_config *rec) {
    // A null record gives 0, which a caller cannot tell apart from a stored 0.
    return rec != nullptr ? rec->dbPort : 0;
}

int qv_system_config_get_db_max_size_in_days(const _qv_system_config *rec) {
    return rec != nullptr ? rec->dbMaxSizeInDays : 0;
}

int qv_system_config_get_db_min_free_space(const _qv_system_config *rec) {
    return rec != nullptr ? rec->dbMinFreeSpace : 0;
}

int qv_system_config_get_db_maintenance_time(const _qv_system_config *rec) {
    return rec != nullptr ? rec->dbMaintenanceTime : 0;
}

const char *qv_system_config_get_dvr_admin_hostname(const _qv_system_config *rec) {
    return rec != nullptr ? qv_string_get_charptr(&rec->dvrAdminHostname) : nullptr;
}

int qv_system_config_get_dvr_admin_port(const _qv_system_config *rec) {
    return rec != nullptr ? rec->dvrAdminPort : 0;
}

const char *qv_system_config_get_dvr_admin_user(const _qv_system_config *rec) {
    return rec != nullptr ? qv_string_get_charptr(&rec->dvrAdminUser) : nullptr;
}

const char *qv_system_config_get_dvr_admin_password(const _qv_system_config *rec) {
    return rec != nullptr ? qv_string_get_charptr(&rec->dvrAdminPassword) : nullptr;
}

// ---- profile store ----

QV_Status qv_system_config_load(_qv_system_config *rec) {
    QV_SYSCONFIG_CHECK("qv_system_config_load", rec);
    // The name is not read from the store, so loading always puts it back to the built-in one.
    qv_system_config_set_db_name(rec);
    char buffer[kProfileValueSize];
    // A missing value leaves the field as it was, so loading right after init keeps the defaults.
    // The buffer is reused for each value and read only after a successful read_value.
    if (read_value("Hostname", buffer)) qv_system_config_set_db_hostname(rec, buffer);
    // A value that is present but does not fit an int replaces the old port with 0; it does not
    // fall back to the previous number.
    if (read_value("Port", buffer)) rec->dbPort = parse_int(buffer);
    if (read_value("SizeInDays", buffer)) rec->dbMaxSizeInDays = parse_int(buffer);
    if (read_value("FreeSpace", buffer)) rec->dbMinFreeSpace = parse_int(buffer);
    if (read_value("DBMaintenanceTime", buffer)) rec->dbMaintenanceTime = parse_int(buffer);
    return QV_OK;
}

// Writes the same five names that load reads, so the two lists must change together. The first
// failed write ends the sequence, and values written before it stay in the store.
QV_Status qv_system_config_save(const _qv_system_config *rec) {
    QV_SYSCONFIG_CHECK("qv_system_config_save", rec);
    // Uses the variant that yields an empty text instead of null, so a hostname without characters
    // is still written.
    QV_Status result = write_value("Hostname", qv_string_get_charptr_or_empty(&rec->dbHostname));
    if (result == QV_OK) result = write_int("Port", rec->dbPort);
    if (result == QV_OK) result = write_int("SizeInDays", rec->dbMaxSizeInDays);
    if (result == QV_OK) result = write_int("FreeSpace", rec->dbMinFreeSpace);
    if (result == QV_OK) result = write_int("DBMaintenanceTime", rec->dbMaintenanceTime);
    return result;
}

QV_Status qv_system_config_copy_and_save(_qv_system_config *dst, const _qv_system_config *src) {
    QV_Status result = qv_system_config_copy(dst, src);
    // Saves from dst, after the whole copy has succeeded. If the save fails, dst already holds the
    // new settings while the store may hold only some of them.
    if (result == QV_OK) result = qv_system_config_save(dst);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}
