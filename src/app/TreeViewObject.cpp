// The video source tree: its nodes, the row walk, the column texts and the kinds of video input.
#include "app/TreeViewObject.h"

#include "app/AppInternal.h"
#include "app/QVConfigApp.h"
#include "server/QvXmlParse2.h"

// ---- node ----

CTreeViewObject::CTreeViewObject(int key, const char *name, int indentation, int collectionId)
    : m_nKey(key), m_strName(name != nullptr ? name : ""), m_nCollectionId(collectionId),
      m_nIndentation(indentation < 0 ? 0 : indentation) {}

CTreeViewObject::~CTreeViewObject() = default;

// The blanks carry the depth in a flat list: 0 for a kind of input, 7 for a collection or a stream
// directly under a kind, 14 for a numbered stream row.
CString CTreeViewObject::Indent() const { return CString(' ', m_nIndentation); }

CString CTreeViewObject::GetText() const { return Indent() + m_strName; }

CTreeViewObject *CTreeViewObject::AddChild(std::unique_ptr<CTreeViewObject> child) {
    if (child == nullptr) return nullptr;
    m_children.push_back(std::move(child));
    // The raw pointer stays usable while the vector grows, because the nodes live on the heap and
    // only their unique_ptrs move. It dangles once DeleteChildren runs on this node or on one
    // above it.
    return m_children.back().get();
}

void CTreeViewObject::DeleteChildren() { m_children.clear(); }

// Sums the whole subtree by recursion: a root with two kinds, one of them holding three streams,
// answers 1 + (1 + 3) + 1 = 6.
int CTreeViewObject::GetRowCount() const {
    int count = 1;
    for (const auto &child : m_children) count += child->GetRowCount();
    return count;
}

// Counts index down through the pre-order walk; the node where it reaches 0.
const CTreeViewObject *CTreeViewObject::FindAt(int &index) const {
    if (index == 0) return this;
    // Passing index by reference shares one countdown between siblings and levels. With kinds A
    // (child a) and B under the root, index 3 becomes 2 at the root, 1 at A and 0 at a; the walk
    // then enters B with 0 and answers it.
    --index;
    for (const auto &child : m_children) {
        const CTreeViewObject *found = child->FindAt(index);
        if (found != nullptr) return found;
    }
    return nullptr;
}

const CTreeViewObject *CTreeViewObject::GetAt(int index) const {
    // Counts the subtree before walking it, so the cost of a lookup grows with the number of
    // nodes; GetColumnText pays it for each cell.
    if (index < 0 || index >= GetRowCount()) return nullptr;
    return FindAt(index);
}

CTreeViewObject *CTreeViewObject::GetAt(int index) {
    // Reuses the const search; the cast removes only the const added in this line.
    return const_cast<CTreeViewObject *>(static_cast<const CTreeViewObject *>(this)->GetAt(index));
}

int CTreeViewObject::GetChannelId() const {
    const CTreeViewStreamObject *stream = AsStream();
    return stream != nullptr ? stream->GetStreamChannelId() : -1;
}

int CTreeViewObject::GetNumStreams() const {
    int count = AsStream() != nullptr ? 1 : 0;
    for (const auto &child : m_children) count += child->GetNumStreams();
    return count;
}

// ---- stream rows with an input number ----

namespace {

CString numbered_text(const CString &indent, int inputNumber, const CString &cameraName) {
    return indent + qv_app_message("KTRGU01ef", {qv_arg_int("inputNum", inputNumber),
                                                 qv_arg_text("Inputdesc", cameraName)});
}

}  // namespace

CString CTreeViewStreamObjectDevice::GetText() const { return numbered_text(Indent(), m_nInputNumber, GetName()); }

CString CTreeViewStreamObjectFrameGrabberBoard::GetText() const {
    return numbered_text(Indent(), m_nInputNumber, GetName());
}

// ---- root ----

namespace {

// The kinds of video input, in the order of their rows, each with what the server must offer.
struct InputKindRow {
    // Ties a row to its nodes: AddToInputKind files a node under the first row with the same key,
    // so a key may appear only once in the table.
    int key;
    const char *code;
    bool (*offered)(const CKtrServerInfo &info);
};

constexpr InputKindRow kInputKinds[] = {
    {1, "KTRGU00da", [](const CKtrServerInfo &info) { return info.GetFrameGrabberCount() > 0; }},
    {46, "KTRGU0226", [](const CKtrServerInfo &info) { return info.IsIpCameraTypeSupported(46); }},
    {41, "KTRGU00dc", [](const CKtrServerInfo &info) { return info.m_bPnxVideo; }},
    {42, "KTRGU00dd", [](const CKtrServerInfo &info) { return info.m_bHalden; }},
    {9, "KTRGU00db", [](const CKtrServerInfo &info) { return info.IsIpCameraTypeSupported(9); }},
    {10, "KTRGU0101", [](const CKtrServerInfo &info) { return info.IsIpCameraTypeSupported(10); }},
    {2, "KTRGU00f1", [](const CKtrServerInfo &info) { return info.IsVideoFileTypeSupported(2); }},
    {4, "KTRGU00f2", [](const CKtrServerInfo &info) { return info.IsVideoFileTypeSupported(4); }},
    {45, "KTRGU01f2", [](const CKtrServerInfo &info) { return info.IsVideoFileTypeSupported(45); }},
};

}  // namespace

