// The XML tree functions over libxml2.
#include "config/XmlTools.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/dict.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "config/ConfigInternal.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVAscii.h"
#include "runtime/QVNumberText.h"
#include "runtime/QVUtf.h"
#include "runtime/QVtime.h"

namespace {

// Error texts are built in a stack buffer of this size, so set_error keeps at most 1023 bytes of a
// message plus its NUL.
constexpr size_t kMessageSize = 1024;
constexpr size_t kFormatSize = 32768;     // longest formatted value, with its NUL
constexpr size_t kShortFormatSize = 64;   // numbers, times and dates fit here
constexpr size_t kExcerptBytes = 80;

// libxml2's global state is set up once, before the first use from any thread. It is never
// torn down: threads that were left running may still parse.
void ensure_library() {
    // The initialiser of a function-local static runs once even when several threads arrive
    // together; the others wait until xmlInitParser has returned. Later calls cost little more
    // than a test, which is why the entry points can call this freely.
    static const bool ready = [] {
        xmlInitParser();
        return true;
    }();
    (void)ready;
}

// libxml2 holds its texts as UTF-8 in unsigned bytes. This cast and its counterpart xml_of change
// the pointer type and copy nothing, so the result lives exactly as long as the tree text behind
// it.
const char *text_of(const xmlChar *text) {
    return reinterpret_cast<const char *>(text);
}

const xmlChar *xml_of(const char *text) {
    return reinterpret_cast<const xmlChar *>(text);
}

// Gives messages something to print for "%s" when the node is null or has no name, so error paths
// need no checks of their own.
const char *name_or_empty(xmlNode *node) {
    return node != nullptr && node->name != nullptr ? text_of(node->name) : "";
}

// ASCII letters fold, other bytes compare as they are (the names are searched in every walk:
// this stays inline, and most names differ in their first byte).
inline unsigned char fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// The terminators are compared like other bytes: "ab" against "abc" differs where NUL meets 'c',
// and two names are equal only when both end together. A null name matches nothing, not even
// another null, so a lookup with a null name finds no node.
bool same_name(const xmlChar *a, const char *b) {
    if (a == nullptr || b == nullptr) return false;
    const auto *q = reinterpret_cast<const unsigned char *>(b);
    for (;; ++a, ++q) {
        if (fold(*a) != fold(*q)) return false;
        if (*a == '\0') return true;
    }
}

// The type test comes before the name test because text, comment and other nodes also carry a name
// in libxml2; without it a non-element could be returned as a match.
bool is_element_named(xmlNode *node, const char *name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && same_name(node->name, name);
}

void clear_error(QV_String *error) {
    if (error != nullptr) qv_string_clear(error);
}

// Declared separately so that the compiler can check the arguments against the format. A null
// error means that the caller wants no text, and the call does nothing.
void set_error(QV_String *error, const char *format, ...) QV_PRINTF_FORMAT(2, 3);
void set_error(QV_String *error, const char *format, ...) {
    if (error == nullptr) return;
    char message[kMessageSize];
    va_list args;
    va_start(args, format);
    message[0] = '\0';
    const int n = qv_vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // A message that did not fit stays cut, at a character boundary.
    if (n < 0) message[qv_utf8_cut_length(message, std::strlen(message))] = '\0';
    // The message is formatted in the local buffer first and copied last, so arguments that point
    // into the tree or into the error string itself are read before the string changes.
    qv_string_copy_char(error, message);
}

// The public function a helper works for, for its bad-parameter line.
struct Caller {
    // These three travel together because __LINE__ inside a shared template would name the
    // template. The log line has to name the public reader whose arguments were wrong.
    const char *file;
    int line;
    const char *function;
};
// This must be expanded in the public function itself, since __FILE__ and __LINE__ are taken where
// the macro is used.
#define QV_XML_CALLER(function) Caller{__FILE__, __LINE__, function}

void bad_parameter(const Caller &caller) {
    qv_log_at(QV_LOG_ERROR, caller.file, caller.line, "%s: bad parameter", caller.function);
}
#define QV_XML_BAD_PARAMETER(function) bad_parameter(QV_XML_CALLER(function))

// The writers share this wording, which differs from the readers' line in bad_parameter. As there,
// the location comes from the macro below and not from this helper.
void writer_bad_parameter(const char *file, int line, const char *function) {
    qv_log_at(QV_LOG_ERROR, file, line, "Bad parameter to %s", function);
}
#define QV_XML_WRITER_BAD_PARAMETER(function) writer_bad_parameter(__FILE__, __LINE__, function)

// ---- Number texts ----

// An int as strtol with base 0 reads it, checked: a result of 0, INT_MAX or INT_MIN counts
// only when digits were read and nothing follows them; other results ignore what follows.
// Values outside the range of an int fail.
bool parse_checked_int(const char *text, int *out) {
    int64_t value = 0;
    const char *end = text;
    // The result code tells how the conversion went: 0 is success, 2 fails at once, and 1 ends in
    // failure through the checks below, because value is set to 0 and the test for 0 requires
    // result 0.
    const int result = qv_text_to_int64(text, 0, &value, &end);
    if (result == 2 || value < INT_MIN || value > INT_MAX) return false;
    if (result == 1) value = 0;
    // These three values are the ones strtol also yields when it reads nothing or overflows, so
    // they need proof. "12px" is accepted as 12, but "0px" fails because end does not stand at the
    // NUL.
    if (value == 0 || value == INT_MAX || value == INT_MIN) {
        if (result != 0 || end == text || *end != '\0') return false;
    }
    *out = static_cast<int>(value);
    return true;
}

// "%d": decimal, trailing characters ignored, range-checked.
bool parse_decimal_int(const char *text, int *out) {
    return qv_text_to_int(text, 10, out, nullptr) == 0;
}

// "%I64x": hexadecimal (an optional "0x"), trailing characters ignored.
bool parse_hex64(const char *text, uint64_t *out) {
    return qv_text_to_uint64(text, 16, out, nullptr) == 0;
}

bool parse_double(const char *text, double *out) {
    return qv_text_to_double(text, out, nullptr) == 0;
}

bool parse_float(const char *text, float *out) {
    double value = 0;
    if (!parse_double(text, &value)) return false;
    // Converting a finite double beyond the float range is undefined in C++, so a value such as
    // 1e39 is refused here. Infinities and NaN pass this test because a float can represent them.
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return false;
    *out = static_cast<float>(value);
    return true;
}

// The whole text must equal one of the two words, in either case: "TRUE" gives 1, while "1" or "
// true" matches neither and fails. On failure out is not written.
bool parse_word(const char *text, const char *yes, const char *no, int *out) {
    if (qv_ascii_casecmp(text, yes) == 0) {
        *out = 1;
        return true;
    }
    if (qv_ascii_casecmp(text, no) == 0) {
        *out = 0;
        return true;
    }
    return false;
}

bool parse_true_false(const char *text, int *out) {
    return parse_word(text, "true", "false", out);
}

bool parse_yes_no(const char *text, int *out) {
    return parse_word(text, "yes", "no", out);
}

// scanf over "%d"-style fields: "%Nd" reads blanks, a sign and digits, N characters at
// most (no N: any number); blanks in the pattern match any white space; other characters
// match themselves. True when every field was read; what follows is ignored.
bool scan_fields(const char *text, const char *pattern, int *const *fields, int count) {
    // p walks the input while f walks the pattern. Fields are stored as they are read, so a later
    // mismatch returns false with the earlier ones already written; the callers therefore pass
    // scratch arrays and copy from them after success.
    const char *p = text;
    int field = 0;
    for (const char *f = pattern; *f != '\0'; ++f) {
        if (*f == ' ') {
            while (qv_ascii_isspace(static_cast<unsigned char>(*p))) ++p;
            continue;
        }
        // A literal has to match exactly. If the text ends early, its NUL differs from the pattern
        // character and the scan stops there, so p does not run past the end.
        if (*f != '%') {
            if (*p != *f) return false;
            ++p;
            continue;
        }
        int width = 0;
        while (f[1] >= '0' && f[1] <= '9') width = width * 10 + (*++f - '0');
        // Here f has been moved past the width digits and onto the conversion letter. Conversions
        // other than 'd', and more fields than the caller has room for, end the scan as a failure.
        if (*++f != 'd' || field >= count) return false;
        while (qv_ascii_isspace(static_cast<unsigned char>(*p))) ++p;
        // Without a width the field is bounded by INT_MAX characters, which in practice means that
        // digits are read until the first other character.
        const int limit = width > 0 ? width : INT_MAX;
        int used = 0;
        bool negative = false;
        // A sign uses up one character of the width but the blanks skipped before it do not. With
        // "%2d", "-12" therefore reads as -1 and leaves the "2" for the next pattern character.
        if ((*p == '-' || *p == '+') && used < limit) {
            negative = *p == '-';
            ++p;
            ++used;
        }
        int64_t value = 0;
        int digits = 0;
        while (used < limit && *p >= '0' && *p <= '9') {
            // Accumulation stops once the value has passed INT_MAX, though further digits are
            // still consumed. The largest possible value is then 2147483647 * 10 + 9, far inside
            // 64 bits, so a long digit run cannot overflow before the range test below.
            if (value <= INT_MAX) value = value * 10 + (*p - '0');
            ++p;
            ++used;
            ++digits;
        }
        // At least one digit is required, and the magnitude is tested before the sign is applied.
        // The accepted range is thus -2147483647 to 2147483647, and INT_MIN itself is refused.
        if (digits == 0 || value > INT_MAX) return false;
        *fields[field++] = static_cast<int>(negative ? -value : value);
    }
    // A pattern with fewer conversions than the caller's count also fails, which keeps unread
    // fields from being used.
    return field == count;
}

// Fills year, month, day, hour, minute, second and millisecond in that order:
// "2024-03-15T08:30:05.250" gives 2024, 3, 15, 8, 30, 5, 250. The fraction is required, since the
// '.' must match. Ranges such as month 1 to 12 are not checked here; the conversion to QV_Time
// follows in time_of_fields.
bool parse_timestamp(const char *text, int fields[7]) {
    int *const outs[7] = {&fields[0], &fields[1], &fields[2], &fields[3], &fields[4], &fields[5], &fields[6]};
    return scan_fields(text, "%d-%2d-%2dT%2d:%2d:%2d.%3d", outs, 7);
}

// Stores in *out what parse reads from text; otherwise calls fail (which sets the error text)
// and leaves *out as it was.
template <typename T, typename Parse, typename Fail>
QV_Status store_parsed(const char *text, T *out, Parse parse, Fail fail) {
    // Parsing goes into a local first, because a parser may write its output before it finds the
    // text unusable. The caller's variable is assigned only after success.
    T value{};
    if (!parse(text, &value)) {
        fail();
        return QV_BAD_PARAMETER;
    }
    *out = value;
    return QV_OK;
}

// The form of the readers: the error cleared and the parameters checked (ready: all but out are
// fine), the text from content() (none: the missing status), then parsed into *out; fail(text)
// sets the error text when it cannot be parsed.
template <typename T, typename Content, typename Parse, typename Fail>
QV_Status read_parsed(const Caller &caller, QV_String *error, bool ready, T *out, Content content, QV_Status missing,
                      Parse parse, Fail fail) {
    // Clearing comes first so that a text left by an earlier call cannot be taken for the outcome
    // of this one. It also means that error is empty after success.
    clear_error(error);
    if (!ready || out == nullptr) {
        bad_parameter(caller);
        return QV_BAD_PARAMETER;
    }
    // content() returns a pointer into the tree and sets the error text itself when it finds
    // nothing, so a null is passed on as the missing status with no second message.
    const char *text = content();
    if (text == nullptr) return missing;
    return store_parsed(text, out, parse, [&] { fail(text); });
}

// A mandatory child element's text, parsed.
template <typename T, typename Parse, typename Fail>
QV_Status read_node(const Caller &caller, xmlNode *parent, const char *name, T *out, QV_String *error,
                    QV_Status missing, Parse parse, Fail fail) {
    // The caller picks the missing status: qv_xml_get_node_bool passes QV_NOT_FOUND, the other
    // users QV_BAD_PARAMETER. It covers an element that is absent as well as one without leading
    // text, as the content lookup returns null for both.
    return read_parsed(
        caller, error, parent != nullptr && name != nullptr, out,
        [&] { return qv_xml_get_node_content(parent, name, QV_TRUE, error); }, missing, parse, fail);
}

// The text of an attribute of a named child element, parsed.
template <typename T, typename Parse, typename Fail>
QV_Status read_child_attr(const Caller &caller, xmlNode *parent, const char *child, const char *attribute, T *out,
                          QV_String *error, Parse parse, Fail fail) {
    // ready is passed as true because qv_xml_get_node_attr_content checks parent, child and
    // attribute itself and logs its own bad-parameter line. Its null then comes back as
    // QV_BAD_PARAMETER.
    return read_parsed(
        caller, error, true, out, [&] { return qv_xml_get_node_attr_content(parent, child, attribute, error); },
        QV_BAD_PARAMETER, parse, fail);
}

// The text of an attribute of the node itself, parsed.
template <typename T, typename Parse, typename Fail>
QV_Status read_own_attr(const Caller &caller, xmlNode *node, const char *attribute, T *out, QV_String *error,
                        Parse parse, Fail fail) {
    // As in read_child_attr, the lookup checks node and attribute, and only out is checked by
    // read_parsed.
    return read_parsed(
        caller, error, true, out, [&] { return qv_xml_find_attr_content(node, attribute, error); }, QV_BAD_PARAMETER,
        parse, fail);
}

// A mandatory child element's text read by a scan pattern (see scan_fields) into count fields (at
// most three), which are set only when every one was read; what names the pattern in the error text.
QV_Status scan_node(const Caller &caller, xmlNode *parent, const char *name, QV_String *error, const char *pattern,
                    int *const *fields, int count, const char *what) {
    clear_error(error);
    // The limit of 3 is the size of the local arrays below; a pattern with more fields needs
    // larger arrays and a new limit here.
    bool ready = parent != nullptr && name != nullptr && count <= 3;
    for (int i = 0; i < count; ++i) ready = ready && fields[i] != nullptr;
    if (!ready) {
        bad_parameter(caller);
        return QV_BAD_PARAMETER;
    }
    const char *text = qv_xml_get_node_content(parent, name, QV_TRUE, error);
    if (text == nullptr) return QV_BAD_PARAMETER;
    // The scan writes to these locals, so a text such as "08:xx", which fails after the hour was
    // read, changes none of the caller's fields.
    int values[3] = {0, 0, 0};
    int *const outs[3] = {&values[0], &values[1], &values[2]};
    if (!scan_fields(text, pattern, outs, count)) {
        set_error(error, "Failed parsing %s : %s<%s>=%s", what, name_or_empty(parent), name, text);
        return QV_BAD_PARAMETER;
    }
    for (int i = 0; i < count; ++i) *fields[i] = values[i];
    return QV_OK;
}

// The time of a timestamp's seven fields into *out; the conversion's status.
QV_Status time_of_fields(const int fields[7], QV_Time *out) {
    // The conversion works on a local, so *out keeps its old value when the fields do not form a
    // valid time.
    QV_Time time;
    QV_Status status =
        qv_time_init_full(&time, fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]);
    if (status == QV_OK) *out = time;
    return status;
}


