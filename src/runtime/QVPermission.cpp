// Permission keywords, bits and catalogue names.
#include "runtime/QVPermission.h"

#include <cstring>

#include "runtime/ErrorHandler.h"
#include "runtime/QVGuiMessages.h"

namespace {

constexpr const char *kBadValue = "Bad QV_Permission value";
// Longest part of an unknown keyword quoted in a warning.
constexpr int kQuotedKeywordLength = 64;

struct PermissionInfo {
    const char *keyword;
    const char *code;  // catalogue code, "KTRPM" and the bit in four hex digits
};

// The position in this table is the bit number: LIVE_VIEW is entry 3, so its value is 1 << 3 = 8
// and its code ends in 0008. Reordering entries would change the meaning of permission values, and
// a new entry must go where its bit is.
const PermissionInfo kPermissions[QV_NUM_PERMISSIONS] = {
    {"ADMIN", "KTRPM0001"},  {"READ_CONFIG", "KTRPM0002"},         {"WRITE_CONFIG", "KTRPM0004"},
    {"LIVE_VIEW", "KTRPM0008"}, {"SEARCH", "KTRPM0010"},           {"CHANGE_OWN_PASSWORD", "KTRPM0020"},
    {"MODIFY_ALARM_DATA", "KTRPM0040"},
};

bool index_is_valid(int index) {
    // As unsigned, a negative index becomes a very large number, so one comparison rejects both
    // ends of the range.
    return static_cast<unsigned>(index) < static_cast<unsigned>(QV_NUM_PERMISSIONS);
}

// Index of a single bit, or -1.
int index_of_value(QV_Permission value) {
    // Compares the whole value and not single bits, so 0 and combinations such as 6 (2 and 4)
    // match nothing.
    for (int index = 0; index < QV_NUM_PERMISSIONS; ++index)
        if (value == (1 << index)) return index;
    return -1;
}

}  // namespace

// The keyword must match exactly, including case. An unknown one leaves *value untouched, so the
// caller must check the status before using it.
QV_Status qv_permission_value_for_xml_string(QV_Permission *value, const char *keyword) {
    if (value == nullptr || keyword == nullptr) {
        QV_ERROR_AT("null parm");
        return QV_BAD_PARAMETER;
    }
    for (int index = 0; index < QV_NUM_PERMISSIONS; ++index) {
        if (strcmp(keyword, kPermissions[index].keyword) == 0) {
            *value = 1 << index;
            return QV_OK;
        }
    }
    // The keyword is server text: quoted escaped and cut.
    char quoted[kQuotedKeywordLength * 4 + 1] = "";
    // An escaped byte can take four characters, a backslash and three octal digits, hence the
    // buffer of four times the quoted length plus the terminator. An empty keyword is logged from
    // the buffer's initial empty text.
    if (keyword[0] != '\0') qv_prep_oct_escape(keyword, quoted, sizeof quoted, kQuotedKeywordLength);
    qv_log(QV_LOG_WARNING, "Unknown permission \"%s\" ignored", quoted);
    return QV_BAD_PARAMETER;
}

// An invalid index gives 0, which has no bits set and which qv_permission_has() never reports as
// held.
QV_Permission qv_permission_index_to_value(int index) {
    if (!index_is_valid(index)) {
        qv_log(QV_LOG_ERROR, "qv_permission_index_to_value: invalid index");
        return 0;
    }
    return 1 << index;
}

const char *qv_permission_xml_string_for_index(int index) {
    if (!index_is_valid(index)) {
        qv_log(QV_LOG_ERROR, "qv_permission_xml_string_for_index: invalid index");
        return kBadValue;
    }
    return kPermissions[index].keyword;
}

// Meant for a single bit; 0 or a combination gives the bad-value text, without a log line.
const char *qv_permission_xml_string_for_value(QV_Permission value) {
    int index = index_of_value(value);
    return index < 0 ? kBadValue : kPermissions[index].keyword;
}

const char *qv_permission_name_string_for_index(int index, QV_LangId language) {
    if (!index_is_valid(index)) {
        qv_log(QV_LOG_ERROR, "qv_permission_name_string_for_index: invalid index");
        return kBadValue;
    }
    return qv_get_gui_text_by_code(language, kPermissions[index].code, 1);
}

// Joins the names in bit order with ", " between them. No known bit set gives an empty text and
// QV_OK. When a name does not fit, the call fails but the buffer still holds the complete names
// before it, terminated.
QV_Status qv_permission_names(QV_Permission permissions, QV_LangId language, char *buffer, int size) {
    if (buffer == nullptr || size < 1) {
        QV_ERROR_AT("bad buf ptr/size");
        return QV_BAD_PARAMETER;
    }
    buffer[0] = '\0';
    size_t used = 0;
    for (int index = 0; index < QV_NUM_PERMISSIONS; ++index) {
        if ((permissions & (1 << index)) == 0) continue;
        const char *separator = used > 0 ? ", " : "";
        const char *name = qv_permission_name_string_for_index(index, language);
        size_t need = strlen(separator) + strlen(name);
        // used leaves out the terminator, so one more byte is needed for it.
        if (used + need + 1 > static_cast<size_t>(size)) {
            QV_ERROR_AT("buffer too small");
            return QV_BAD_PARAMETER;
        }
        memcpy(buffer + used, separator, strlen(separator));
        // The extra byte copies the name's terminator, which the next separator then overwrites.
        memcpy(buffer + used + strlen(separator), name, strlen(name) + 1);
        used += need;
    }
    return QV_OK;
}

QV_Permission qv_permission_all(void) {
    // Sets one bit for each table index; seven permissions would give 127.
    return (1 << QV_NUM_PERMISSIONS) - 1;
}

int qv_permission_has(QV_Permission permissions, QV_Permission value) {
    // Every bit of value must be present: 5 does not satisfy 3, since 5 & 3 is 1. Zero is excluded
    // because it would otherwise match any set. The ADMIN bit implies no other permission here.
    return value != 0 && (permissions & value) == value ? 1 : 0;
}