void CTreeViewRoot::BuildInputKinds() {
    if (m_pApp != nullptr) {
        BuildInputKinds(m_pApp->GetServerInfo());
        return;
    }
    DeleteChildren();
    // The flag has to fall together with the children; otherwise AddRecorderRow would refuse to
    // add the row that was just deleted.
    m_bRecorderRow = false;
}

void CTreeViewRoot::BuildInputKinds(const CKtrServerInfo &info) {
    // Frees the collections and streams below the kinds as well, so they have to be added again
    // after a rebuild and pointers from earlier lookups must be dropped.
    DeleteChildren();
    for (const InputKindRow &kind : kInputKinds)
        if (kind.offered(info))
            AddChild(std::make_unique<CTreeViewVideoInputObject>(kind.key, qv_app_message(kind.code)));
    m_bRecorderRow = false;
}

bool CTreeViewRoot::AddRecorderRow() {
    if (m_bRecorderRow) return false;
    AddChild(std::make_unique<CTreeViewVideoInputObject>(42, qv_app_message("KTRGU00dd")));
    m_bRecorderRow = true;
    return true;
}

CString CTreeViewRoot::GetColumnText(int row, int column) const {
    // GetRow shifts by one to step over the root: row 0 is GetAt(1), the first kind.
    const CTreeViewObject *node = GetRow(row);
    if (node == nullptr) return CString();
    // Answered before the stream test, because kinds and collections have a text too.
    if (column == 0) return node->GetText();
    const CTreeViewStreamObject *stream = node->AsStream();
    if (stream == nullptr) return CString();
    switch (column) {
        case 1: {
            CString text;
            text.Format("%d", stream->GetStreamChannelId());
            return text;
        }
        case 2: return stream->GetProductText();
        case 3: return stream->IsEnabled() ? qv_app_message("KTRGU01f3") : CString();
        default: return CString();
    }
}

CTreeViewObject *CTreeViewRoot::FindInputKind(int key) const {
    for (const auto &child : GetChildren())
        if (child->GetKey() == key) return child.get();
    return nullptr;
}

CTreeViewObject *CTreeViewRoot::FindCollection(int key, const char *name) const {
    CTreeViewObject *kind = FindInputKind(key);
    if (kind == nullptr || name == nullptr) return nullptr;
    // Stream rows can sit directly under a kind, and a camera may bear the name looked for; the
    // AsStream test keeps such a row from being taken for a collection.
    for (const auto &child : kind->GetChildren())
        if (child->AsStream() == nullptr && child->GetName() == name) return child.get();
    return nullptr;
}

CTreeViewObject *CTreeViewRoot::FindCollectionById(int key, int collectionId) const {
    CTreeViewObject *kind = FindInputKind(key);
    if (kind == nullptr) return nullptr;
    // Streams carry collection id -1, as boards do, so without the AsStream test a search for -1
    // could answer a stream. The id tells recorder devices apart; boards need FindCollection.
    for (const auto &child : kind->GetChildren())
        if (child->AsStream() == nullptr && child->GetCollectionId() == collectionId) return child.get();
    return nullptr;
}

CString CTreeViewRoot::GetInputKindName(int key) const {
    const CTreeViewObject *kind = FindInputKind(key);
    return kind != nullptr ? kind->GetName() : CString();
}

CTreeViewObject *CTreeViewRoot::AddToInputKind(std::unique_ptr<CTreeViewObject> node) {
    if (node == nullptr) return nullptr;
    // The key is read before the move, which leaves node empty. Without a matching kind the
    // unique_ptr deletes the node on return, so a caller must test the answer before using it.
    CTreeViewObject *kind = FindInputKind(node->GetKey());
    return kind != nullptr ? kind->AddChild(std::move(node)) : nullptr;
}

CTreeViewObject *CTreeViewRoot::AddUnder(CTreeViewObject *collection, std::unique_ptr<CTreeViewObject> node) {
    // Accepts the null of a failed lookup, so the result of a Find method can be passed straight
    // in; the node is then deleted.
    return collection != nullptr ? collection->AddChild(std::move(node)) : nullptr;
}