// ---- Writers ----

// Values up to this length are kept once in the document's dictionary, as a parser keeps short
// texts, instead of in an allocation of their own for every node.
constexpr size_t kSharedValueLength = 32;

// A text node holding the value, unlinked.
xmlNode *new_text(xmlDoc *doc, const char *value) {
    const size_t length = std::strlen(value);
    // Long values, and nodes whose document has no dictionary, get an ordinary private copy. Up to
    // 32 bytes the dictionary's copy is used, so a value such as "true" written a thousand times
    // is stored once.
    if (doc == nullptr || doc->dict == nullptr || length > kSharedValueLength) return xmlNewDocText(doc, xml_of(value));
    const xmlChar *shared = xmlDictLookup(doc->dict, xml_of(value), static_cast<int>(length));
    if (shared == nullptr) return nullptr;
    // The node is created without content and then pointed at the dictionary's string. libxml2
    // leaves strings owned by the document's dictionary alone when it frees a node, so this needs
    // no release of its own.
    xmlNode *text = xmlNewDocText(doc, nullptr);
    // The const_cast only fits the field's type. Several nodes may point at the same characters,
    // so this content must not be edited in place.
    if (text != nullptr) text->content = const_cast<xmlChar *>(shared);
    return text;
}

// Makes the text node the only child of a new attribute or element.
void adopt_text(xmlNode *holder, xmlNode *text) {
    // Sets the links directly and so expects a holder without children and a text without siblings
    // or parent; a child already present would be lost from the list and leak.
    holder->children = text;
    holder->last = text;
    text->parent = holder;
}

