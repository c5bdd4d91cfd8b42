#pragma once
// The XML tree functions: the only way the core reads and builds XML trees. Element and
// attribute names match without regard to ASCII letter case; namespaces are ignored.
// Readers that take an error string empty it first and put one message into it when they
// fail; they do not log those messages.
//
// The tree types are libxml2's, declared here without its headers: no other module
// includes libxml2, everything goes through these functions.

#include <cstdint>
#include <cstdio>

#include "runtime/QVTypes.h"
#include "runtime/QVstring.h"

struct _xmlNode;
struct _xmlAttr;
struct _xmlDoc;
struct _xmlNs;
struct QV_Time;

// ---- Search (each returns null for a null first argument) ----

// The node itself when it is an element of that name, else the first such element among
// its descendants, depth first in document order.
_xmlNode *qv_xml_find_node(_xmlNode *node, const char *name);
// For each of count names, what qv_xml_find_node gives for it (null when none), in one walk.
void qv_xml_find_nodes(_xmlNode *node, const char *const *names, int count, _xmlNode **found);
// The node itself when it is an element of that name, else its first such child element.
_xmlNode *qv_xml_find_child(_xmlNode *node, const char *name);
// The next following sibling element of that name.
_xmlNode *qv_xml_next_sibling(_xmlNode *node, const char *name);
// The element's attribute of that name.
_xmlAttr *qv_xml_find_attr(_xmlNode *element, const char *name);
// Text of the first child when it is a text node (CDATA node, for the second).
const char *qv_xml_get_text(_xmlNode *element);
const char *qv_xml_get_cdata(_xmlNode *element);
const char *qv_xml_get_attr_text(_xmlAttr *attribute);

// ---- Walking ----

// Root element of a document.
_xmlNode *qv_xml_doc_root(_xmlDoc *doc);
// First child element, next sibling element (of any name).
_xmlNode *qv_xml_first_element(_xmlNode *node);
_xmlNode *qv_xml_next_element(_xmlNode *node);
// Name of an element or attribute node (null for a null node).
const char *qv_xml_node_name(_xmlNode *node);
const char *qv_xml_attr_name(_xmlAttr *attribute);
// Non-zero when the node is an element of that name (letter case ignored).
QV_Bool qv_xml_is_element(_xmlNode *node, const char *name);
// First attribute of an element, next attribute.
_xmlAttr *qv_xml_first_attr(_xmlNode *element);
_xmlAttr *qv_xml_next_attr(_xmlAttr *attribute);
// Line of the node in its source document (0 when unknown).
long qv_xml_node_line(_xmlNode *node);

// ---- Reading child elements ----

// Text of the child element of that name (a pointer into the tree). Absent: null, and the
// message in the error string when mandatory. Without text: "" when not mandatory.
const char *qv_xml_get_node_content(_xmlNode *parent, const char *name, QV_Bool mandatory, QV_String *error);
QV_Status qv_xml_get_node_int(_xmlNode *parent, const char *name, int *out, QV_Bool mandatory, QV_String *error);
QV_Status qv_xml_get_node_uint64_hex(_xmlNode *parent, const char *name, uint64_t *out, QV_String *error);
QV_Status qv_xml_get_node_double(_xmlNode *parent, const char *name, double *out, QV_String *error);
// Absent: status 24.
QV_Status qv_xml_get_node_bool(_xmlNode *parent, const char *name, int *out, QV_String *error);
QV_Status qv_xml_get_node_string(_xmlNode *parent, const char *name, QV_String *out, QV_Bool mandatory,
                                 QV_String *error);
QV_Status qv_xml_get_node_yesno(_xmlNode *parent, const char *name, int *out, QV_String *error);
QV_Status qv_xml_get_node_timestamp(_xmlNode *parent, const char *name, QV_Time *out, QV_String *error);
QV_Status qv_xml_get_timestamp(_xmlNode *parent, const char *name, int *hour, int *minute, QV_String *error);
QV_Status qv_xml_get_node_date(_xmlNode *parent, const char *name, int *year, int *month, int *day, QV_String *error);
// CDATA text of the child "DeviceConfig" (its first CDATA section), or null.
const char *qv_xml_get_node_cdata_content(_xmlNode *parent);
// Every CDATA section of the child element of that name, joined, into out. 24 when the
// child or any CDATA section is missing (out then empty).
QV_Status qv_xml_get_node_cdata_joined(_xmlNode *parent, const char *name, QV_String *out);

// ---- Reading attributes of a named child element ----

const char *qv_xml_get_node_attr_content(_xmlNode *parent, const char *child, const char *attribute, QV_String *error);
QV_Status qv_xml_get_node_attr_int(_xmlNode *parent, const char *child, const char *attribute, int *out,
                                   QV_String *error);
QV_Status qv_xml_get_node_attr_uint64_hex(_xmlNode *parent, const char *child, const char *attribute, uint64_t *out,
                                          QV_String *error);
QV_Status qv_xml_get_node_attr_float(_xmlNode *parent, const char *child, const char *attribute, float *out,
                                     QV_String *error);
QV_Status qv_xml_get_node_attr_idouble(_xmlNode *parent, const char *child, const char *attribute, double *out,
                                       QV_String *error);

// ---- Reading attributes of the node itself ----

