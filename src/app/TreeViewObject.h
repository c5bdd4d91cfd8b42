#pragma once
// The rows of the video setup page's source list: a small tree of nodes (the kinds of video input the
// server offers, under them frame-grabber boards and recorder devices, under those the video streams),
// shown as an indented list. The list is virtual: it asks the root for the row texts by row index
// (pre-order walk, the root itself not shown).

#include <memory>
#include <vector>

#include "ui/UiString.h"

class CKelvaraApp;
class CKtrServerInfo;
class CTreeViewStreamObject;

class CTreeViewObject {
public:
    CTreeViewObject(int key, const char *name, int indentation, int collectionId);
    // Virtual: subclasses are deleted through the base (the children own theirs).
    virtual ~CTreeViewObject();
    CTreeViewObject(const CTreeViewObject &) = delete;
    CTreeViewObject &operator=(const CTreeViewObject &) = delete;

    // The row text: the indentation blanks, then the name.
    virtual CString GetText() const;
    virtual bool CanAddStream() const { return false; }
    virtual bool CanEdit() const { return false; }
    virtual bool CanDelete() const { return false; }
    // The node as a stream row, or null.
    virtual CTreeViewStreamObject *AsStream() { return nullptr; }
    virtual const CTreeViewStreamObject *AsStream() const { return nullptr; }

    int GetKey() const { return m_nKey; }
    const CString &GetName() const { return m_strName; }
    int GetIndentation() const { return m_nIndentation; }
    int GetCollectionId() const { return m_nCollectionId; }

    // Appends a child (owned); null is ignored. Answers the child.
    CTreeViewObject *AddChild(std::unique_ptr<CTreeViewObject> child);
    void DeleteChildren();
    const std::vector<std::unique_ptr<CTreeViewObject>> &GetChildren() const { return m_children; }
    // This node and every row below it.
    int GetRowCount() const;
    // The node at a pre-order index from this node (0 is this node), or null outside.
    CTreeViewObject *GetAt(int index);
    const CTreeViewObject *GetAt(int index) const;
    // The row's stream channel id, -1 for other rows.
    int GetChannelId() const;
    // Stream rows at or below this node.
    int GetNumStreams() const;

protected:
    CString Indent() const;

private:
    const CTreeViewObject *FindAt(int &index) const;

    std::vector<std::unique_ptr<CTreeViewObject>> m_children;
    int m_nKey;
    CString m_strName;
    int m_nCollectionId;
    int m_nIndentation;
};

// A kind of video input the server offers (key = the input type).
class CTreeViewVideoInputObject : public CTreeViewObject {
public:
    CTreeViewVideoInputObject(int key, const char *name) : CTreeViewObject(key, name, 0, -1) {}
    bool CanAddStream() const override { return true; }
};

// A frame-grabber board (collection id -1) or a recorder device (collection id = the device id).
class CTreeViewStreamCollectionObject : public CTreeViewObject {
public:
    CTreeViewStreamCollectionObject(int key, const char *name, int collectionId)
        : CTreeViewObject(key, name, 7, collectionId) {}
    // Analogue boards are neither edited nor deleted.
    bool CanEdit() const override { return GetKey() != 1; }
    bool CanDelete() const override { return GetKey() != 1; }
};

// One video stream with its first channel.
class CTreeViewStreamObject : public CTreeViewObject {
public:
    CTreeViewStreamObject(int key, const char *name, int streamId, int channelId, bool valid, int indentation = 7)
        : CTreeViewObject(key, name, indentation, -1), m_nStreamId(streamId), m_nChannelId(channelId),
          m_bValid(valid) {}
    bool CanEdit() const override { return true; }
    bool CanDelete() const override { return true; }
    CTreeViewStreamObject *AsStream() override { return this; }
    const CTreeViewStreamObject *AsStream() const override { return this; }