xmlAttr *new_attr(xmlNode *node, const char *name, const char *value) {
    // xmlNewProp appends without looking for an attribute of the same name, so a caller should
    // write each name once per node. The value is left out here and attached as a text node, which
    // lets short values come from the dictionary.
    xmlAttr *attr = xmlNewProp(node, xml_of(name), nullptr);
    xmlNode *text = attr != nullptr ? new_text(node->doc, value) : nullptr;
    if (text != nullptr) {
        adopt_text(reinterpret_cast<xmlNode *>(attr), text);
        return attr;
    }
    // The attribute is already linked to the node at this point. Removing it again, which also
    // frees it, keeps a failed call from leaving an attribute with no value behind.
    if (attr != nullptr) xmlRemoveProp(attr);
    qv_log(QV_LOG_ERROR, "Failed to create attribute %s in node %s", name, name_or_empty(node));
    return nullptr;
}

// Text content goes in escaped; other values are plain (a plain value with an entity reference
// is resolved by libxml2).
xmlNode *new_child(xmlNode *parent, xmlNs *ns, const char *name, const char *value, bool text) {
    xmlNode *child = nullptr;
    // Two cases go through libxml2's own constructors: a null value, which makes an element
    // without content, and a plain value containing '&', which has to be parsed for references.
    // With text true, an '&' stays a literal character in the tree and is escaped on
    // serialisation.
    if (value == nullptr || (!text && std::strchr(value, '&') != nullptr)) {
        child = text ? xmlNewTextChild(parent, ns, xml_of(name), xml_of(value))
                     : xmlNewChild(parent, ns, xml_of(name), xml_of(value));
    } else {
        // The content is created before the element because xmlNewChild links the element into the
        // parent at once. If the content cannot be made, the parent has not been touched.
        xmlNode *content = new_text(parent->doc, value);
        // A null ns makes xmlNewChild take over the parent's namespace.
        child = content != nullptr ? xmlNewChild(parent, ns, xml_of(name), nullptr) : nullptr;
        if (child != nullptr)
            adopt_text(child, content);
        else
            xmlFreeNode(content);
    }
    if (child == nullptr) qv_log(QV_LOG_ERROR, "Failed to create child %s in node %s", name, name_or_empty(parent));
    return child;
}

// libxml2 expects UTF-8 in its tree, and other bytes would surface much later as a serialisation
// error. The check is made while the node and name are still known; the message gives these and
// not the text.
bool text_is_utf8(const char *text, const char *what, const char *name, xmlNode *node) {
    if (qv_utf8_is_valid(text, std::strlen(text))) return true;
    qv_log(QV_LOG_ERROR, "Text of %s %s in node %s is not UTF-8", what, name, name_or_empty(node));
    return false;
}

// A formatted value: on the stack when it is short, else in a buffer of kFormatSize.
struct FormattedValue {
    // text points either into small or into large, so the object has to stay where it was
    // formatted: after a move, text could still point into the old object's small buffer. Callers
    // keep it as a local until the node is built.
    char small[kShortFormatSize];
    std::unique_ptr<char[]> large;
    const char *text = nullptr;
};

// The text of format and args into *value for the attribute or child (what) name of node; false
// (logged) when it does not fit in kFormatSize characters or is not UTF-8.
bool format_value(FormattedValue *value, const char *format, va_list args, const char *what, const char *name,
                  xmlNode *node) {
    va_list again;
    // The first formatting pass consumes args, and a va_list cannot be read twice. The copy is
    // taken beforehand for the second pass, and va_end is reached on both paths.
    va_copy(again, args);
    int n = qv_vsnprintf(value->small, sizeof value->small, format, args);
    value->text = value->small;
    // A negative result means that the text did not fit. Up to 63 characters stay on the stack; a
    // text of 100 fails the first pass and is formatted again into the large buffer. If that
    // allocation fails, n stays negative and the call ends in the failure below.
    if (n < 0) {
        value->large.reset(new (std::nothrow) char[kFormatSize]);
        if (value->large != nullptr) {
            n = qv_vsnprintf(value->large.get(), kFormatSize, format, again);
            value->text = value->large.get();
        }
    }
    va_end(again);
    if (n < 0) {
        qv_log(QV_LOG_ERROR, "Failed to format %s %s in node %s: text too long", what, name, name_or_empty(node));
        return false;
    }
    return text_is_utf8(value->text, what, name, node);
}

// Number texts of the writers.
struct NumberText {
    // FLT_MAX with a sign needs 1 + 39 + 3 = 43 characters, which leaves ample room for the NUL.
    // The struct is returned by value, so a text taken from a temporary lasts to the end of the
    // full expression, long enough for the call it is passed to.
    char text[64];  // room for any finite float in "%.2f" (FLT_MAX has 39 digits)
};

// std::to_chars writes no terminator, so it is given one byte less than the buffer and the NUL
// goes where it stopped. An int needs at most 11 characters, so the conversion cannot run out of
// room. The output does not depend on the locale.
NumberText int_text(int value) {
    NumberText out;
    *std::to_chars(out.text, out.text + sizeof out.text - 1, value).ptr = '\0';
    return out;
}

// Lower-case digits without prefix or padding: 255 becomes "ff" and 0 becomes "0". parse_hex64
// reads this form back. The longest result has 16 digits.
NumberText hex64_text(uint64_t value) {
    NumberText out;
    *std::to_chars(out.text, out.text + sizeof out.text - 1, value, 16).ptr = '\0';
    return out;
}

// Byte offset of a line and column (both from 1) of the buffer, or -1.
long offset_of(const char *buffer, int length, int line, int column) {
    if (line < 1) return -1;
    long at = 0;
    for (int current = 1; current < line; ++current) {
        const void *newline = std::memchr(buffer + at, '\n', static_cast<size_t>(length - at));
        if (newline == nullptr) return -1;
        at = static_cast<const char *>(newline) - buffer + 1;
    }
    if (column > 1) at += column - 1;
    return at <= length ? at : length;
}

}  // namespace

// ---- Search ----

_xmlNode *qv_xml_find_node(_xmlNode *node, const char *name) {
    // The start node itself is the first candidate, so the result can be node and not a
    // descendant. Names compare without regard to ASCII case, and a null name finds nothing.
    if (node == nullptr) return nullptr;
    ensure_library();
    if (is_element_named(node, name)) return node;
    // Depth first in document order, without recursion.
    xmlNode *current = node->children;
    while (current != nullptr) {
        if (is_element_named(current, name)) return current;
        // Only elements are entered. The children of an entity reference belong to the entity's
        // declaration, and following their parent links would lead the walk out of this subtree.
        if (current->type == XML_ELEMENT_NODE && current->children != nullptr) {
            current = current->children;
            continue;
        }
        // At the end of a sibling list the walk climbs until an ancestor has a next sibling.
        // Reaching the start node ends the search before its own next pointer is looked at, so the
        // start node's siblings are not searched.
        while (current != nullptr && current->next == nullptr) {
            current = current->parent;
            if (current == node) return nullptr;
        }
        if (current != nullptr) current = current->next;
    }
    return nullptr;
}

