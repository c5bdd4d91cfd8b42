// The profile store.
//
// All keys live in one UTF-8 text file:
//
//   # Lines that begin with '#' or ';' are comments; blank lines are ignored.
//   [Software\Sentrova\Configuration]
//   Hostname=1:server-1%00
//   Port=4:%90%1F%00%00
//
// "[<key path>]" opens a key; each following "<name>=<type>:<data>" line is one
// value of it: the registry type in decimal, then the value's bytes exactly (a
// string's bytes end with its NUL, a DWORD is four bytes, low byte first). Bytes
// below 0x20, 0x7F, '%' and bytes that are no part of a UTF-8 character are
// written "%XX" (two hexadecimal digits), and so are ']' in key paths, '=',
// '[', '#' and ';' in names, and all bytes above 0x7F in the data of types
// other than strings (1, 2 and 7); everything else stands as it is. A CR before the
// line end is dropped; comment lines may hold any UTF-8 text. A file that breaks
// these rules (a raw byte that must be escaped included) is moved aside to
// "<file>.corrupt-<UTC time>" with a warning, and a fresh store is started.
//
// Every operation reads the file anew under the process lock and an flock on
// "<file>.lock", so that changes of other processes are never lost; a change is
// written to a temporary file in the same folder, synced and renamed over the
// file (mode 0600, in a folder created with mode 0700).
// Value data are never logged.
#include "runtime/QVProfile.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "runtime/ErrorHandler.h"
#include "runtime/QVDirectory.h"
#include "runtime/QVRuntimeInfo.h"
#include "runtime/QVUtf.h"
#include "runtime/RuntimeInternal.h"
#include "runtime/posix/QVProfilePlatform.h"
#include "runtime/posix/QVRuntimePlatform.h"

namespace {

constexpr size_t kMaxFileSize = 16u << 20;
constexpr size_t kRootBufferSize = QV_PROFILE_ROOT_MAX * 4 + 1;

struct Value {
    std::string name;
    uint32_t type;
    std::string data;
};

struct Key {
    std::string path;
    std::vector<Value> values;
};

using Store = std::vector<Key>;

std::mutex &store_mutex() {
    static std::mutex *mutex = new std::mutex;
    return *mutex;
}

std::mutex &root_mutex() {
    static std::mutex *mutex = new std::mutex;
    return *mutex;
}

std::string &root_text() {
    static std::string *root = new std::string;
    return *root;
}

std::string error_text(int error) {
    char text[QV_ERROR_TEXT_SIZE];
    return qv_get_error_text(error, text);
}

// ---- Names ----

// Length of the UTF-8 character at text[pos], or 0 when the byte starts none.
size_t utf8_char_length(const std::string &text, size_t pos) {
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                    : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || pos + length > text.size()) return 0;
    return qv_utf8_is_valid(text.data() + pos, length) ? length : 0;
}

// Next character of a name; a byte outside UTF-8 stands for itself above the code points.
char32_t next_char(const std::string &text, size_t *pos) {
    size_t length = utf8_char_length(text, *pos);
    const unsigned char lead = static_cast<unsigned char>(text[*pos]);
    if (length == 0) {
        ++*pos;
        return 0x110000 + lead;
    }
    char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[*pos + i]) & 0x3F);
    *pos += length;
    return c;
}

// Characters of a text, each byte outside UTF-8 counting as one.
size_t char_count(const std::string &text) {
    size_t count = 0;
    for (size_t pos = 0; pos < text.size(); ++count) next_char(text, &pos);
    return count;
}

// The first characters of a text, at most max of them (so at most 4 * max bytes).
std::string first_chars(const char *text, size_t max) {
    const std::string whole(text);
    size_t pos = 0;
    for (size_t count = 0; pos < whole.size() && count < max; ++count) next_char(whole, &pos);
    return whole.substr(0, pos);
}

// Lower case of the letters of ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic.
char32_t fold(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0xC0) return c;
    if (c <= 0xDE) return c == 0xD7 ? c : c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x178) return 0xFF;
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        if (oddUpper) return (c & 1) ? c + 1 : c;
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

bool same_name(const std::string &a, const std::string &b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size())
        if (fold(next_char(a, &i)) != fold(next_char(b, &j))) return false;
    return i == a.size() && j == b.size();
}

// ---- File format ----

// Types whose data are texts (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ).
bool is_text_type(uint32_t type) {
    return type == QV_REG_SZ || type == QV_REG_EXPAND_SZ || type == 7;
}

