#pragma once
// Who the server is and what the logged-in user may do: the server-information record with its
// capability options, frame-grabber boards and supported input types, and the user's permission flags.

#include <cstdint>

#include "runtime/QVTypes.h"
#include "runtime/QVstring.h"

// Version of a server that gives none: 1.0 (major times 256 plus minor).
#define QV_SERVER_DEFAULT_VERSION 256
// Versions below this one keep their events in a database.
#define QV_SERVER_DATABASE_VERSION_LIMIT 1036
// Most inputs a frame-grabber board may list.
#define QV_SERVER_MAX_BOARD_INPUTS 1024

// One frame-grabber board of the server.
struct QV_FrameGrabberBoard {
    QV_String name;
    int numInputs;
    int *inputNumbers;  // numInputs entries (-1 when unused), or null when the server listed none; owned
};

class CKtrServerInfo {
public:
    CKtrServerInfo();
    ~CKtrServerInfo();
    CKtrServerInfo(const CKtrServerInfo &) = delete;
    CKtrServerInfo &operator=(const CKtrServerInfo &) = delete;

    // Frees the boards and puts back the defaults of a new record.
    void Reset();
    // The answer to "/getServerInfo.xml": 0, 1 for a bad document, 2 when memory ran out.
    int ParseServerInfo(const char *body, int length);

    // Appends a board; the name is copied and the record takes the input array (from qv_malloc, or null)
    // on every path. 2 when memory ran out.
    QV_Status AddFrameGrabber(const char *name, int numInputs, int *inputNumbers);
    int GetFrameGrabberCount() const { return m_nFrameGrabbers; }
    int GetFrameGrabberNumInputs(int board) const;
    const char *GetFrameGrabberName(int board) const;
    bool IsFrameGrabberInputValid(int board, int input) const;

    // Network-camera and video-file input types (codes 9, 10, 2, 4, 41, 45, 46; others never supported).
    void AddIpCameraType(int inputType);
    bool IsIpCameraTypeSupported(int inputType) const;
    void AddVideoFileType(int inputType);
    bool IsVideoFileTypeSupported(int inputType) const;

    int GetServerVersion() const { return m_nVersion; }
    bool IsServerEmbedded() const { return m_bEmbedded; }
    bool CanShowVideoSetup() const { return m_bVideoSetup; }
    bool IsMappingSupported() const { return m_bZoneMap; }
    bool IsSingleChannelStartStopSupported() const { return m_bSingleChannelStartStop; }
    bool IsCSDSupported() const { return m_bCSD; }
    bool IsMultiviewSupported() const { return m_bMultiview; }

    // Read as members by the pages.
    int m_nVersion;
    bool m_bDatabase;
    bool m_bEmbedded;
    bool m_bEngineEmbedded;
    bool m_bTcpIpSlave;
    bool m_bNonKestrun;
    bool m_bVideoSetup;
    bool m_bHalden;
    bool m_bZoneMap;
    bool m_bSingleChannelStartStop;
    bool m_bStreamErrWarn;
    QV_FrameGrabberBoard *m_pFrameGrabbers;
    int m_nFrameGrabbers;
    uint32_t m_ipCameraTypes;
    uint32_t m_videoFileTypes;
    bool m_bPnxVideo;
    bool m_bCSD;
    bool m_bMultiview;
    bool m_bHighSensitivity;
    bool m_bGetOldEvents;

private:
    void Init();
    void FreeBoards();
    int ParseDocument(const char *body, int length);
};

// The rights of the logged-in user, each 0 or 1.
struct QV_UserPermissions {
    int admin;
    int readConfig;
    int writeConfig;
    int liveView;
    int search;
    int changeOwnPassword;
};

// The answer to "/userPermissions.xml": 0, or 1 after logging why. Unknown keywords grant nothing.
QV_Status qv_user_config_parse_userpermissions_xml(QV_UserPermissions *permissions, const char *body, int length);