// Finds in one walk what qv_xml_find_node would find in count walks: for each name the first match
// in document order, node included. Names that occur nowhere leave null in their slot.
void qv_xml_find_nodes(_xmlNode *node, const char *const *names, int count, _xmlNode **found) {
    if (found == nullptr || count <= 0) return;
    // The slots are cleared before the remaining checks, so the caller can read them even when
    // node or names is null.
    for (int i = 0; i < count; ++i) found[i] = nullptr;
    if (node == nullptr || names == nullptr) return;
    ensure_library();
    // Counts the open slots so that the walk can stop as soon as the last one is filled. A null
    // entry in names matches no element, so with one present the whole subtree is walked.
    int missing = count;
    // Each element is tried against the names not yet found; the walk is that of qv_xml_find_node.
    const auto visit = [&](xmlNode *element) {
        if (element->type != XML_ELEMENT_NODE) return;
        // The loop goes on after a match, so a name listed twice fills both slots with the same
        // element. A filled slot is not tested again, which keeps the first match.
        for (int i = 0; i < count; ++i)
            if (found[i] == nullptr && same_name(element->name, names[i])) {
                found[i] = element;
                --missing;
            }
    };
    visit(node);
    xmlNode *current = node->children;
    while (current != nullptr && missing > 0) {
        visit(current);
        if (current->type == XML_ELEMENT_NODE && current->children != nullptr) {
            current = current->children;
            continue;
        }
        while (current != nullptr && current->next == nullptr) {
            current = current->parent;
            // Back at the start node, the subtree is exhausted; names still missing keep their
            // null.
            if (current == node) return;
        }
        if (current != nullptr) current = current->next;
    }
}

// Looks at node itself and then at its direct children, no deeper. In an element "a" that contains
// another "a", searching for "a" returns the outer one. The content readers build on this, so they
// can also be given the element itself as parent.
_xmlNode *qv_xml_find_child(_xmlNode *node, const char *name) {
    if (node == nullptr) return nullptr;
    ensure_library();
    if (is_element_named(node, name)) return node;
    for (xmlNode *child = node->children; child != nullptr; child = child->next)
        if (is_element_named(child, name)) return child;
    return nullptr;
}

// Starts after node, so calling it again with its own result steps through elements of one name
// and ends with null. Elements of other names and text in between are skipped.
_xmlNode *qv_xml_next_sibling(_xmlNode *node, const char *name) {
    if (node == nullptr) return nullptr;
    ensure_library();
    for (xmlNode *sibling = node->next; sibling != nullptr; sibling = sibling->next)
        if (is_element_named(sibling, name)) return sibling;
    return nullptr;
}

_xmlAttr *qv_xml_find_attr(_xmlNode *element, const char *name) {
    // The type test protects the read of properties: that field belongs to element nodes, and
    // other kinds of libxml2 node are laid out differently beyond the common header.
    if (element == nullptr || element->type != XML_ELEMENT_NODE) return nullptr;
    ensure_library();
    for (xmlAttr *attr = element->properties; attr != nullptr; attr = attr->next)
        if (same_name(attr->name, name)) return attr;
    return nullptr;
}

// Looks at the first child only. Text after a leading comment or child element is not seen, and an
// empty element gives null. The pointer belongs to the tree and ends with the node.
const char *qv_xml_get_text(_xmlNode *element) {
    if (element == nullptr) return nullptr;
    xmlNode *first = element->children;
    return first != nullptr && first->type == XML_TEXT_NODE ? text_of(first->content) : nullptr;
}

// Counterpart of qv_xml_get_text for an element whose first child is a CDATA section. White space
// in front of the section is a text node of its own and makes this return null, unless the parser
// dropped blank nodes.
const char *qv_xml_get_cdata(_xmlNode *element) {
    if (element == nullptr) return nullptr;
    xmlNode *first = element->children;
    return first != nullptr && first->type == XML_CDATA_SECTION_NODE ? text_of(first->content) : nullptr;
}

// Returns "" for an empty value and null when the value does not begin with text, for example with
// an entity reference. Callers treat null as a failure and "" as a value.
const char *qv_xml_get_attr_text(_xmlAttr *attribute) {
    if (attribute == nullptr) return nullptr;
    xmlNode *first = attribute->children;
    // An attribute written with an empty value has no child at all.
    if (first == nullptr) return "";
    return first->type == XML_TEXT_NODE ? text_of(first->content) : nullptr;
}

// ---- Walking ----

_xmlNode *qv_xml_doc_root(_xmlDoc *doc) {
    return doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
}

// Together with qv_xml_next_element this steps through the child elements and passes over the
// white space, comments and other nodes between them.
_xmlNode *qv_xml_first_element(_xmlNode *node) {
    if (node == nullptr) return nullptr;
    for (xmlNode *child = node->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE) return child;
    return nullptr;
}

_xmlNode *qv_xml_next_element(_xmlNode *node) {
    if (node == nullptr) return nullptr;
    for (xmlNode *sibling = node->next; sibling != nullptr; sibling = sibling->next)
        if (sibling->type == XML_ELEMENT_NODE) return sibling;
    return nullptr;
}

const char *qv_xml_node_name(_xmlNode *node) {
    return node != nullptr ? text_of(node->name) : nullptr;
}

const char *qv_xml_attr_name(_xmlAttr *attribute) {
    return attribute != nullptr ? text_of(attribute->name) : nullptr;
}

QV_Bool qv_xml_is_element(_xmlNode *node, const char *name) {
    return is_element_named(node, name) ? QV_TRUE : QV_FALSE;
}

_xmlAttr *qv_xml_first_attr(_xmlNode *element) {
    return element != nullptr && element->type == XML_ELEMENT_NODE ? element->properties : nullptr;
}

_xmlAttr *qv_xml_next_attr(_xmlAttr *attribute) {
    return attribute != nullptr ? attribute->next : nullptr;
}

long qv_xml_node_line(_xmlNode *node) {
    return node != nullptr ? xmlGetLineNo(node) : 0;
}

// ---- Reading child elements ----

const char *qv_xml_get_node_content(_xmlNode *parent, const char *name, QV_Bool mandatory, QV_String *error) {
    clear_error(error);
    if (parent == nullptr || name == nullptr || name[0] == '\0') {
        QV_XML_BAD_PARAMETER("qv_xml_get_node_content");
        return nullptr;
    }
    xmlNode *child = qv_xml_find_child(parent, name);
    if (child == nullptr) {
        if (mandatory) set_error(error, "Failed finding %s node in %s", name, name_or_empty(parent));
        return nullptr;
    }
    const char *text = qv_xml_get_text(child);
    if (text != nullptr) return text;
    if (!mandatory) return "";
    set_error(error, "Failed finding content of %s node in %s", name, name_or_empty(parent));
    return nullptr;
}

// An optional element that is absent or empty reads as 0 with QV_OK. One that holds unusable text
// still fails, optional or not, and then out keeps its value.
QV_Status qv_xml_get_node_int(_xmlNode *parent, const char *name, int *out, QV_Bool mandatory, QV_String *error) {
    clear_error(error);
    if (parent == nullptr || name == nullptr || out == nullptr) {
        QV_XML_BAD_PARAMETER("qv_xml_get_node_int");
        return QV_BAD_PARAMETER;
    }
    const char *text = qv_xml_get_node_content(parent, name, mandatory, error);
    if (text == nullptr) {
        if (mandatory) return QV_BAD_PARAMETER;
        *out = 0;
        return QV_OK;
    }
    if (text[0] == '\0' && !mandatory) {
        *out = 0;
        return QV_OK;
    }
    // Base 0 applies here: "0x10" gives 16 and "010" gives 8.
    return store_parsed(text, out, parse_checked_int, [&] {
        set_error(error, "Failed parsing int (%s) from %s node in %s", text, name, name_or_empty(parent));
    });
}