enum class Field { Key, Name, Text, Bytes };

// A byte that a field holds only as "%XX" (besides bytes that are no part of a UTF-8 character).
bool must_escape(unsigned char c, Field field) {
    if (c < 0x20 || c == 0x7F || c == '%') return true;
    switch (field) {
        case Field::Key: return c == ']';
        case Field::Name: return c == '=' || c == '[' || c == '#' || c == ';';
        case Field::Bytes: return c >= 0x80;
        case Field::Text: return false;
    }
    return false;
}

std::string escape(const std::string &bytes, Field field) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t pos = 0; pos < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[pos]);
        size_t length = utf8_char_length(bytes, pos);
        if (length == 0 || must_escape(c, field)) {
            out += '%';
            out += qv_hex_digit(c >> 4, true);
            out += qv_hex_digit(c, true);
            ++pos;
        } else {
            out.append(bytes, pos, length);
            pos += length;
        }
    }
    return out;
}

// False when the text holds a raw byte that the field must escape, or a bad escape.
bool unescape(const std::string &text, size_t begin, size_t end, Field field, std::string *out) {
    out->clear();
    for (size_t pos = begin; pos < end; ++pos) {
        if (text[pos] != '%') {
            if (must_escape(static_cast<unsigned char>(text[pos]), field)) return false;
            out->push_back(text[pos]);
            continue;
        }
        if (pos + 2 >= end) return false;
        const int high = qv_hex_digit_value(text[pos + 1]);
        const int low = qv_hex_digit_value(text[pos + 2]);
        if (high < 0 || low < 0) return false;
        out->push_back(static_cast<char>(high * 16 + low));
        pos += 2;
    }
    return true;
}

Key *find_key(Store &store, const std::string &path) {
    for (Key &key : store)
        if (same_name(key.path, path)) return &key;
    return nullptr;
}

Value *find_value(Key &key, const std::string &name) {
    for (Value &value : key.values)
        if (same_name(value.name, name)) return &value;
    return nullptr;
}

Key &key_for_write(Store &store, const std::string &path) {
    if (Key *key = find_key(store, path)) return *key;
    store.push_back(Key{path, {}});
    return store.back();
}

// Sets a value, keeping the case of a name already there; true when something changed.
bool set_value(Key &key, const std::string &name, uint32_t type, const std::string &data) {
    if (Value *value = find_value(key, name)) {
        if (value->type == type && value->data == data) return false;
        value->type = type;
        value->data = data;
        return true;
    }
    key.values.push_back(Value{name, type, data});
    return true;
}

// 0, or the number of the first line that breaks the format.
int parse(const std::string &content, Store *store) {
    Key *current = nullptr;
    int lineNumber = 0;
    std::string name;
    std::string data;
    for (size_t start = 0; start < content.size();) {
        ++lineNumber;
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        const size_t next = end + 1;
        if (end > start && content[end - 1] == '\r') --end;
        const size_t length = end - start;
        if (!qv_utf8_is_valid(content.data() + start, length)) return lineNumber;
        if (length == 0 || content[start] == '#' || content[start] == ';') {
            start = next;
            continue;
        }
        if (content[start] == '[') {
            if (length < 2 || content[end - 1] != ']' || !unescape(content, start + 1, end - 1, Field::Key, &name))
                return lineNumber;
            current = &key_for_write(*store, name);
        } else {
            const size_t equals = content.find('=', start);
            if (current == nullptr || equals >= end || !unescape(content, start, equals, Field::Name, &name))
                return lineNumber;
            size_t pos = equals + 1;
            uint64_t type = 0;
            for (; pos < end && content[pos] >= '0' && content[pos] <= '9'; ++pos) {
                type = type * 10 + static_cast<uint64_t>(content[pos] - '0');
                if (type > 0xFFFFFFFFu) return lineNumber;
            }
            const Field field = is_text_type(static_cast<uint32_t>(type)) ? Field::Text : Field::Bytes;
            if (pos == equals + 1 || pos >= end || content[pos] != ':' || !unescape(content, pos + 1, end, field, &data))
                return lineNumber;
            set_value(*current, name, static_cast<uint32_t>(type), data);
        }
        start = next;
    }
    return 0;
}