const char *qv_xml_find_attr_content(_xmlNode *node, const char *attribute, QV_String *error);
QV_Status qv_xml_find_attr_bool(_xmlNode *node, const char *attribute, int *out, QV_String *error);
QV_Status qv_xml_find_attr_int(_xmlNode *node, const char *attribute, int *out, QV_String *error);
QV_Status qv_xml_find_attr_uint64_hex(_xmlNode *node, const char *attribute, uint64_t *out, QV_String *error);
QV_Status qv_xml_find_attr_float(_xmlNode *node, const char *attribute, float *out, QV_String *error);
QV_Status qv_xml_find_attr_double(_xmlNode *node, const char *attribute, double *out, QV_String *error);
QV_Status qv_xml_find_attr_timestamp(_xmlNode *node, const char *attribute, QV_Time *out, QV_String *error);

// ---- Writers (each returns the new attribute or element, or null after logging) ----

_xmlAttr *xmlNewAttrFormat(_xmlNode *node, const char *name, const char *format, ...) QV_PRINTF_FORMAT(3, 4);
_xmlAttr *xmlNewAttrBool(_xmlNode *node, const char *name, int flag);
_xmlAttr *xmlNewAttrInt(_xmlNode *node, const char *name, int value);
_xmlAttr *xmlNewAttrFloat(_xmlNode *node, const char *name, float value);
_xmlAttr *xmlNewAttrChar(_xmlNode *node, const char *name, const char *text);
_xmlAttr *xmlNewAttrUint64Hex(_xmlNode *node, const char *name, uint64_t value);
_xmlNode *xmlNewChildFormat(_xmlNode *parent, _xmlNs *ns, const char *name, const char *format, ...)
    QV_PRINTF_FORMAT(4, 5);
_xmlNode *xmlNewChildBool(_xmlNode *parent, _xmlNs *ns, const char *name, int flag);
_xmlNode *xmlNewChildYesNo(_xmlNode *parent, _xmlNs *ns, const char *name, int flag);
_xmlNode *xmlNewChildInt(_xmlNode *parent, _xmlNs *ns, const char *name, int value);
_xmlNode *xmlNewChildTime(_xmlNode *parent, _xmlNs *ns, const char *name, const QV_Time *time);
_xmlNode *xmlNewChildUint64Hex(_xmlNode *parent, _xmlNs *ns, const char *name, uint64_t value);
_xmlNode *xmlNewChildChar(_xmlNode *parent, _xmlNs *ns, const char *name, const char *text);
// A child "DeviceConfig" holding the text as CDATA; a text holding "]]>" is split there
// into consecutive sections.
_xmlNode *xmlNewChildCdata(_xmlNode *parent, const char *text);
_xmlNode *xmlNewChildAttrInt(_xmlNode *parent, _xmlNs *ns, const char *name, const char *attribute, int value);

// ---- Documents and plain builders ----

// A new document (XML version "1.0") with a root element of that name; null on failure.
_xmlDoc *qv_xml_new_doc(const char *rootName, _xmlNode **root);
// An empty child element appended to the parent (the parent's namespace when ns is null).
_xmlNode *qv_xml_new_child(_xmlNode *parent, _xmlNs *ns, const char *name);
// Unlinks and frees a node with its subtree.
void qv_xml_free_node(_xmlNode *node);
void qv_xml_free_doc(_xmlDoc *doc);

// Frees the document it holds when it goes.
class QV_XmlDocGuard {
public:
    explicit QV_XmlDocGuard(_xmlDoc *doc) : doc_(doc) {}
    ~QV_XmlDocGuard() { qv_xml_free_doc(doc_); }
    QV_XmlDocGuard(const QV_XmlDocGuard &) = delete;
    QV_XmlDocGuard &operator=(const QV_XmlDocGuard &) = delete;
    _xmlDoc *get() const { return doc_; }
    _xmlDoc *release() {
        _xmlDoc *doc = doc_;
        doc_ = nullptr;
        return doc;
    }

private:
    _xmlDoc *doc_;
};

// ---- Serialising ----

// The whole document, UTF-8, indented, into out (unchanged when libxml2 gives nothing).
QV_Status qv_xml_dump_doc(QV_String *out, _xmlDoc *doc);
// The document in the encoding as libxml2's buffer; the caller frees it with qv_xml_free_buffer.
char *qv_xml_dump_doc_buffer(_xmlDoc *doc, const char *encoding, int *size);
void qv_xml_free_buffer(char *buffer);
// The document as qv_xml_dump_doc_buffer gives it, handed to write piece by piece while libxml2
// produces it (write returns the length it took, or -1 to stop the dump). 0, or 4 when libxml2
// failed or write stopped it.
typedef int (*QV_XmlWriteCallback)(void *context, const char *bytes, int length);
QV_Status qv_xml_dump_doc_to(_xmlDoc *doc, const char *encoding, QV_XmlWriteCallback write, void *context);
// The title on a line of its own (when given), the document, a flush.
QV_Status qv_xml_print_doc(FILE *stream, _xmlDoc *doc, const char *title);

// ---- Parsing (no network, no entity substitution, no DTD loading) ----

// The document, or null; with report set a failure is logged by qv_xml_report_parse_error.
_xmlDoc *qv_xml_parse_memory(const char *buffer, int length, QV_Bool report, QV_Bool dump);
// The same for readers that never read the blank text between elements: that text is left out
// of the tree (an element's own blank text stays), which makes the tree smaller and faster.
_xmlDoc *qv_xml_parse_memory_compact(const char *buffer, int length, QV_Bool report, QV_Bool dump);
// Logs the calling thread's last parse error with its position and a short excerpt of the
// buffer around it (never the whole buffer; dump is kept for callers and ignored).
void qv_xml_report_parse_error(const char *buffer, int length, QV_Bool dump);