// The element is optional without a flag: when it is absent, out becomes 0 and the status is
// QV_OK. Text that is present must parse, with or without "0x": "1F" and "0x1F" both give 31.
QV_Status qv_xml_get_node_uint64_hex(_xmlNode *parent, const char *name, uint64_t *out, QV_String *error) {
    clear_error(error);
    if (parent == nullptr || name == nullptr || out == nullptr) {
        QV_XML_BAD_PARAMETER("qv_xml_get_node_uint64_hex");
        return QV_BAD_PARAMETER;
    }
    const char *text = qv_xml_get_node_content(parent, name, QV_FALSE, error);
    if (text == nullptr) {
        *out = 0;
        return QV_OK;
    }
    return store_parsed(text, out, parse_hex64, [&] {
        set_error(error, "Failed parsing QV_UInt64 hex (%s) from %s node in %s", text, name, name_or_empty(parent));
    });
}

QV_Status qv_xml_get_node_double(_xmlNode *parent, const char *name, double *out, QV_String *error) {
    return read_node(QV_XML_CALLER("qv_xml_get_node_double"), parent, name, out, error, QV_BAD_PARAMETER, parse_double,
                     [&](const char *text) {
                         set_error(error, "Failed parsing double (%s) from %s node in %s", text, name,
                                   name_or_empty(parent));
                     });
}

// A missing or empty element gives QV_NOT_FOUND and unusable text QV_BAD_PARAMETER, so a caller
// can apply a default in the first case and still refuse a misspelt value. The error text is set
// in both.
QV_Status qv_xml_get_node_bool(_xmlNode *parent, const char *name, int *out, QV_String *error) {
    return read_node(QV_XML_CALLER("qv_xml_get_node_bool"), parent, name, out, error, QV_NOT_FOUND, parse_true_false,
                     [&](const char *) {
                         set_error(error, "Failed parsing bool from %s node in %s", name, name_or_empty(parent));
                     });
}

