// Server information and user permissions.
#include "server/QvXmlParse2.h"

#include <cstring>
#include <new>

#include "config/XmlTools.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVAscii.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVNumberText.h"
#include "runtime/QVPermission.h"
#include "server/ServerInternal.h"

namespace {

// Input types and their bits in the two type sets; the first row of a code counts.
struct InputTypeBit {
    int type;
    uint32_t bit;
};
// Each row has its own power of two, so a set of types fits in one uint32_t. Code 45, for example,
// is stored as 32 and code 46 as 64.
constexpr InputTypeBit kInputTypeBits[] = {{9, 1}, {10, 2}, {2, 4}, {4, 8}, {41, 16}, {45, 32}, {46, 64}};

uint32_t bit_of(int inputType) {
    for (const InputTypeBit &row : kInputTypeBits)
        if (row.type == inputType) return row.bit;
    // Zero makes unlisted codes harmless on both sides: adding one ORs in nothing, and testing one
    // ANDs to zero and reports it as unsupported.
    return 0;
}

// What one server option does to the record.
void apply_option(CKtrServerInfo &info, const char *option) {
    // Compares the whole keyword without regard to case. An option that matches no branch below
    // leaves the record as it was.
    auto is = [option](const char *keyword) { return qv_ascii_casecmp(option, keyword) == 0; };
    if (is("DATABASE")) {
        info.m_bDatabase = true;
    } else if (is("EMBED_TAV_VBOX") || is("EMBED_MORVIK")) {
        info.m_bEngineEmbedded = true;
        info.m_bEmbedded = true;
        // Options are applied in document order and the last writer wins: DATABASE followed by
        // EMBED_MORVIK ends with false, the reverse order with true.
        info.m_bDatabase = false;
    } else if (is("EMBED_TCPIP_SLAVE")) {
        info.m_bEngineEmbedded = true;
        // Unlike the branches around it, this one leaves m_bEmbedded alone, so IsServerEmbedded()
        // does not become true through this option.
        info.m_bTcpIpSlave = true;
    } else if (is("EMBED_KESTRUN")) {
        info.m_bEngineEmbedded = true;
        info.m_bEmbedded = true;
        // Init() starts this flag as true and no other option touches it, so it stays true unless
        // this keyword appears.
        info.m_bNonKestrun = false;
    } else if (is("EMBED_ENGINE_ON_BOARD")) {
        info.m_bEngineEmbedded = true;
    } else if (is("EMBED_PNX") || is("EMBED_MM")) {
        info.m_bEmbedded = true;
        info.m_bVideoSetup = false;
    } else if (is("EMBED_HALDEN")) {
        info.m_bEmbedded = true;
        info.m_bHalden = true;
    } else if (is("ZONE_MAP")) {
        info.m_bZoneMap = true;
    } else if (is("SINGLE_CHANNEL_START_STOP")) {
        info.m_bSingleChannelStartStop = true;
    } else if (is("STREAM_ERR_WARN")) {
        info.m_bStreamErrWarn = true;
    } else if (is("CSD")) {
        info.m_bCSD = true;
    } else if (is("MULTIVIEW")) {
        info.m_bMultiview = true;
    } else if (is("HIGH_SENSITIVITY")) {
        info.m_bHighSensitivity = true;
    } else if (is("GET_OLD_EVENTS")) {
        info.m_bGetOldEvents = true;
    }
}

// Frees an input array when nobody took it.
struct InputArray {
    int *entries = nullptr;
    ~InputArray() {
        if (entries != nullptr) qv_free(entries);
    }
    // Hands the array to the caller and clears the member, so the destructor has nothing left to
    // free.
    int *release() {
        int *taken = entries;
        entries = nullptr;
        return taken;
    }
};

// One "framegrabber" input option; 0, or 2 when memory ran out.
QV_Status add_board(CKtrServerInfo &info, _xmlNode *option, int ordinal) {
    // An unusable option is skipped with QV_OK so that the rest of the document is still read;
    // running out of memory is the only failure that reaches the caller.
    QV_String error;
    qv_string_init_null(&error);
    int numberInputs = 0;
    QV_Status status = qv_xml_get_node_int(option, "numberInputs", &numberInputs, QV_TRUE, &error);
    qv_string_finish(&error);
    // Negative counts must stop here, because the count is cast to size_t for the allocation
    // below.
    if (status != QV_OK || numberInputs < 0) {
        qv_log(QV_LOG_WARNING, "ParseServerInfo: framegrabber option %d without a usable numberInputs skipped",
               ordinal);
        return QV_OK;
    }
    // Capping rather than rejecting keeps the board and bounds the allocation, whatever number the
    // document gives.
    if (numberInputs > QV_SERVER_MAX_BOARD_INPUTS) {
        qv_log(QV_LOG_WARNING, "ParseServerInfo: framegrabber option %d lists %d inputs; %d kept", ordinal,
               numberInputs, QV_SERVER_MAX_BOARD_INPUTS);
        numberInputs = QV_SERVER_MAX_BOARD_INPUTS;
    }
    // Declared at function scope because name may point into it until AddFrameGrabber has copied
    // the text. The ordinal also counts skipped options, so a board after one skipped option is
    // called "Framegrabber #2".
    char defaultName[32];
    const char *name = qv_xml_get_text(qv_xml_find_child(option, "name"));
    if (name == nullptr) {
        qv_snprintf(defaultName, sizeof defaultName, "Framegrabber #%d", ordinal);
        name = defaultName;
    }
    InputArray inputs;
    _xmlNode *list = qv_xml_find_child(option, "inputs");
    // Without a list the array stays null, which IsFrameGrabberInputValid reads as "inputs 1 to
    // numberInputs".
    if (list != nullptr && numberInputs > 0) {
        inputs.entries = static_cast<int *>(qv_malloc(sizeof(int) * static_cast<size_t>(numberInputs)));
        if (inputs.entries == nullptr) return QV_OUT_OF_MEMORY;
        // The document may list fewer numbers than it announces, so every slot gets a defined
        // value before any is filled.
        for (int i = 0; i < numberInputs; i++) inputs.entries[i] = -1;
        int used = 0;
        // Stops at numberInputs entries, the size of the array, even when the document lists more.
        for (_xmlNode *input = qv_xml_find_child(list, "inputNumber"); input != nullptr && used < numberInputs;
             input = qv_xml_next_sibling(input, "inputNumber")) {
            const char *text = qv_xml_get_text(input);
            const char *end = nullptr;
            int number = 0;
            if (text == nullptr || qv_text_to_int(text, 10, &number, &end) != 0) {
                qv_log(QV_LOG_WARNING, "ParseServerInfo: inputNumber of framegrabber option %d is not a number",
                       ordinal);
                // Skips the entry without using up a slot, so good numbers stay packed at the
                // front: a count of 3 with the texts 1, x, 4 gives {1, 4, -1}.
                continue;
            }
            inputs.entries[used++] = number;
        }
    }
    // Ownership moves with release(). AddFrameGrabber frees the array itself when it fails, so it
    // must not be freed again here.
    status = info.AddFrameGrabber(name, numberInputs, inputs.release());
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// Sorts one input option by its type text: boards go to add_board, cameras and video files become
// bits in separate sets, and two types set plain flags. *status is written only for a
// framegrabber, so the caller must set it to QV_OK beforehand.
void read_input_option(CKtrServerInfo &info, _xmlNode *option, int *boards, QV_Status *status) {
    const char *type = qv_xml_get_text(qv_xml_find_child(option, "type"));
    if (type == nullptr) return;
    auto is = [type](const char *name) { return qv_ascii_casecmp(type, name) == 0; };
    if (is("framegrabber")) {
        *status = add_board(info, option, ++*boards);
    } else if (is("AxisIP")) {
        info.AddIpCameraType(9);
    } else if (is("SonyIP")) {
        info.AddIpCameraType(10);
    } else if (is("TarnakIP")) {
        info.AddIpCameraType(46);
    } else if (is("AVI")) {
        info.AddVideoFileType(2);
    } else if (is("QUICKTIME")) {
        info.AddVideoFileType(45);
    } else if (is("MJPEG")) {
        info.AddVideoFileType(4);
    } else if (is("PNXVideo")) {
        info.m_bPnxVideo = true;
    } else if (is("HaldenVideo")) {
        // The same flag that the EMBED_HALDEN server option sets; either source is enough.
        info.m_bHalden = true;
    }
}

}  // namespace

// ---- CKtrServerInfo ----

CKtrServerInfo::CKtrServerInfo() {
    // Init() and not Reset(), because Reset() would first free through board members that hold no
    // value yet.
    Init();
}

CKtrServerInfo::~CKtrServerInfo() {
    FreeBoards();
}

// Overwrites the board pointer and count without freeing anything, so an existing record must go
// through FreeBoards() first, as Reset() does.
void CKtrServerInfo::Init() {
    m_nVersion = QV_SERVER_DEFAULT_VERSION;
    m_bDatabase = true;
    m_bEmbedded = false;
    m_bEngineEmbedded = false;
    m_bTcpIpSlave = false;
    m_bNonKestrun = true;
    m_bVideoSetup = true;
    m_bHalden = false;
    m_bZoneMap = false;
    m_bSingleChannelStartStop = false;
    m_bStreamErrWarn = false;
    m_pFrameGrabbers = nullptr;
    m_nFrameGrabbers = 0;
    m_ipCameraTypes = 0;
    m_videoFileTypes = 0;
    m_bPnxVideo = false;
    m_bCSD = false;
    m_bMultiview = false;
    m_bHighSensitivity = false;
    m_bGetOldEvents = false;
}

// Frees each board's name and input array before the block that holds them. The pointer and count
// are cleared afterwards, so a second call does nothing.
void CKtrServerInfo::FreeBoards() {
    for (int i = 0; i < m_nFrameGrabbers; i++) {
        qv_string_finish(&m_pFrameGrabbers[i].name);
        if (m_pFrameGrabbers[i].inputNumbers != nullptr) qv_free(m_pFrameGrabbers[i].inputNumbers);
    }
    if (m_pFrameGrabbers != nullptr) qv_free(m_pFrameGrabbers);
    m_pFrameGrabbers = nullptr;
    m_nFrameGrabbers = 0;
}

void CKtrServerInfo::Reset() {
    FreeBoards();
    Init();
}

QV_Status CKtrServerInfo::AddFrameGrabber(const char *name, int numInputs, int *inputNumbers) {
    // Takes ownership before the first check, so each early return below frees the caller's array.
    InputArray inputs;
    inputs.entries = inputNumbers;
    if (numInputs < 0) {
        QV_ERROR_AT("CKtrServerInfo::AddFrameGrabber: bad number of inputs");
        return QV_BAD_PARAMETER;
    }
    const size_t size = sizeof(QV_FrameGrabberBoard);
    // The result goes into a local first, so a failed allocation does not overwrite
    // m_pFrameGrabbers with null.
    auto *grown = static_cast<QV_FrameGrabberBoard *>(
        qv_realloc(m_pFrameGrabbers, size * static_cast<size_t>(m_nFrameGrabbers),
                   size * (static_cast<size_t>(m_nFrameGrabbers) + 1)));
    if (grown == nullptr) return QV_OUT_OF_MEMORY;
    // Stored at once, before the name copy can fail, because the old block may have moved.
    m_pFrameGrabbers = grown;
    QV_FrameGrabberBoard &board = m_pFrameGrabbers[m_nFrameGrabbers];
    // The new slot is raw memory, so the string has to be initialised before anything is copied
    // into it.
    qv_string_init_null(&board.name);
    // On failure the count has not been raised yet, so the half-filled slot is never seen by the
    // getters or FreeBoards().
    if (name != nullptr && qv_string_copy_char(&board.name, name) != QV_OK) return QV_OUT_OF_MEMORY;
    board.numInputs = numInputs;
    board.inputNumbers = inputs.release();
    // Raised last, once all fields of the board are set.
    m_nFrameGrabbers++;
    return QV_OK;
}

int CKtrServerInfo::GetFrameGrabberNumInputs(int board) const {
    if (board < 0 || board >= m_nFrameGrabbers) return 0;
    return m_pFrameGrabbers[board].numInputs;
}

// Returns null for an index out of range and also for a board whose name is unset or empty, so
// callers have one case to test.
const char *CKtrServerInfo::GetFrameGrabberName(int board) const {
    if (board < 0 || board >= m_nFrameGrabbers) return nullptr;
    const char *name = qv_string_get_charptr_or_null(&m_pFrameGrabbers[board].name);
    return name != nullptr && name[0] != '\0' ? name : nullptr;
}

bool CKtrServerInfo::IsFrameGrabberInputValid(int board, int input) const {
    if (board < 0 || board >= m_nFrameGrabbers) return false;
    const QV_FrameGrabberBoard &b = m_pFrameGrabbers[board];
    // No list means consecutive numbering from 1: with numInputs 4, inputs 1 and 4 are valid while
    // 0 and 5 are not. With a list, only the listed numbers count, so gaps are possible.
    if (b.inputNumbers == nullptr) return input >= 1 && input <= b.numInputs;
    for (int i = 0; i < b.numInputs; i++)
        if (b.inputNumbers[i] == input) return true;
    return false;
}

// Adding the same type twice changes nothing, since the bit is ORed in. Camera and file types
// share the bit table but not the set.
void CKtrServerInfo::AddIpCameraType(int inputType) {
    m_ipCameraTypes |= bit_of(inputType);
}

bool CKtrServerInfo::IsIpCameraTypeSupported(int inputType) const {
    return (m_ipCameraTypes & bit_of(inputType)) != 0;
}

void CKtrServerInfo::AddVideoFileType(int inputType) {
    m_videoFileTypes |= bit_of(inputType);
}

bool CKtrServerInfo::IsVideoFileTypeSupported(int inputType) const {
    return (m_videoFileTypes & bit_of(inputType)) != 0;
}

int CKtrServerInfo::ParseServerInfo(const char *body, int length) {
    // Runs before the parameter check, so even a rejected call leaves defaults and not the data of
    // an earlier answer.
    Reset();
    if (body == nullptr || length < 0) {
        QV_NULL_PARAMETER("ParseServerInfo");
        return QV_BAD_PARAMETER;
    }
    // Turns a failed C++ allocation into a status code, so bad_alloc does not escape to the
    // caller.
    try {
        return ParseDocument(body, length);
    } catch (const std::bad_alloc &) {
        qv_log(QV_LOG_ERROR, "ParseServerInfo: out of memory");
        return QV_OUT_OF_MEMORY;
    }
}

// Fills the record in a fixed order: version, database default, server options, input options. It
// relies on ParseServerInfo having reset the record. A failure among the inputs keeps what was
// read before it.
int CKtrServerInfo::ParseDocument(const char *body, int length) {
    QV_XmlDocGuard doc(qv_xml_parse_memory(body, length, QV_TRUE, QV_FALSE));
    if (doc.get() == nullptr) return QV_BAD_PARAMETER;
    _xmlNode *info = qv_xml_find_node(qv_xml_doc_root(doc.get()), "serverInfo");
    if (info == nullptr) {
        QV_ERROR_AT("No serverInfo XML element");
        qv_server_log_xml_message(QV_LOG_INFO, nullptr, body, length);
        return QV_BAD_PARAMETER;
    }
    const char *version = qv_xml_find_attr_content(info, "version", nullptr);
    // A missing version keeps the default silently. An unreadable one is logged, and m_nVersion
    // keeps the default because qv_server_read_version writes only on success.
    if (version != nullptr && !qv_server_read_version(version, &m_nVersion))
        qv_log(QV_LOG_WARNING, "ParseServerInfo: server version not understood; %d.%d assumed",
               QV_SERVER_DEFAULT_VERSION / 256, QV_SERVER_DEFAULT_VERSION % 256);
    // The limit 1036 is 4 * 256 + 12, so 4.11 (1035) gives true and 4.12 gives false. This has to
    // come before the options, which may override it in either direction.
    m_bDatabase = m_nVersion < QV_SERVER_DATABASE_VERSION_LIMIT;

    _xmlNode *options = qv_xml_find_child(info, "serverOptions");
    for (_xmlNode *option = qv_xml_find_child(options, "serverOption"); option != nullptr;
         option = qv_xml_next_sibling(option, "serverOption")) {
        const char *text = qv_xml_get_text(option);
        if (text != nullptr) apply_option(*this, text);
    }

    // Counts the framegrabber options met, not the boards stored, so default names and log lines
    // follow the position in the document.
    int boards = 0;
    _xmlNode *inputs = qv_xml_find_child(info, "inputOptions");
    for (_xmlNode *option = qv_xml_find_child(inputs, "inputOption"); option != nullptr;
         option = qv_xml_next_sibling(option, "inputOption")) {
        QV_Status status = QV_OK;
        read_input_option(*this, option, &boards, &status);
        if (status != QV_OK) {
            // The fixed text fits because add_board has already ruled out negative counts, leaving
            // memory as the only cause of failure.
            qv_log(QV_LOG_ERROR, "ParseServerInfo: Failed to parse serverInfo: %s", "out of memory");
            qv_server_log_xml_message(QV_LOG_INFO, nullptr, body, length);
            return status;
        }
    }
    return QV_OK;
}

// ---- User permissions ----

namespace {

// Reads the permissions into a cleared record; the reason on failure.
const char *read_permissions(QV_UserPermissions *out, _xmlDoc *doc) {
    _xmlNode *root = qv_xml_find_node(qv_xml_doc_root(doc), "userPermissions");
    if (root == nullptr) return "Missing <userPermissions> tag";
    _xmlNode *user = qv_xml_find_child(root, "user");
    if (user == nullptr) return "Missing <user> node";
    // Collected in a zeroed local and copied out only at the end, so a failure leaves the caller's
    // record untouched.
    QV_UserPermissions read{};
    const char *name = qv_xml_get_text(qv_xml_find_child(user, "username"));
    // The name must be present for the answer to be accepted, but it is not stored.
    if (name == nullptr) return "Missing <username> content";
    _xmlNode *list = qv_xml_find_child(user, "permissions");
    if (list == nullptr) return "Unable to find <permissions> node";
    for (_xmlNode *entry = qv_xml_find_child(list, "permission"); entry != nullptr;
         entry = qv_xml_next_sibling(entry, "permission")) {
        const char *keyword = qv_xml_find_attr_content(entry, "permissionType", nullptr);
        // The attribute takes precedence; the element's text is used only when the attribute is
        // absent.
        if (keyword == nullptr) keyword = qv_xml_get_text(entry);
        QV_Permission value = 0;
        // An unknown keyword (a newer server's right) is logged there and grants nothing.
        if (keyword == nullptr || qv_permission_value_for_xml_string(&value, keyword) != QV_OK) continue;
        // Repeated permissions just set the same field to 1 again, and a right that is not listed
        // stays 0.
        switch (value) {
        case QV_PERMISSION_ADMIN: read.admin = 1; break;
        case QV_PERMISSION_READ_CONFIG: read.readConfig = 1; break;
        case QV_PERMISSION_WRITE_CONFIG: read.writeConfig = 1; break;
        case QV_PERMISSION_LIVE_VIEW: read.liveView = 1; break;
        case QV_PERMISSION_SEARCH: read.search = 1; break;
        case QV_PERMISSION_CHANGE_OWN_PASSWORD: read.changeOwnPassword = 1; break;
        default: break;  // accepted, not kept
        }
    }
    *out = read;
    return nullptr;
}

}  // namespace

// Returns QV_BAD_PARAMETER for each kind of failure, memory included, whereas ParseServerInfo
// reports memory separately. An empty permissions list is a success with all rights 0.
QV_Status qv_user_config_parse_userpermissions_xml(QV_UserPermissions *permissions, const char *body, int length) {
    if (permissions == nullptr || body == nullptr || length < 0) {
        QV_NULL_PARAMETER("qv_user_config_parse_userpermissions_xml");
        return QV_BAD_PARAMETER;
    }
    try {
        QV_XmlDocGuard doc(qv_xml_parse_memory(body, length, QV_TRUE, QV_FALSE));
        const char *reason =
            doc.get() == nullptr ? "Unable to parse userPermissions XML data" : read_permissions(permissions, doc.get());
        if (reason == nullptr) return QV_OK;
        QV_ERROR_AT("%s", reason);
        qv_server_log_xml_message(QV_LOG_INFO, nullptr, body, length);
        return QV_BAD_PARAMETER;
    } catch (const std::bad_alloc &) {
        qv_log(QV_LOG_ERROR, "qv_user_config_parse_userpermissions_xml: out of memory");
        return QV_BAD_PARAMETER;
    }
}