    int GetStreamId() const { return m_nStreamId; }
    int GetStreamChannelId() const { return m_nChannelId; }
    // The source can be used: its board input exists, its device kind is supported.
    bool IsValid() const { return m_bValid; }
    void SetValid(bool valid) { m_bValid = valid; }
    // The channel is among the page's enabled channels.
    bool IsEnabled() const { return m_bEnabled; }
    void SetEnabled(bool enabled) { m_bEnabled = enabled; }
    const CString &GetProductText() const { return m_strProduct; }
    void SetProductText(const char *text) { m_strProduct = text; }

private:
    int m_nStreamId;
    int m_nChannelId;
    bool m_bValid;
    bool m_bEnabled = false;
    CString m_strProduct;
};

// "(n) camera name" rows: the input number they show.
class CTreeViewStreamObjectDevice : public CTreeViewStreamObject {
public:
    CTreeViewStreamObjectDevice(int key, const char *cameraName, int inputNumber, int streamId, int channelId)
        : CTreeViewStreamObject(key, cameraName, streamId, channelId, true, 14), m_nInputNumber(inputNumber) {}
    CString GetText() const override;
    int GetInputNumber() const { return m_nInputNumber; }

private:
    int m_nInputNumber;
};

class CTreeViewStreamObjectFrameGrabberBoard : public CTreeViewStreamObject {
public:
    CTreeViewStreamObjectFrameGrabberBoard(const char *cameraName, int inputNumber, int streamId, int channelId)
        : CTreeViewStreamObject(1, cameraName, streamId, channelId, true, 14), m_nInputNumber(inputNumber) {}
    CString GetText() const override;
    int GetInputNumber() const { return m_nInputNumber; }

private:
    int m_nInputNumber;
};

// The root (key 0, not shown): the kinds below it, the application it builds them for, and whether the
// recorder kind was added on its own.
class CTreeViewRoot : public CTreeViewObject {
public:
    explicit CTreeViewRoot(const CKelvaraApp *app = nullptr) : CTreeViewObject(0, "", 0, -1), m_pApp(app) {}

    // Deletes the children and appends the kinds the server offers, in their fixed order; clears the
    // recorder-row flag. The first form reads the application's server information (none without one).
    void BuildInputKinds();
    void BuildInputKinds(const CKtrServerInfo &info);
    // Appends the recorder kind once (when the build added none); answers whether it was added.
    bool AddRecorderRow();
    bool HasRecorderRow() const { return m_bRecorderRow; }

    // Rows of the list: the root's rows without itself.
    int GetListRowCount() const { return GetRowCount() - 1; }
    CTreeViewObject *GetRow(int row) { return row < 0 ? nullptr : GetAt(row + 1); }
    const CTreeViewObject *GetRow(int row) const { return row < 0 ? nullptr : GetAt(row + 1); }
    // Column texts of a row: 0 the row text, 1 the channel id, 2 the product, 3 "Yes" when enabled
    // (columns 1 to 3 are empty for rows that are not streams); empty outside.
    CString GetColumnText(int row, int column) const;

    // Lookups: the kind with a key (direct children); a collection under the kind of a key by its exact
    // name or by its collection id; the name of the kind a key belongs to ("" when absent).
    CTreeViewObject *FindInputKind(int key) const;
    CTreeViewObject *FindCollection(int key, const char *name) const;
    CTreeViewObject *FindCollectionById(int key, int collectionId) const;
    CString GetInputKindName(int key) const;
    // Appends a collection or a stream row to the kind of its key (dropped when the kind is absent);
    // answers the node, or null.
    CTreeViewObject *AddToInputKind(std::unique_ptr<CTreeViewObject> node);
    // Appends a stream row under its board or device row, so that it follows that row and the rows
    // already under it even when the record lists the streams of several boards interleaved.
    static CTreeViewObject *AddUnder(CTreeViewObject *collection, std::unique_ptr<CTreeViewObject> node);

private:
    const CKelvaraApp *m_pApp;
    bool m_bRecorderRow = false;
};