// An optional element that is absent leaves out as an empty string, not with its previous text.
// When a mandatory one is missing, the function returns before out is touched.
QV_Status qv_xml_get_node_string(_xmlNode *parent, const char *name, QV_String *out, QV_Bool mandatory,
                                 QV_String *error) {
    clear_error(error);
    if (parent == nullptr || name == nullptr || out == nullptr) {
        QV_XML_BAD_PARAMETER("qv_xml_get_node_string");
        return QV_BAD_PARAMETER;
    }
    const char *text = qv_xml_get_node_content(parent, name, mandatory, error);
    if (text == nullptr) {
        if (mandatory) return QV_BAD_PARAMETER;
        text = "";
    }
    QV_Status status = qv_string_copy_char(out, text);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_xml_get_node_yesno(_xmlNode *parent, const char *name, int *out, QV_String *error) {
    return read_node(QV_XML_CALLER("qv_xml_get_node_yesno"), parent, name, out, error, QV_BAD_PARAMETER, parse_yes_no,
                     [&](const char *) {
                         set_error(error, "Failed parsing yes/no from %s node in %s", name, name_or_empty(parent));
                     });
}

QV_Status qv_xml_get_node_timestamp(_xmlNode *parent, const char *name, QV_Time *out, QV_String *error) {
    clear_error(error);
    if (parent == nullptr || name == nullptr || out == nullptr) {
        QV_XML_BAD_PARAMETER("qv_xml_get_node_timestamp");
        return QV_BAD_PARAMETER;
    }
    const char *text = qv_xml_get_node_content(parent, name, QV_TRUE, error);
    if (text == nullptr) return QV_BAD_PARAMETER;
    int f[7];
    if (!parse_timestamp(text, f)) {
        set_error(error, "Failed parsing timecode: %s<%s>=%s", name_or_empty(parent), name, text);
        return QV_BAD_PARAMETER;
    }
    // Year 0 is refused before the conversion, for example in an all-zero timestamp that otherwise
    // matches the pattern. qv_xml_find_attr_timestamp has no such test and leaves the year to the
    // conversion.
    if (f[0] == 0) {
        QV_ERROR_AT("qv_xml_get_node_timestamp: invalid time string (years = 0)");
        return QV_BAD_PARAMETER;
    }
    QV_Status status = time_of_fields(f, out);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// "08:30" gives 8 and 30. The values are not range-checked, so "25:70" is read as 25 and 70 and it
// is up to the caller to refuse them. Neither output changes unless both numbers were read.
QV_Status qv_xml_get_timestamp(_xmlNode *parent, const char *name, int *hour, int *minute, QV_String *error) {
    int *const fields[2] = {hour, minute};
    return scan_node(QV_XML_CALLER("qv_xml_get_timestamp"), parent, name, error, "%2d:%2d", fields, 2, "hour:minute");
}

// "2024-03-15" gives 2024, 3 and 15. The year takes at most four characters, so a five-digit year
// fails at the '-'. Whether the day exists in that month is not checked here.
QV_Status qv_xml_get_node_date(_xmlNode *parent, const char *name, int *year, int *month, int *day, QV_String *error) {
    int *const fields[3] = {year, month, day};
    return scan_node(QV_XML_CALLER("qv_xml_get_node_date"), parent, name, error, "%4d-%2d-%2d", fields, 3,
                     "YYYY-MM-DD");
}

// Reads the element that xmlNewChildCdata writes, and only its first section. A text that was
// split over several sections has to be read with qv_xml_get_node_cdata_joined.
const char *qv_xml_get_node_cdata_content(_xmlNode *parent) {
    if (parent == nullptr) return nullptr;
    return qv_xml_get_cdata(qv_xml_find_child(parent, "DeviceConfig"));
}

// Puts back together what xmlNewChildCdata splits: sections "a]]" and ">b" give "a]]>b". Children
// of other kinds between the sections are skipped. out is cleared up front, so it is empty when
// QV_NOT_FOUND is returned.
QV_Status qv_xml_get_node_cdata_joined(_xmlNode *parent, const char *name, QV_String *out) {
    if (parent == nullptr || name == nullptr || out == nullptr) {
        QV_XML_BAD_PARAMETER("qv_xml_get_node_cdata_joined");
        return QV_BAD_PARAMETER;
    }
    qv_string_clear(out);
    xmlNode *child = qv_xml_find_child(parent, name);
    if (child == nullptr) return QV_NOT_FOUND;
    try {
        std::string joined;
        bool found = false;
        for (xmlNode *part = child->children; part != nullptr; part = part->next) {
            if (part->type != XML_CDATA_SECTION_NODE) continue;
            // Set for an empty section as well, so an element holding an empty CDATA section
            // yields "" with QV_OK and is told apart from one without a section.
            found = true;
            if (part->content != nullptr) joined += text_of(part->content);
        }
        if (!found) return QV_NOT_FOUND;
        QV_Status status = qv_string_copy_char(out, joined.c_str());
        if (status != QV_OK) QV_STACK_TRACE();
        return status;
    } catch (const std::bad_alloc &) {
        // Growing the std::string can throw, and the exception is turned into a status here so
        // that it does not leave a function whose callers expect codes.
        return QV_OUT_OF_MEMORY;
    }
}

// ---- Reading attributes of a named child element ----

const char *qv_xml_get_node_attr_content(_xmlNode *parent, const char *child, const char *attribute, QV_String *error) {
    clear_error(error);
    if (parent == nullptr || child == nullptr || attribute == nullptr) {
        QV_XML_BAD_PARAMETER("qv_xml_get_node_attr_content");
        return nullptr;
    }
    xmlNode *node = qv_xml_find_child(parent, child);
    if (node == nullptr) {
        set_error(error, "Failed finding %s node in %s", child, name_or_empty(parent));
        return nullptr;
    }
    xmlAttr *attr = qv_xml_find_attr(node, attribute);
    if (attr == nullptr) {
        set_error(error, "Failed finding attribute '%s' in %s node of %s", attribute, child, name_or_empty(parent));
        return nullptr;
    }
    const char *text = qv_xml_get_attr_text(attr);
    if (text == nullptr)
        set_error(error, "Failed getting content of '%s' attribute in %s node of %s", attribute, child,
                  name_or_empty(parent));
    return text;
}

// Uses the base 0 rules of parse_checked_int, so "010" is 8 here, whereas qv_xml_find_attr_int
// reads the same text as decimal 10. Moving a caller from one to the other can change stored
// values.
QV_Status qv_xml_get_node_attr_int(_xmlNode *parent, const char *child, const char *attribute, int *out,
                                   QV_String *error) {
    return read_child_attr(QV_XML_CALLER("qv_xml_get_node_attr_int"), parent, child, attribute, out, error,
                           parse_checked_int, [&](const char *text) {
                               set_error(error, "Failed parsing int (%s) from %s attribute in %s node in %s", text,
                                         attribute, child, name_or_empty(parent));
                           });
}

QV_Status qv_xml_get_node_attr_uint64_hex(_xmlNode *parent, const char *child, const char *attribute, uint64_t *out,
                                          QV_String *error) {
    return read_child_attr(QV_XML_CALLER("qv_xml_get_node_attr_uint64_hex"), parent, child, attribute, out, error,
                           parse_hex64, [&](const char *text) {
                               set_error(error, "Failed parsing QV_UInt64 hex (%s) from %s attribute in %s node in %s",
                                         text, attribute, child, name_or_empty(parent));
                           });
}

QV_Status qv_xml_get_node_attr_float(_xmlNode *parent, const char *child, const char *attribute, float *out,
                                     QV_String *error) {
    return read_child_attr(QV_XML_CALLER("qv_xml_get_node_attr_float"), parent, child, attribute, out, error,
                           parse_float, [&](const char *) {
                               set_error(error, "Failed parsing float from %s attribute in %s node in %s", attribute,
                                         child, name_or_empty(parent));
                           });
}

QV_Status qv_xml_get_node_attr_idouble(_xmlNode *parent, const char *child, const char *attribute, double *out,
                                       QV_String *error) {
    return read_child_attr(QV_XML_CALLER("qv_xml_get_node_attr_idouble"), parent, child, attribute, out, error,
                           parse_double, [&](const char *) {
                               set_error(error, "Failed parsing double from %s attribute in %s node in %s", attribute,
                                         child, name_or_empty(parent));
                           });
}

// ---- Reading attributes of the node itself ----

const char *qv_xml_find_attr_content(_xmlNode *node, const char *attribute, QV_String *error) {
    clear_error(error);
    if (node == nullptr || attribute == nullptr) {
        QV_XML_BAD_PARAMETER("qv_xml_find_attr_content");
        return nullptr;
    }
    xmlAttr *attr = qv_xml_find_attr(node, attribute);
    if (attr == nullptr) {
        set_error(error, "Failed finding attribute: %s<%s>", name_or_empty(node), attribute);
        return nullptr;
    }
    const char *text = qv_xml_get_attr_text(attr);
    if (text == nullptr) set_error(error, "Failed getting content: %s<%s>", name_or_empty(node), attribute);
    return text;
}

QV_Status qv_xml_find_attr_bool(_xmlNode *node, const char *attribute, int *out, QV_String *error) {
    return read_own_attr(QV_XML_CALLER("qv_xml_find_attr_bool"), node, attribute, out, error, parse_true_false,
                         [&](const char *) {
                             set_error(error, "Failed parsing true/false from %s node in %s", attribute,
                                       name_or_empty(node));
                         });
}

QV_Status qv_xml_find_attr_int(_xmlNode *node, const char *attribute, int *out, QV_String *error) {
    return read_own_attr(QV_XML_CALLER("qv_xml_find_attr_int"), node, attribute, out, error, parse_decimal_int,
                         [&](const char *text) {
                             set_error(error, "Failed parsing int: %s<%s>='%s'", name_or_empty(node), attribute, text);
                         });
}

QV_Status qv_xml_find_attr_uint64_hex(_xmlNode *node, const char *attribute, uint64_t *out, QV_String *error) {
    return read_own_attr(QV_XML_CALLER("qv_xml_find_attr_uint64_hex"), node, attribute, out, error, parse_hex64,
                         [&](const char *text) {
                             set_error(error, "Failed parsing QV_UInt64 hex int: %s<%s>='%s'", name_or_empty(node),
                                       attribute, text);
                         });
}

// A finite value too large for a float fails and is not turned into infinity; out then keeps its
// value.
QV_Status qv_xml_find_attr_float(_xmlNode *node, const char *attribute, float *out, QV_String *error) {
    return read_own_attr(QV_XML_CALLER("qv_xml_find_attr_float"), node, attribute, out, error, parse_float,
                         [&](const char *text) {
                             set_error(error, "Failed parsing float: %s<%s>='%s'", name_or_empty(node), attribute,
                                       text);
                         });
}

QV_Status qv_xml_find_attr_double(_xmlNode *node, const char *attribute, double *out, QV_String *error) {
    return read_own_attr(QV_XML_CALLER("qv_xml_find_attr_double"), node, attribute, out, error, parse_double,
                         [&](const char *text) {
                             set_error(error, "Failed parsing double %s<%s>=%s", name_or_empty(node), attribute, text);
                         });
}

// Checks only out, since node and attribute are checked by the content lookup. The status of the
// conversion is returned as it is, so a text that fits the pattern but names no valid time may
// give something other than QV_BAD_PARAMETER.
QV_Status qv_xml_find_attr_timestamp(_xmlNode *node, const char *attribute, QV_Time *out, QV_String *error) {
    clear_error(error);
    if (out == nullptr) {
        QV_XML_BAD_PARAMETER("qv_xml_find_attr_timestamp");
        return QV_BAD_PARAMETER;
    }
    const char *text = qv_xml_find_attr_content(node, attribute, error);
    if (text == nullptr) return QV_BAD_PARAMETER;
    int f[7];
    if (!parse_timestamp(text, f)) {
        set_error(error, "Failed parsing timecode: %s<%s>=%s", name_or_empty(node), attribute, text);
        return QV_BAD_PARAMETER;
    }
    QV_Status status = time_of_fields(f, out);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// ---- Writers ----

_xmlAttr *xmlNewAttrFormat(_xmlNode *node, const char *name, const char *format, ...) {
    if (node == nullptr || name == nullptr || format == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("xmlNewAttrFormat");
        return nullptr;
    }
    ensure_library();
    FormattedValue value;
    va_list args;
    va_start(args, format);
    // va_end has to run whether or not the formatting worked, so the outcome is kept and acted on
    // afterwards. On failure no attribute is added.
    const bool made = format_value(&value, format, args, "attribute", name, node);
    va_end(args);
    return made ? new_attr(node, name, value.text) : nullptr;
}

// Any non-zero flag writes "true". These are the words that parse_true_false reads back, and being
// plain ASCII they skip the UTF-8 check.
_xmlAttr *xmlNewAttrBool(_xmlNode *node, const char *name, int flag) {
    if (node == nullptr || name == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("xmlNewAttrBool");
        return nullptr;
    }
    ensure_library();
    return new_attr(node, name, flag ? "true" : "false");
}

_xmlAttr *xmlNewAttrInt(_xmlNode *node, const char *name, int value) {
    if (node == nullptr || name == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("xmlNewAttrInt");
        return nullptr;
    }
    ensure_library();
    return new_attr(node, name, int_text(value).text);
}

// Two decimals are kept: 3.14159 is written as "3.14" and 0.004 as "0.00". A value that needs more
// precision has to go through xmlNewAttrFormat with its own format.
_xmlAttr *xmlNewAttrFloat(_xmlNode *node, const char *name, float value) {
    if (node == nullptr || name == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("xmlNewAttrFloat");
        return nullptr;
    }
    ensure_library();
    NumberText number;
    qv_snprintf(number.text, sizeof number.text, "%.2f", static_cast<double>(value));
    return new_attr(node, name, number.text);
}

_xmlAttr *xmlNewAttrChar(_xmlNode *node, const char *name, const char *text) {
    if (node == nullptr || name == nullptr || text == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("xmlNewAttrChar");
        return nullptr;
    }
    ensure_library();
    if (!text_is_utf8(text, "attribute", name, node)) return nullptr;
    return new_attr(node, name, text);
}

_xmlAttr *xmlNewAttrUint64Hex(_xmlNode *node, const char *name, uint64_t value) {
    if (node == nullptr || name == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("xmlNewAttrUint64Hex");
        return nullptr;
    }
    ensure_library();
    return new_attr(node, name, hex64_text(value).text);
}

// The formatted text is taken literally: "a&b" is stored as it is and written out escaped, so
// callers should not escape it beforehand.
_xmlNode *xmlNewChildFormat(_xmlNode *parent, _xmlNs *ns, const char *name, const char *format, ...) {
    if (parent == nullptr || name == nullptr || format == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("xmlNewChildFormat");
        return nullptr;
    }
    ensure_library();
    FormattedValue value;
    va_list args;
    va_start(args, format);
    const bool made = format_value(&value, format, args, "child", name, parent);
    va_end(args);
    return made ? new_child(parent, ns, name, value.text, true) : nullptr;
}

_xmlNode *xmlNewChildBool(_xmlNode *parent, _xmlNs *ns, const char *name, int flag) {
    if (parent == nullptr || name == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("xmlNewChildBool");
        return nullptr;
    }
    ensure_library();
    return new_child(parent, ns, name, flag ? "true" : "false", false);
}

// Pairs with qv_xml_get_node_yesno, as xmlNewChildBool does with qv_xml_get_node_bool. The readers
// do not accept each other's words, so writer and reader have to be changed together.
_xmlNode *xmlNewChildYesNo(_xmlNode *parent, _xmlNs *ns, const char *name, int flag) {
    if (parent == nullptr || name == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("xmlNewChildYesNo");
        return nullptr;
    }
    ensure_library();
    return new_child(parent, ns, name, flag ? "yes" : "no", false);
}

_xmlNode *xmlNewChildInt(_xmlNode *parent, _xmlNs *ns, const char *name, int value) {
    if (parent == nullptr || name == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("xmlNewChildInt");
        return nullptr;
    }
    ensure_library();
    return new_child(parent, ns, name, int_text(value).text, false);
}

_xmlNode *xmlNewChildTime(_xmlNode *parent, _xmlNs *ns, const char *name, const QV_Time *time) {
    if (parent == nullptr || name == nullptr || time == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("xmlNewChildTime");
        return nullptr;
    }
    char text[128];
    if (qv_time_format_iso8601(time, nullptr, text, sizeof text) != QV_OK) {
        qv_log(QV_LOG_ERROR, "Failed to format time of child %s in node %s", name, name_or_empty(parent));
        return nullptr;
    }
    // Goes through the public text writer, which also sets up the library and checks the encoding;
    // that is why neither is done here.
    return xmlNewChildChar(parent, ns, name, text);
}

_xmlNode *xmlNewChildUint64Hex(_xmlNode *parent, _xmlNs *ns, const char *name, uint64_t value) {
    if (parent == nullptr || name == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("xmlNewChildUint64Hex");
        return nullptr;
    }
    ensure_library();
    return new_child(parent, ns, name, hex64_text(value).text, false);
}

// Writes caller text as literal content, so '&' and '<' need no escaping by the caller. An empty
// text is allowed and a null one is refused.
_xmlNode *xmlNewChildChar(_xmlNode *parent, _xmlNs *ns, const char *name, const char *text) {
    if (parent == nullptr || name == nullptr || text == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("xmlNewChildChar");
        return nullptr;
    }
    ensure_library();
    if (!text_is_utf8(text, "child", name, parent)) return nullptr;
    return new_child(parent, ns, name, text, true);
}

_xmlNode *xmlNewChildCdata(_xmlNode *parent, const char *text) {
    if (parent == nullptr || text == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("xmlNewChildCdata");
        return nullptr;
    }
    ensure_library();
    const size_t length = std::strlen(text);
    // The text may hold credentials: messages give its length, never the text.
    if (!qv_utf8_is_valid(text, length)) {
        qv_log(QV_LOG_ERROR, "CDATA text (%zu characters) for node '%s' is not UTF-8", length, name_or_empty(parent));
        return nullptr;
    }
    // The element is built detached and linked to the parent as the last step. Any failure before
    // that frees it with the sections it holds and leaves the parent as it was.
    xmlNode *element = xmlNewDocNode(parent->doc, nullptr, xml_of("DeviceConfig"), nullptr);
    if (element == nullptr) {
        qv_log(QV_LOG_ERROR, "Failed creating CDATA node '%s'", "DeviceConfig");
        return nullptr;
    }
    // "]]>" cannot stand in one section: the section ends after "]]" and the next begins with ">".
    size_t start = 0;
    for (;;) {
        const char *split = std::strstr(text + start, "]]>");
        // Adding 2 keeps "]]" in this section. For "a]]>b" the split is at 1 and end is 3, giving
        // "a]]"; the next round starts at 3 with ">b". Without a further "]]>" the section runs to
        // the end of the text.
        const size_t end = split != nullptr ? static_cast<size_t>(split - text) + 2 : length;
        xmlNode *section = xmlNewCDataBlock(parent->doc, xml_of(text + start), static_cast<int>(end - start));
        if (section == nullptr) {
            qv_log(QV_LOG_ERROR, "Failed creating CDATA node '%s' (%zu characters)", "DeviceConfig", length);
            xmlFreeNode(element);
            return nullptr;
        }
        if (xmlAddChild(element, section) == nullptr) {
            qv_log(QV_LOG_ERROR, "Failed to link CDATA text (%zu characters) to node '%s'", length, "DeviceConfig");
            // A section that could not be linked belongs to nobody yet, so it is freed apart from
            // the element.
            xmlFreeNode(section);
            xmlFreeNode(element);
            return nullptr;
        }
        // The test stands at the end so that at least one section is made: an empty text gives one
        // empty section, which qv_xml_get_node_cdata_joined can tell from none.
        if (split == nullptr) break;
        start = end;
    }
    if (xmlAddChild(parent, element) == nullptr) {
        qv_log(QV_LOG_ERROR, "Failed to link CDATA node '%s' to parent '%s'", "DeviceConfig", name_or_empty(parent));
        xmlFreeNode(element);
        return nullptr;
    }
    return element;
}

_xmlNode *xmlNewChildAttrInt(_xmlNode *parent, _xmlNs *ns, const char *name, const char *attribute, int value) {
    if (parent == nullptr || name == nullptr || attribute == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("xmlNewChildAttrInt");
        return nullptr;
    }
    ensure_library();
    xmlNode *child = new_child(parent, ns, name, nullptr, false);
    if (child == nullptr) return nullptr;
    if (xmlNewAttrInt(child, attribute, value) == nullptr) {
        // The child is already in the parent's list, and xmlFreeNode does not take it out. Freeing
        // it without unlinking would leave the parent pointing at released memory.
        xmlUnlinkNode(child);
        xmlFreeNode(child);
        return nullptr;
    }
    return child;
}

// ---- Documents and plain builders ----

_xmlDoc *qv_xml_new_doc(const char *rootName, _xmlNode **root) {
    if (rootName == nullptr || root == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("qv_xml_new_doc");
        return nullptr;
    }
    ensure_library();
    *root = nullptr;
    xmlDoc *doc = xmlNewDoc(xml_of("1.0"));
    if (doc == nullptr) return nullptr;
    // Names of elements and attributes are kept once in the document's dictionary, as in a
    // parsed document, not copied for every node.
    doc->dict = xmlDictCreate();
    xmlNode *node = xmlNewDocNode(doc, nullptr, xml_of(rootName), nullptr);
    if (node == nullptr) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    xmlDocSetRootElement(doc, node);
    *root = node;
    return doc;
}

_xmlNode *qv_xml_new_child(_xmlNode *parent, _xmlNs *ns, const char *name) {
    if (parent == nullptr || name == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("qv_xml_new_child");
        return nullptr;
    }
    ensure_library();
    return new_child(parent, ns, name, nullptr, false);
}

// Unlinks before freeing so that the siblings and the parent stay consistent. The whole subtree
// goes, and with it the texts that the getters returned from it.
void qv_xml_free_node(_xmlNode *node) {
    if (node == nullptr) return;
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

void qv_xml_free_doc(_xmlDoc *doc) {
    if (doc != nullptr) xmlFreeDoc(doc);
}

// ---- Serialising ----

QV_Status qv_xml_dump_doc(QV_String *out, _xmlDoc *doc) {
    if (out == nullptr || doc == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("qv_xml_dump_doc");
        return QV_BAD_PARAMETER;
    }
    ensure_library();
    xmlChar *buffer = nullptr;
    int size = 0;
    // The final 1 asks for indentation. The result is copied below as a NUL-terminated text, which
    // works because the encoding is fixed to UTF-8; other encodings go through
    // qv_xml_dump_doc_buffer with its size.
    xmlDocDumpFormatMemoryEnc(doc, &buffer, &size, "UTF-8", 1);
    if (buffer == nullptr) {
        QV_ERROR_AT("Failed creating dump of xmlDoc");
        return QV_EXTERNAL_ERROR;
    }
    QV_Status status = qv_string_copy_char(out, text_of(buffer));
    // Released before the status is looked at, so that the failure path does not leak it.
    xmlFree(buffer);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// The caller frees the result with qv_xml_free_buffer, as it comes from libxml2's allocator and
// not from new. The size counts bytes and is needed for encodings such as UTF-16, whose output
// contains zero bytes. It is 0 when a valid call fails early.
char *qv_xml_dump_doc_buffer(_xmlDoc *doc, const char *encoding, int *size) {
    if (doc == nullptr || encoding == nullptr || size == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("qv_xml_dump_doc_buffer");
        return nullptr;
    }
    ensure_library();
    xmlChar *buffer = nullptr;
    *size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &buffer, size, encoding, 1);
    if (buffer == nullptr) QV_ERROR_AT("Failed creating dump of xmlDoc");
    return reinterpret_cast<char *>(buffer);
}

void qv_xml_free_buffer(char *buffer) {
    if (buffer != nullptr) xmlFree(buffer);
}

QV_Status qv_xml_dump_doc_to(_xmlDoc *doc, const char *encoding, QV_XmlWriteCallback write, void *context) {
    if (doc == nullptr || encoding == nullptr || write == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("qv_xml_dump_doc_to");
        return QV_BAD_PARAMETER;
    }
    ensure_library();
    // The same serialisation as the memory dump with indentation, through an output callback.
    xmlSaveCtxt *save = xmlSaveToIO(write, nullptr, context, encoding, XML_SAVE_FORMAT);
    if (save == nullptr) {
        QV_ERROR_AT("Failed creating dump of xmlDoc");
        return QV_EXTERNAL_ERROR;
    }
    const long written = xmlSaveDoc(save, doc);
    // Closing flushes what is still buffered and frees the save context, so it has to run even
    // after xmlSaveDoc failed. A write error may show up only here, which is why both results are
    // tested.
    const int flushed = xmlSaveClose(save);
    if (written < 0 || flushed < 0) {
        QV_ERROR_AT("Failed creating dump of xmlDoc");
        return QV_EXTERNAL_ERROR;
    }
    return QV_OK;
}

QV_Status qv_xml_print_doc(FILE *stream, _xmlDoc *doc, const char *title) {
    if (stream == nullptr || doc == nullptr) {
        QV_XML_WRITER_BAD_PARAMETER("qv_xml_print_doc");
        return QV_BAD_PARAMETER;
    }
    int size = 0;
    char *buffer = qv_xml_dump_doc_buffer(doc, "UTF-8", &size);
    if (buffer == nullptr) {
        qv_log(QV_LOG_ERROR, "Failed creating dump of xmlDoc '%s'", title != nullptr ? title : "null");
        return QV_EXTERNAL_ERROR;
    }
    // The title goes in front of the document as a line of its own, so output that is to be parsed
    // again should be printed with a null title.
    if (title != nullptr) std::fprintf(stream, "%s\n", title);
    std::fwrite(buffer, 1, static_cast<size_t>(size), stream);
    std::fflush(stream);
    qv_xml_free_buffer(buffer);
    return QV_OK;
}

// ---- Parsing ----

_xmlDoc *qv_xml_parse_memory(const char *buffer, int length, QV_Bool report, QV_Bool dump) {
    if (buffer == nullptr || length < 0) {
        QV_XML_BAD_PARAMETER("qv_xml_parse_memory");
        return nullptr;
    }
    ensure_library();
    // Clears what an earlier parse left behind, so that qv_xml_report_parse_error describes this
    // one. The last error is read again right after the parse, before another libxml2 call on this
    // thread can replace it.
    xmlResetLastError();
    // No network, no entity substitution, no DTD loading; libxml2 itself prints nothing.
    xmlDoc *doc =
        xmlReadMemory(buffer, length, nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr && report) qv_xml_report_parse_error(buffer, length, dump);
    return doc;
}

// Like qv_xml_parse_memory, but blank text nodes are dropped and short texts may be stored inside
// their nodes. With XML_PARSE_COMPACT libxml2 requires that the tree is not modified afterwards,
// so use it for reading and not together with the writers.
_xmlDoc *qv_xml_parse_memory_compact(const char *buffer, int length, QV_Bool report, QV_Bool dump) {
    if (buffer == nullptr || length < 0) {
        QV_XML_BAD_PARAMETER("qv_xml_parse_memory_compact");
        return nullptr;
    }
    ensure_library();
    xmlResetLastError();
    xmlDoc *doc = xmlReadMemory(buffer, length, nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS |
                                    XML_PARSE_COMPACT);
    if (doc == nullptr && report) qv_xml_report_parse_error(buffer, length, dump);
    return doc;
}

void qv_xml_report_parse_error(const char *buffer, int length, QV_Bool dump) {
    (void)dump;  // the document may hold credentials: it is never dumped
    ensure_library();
    // Reads libxml2's last error, so it has to be called on the thread that parsed and before
    // other parsing there.
    const xmlError *error = xmlGetLastError();
    if (error == nullptr || error->message == nullptr) {
        qv_log(QV_LOG_ERROR, "XML parser error: %s", "??");
        return;
    }
    // Copied so that the line end libxml2 puts after its messages can be cut off, which keeps the
    // log entry on one line.
    std::string message = error->message;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    qv_log(QV_LOG_ERROR, "XML parser error: %s", message.c_str());
    if (error->line > 0 || error->int2 > 0)
        qv_log(QV_LOG_INFO, "    Error occurred at line %d, column %d", error->line, error->int2);
    if (buffer == nullptr || length <= 0) return;
    // For parser errors libxml2 puts the column in int2. If the position cannot be found, the
    // excerpt starts at the beginning of the buffer.
    long at = offset_of(buffer, length, error->line, error->int2);
    if (at < 0) at = 0;
    // Centres a window of 80 bytes on the error: at offset 100 it covers 60 to 140, at offset 20
    // it starts at 0. The end is cut to the length of the buffer.
    const long from = at > static_cast<long>(kExcerptBytes / 2) ? at - static_cast<long>(kExcerptBytes / 2) : 0;
    const long to = std::min<long>(length, from + static_cast<long>(kExcerptBytes));
    std::string excerpt;
    for (long i = from; i < to; ++i) {
        const unsigned char c = static_cast<unsigned char>(buffer[i]);
        // Control characters and bytes outside ASCII become '.', so line breaks or a cut UTF-8
        // sequence in the input cannot disturb the log line, and one output character stands for
        // one byte.
        excerpt += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
    }
    qv_log(QV_LOG_INFO, "    Near bytes %ld to %ld of %d: %s", from, to, length, excerpt.c_str());
}