std::string serialize(const Store &store) {
    std::string out = "# Profile store, UTF-8: [key] and name=type:data lines; %XX stands for a byte.\n";
    for (const Key &key : store) {
        out += "\n[" + escape(key.path, Field::Key) + "]\n";
        for (const Value &value : key.values)
            out += escape(value.name, Field::Name) + "=" + std::to_string(value.type) + ":" +
                   escape(value.data, is_text_type(value.type) ? Field::Text : Field::Bytes) + "\n";
    }
    return out;
}

// ---- The file and its locks ----

bool file_path(std::string *path) {
    const char *given = qv_runtime_platform_getenv(QV_PROFILE_FILE_VARIABLE);
    if (given != nullptr && given[0] != '\0') {
        *path = given;
        return true;
    }
    char folder[QV_FULL_PATH_SIZE];
    char file[QV_FULL_PATH_SIZE];
    if (qv_runtime_get_xdg_folder("XDG_CONFIG_HOME", ".config", folder, sizeof folder) != 0 ||
        qv_path_join(file, sizeof file, folder, "Sentrova/profile.ini") != QV_OK)
        return false;
    *path = file;
    return true;
}

std::string folder_of(const std::string &path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

class FileLock {
public:
    explicit FileLock(const std::string &path) { error_ = qv_profile_platform_lock((path + ".lock").c_str(), &fd_); }
    ~FileLock() { qv_profile_platform_unlock(fd_); }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

enum class Access { Read, Write };

// Runs one operation on the store as the file holds it now; a write access
// writes the store back when the operation changed it.
template <typename Operation>
int run(Access access, Operation &&operation) {
    const bool write = access == Access::Write;
    try {
        std::string path;
        if (!file_path(&path)) {
            qv_log(QV_LOG_ERROR, "Profile store: no file (neither %s nor a home folder is set)",
                   QV_PROFILE_FILE_VARIABLE);
            return 1;
        }
        std::lock_guard<std::mutex> guard(store_mutex());
        Store store;
        bool changed = false;
        if (!write && !qv_profile_platform_exists(path.c_str())) return operation(store, changed);
        if (write) {
            int error = qv_profile_platform_make_folder(folder_of(path).c_str());
            if (error != 0) {
                qv_log(QV_LOG_ERROR, "Profile folder %s cannot be created: %s", folder_of(path).c_str(),
                       error_text(error).c_str());
                return 1;
            }
        }
        FileLock lock(path);
        // A reader in a folder it may not write goes on without the lock: files are only ever renamed in whole.
        if (lock.error() != 0 && write) {
            qv_log(QV_LOG_ERROR, "Profile file %s cannot be locked: %s", path.c_str(), error_text(lock.error()).c_str());
            return 1;
        }
        std::string content;
        int error = qv_profile_platform_read(path.c_str(), kMaxFileSize, &content);
        int badLine = 0;
        if (error == 0) {
            badLine = parse(content, &store);
        } else if (error == EFBIG) {
            badLine = 1;
        } else if (error != ENOENT) {
            qv_log(QV_LOG_ERROR, "Profile file %s cannot be read: %s", path.c_str(), error_text(error).c_str());
            return 1;
        }
        if (badLine != 0) {
            store.clear();
            if (lock.error() != 0) {
                qv_log(QV_LOG_WARNING, "Profile file %s cannot be parsed (line %d); left as it is", path.c_str(),
                       badLine);
            } else {
                std::string aside;
                error = qv_profile_platform_move_aside(path.c_str(), &aside);
                if (error != 0) {
                    qv_log(QV_LOG_ERROR, "Profile file %s cannot be parsed (line %d) nor moved aside: %s",
                           path.c_str(), badLine, error_text(error).c_str());
                    return 1;
                }
                qv_log(QV_LOG_WARNING, "Profile file %s cannot be parsed (line %d); moved to %s, starting a fresh one",
                       path.c_str(), badLine, aside.c_str());
            }
        }
        const int result = operation(store, changed);
        if (write && changed) {
            error = qv_profile_platform_write(path.c_str(), serialize(store));
            if (error != 0) {
                qv_log(QV_LOG_ERROR, "Profile file %s cannot be written: %s", path.c_str(), error_text(error).c_str());
                return 1;
            }
        }
        return result;
    } catch (const std::bad_alloc &) {
        qv_log(QV_LOG_ERROR, "Profile store: out of memory");
        return 1;
    }
}

// ---- Keys ----

std::string current_root() {
    std::lock_guard<std::mutex> guard(root_mutex());
    return root_text();
}

bool check_root(const char *root, std::string *out) {
    if (root == nullptr) {
        QV_NULL_PARAMETER("qv_profile");
        return false;
    }
    *out = root;
    if (char_count(*out) > QV_PROFILE_ROOT_MAX) {
        qv_log(QV_LOG_ERROR, "Profile root %s is longer than %d characters", root, QV_PROFILE_ROOT_MAX);
        return false;
    }
    return true;
}

// "<root>\<section>", at most 259 characters.
bool make_key(const std::string &root, const char *section, std::string *key) {
    if (section == nullptr) {
        QV_NULL_PARAMETER("qv_profile");
        return false;
    }
    *key = root + "\\" + section;
    if (char_count(*key) > QV_PROFILE_KEY_MAX) {
        qv_log(QV_LOG_ERROR, "Profile key %s is longer than %d characters", key->c_str(), QV_PROFILE_KEY_MAX);
        return false;
    }
    return true;
}

uint32_t value_type(int type) {
    return type == QV_PROFILE_TYPE_STRING_DEFAULT ? QV_REG_SZ : static_cast<uint32_t>(type);
}

bool is_string_type(uint32_t type) {
    return type == QV_REG_SZ || type == QV_REG_EXPAND_SZ;
}

int write_value(const std::string &root, const char *section, const char *name, uint32_t type,
                const std::string &data) {
    std::string key;
    if (!make_key(root, section, &key)) return 1;
    const std::string valueName = name != nullptr ? name : "";
    return run(Access::Write, [&](Store &store, bool &changed) {
        changed = set_value(key_for_write(store, key), valueName, type, data);
        return 0;
    });
}

// Copies the value when it exists with the type; *found gets the data.
int read_value(const std::string &root, const char *section, const char *name, uint32_t type, std::string *found) {
    std::string key;
    if (!make_key(root, section, &key)) return 1;
    const std::string valueName = name != nullptr ? name : "";
    return run(Access::Read, [&](Store &store, bool &) {
        Key *where = find_key(store, key);
        Value *value = where != nullptr ? find_value(*where, valueName) : nullptr;
        if (value == nullptr || value->type != type) return 1;
        *found = value->data;
        return 0;
    });
}

int write_string(const std::string &root, const char *section, const char *name, int type, const char *data) {
    if (data == nullptr) {
        QV_NULL_PARAMETER("qv_profile_write_string");
        return 1;
    }
    return write_value(root, section, name, value_type(type), std::string(data, std::strlen(data) + 1));
}

int get_string(const std::string &root, const char *section, const char *name, int type, char *buffer,
               uint32_t *size) {
    if (size == nullptr) {
        QV_NULL_PARAMETER("qv_profile_get_string");
        return 1;
    }
    const uint32_t capacity = buffer != nullptr ? *size : 0;
    if (buffer != nullptr && capacity > 0) buffer[0] = '\0';
    std::string data;
    const uint32_t expected = value_type(type);
    if (read_value(root, section, name, expected, &data) != 0) return 1;
    // A string always comes back terminated, even when it was stored without its NUL.
    if (is_string_type(expected) && (data.empty() || data.back() != '\0')) data.push_back('\0');
    if (data.size() > 0xFFFFFFFFu) return 1;
    *size = static_cast<uint32_t>(data.size());
    if (buffer == nullptr) return 0;
    if (data.size() > capacity) return 1;
    std::memcpy(buffer, data.data(), data.size());
    return 0;
}

int write_dword(const std::string &root, const char *section, const char *name, uint32_t value) {
    char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return write_value(root, section, name, QV_REG_DWORD, std::string(bytes, 4));
}

int get_dword(const std::string &root, const char *section, const char *name, uint32_t *value) {
    if (value == nullptr) {
        QV_NULL_PARAMETER("qv_profile_get_dword");
        return 1;
    }
    std::string data;
    if (read_value(root, section, name, QV_REG_DWORD, &data) != 0 || data.size() != 4) return 1;
    uint32_t result = 0;
    for (int i = 3; i >= 0; --i) result = (result << 8) | static_cast<unsigned char>(data[static_cast<size_t>(i)]);
    *value = result;
    return 0;
}

int delete_value(const std::string &root, const char *section, const char *name) {
    std::string key;
    if (!make_key(root, section, &key)) return 1;
    const std::string valueName = name != nullptr ? name : "";
    return run(Access::Write, [&](Store &store, bool &changed) {
        Key *where = find_key(store, key);
        if (where == nullptr) return 1;
        for (auto it = where->values.begin(); it != where->values.end(); ++it) {
            if (same_name(it->name, valueName)) {
                where->values.erase(it);
                changed = true;
                return 0;
            }
        }
        return 1;
    });
}

}  // namespace

const char *qv_profile_set_root(const char *root) {
    static thread_local char copy[kRootBufferSize];
    std::lock_guard<std::mutex> guard(root_mutex());
    if (root == nullptr) {
        QV_NULL_PARAMETER("qv_profile_set_root");
    } else {
        // Out of memory, the root stays as it was.
        qv_catch_bad_alloc("qv_profile_set_root", 0, [&] {
            root_text() = first_chars(root, QV_PROFILE_ROOT_MAX);
            return 0;
        });
    }
    std::memcpy(copy, root_text().c_str(), root_text().size() + 1);
    return copy;
}

const char *qv_profile_get_root(void) {
    static thread_local char copy[kRootBufferSize];
    std::lock_guard<std::mutex> guard(root_mutex());
    std::memcpy(copy, root_text().c_str(), root_text().size() + 1);
    return copy;
}

int qv_profile_write_string(const char *section, const char *name, int type, const char *data) {
    return qv_catch_bad_alloc("qv_profile_write_string", 1, [&] {
        return write_string(current_root(), section, name, type, data);
    });
}

int qv_profile_get_string(const char *section, const char *name, int type, char *buffer, uint32_t *size) {
    return qv_catch_bad_alloc("qv_profile_get_string", 1, [&] {
        return get_string(current_root(), section, name, type, buffer, size);
    });
}

int qv_profile_write_dword(const char *section, const char *name, uint32_t value) {
    return qv_catch_bad_alloc("qv_profile_write_dword", 1, [&] {
        return write_dword(current_root(), section, name, value);
    });
}

int qv_profile_get_dword(const char *section, const char *name, uint32_t *value) {
    return qv_catch_bad_alloc("qv_profile_get_dword", 1, [&] {
        return get_dword(current_root(), section, name, value);
    });
}

int qv_profile_delete_value(const char *section, const char *name) {
    return qv_catch_bad_alloc("qv_profile_delete_value", 1, [&] {
        return delete_value(current_root(), section, name);
    });
}

int qv_profile_write_string_at(const char *root, const char *section, const char *name, int type, const char *data) {
    return qv_catch_bad_alloc("qv_profile_write_string_at", 1, [&] {
        std::string checked;
        return check_root(root, &checked) ? write_string(checked, section, name, type, data) : 1;
    });
}

int qv_profile_get_string_at(const char *root, const char *section, const char *name, int type, char *buffer,
                             uint32_t *size) {
    return qv_catch_bad_alloc("qv_profile_get_string_at", 1, [&] {
        std::string checked;
        if (!check_root(root, &checked)) {
            if (buffer != nullptr && size != nullptr && *size > 0) buffer[0] = '\0';
            return 1;
        }
        return get_string(checked, section, name, type, buffer, size);
    });
}

int qv_profile_write_dword_at(const char *root, const char *section, const char *name, uint32_t value) {
    return qv_catch_bad_alloc("qv_profile_write_dword_at", 1, [&] {
        std::string checked;
        return check_root(root, &checked) ? write_dword(checked, section, name, value) : 1;
    });
}

int qv_profile_get_dword_at(const char *root, const char *section, const char *name, uint32_t *value) {
    return qv_catch_bad_alloc("qv_profile_get_dword_at", 1, [&] {
        std::string checked;
        return check_root(root, &checked) ? get_dword(checked, section, name, value) : 1;
    });
}

int qv_profile_delete_value_at(const char *root, const char *section, const char *name) {
    return qv_catch_bad_alloc("qv_profile_delete_value_at", 1, [&] {
        std::string checked;
        return check_root(root, &checked) ? delete_value(checked, section, name) : 1;
    });
}

QV_Status qv_profile_get_file_path(char *buffer, size_t size) {
    if (buffer == nullptr || size == 0) return QV_BAD_PARAMETER;
    buffer[0] = '\0';
    return qv_catch_bad_alloc("qv_profile_get_file_path", QV_OUT_OF_MEMORY, [&]() -> QV_Status {
        std::string path;
        if (!file_path(&path) || path.size() >= size) return QV_BAD_PARAMETER;
        std::memcpy(buffer, path.c_str(), path.size() + 1);
        return QV_OK;
    });
}
