// The long-lived streams and the pictures: the status stream (run state, errors and warnings, pushed
// configuration changes), still pictures per camera, camera group or whole load, the tamper picture
// stream with its retargeting, the map upload and the scene-change alarm reset (both wait for their
// answer with the windows painted).
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "app/AppInternal.h"
#include "app/DlgMultiviewCalibration.h"
#include "app/KelvaraDlg.h"
#include "app/QVConfigApp.h"
#include "app/QVConfigIds.h"
#include "app/UtfHelper.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigGroup.h"
#include "domain/JpegIO.h"
#include "runtime/QVAscii.h"
#include "runtime/QVDirectory.h"
#include "runtime/QVFile.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVRuntimeInfo.h"
#include "runtime/QVThread.h"
#include "runtime/QVUtf.h"
#include "scene/SettingDlg.h"
#include "server/QVXmlFormat.h"

namespace {

// Both requests ask for the same content. The second adds the ID of the running stream, so that
// the server changes its camera without a new connection.
constexpr const char *kTamperStreamFormat = "/streamResults.xml?images=input&camera=%d&tamperMeasure&fpsLimit=1";
constexpr const char *kTamperRetargetFormat =
    "/modifyStreamResults.xml?images=input&camera=%d&tamperMeasure&fpsLimit=1&streamId=%d";
// The timeout and the interval are the same length in different units, 240 seconds, and both the
// stream and its retarget request use them.
constexpr int kTamperTimeoutMs = 240000;
constexpr int kTamperIntervalSecs = 240;
constexpr int kTamperReceiveBuffer = 262144;
// Largest map file the server takes.
constexpr size_t kMapFileLimit = 4193280;
// The cameras of a load are asked one per this many milliseconds.
constexpr int kPictureSpacingMs = 50;

// One still-picture request; only the answer of a single-picture request ends that request.
struct PictureRequest {
    CKelvaraApp *app;
    // The position among the selected inputs, not the camera ID; the ID is needed only for the
    // request page and the source text.
    int index;
    bool single;
    // The value of m_nPictureBatch when the load began. OnImageResponse compares it with the
    // current one to recognise an answer to a load that has since been replaced.
    int batch;
    char source[128];  // the camera and server, named when its picture is refused
};

using PaceClock = std::chrono::steady_clock;

// Waits on the GUI thread until the time has come; the window stays painted meanwhile.
void wait_until(PaceClock::time_point due) {
    // Rounded up on purpose: with 0.4 ms left this gives 1, where cutting off would give 0 and end
    // the wait before its time.
    auto left = [due] {
        return std::chrono::ceil<std::chrono::milliseconds>(due - PaceClock::now()).count();
    };
    // The remaining time is measured again after each wait, so a wait that returns early is
    // followed by another for the rest. A time already past returns at once.
    for (long long ms = left(); ms > 0; ms = left()) {
        const DWORD wait = static_cast<DWORD>(ms);
        UiWaitWhile([due] { return PaceClock::now() < due; }, wait, wait);
    }
}

// One tamper stream: the generation tells a stream that ended late from the one that replaced it.
struct TamperStream {
    CKelvaraApp *app;
    unsigned generation;
};
// Raised by one for each tamper request before it is sent, so the newest stream is the one whose
// generation equals this value.
std::atomic<unsigned> s_tamperGeneration{0};

// The table is allocated once and not destroyed, so a callback that comes late during exit still
// finds it. A request is added before it is sent, and whoever takes it out successfully owns it
// and deletes it.
QV_RequestContexts<PictureRequest> &picture_requests() {
    static QV_RequestContexts<PictureRequest> *contexts = new QV_RequestContexts<PictureRequest>;
    return *contexts;
}

// Works like the picture table, except that a stream calls back many times: its context stays
// listed until the final call, or until the send fails to start.
QV_RequestContexts<TamperStream> &tamper_streams() {
    static QV_RequestContexts<TamperStream> *contexts = new QV_RequestContexts<TamperStream>;
    return *contexts;
}

// The callback a pending replacement stream reads with.
bool tamper_stream_next(void *argument, QV_HttpdClient_Response *response) {
    return qv_app_of(argument)->OnTamperStreamData(response);
}

// A text for the log, host names in UTF-8.
CString utf8_host(const CString &host) {
    CString text;
    return qv_utf_make_utf8(text, host);
}

// The base name of a path (after its last '/' or '\'), without quotes and line ends.
CString map_upload_name(const char *path) {
    // Both kinds of separator count, so C:\maps\site "A".jpg becomes site A.jpg. A path without a
    // separator is used whole. The result names both the local copy and the upload.
    const char *slash = qv_path_last_separator(path);
    CString name(slash != nullptr ? slash + 1 : path);
    name.Remove('"');
    name.Remove('\r');
    name.Remove('\n');
    return name;
}

// A synchronous send of the GUI thread, run on a worker so that the windows keep painting meanwhile.
struct PaintedSend {
    QV_HttpdClient *client;
    const char *page;
    const char *body;
    int length;
    const char *contentType;
    const char *boundary;
    int timeoutMs;
    // Filled in by the worker together with the status. The caller owns the response and frees it
    // once it has read the outcome.
    QV_HttpdClient_Response *response;
    QV_Status status;
};

// Writes only into the caller's record, which the GUI thread reads again after the worker has
// ended, so the record needs no lock.
unsigned run_painted_send(void *argument) {
    PaintedSend *send = static_cast<PaintedSend *>(argument);
    send->status = qv_httpd_client_send_xml_sync(send->client, send->page, send->body, send->length, send->contentType,
                                                 send->boundary, send->timeoutMs, &send->response, 1, 0);
    return 0;
}

// The send's status and answer, as the synchronous send gives them. Commands posted meanwhile run after
// it; without a worker the send runs here.
QV_Status send_while_painting(PaintedSend *send) {
    send->response = nullptr;
    QV_Thread thread;
    if (qv_thread_init(&thread, "paintedSend") != QV_OK) {
        // A thread that could not be initialised must not be finished either, hence the separate
        // return. The windows do not repaint during a send made here.
        run_painted_send(send);
        return send->status;
    }
    // The wait has no limit because the worker uses a record on the caller's stack and must be
    // done before this returns. The send's own timeout is what bounds it.
    if (qv_thread_create(&thread, send, run_painted_send) == QV_OK)
        UiWaitWhile([&thread] { return qv_thread_is_running(&thread) != QV_FALSE; }, INFINITE, 50);
    else
        run_painted_send(send);
    qv_thread_finish(&thread);
    return send->status;
}

}  // namespace

// A picture answer that arrives after this finds no entry, and OnImageResponse then returns before
// it reads the request.
void CKelvaraApp::ReleaseRequestContexts() {
    picture_requests().clear();
    tamper_streams().clear();
}

// ---- status stream ----

bool CKelvaraApp::StartStatusStreaming() {
    QV_HttpdClient *client = m_pClient.load();
    if (client == nullptr || !m_bConnected) return false;
    // A second call while a stream is held changes nothing and counts as success.
    if (m_pStatusStream.load() != nullptr) return true;
    const char *path = "/streamResults.xml?status";
    // Errors and warnings are asked for if the server supports them. Change notices are added only
    // if it can also start and stop single channels and is at version 5.0 (1280) or later.
    if (m_serverInfo.m_bStreamErrWarn) {
        path = m_serverInfo.IsSingleChannelStartStopSupported() && m_serverInfo.GetServerVersion() >= 1280
                   ? "/streamResults.xml?status&errors&warnings&config"
                   : "/streamResults.xml?status&errors&warnings";
    }
    QV_HttpdClient_Request *handle = nullptr;
    // The handle is kept only after a successful start, so the test above does not mistake a
    // failed attempt for a running stream.
    if (qv_httpd_client_send_xml(client, path, nullptr, 0, nullptr, nullptr, 1, OnStatusStreamData, this, &handle, 30000,
                                 0, 0, 0) == QV_OK) {
        m_pStatusStream = handle;
        return true;
    }
    if (m_bDlgShown) SetProcessingStatus("unknown", -1);
    return false;
}

void CKelvaraApp::OnStatusStreamData(void *argument, QV_HttpdClient_Response *response) {
    CKelvaraApp *app = qv_app_of(argument);
    if (app == nullptr || response == nullptr) return;
    // The shown run state is no longer known once the stream has gone, so it is replaced by a
    // message with state -1. The next readable status message takes the lost mark away again.
    if (response->code == QV_HTTPD_THREAD_EXITING || response->code == QV_HTTPD_CONNECTION_LOST) {
        if (app->m_bDlgShown) {
            app->SetProcessingStatus(qv_app_message("KTRGU00b9"), -1);
            app->m_bStatusStreamLost = true;
            app->NetCallbackDone(4);
        }
        return;
    }
    if (response->code != 0 || response->body == nullptr) return;
    const char *body = response->body;
    // The kind of message is told by its root element, found by text search before any parsing. A
    // message of another kind is passed over in silence.
    if (strstr(body, "<status xmlns") != nullptr) {
        char text[50] = {};
        int status = 0;
        if (qv_xml_parse_status(body, response->bodyLength, text, sizeof(text), &status, nullptr) != QV_OK) {
            QV_ERROR_AT("Failed to parse a status message");
            return;
        }
        CString shown;
        app->SetProcessingStatus(qv_utf_make_mbcs(shown, text), status);
        app->m_bStatusStreamLost = false;
        app->NetCallbackDone(4);
    } else if (strstr(body, "<error xmlns") != nullptr || strstr(body, "<warning xmlns") != nullptr) {
        // The parser needs the name of the root element, and the branch was entered for either of
        // the two.
        const char *root = strstr(body, "<error xmlns") != nullptr ? "error" : "warning";
        char text[2048] = {};
        if (qv_xml_parse_error_warning(root, body, response->bodyLength, text, sizeof(text), 1, nullptr) != QV_OK) {
            QV_ERROR_AT("Failed to parse an error or warning message");
            return;
        }
        CString shown;
        app->ShowMessageBox(qv_utf_make_mbcs(shown, text));
    } else if (strstr(body, "<ConfigChange xmlns") != nullptr && !app->m_bSending) {
        // Whether there are local changes is known on the GUI thread.
        CKelvaraDlg *main = app->m_pMainDlg.load();
        // Posted rather than called, so the stream's thread does not wait for the window to deal
        // with it.
        if (app->m_bDlgShown && main != nullptr) main->PostMessage(WM_COMMAND, ID_SERVER_CONFIG_CHANGED, 0);
    }
}

void CKelvaraApp::OnServerConfigChanged() {
    // Tested again here because a send may have begun, or the connection ended, between the
    // posting of the command and its handling.
    if (!m_bDlgShown || m_bSending || !IsConnected()) return;
    if (!IsChanged()) {
        qv_log(QV_LOG_INFO, "Auto-refreshing changed configuration from %s", m_strHost.GetString());
        // Without local edits there is nothing to lose, so the refresh goes ahead without asking.
        NetCallbackDone(13);
        return;
    }
    if (m_bLoading) return;
    qv_log(QV_LOG_WARNING, "Unable to auto-refresh changed configuration from %s because user has made changes here.",
           m_strHost.GetString());
    // With local edits a refresh would overwrite them: the record is left alone and the user is
    // told that it differs from the server's.
    ShowMessageBox(qv_app_message("KTRGU00a7", {qv_arg_text("hostName", m_strHost)}));
}

// ---- still pictures ----

bool CKelvaraApp::GetRemoteImages() {
    QV_HttpdClient *client = m_pClient.load();
    _qv_config *config = m_pConfig;
    if (client == nullptr || !m_bConnected || config == nullptr) return false;
    // Read once at the start. Each request carries this number, and the loop compares it after
    // every pacing wait to see whether a newer load has begun.
    const int batch = m_nPictureBatch.load();
    // Two stored selectors decide what is fetched: a group ID of 0 or more wins, then a single
    // index of 0 or more, and with both negative the whole load is asked for.
    int group = m_nImageGroupId;
    int single = m_nSingleImageIndex;
    int count = 0;
    if (!EnterVideoAccess()) return false;
    // The totals are reset under video access and before the first request goes out, because
    // answers may start to count while later requests are still being sent.
    m_nImagesAnswered = 0;
    m_nBatchStreams = qv_config_get_num_videostream(config);
    m_nBatchSelected = qv_config_get_num_channels(config);
    m_batchCameras.clear();
    for (int index = 0; index < qv_config_get_max_selected_inputs(); ++index) {
        // IDs and names are copied now, so that ReportSingleFrameGrabFailure can name a camera
        // from its callback without reading the configuration record.
        int id = qv_config_map_index_to_channelId(config, index);
        CString name;
        if (id > 0) qv_utf_make_mbcs(name, qv_config_get_camera_name(config, id));
        m_batchCameras.emplace_back(id, name);
    }
    if (group >= 0) {
        count = qv_config_get_group_num_cameras(config, group);
        // An empty group would get no answer to end it, so its selector is cleared here; otherwise
        // the next load would be taken for a group load.
        if (count < 1) m_nImageGroupId = -1;
        m_nImageGroupCount = count;
    } else {
        count = single >= 0 ? 1 : m_nBatchStreams;
    }
    LeaveVideoAccess();
    if (group >= 0 && count < 1) return false;

    // The cameras of a load are paced from the loop's start: request k goes no earlier than k x 50 ms
    // after it, so the time spent starting a request comes out of the spacing instead of adding to it.
    // The window stays painted in the waits and handlers run there: what was read before a wait is read
    // again after it, and the batch stops when the client went or was replaced, the record was replaced,
    // or a newer batch began.
    const PaceClock::time_point loopStart = PaceClock::now();
    int started = 0;
    for (int i = 0; i < count; ++i) {
        if (started > 0 && group < 0) {
            // Started counts requests that went out, so the first goes at once and the third is
            // due 100 ms after the loop's start. If 130 ms have passed by then, it goes without a
            // wait. Group loads are not paced.
            wait_until(loopStart + std::chrono::milliseconds(static_cast<long long>(started) * kPictureSpacingMs));
            if (m_pClient.load() != client || !m_bConnected || m_pConfig != config ||
                m_nPictureBatch.load() != batch) {
                qv_log(QV_LOG_INFO,
                       "Picture requests stopped after %d of %d cameras: the connection or the load changed", i,
                       count);
                // Giving up for a newer load or a changed connection is no failure, so the caller
                // gets true and no message is shown.
                return true;
            }
        }
        int index = single >= 0 && group < 0 ? single : i;
        int channelId;
        if (group >= 0) {
            // A group lists camera IDs, so the index is looked up from the ID, the reverse of the
            // other loads. A listed camera that is no longer in the record gets ID 0 and is
            // handled as missing below.
            channelId = qv_config_get_group_camera_at(config, group, i);
            if (qv_config_channel_exists(config, channelId))
                index = qv_config_map_channelId_to_index(config, channelId);
            else
                channelId = 0;
        } else {
            channelId = qv_config_map_index_to_channelId(config, index);
        }
        if (channelId <= 0) {
            // A position without a camera still counts as answered, or the batch would not reach
            // its total. The index -1 keeps it out of the list of missing pictures.
            ReportSingleFrameGrabFailure(-1);
            NetCallbackDone(8);
            continue;
        }
        SetStatusHost(0, "KTRGU00c9");
        auto *request = new (std::nothrow) PictureRequest{this, index, single >= 0 && group < 0, batch, {}};
        if (request == nullptr) {
            AfxMessageBox(qv_app_message("KTRGU0029"));
            return false;
        }
        // The source text is made now because the host may have changed by the time the answer
        // arrives. It is cut to fit its 128 bytes.
        qv_snprintf(request->source, sizeof(request->source), "camera %d of %s", channelId,
                    utf8_host(m_strHost).GetString());
        char page[64];
        qv_snprintf(page, sizeof(page), "%s?camera=%d", "/getImage.xml", channelId);
        // Listed before the send, since the answer may come before the send call returns and would
        // be dropped if its request were not found.
        picture_requests().add(request);
        if (qv_httpd_client_send_xml(client, page, nullptr, 0, nullptr, nullptr, 0, OnImageResponse, request, nullptr,
                                     60000, 0, 0, 0) != QV_OK) {
            // A request that did not start is taken back and deleted here, and the loop ends:
            // cameras further on are not asked for.
            picture_requests().take(request);
            delete request;
            AfxMessageBox(qv_app_message("KTRGU00a4", {qv_arg_text("hostName", m_strHost)}));
            SetStatusCode(0, "KTRGU0082");
            return false;
        }
        ++started;
    }
    return true;
}

// The index remains set after the answer, and StoreInputImage and ReportSingleFrameGrabFailure use
// it to tell a single request from a load.
bool CKelvaraApp::GetRemoteChannelImage(int index) {
    m_nSingleImageIndex = index;
    return GetRemoteImages();
}

// The group ID is reset to -1 by whichever answer, picture or failure, brings the count up to the
// group's size.
bool CKelvaraApp::GetCameraGroupImages(int groupId) {
    m_nImageGroupId = groupId;
    return GetRemoteImages();
}

void CKelvaraApp::OnImageResponse(void *context, QV_HttpdClient_Response *response) {
    auto *request = static_cast<PictureRequest *>(context);
    // Taking the request out of the table decides ownership: if it is no longer listed, the
    // pointer is not followed at all.
    if (request == nullptr || !picture_requests().take(request)) return;
    CKelvaraApp *app = request->app;
    int index = request->index;
    bool single = request->single;
    bool current = request->batch == app->m_nPictureBatch.load();
    // The source text is needed for the decoding below, after the request has been deleted, so it
    // is copied out first.
    char source[sizeof(request->source)];
    memcpy(source, request->source, sizeof(source));
    delete request;
    if (app == nullptr || response == nullptr) return;
    // An answer for a load that has been replaced counts in no batch.
    if (!current) {
        qv_log(QV_LOG_INFO, "Picture of camera index %d arrived after its load", index);
        return;
    }
    QV_Image picture;
    if (qv_image_init_real(&picture, nullptr, 0, nullptr, 1) != QV_OK) QV_ERROR_AT("Failed to make a picture");
    if (response->code != 0) {
        CString text = qv_app_failure_text(response);
        // Codes that are not errors are merely logged and do not count as an answer of the batch.
        if (qv_httpd_client_is_error(response->code)) {
            if (response->httpStatus == 404) {
                // A 404 just clears the status bar and adds nothing to the error list, yet the
                // camera still counts as one without a picture.
                app->SetStatus(0, "");
            } else if (!text.IsEmpty()) {
                app->ReportError(text);
                app->SetStatusCode(0, "KTRGU0082");
            }
            app->ReportSingleFrameGrabFailure(index);
        } else if (!text.IsEmpty()) {
            qv_log(QV_LOG_INFO, "%s", text.GetString());
        }
    } else if (qv_ascii_casecmp(qv_string_get_charptr_or_empty(&response->contentType), "image/jpeg") != 0) {
        // The type is compared without regard to case, and a response without a type compares as
        // empty, so it is refused as well.
        qv_log(QV_LOG_ERROR, "Unexpected image data type: %s for cameraIdx=%d",
               qv_string_get_charptr_or_empty(&response->contentType), index);
        qv_log(QV_LOG_INFO, "Image data not received");
        app->ReportSingleFrameGrabFailure(index);
    } else if (qv_jpeg_read_picture_from_memory(&picture, response->body, response->bodyLength, QV_PICTURE_CAMERA,
                                                source) != QV_OK) {
        // A picture that cannot be decoded is stored nowhere: it counts as a picture that did not come.
        QV_ERROR_AT("Failed to decode the picture of %s", source);
        app->ReportSingleFrameGrabFailure(index);
    } else {
        // Decoded into a record of its own, whose pixels the cache takes over.
        app->SetStatusCode(0, "KTRGU0087");
        app->StoreInputImage(index, &picture);
    }
    // The record holds what the cache let go of, if anything; freed here, off the GUI thread.
    qv_image_finish(&picture);
    // A late answer of a batch must not end a single-picture request asked for meanwhile.
    app->NetCallbackDone(single ? 8 : 10);
}

void CKelvaraApp::StoreInputImage(int index, QV_Image *picture) {
    if (!m_bDlgShown) return;
    int width = qv_image_get_width(picture);
    int height = qv_image_get_height(picture);
    // Each dimension grows on its own and does not shrink here: with a maximum of 640 x 480, a
    // picture of 704 x 240 makes it 704 x 480. The display is resized only when one of them grew.
    if (width > m_nMaxImageWidth || height > m_nMaxImageHeight) {
        if (width > m_nMaxImageWidth) m_nMaxImageWidth = width;
        if (height > m_nMaxImageHeight) m_nMaxImageHeight = height;
        CKelvaraDlg *main = m_pMainDlg.load();
        if (main != nullptr) main->ResizeDisplay(m_nMaxImageWidth, m_nMaxImageHeight);
    }
    if (!EnterVideoAccess()) return;
    m_pageList.Visit<CSettingDlg>([&](CSettingDlg *scene) { scene->StoreInputImage(index, picture); });
    CKelvaraDlg *main = m_pMainDlg.load();
    bool batchEnded = false;
    if (m_nSingleImageIndex >= 0) {
        // A single request has no total to reach, so its one picture completes it and the counters
        // are left alone.
        PostToPage(CSettingDlg::kKind, ID_IMAGE_UPDATE_COMPLETE);
    } else if (m_nImageGroupId >= 0) {
        ++m_nImagesAnswered;
        ++m_nImagesReceived;
        if (m_nImagesAnswered == m_nImageGroupCount) {
            // Cleared before the notice is posted, so that a picture request made in reply to it
            // does not start out as a group load.
            m_nImageGroupId = -1;
            PostToPage(CDlgMultiviewCalibration::kKind, ID_IMAGE_UPDATE_COMPLETE);
            batchEnded = true;
        }
    } else {
        if (!m_bAddDeviceSent && main != nullptr) main->PostMessage(WM_COMMAND, ID_SWITCH_TO_SETTINGS, 0);
        ++m_nImagesAnswered;
        ++m_nImagesReceived;
        // The settings page is released early, once more than half of the channels have a picture:
        // with 16 channels at the 9th, with 5 at the 3rd. Failures help only through the first
        // condition, which waits for all streams to be answered.
        if ((m_nImagesAnswered >= m_nBatchStreams || m_nImagesReceived > m_nBatchSelected / 2) && main != nullptr)
            main->PostMessage(WM_COMMAND, ID_RELEASE_SETTINGS, 0);
        // An exact match rather than "at least", so the memory trim runs for the answer that
        // completes the load and not for later ones.
        batchEnded = m_nImagesAnswered == m_nBatchStreams;
    }
    LeaveVideoAccess();
    // What the batch's decodes left free goes back to the system.
    if (batchEnded) qv_malloc_trim();
}

// The counterpart of StoreInputImage for a picture that did not come: the camera counts as
// answered but not as received, so a load with failures still ends.
void CKelvaraApp::ReportSingleFrameGrabFailure(int index) {
    if (!m_bDlgShown) return;
    if (!EnterVideoAccess()) return;
    if (index >= 0) {
        // The heading is written once, before the first camera of the list; later failures add a
        // line each.
        if (m_strMissingImages.IsEmpty()) m_strMissingImages = qv_app_message("KTRGU009e");
        // A camera from the copied list is shown by name and ID, for example "Gate (ID 12)". An
        // index outside the list, or one without a camera, is shown as "(idx = 3)".
        bool known = index < static_cast<int>(m_batchCameras.size()) && m_batchCameras[index].first > 0;
        if (known)
            m_strMissingImages.AppendFormat("\n  %s (ID %d)", m_batchCameras[index].second.GetString(),
                                            m_batchCameras[index].first);
        else
            m_strMissingImages.AppendFormat("\n  (idx = %d)", index);
    }
    CKelvaraDlg *main = m_pMainDlg.load();
    bool batchEnded = false;
    if (m_nSingleImageIndex >= 0) {
        PostToPage(CSettingDlg::kKind, ID_IMAGE_UPDATE_COMPLETE);
    } else {
        ++m_nImagesAnswered;
        if (m_nImageGroupId >= 0) {
            if (m_nImagesAnswered == m_nImageGroupCount) {
                m_nImageGroupId = -1;
                PostToPage(CDlgMultiviewCalibration::kKind, ID_IMAGE_UPDATE_COMPLETE);
                batchEnded = true;
            }
        } else if (m_nImagesAnswered == m_nBatchStreams) {
            if (main != nullptr) main->PostMessage(WM_COMMAND, ID_RELEASE_SETTINGS, 0);
            batchEnded = true;
        }
    }
    LeaveVideoAccess();
    if (batchEnded) qv_malloc_trim();
}

void CKelvaraApp::StoreMultiInputImages(int firstSlot, int cellCount, int cellMask, QV_Image *picture) {
    if (!m_bDlgShown || !EnterVideoAccess()) return;
    // Counts as one received picture, however many inputs it covers, and not as an answer to a
    // camera request.
    ++m_nImagesReceived;
    m_pageList.Visit<CSettingDlg>(
        [&](CSettingDlg *scene) { scene->StoreMultiInputImages(firstSlot, cellCount, cellMask, picture); });
    LeaveVideoAccess();
}

// ---- tamper picture stream ----

bool CKelvaraApp::StartTamperRequest(const char *path) {
    // Both callers hold m_tamperLock. The new stream's final call needs that lock too, so it
    // cannot clear the handle before it has been stored at the end.
    QV_HttpdClient *client = m_pClient.load();
    if (client == nullptr) return false;
    // The generation rises before the request is sent, so from here on the final call of an older
    // stream no longer matches and leaves the shared state alone.
    auto *stream = new (std::nothrow) TamperStream{this, ++s_tamperGeneration};
    if (stream == nullptr) return false;
    QV_HttpdClient_Request *handle = nullptr;
    m_pTamperStream = nullptr;
    tamper_streams().add(stream);
    if (qv_httpd_client_send_xml(client, path, nullptr, 0, nullptr, nullptr, 1, OnTamperStreamDataCallback, stream,
                                 &handle, kTamperTimeoutMs, kTamperIntervalSecs, kTamperReceiveBuffer, 0) != QV_OK) {
        // No stream was started, so its context is taken back and deleted here; the handle stays
        // null, which lets a later call try again.
        tamper_streams().take(stream);
        delete stream;
        return false;
    }
    m_pTamperStream = handle;
    return true;
}

bool CKelvaraApp::StartTamperImageStream(int camera) {
    if (!IsConnected() || !m_serverInfo.IsCSDSupported()) return false;
    char path[201];
    qv_snprintf(path, sizeof(path), kTamperStreamFormat, camera);
    QV_UniqueLock lock(m_tamperLock);
    // The stream asked for is running (a stream on its way out is asked for again below).
    if (m_pTamperStream.load() != nullptr && m_strTamperStreamUrl == path && !m_bTamperStreamStopping) return true;
    // A stream is ending and no successor has been asked for. The lock is given up for the wait
    // because the stream's final call needs it to clear its state; held, it would make the wait
    // run to its limit.
    if (m_pTamperStream.load() != nullptr && m_bTamperStreamStopping && m_pfnTamperStreamNext.load() == nullptr) {
        lock.unlock();
        WaitForStreamThread();
        lock.lock();
        // Cleared even if the wait ran out. Should the old stream end later, its generation no
        // longer matches once a new request has been made.
        m_pTamperStream = nullptr;
    }
    if (m_pTamperStream.load() == nullptr) {
        m_nTamperStreamCamera = camera;
        m_strTamperStreamUrl = path;
        return StartTamperRequest(path);
    }
    QV_HttpdClient_Request *stream = m_pTamperStream.load();
    bool replaced = qv_httpd_client_request_set_page(stream, path) == QV_OK;
    int streamId = m_nStreamId;
    // The running stream can be retargeted only when it is connected, its ID has arrived and its
    // page could be changed. Otherwise it is closed and opened again.
    if (m_bTamperStreamStarted && streamId >= 0 && replaced) {
        m_strTamperStreamUrl = path;
        m_nTamperStreamCamera = camera;
        char retarget[201];
        qv_snprintf(retarget, sizeof(retarget), kTamperRetargetFormat, camera, streamId);
        QV_HttpdClient *client = m_pClient.load();
        // A true result here means that the retarget request is on its way. If the server refuses
        // it, OnTamperStreamFailure drops the stream ID and may close the stream.
        if (client != nullptr &&
            qv_httpd_client_send_xml(client, retarget, nullptr, 0, nullptr, nullptr, 0, OnTamperStreamFailureCallback,
                                     this, nullptr, kTamperTimeoutMs, kTamperIntervalSecs, kTamperReceiveBuffer,
                                     0) == QV_OK)
            return true;
    }
    qv_log(QV_LOG_INFO, "Disconnecting/reconnecting to change stream from %s to %s", m_strTamperStreamUrl.GetString(),
           path);
    m_strTamperStreamUrl = path;
    m_nTamperStreamCamera = camera;
    // A value other than null says that a successor is wanted; the ending stream's final call
    // starts it with the URL stored above. If camera 5 and then 7 are asked for meanwhile, the URL
    // is simply replaced and only 7 is started.
    m_pfnTamperStreamNext = tamper_stream_next;
    m_nStreamId = -1;
    // A stream already on its way out is not reset a second time.
    if (!m_bTamperStreamStopping) {
        m_bTamperStreamStopping = true;
        qv_httpd_client_request_reset_streaming(stream);
    }
    return true;
}

// Asks the stream to end and returns without waiting. The handle and the stopping mark stay until
// the stream's final call clears them, and WaitForStreamThread is there for callers who need that.
void CKelvaraApp::DisconnectTamper() {
    QV_LockGuard guard(m_tamperLock);
    QV_HttpdClient_Request *stream = m_pTamperStream.load();
    if (stream == nullptr || m_bTamperStreamStopping) return;
    m_bTamperStreamStopping = true;
    m_nStreamId = -1;
    qv_httpd_client_request_reset_streaming(stream);
}

void CKelvaraApp::WaitForStreamThread() {
    // The stream's own thread must not wait here: it would be waiting for a final call that it has
    // to make itself.
    if (m_pTamperStream.load() == nullptr || m_dwStreamThreadId.load() == std::this_thread::get_id()) return;
    // Gives up after 15 seconds. Callers must not hold m_tamperLock, because the final call takes
    // it before clearing what is waited for.
    UiWaitWhile([this] { return m_bTamperStreamStopping.load() && m_pTamperStream.load() != nullptr; }, 15000, 100);
}

void CKelvaraApp::OnTamperStreamDataCallback(void *argument, QV_HttpdClient_Response *response) {
    auto *stream = static_cast<TamperStream *>(argument);
    if (stream == nullptr || response == nullptr) return;
    CKelvaraApp *app = stream->app;
    // Recorded at each call so that WaitForStreamThread can recognise the stream's own thread.
    app->m_dwStreamThreadId = std::this_thread::get_id();
    if (response->code == QV_HTTPD_THREAD_EXITING) {
        // The stream's last call: its handle goes unless a newer stream took its place.
        {
            QV_LockGuard guard(app->m_tamperLock);
            // Only the newest stream may clear the shared state. An older one that ends late would
            // otherwise wipe the handle of the stream that replaced it.
            if (stream->generation == s_tamperGeneration.load()) {
                app->m_bTamperStreamStarted = false;
                app->m_bTamperStreamStopping = false;
                app->m_pTamperStream = nullptr;
                bool replaced = false;
                // Read and cleared in one step, so one wish for a successor starts one stream.
                if (app->m_pfnTamperStreamNext.exchange(nullptr) != nullptr) {
                    replaced = app->StartTamperRequest(app->m_strTamperStreamUrl);
                    if (!replaced)
                        qv_log(QV_LOG_WARNING, "%s",
                               qv_app_message("KTRGU00a2", {qv_arg_text("hostName", utf8_host(app->m_strHost)),
                                                            qv_arg_int("hostPort", app->m_nPort)})
                                   .GetString());
                }
                // Left alone after a successful restart, because the new stream may already have
                // delivered its own ID.
                if (!replaced) app->m_nStreamId = -1;
            }
        }
        // The context is deleted outside the lock and only if it is still listed.
        if (tamper_streams().take(stream)) delete stream;
        return;
    }
    app->OnTamperStreamData(response);
}

// A body is tried as a picture, then as a stream ID, then as a tamper measure, and the first match
// ends the search. Codes and texts of the connection are handled last.
bool CKelvaraApp::OnTamperStreamData(QV_HttpdClient_Response *response) {
    m_dwStreamThreadId = std::this_thread::get_id();
    CString text = qv_app_failure_text(response);
    if (response->code == 0 && response->body != nullptr) {
        bool picture = false;
        // Pictures are not decoded once the stream is stopping, but stream IDs and measures are
        // still read.
        if (!m_bTamperStreamStopping) {
            int camera = -1, scale = 0, type = 0, found = 0;
            QV_Time time;
            qv_time_init(&time);
            if (qv_xml_parse_image(response->body, response->bodyLength, &m_inputImage, &time, &camera, &scale, &type,
                                   &found) != QV_OK)
                QV_ERROR_AT("Failed to read a tamper stream picture");
            else if (found && camera == m_nTamperStreamCamera)
                DrawTamperImage(&m_inputImage);
            // Set for a picture of another camera too. After a retarget such pictures may still
            // arrive: they are not drawn, and they are not tried as another kind of message
            // either.
            picture = found != 0;
        }
        if (!picture) {
            int streamId = -1, isStreamId = 0;
            if (qv_xml_parse_streamid(response->body, response->bodyLength, &streamId, &isStreamId) != QV_OK) {
                QV_ERROR_AT("Failed to read a stream id");
            } else if (isStreamId) {
                // Kept for StartTamperImageStream, which needs it to retarget the stream without a
                // new connection.
                m_nStreamId = streamId;
            } else {
                // The same record is used for each message, so what the last measure left in it is
                // released before the parser fills it again.
                qv_camera_tamper_measure_free_times(&m_tamperMeasure);
                int alarm = 0, found = 0;
                if (qv_xml_parse_tamper_measure(response->body, response->bodyLength, &m_tamperMeasure, &alarm, &found) !=
                    QV_OK)
                    QV_ERROR_AT("Failed to read a tamper measure");
                else if (found && m_tamperMeasure.cameraNum == m_nTamperStreamCamera)
                    ShowTamperMeasure(&m_tamperMeasure);
            }
        }
    }
    // A text counts as an event even when the code is 0; it then reaches the default case, which
    // logs it and returns false.
    if (response->code != 0 || !text.IsEmpty()) return OnTamperStreamEvent(response->code, text);
    return true;
}

bool CKelvaraApp::OnTamperStreamEvent(int result, const char *text) {
    auto warn = [this](const char *message) {
        qv_log_at(QV_LOG_WARNING, __FILE__, __LINE__, "%s",
                  qv_app_message("KTRGU00a3", {qv_arg_text("hostName", utf8_host(m_strHost)),
                                               qv_arg_int("hostPort", m_nPort), qv_arg_text("errorMsg", message)})
                      .GetString());
    };
    switch (result) {
        case QV_HTTPD_THREAD_STARTING: return true;
        case QV_HTTPD_CONNECTED: m_bTamperStreamStarted = true; return true;
        case QV_HTTPD_CONNECTION_LOST:
            // The ID belongs to the connection that was lost, so it must not be used for a
            // retarget. The handle is not cleared here; the stream's final call does that.
            m_nStreamId = -1;
            m_bTamperStreamStarted = false;
            m_bTamperStreamStopping = false;
            qv_log(QV_LOG_WARNING, "%s", text != nullptr ? text : "");
            return false;
        case QV_HTTPD_CONNECT_FAILED:
            m_nStreamId = -1;
            m_bTamperStreamStarted = false;
            m_bTamperStreamStopping = false;
            warn(text);
            return false;
        // Other codes are logged and the stream's flags and ID stay as they are.
        default: warn(text); return false;
    }
}

void CKelvaraApp::OnTamperStreamFailureCallback(void *argument, QV_HttpdClient_Response *response) {
    CKelvaraApp *app = qv_app_of(argument);
    if (app != nullptr && response != nullptr) app->OnTamperStreamFailure(response);
}

void CKelvaraApp::OnTamperStreamFailure(QV_HttpdClient_Response *response) {
    if (response->code == 0) return;
    // Without an ID the next change of camera closes and reopens the stream instead of trying to
    // retarget it again.
    m_nStreamId = -1;
    CString text = qv_app_failure_text(response);
    // A failure without a text leaves the stream running; one with a text is logged and closes it.
    if (text.IsEmpty()) return;
    qv_log(QV_LOG_WARNING, "%s",
           qv_app_message("KTRGU00a3", {qv_arg_text("hostName", utf8_host(m_strHost)), qv_arg_int("hostPort", m_nPort),
                                        qv_arg_text("errorMsg", text)})
               .GetString());
    DisconnectTamper();
}

void CKelvaraApp::DrawTamperImage(QV_Image *picture) {
    if (!IsConnected() || !m_bTamperStreamStarted || !m_bDlgShown) return;
    m_pageList.Visit<CSettingDlg>([&](CSettingDlg *scene) {
        // A page can be in the list without having a window at the moment, and it is then left
        // out.
        if (scene->IsWindow()) scene->DrawTamperImage(picture);
    });
}

void CKelvaraApp::ShowTamperMeasure(QV_CameraTamperMeasure *measure) {
    if (!m_bTamperStreamStarted || !m_bDlgShown) return;
    m_pageList.Visit<CSettingDlg>([&](CSettingDlg *scene) {
        if (scene->IsWindow()) scene->ShowTamperMeasure(measure);
    });
}

// ---- map upload and scene-change alarm reset ----

bool CKelvaraApp::UploadMapFile(const char *path) {
    // The steps run from cheap to costly: read within the size limit, decode as a check, copy into
    // the map folder, send. A failure in one step ends the upload before the next begins.
    QV_HttpdClient *client = m_pClient.load();
    if (client == nullptr || !m_bConnected || path == nullptr) return false;
    if (m_strMapFolder.IsEmpty()) {
        QV_ERROR_AT("Unable to get map directory");
        return false;
    }
    CString name = map_upload_name(path);
    std::string content;
    // The limit is 1024 bytes below 4 MB (4194304 - 4193280), and the file is refused while being
    // read, before any decoding or copying.
    QV_FileReadStatus read = qv_file_read_all(path, false, kMapFileLimit, &content);
    if (read == QV_FILE_READ_OVERSIZED) {
        qv_log(QV_LOG_ERROR, "file %s exceeds 4 MB limit", path);
        AfxMessageBox(qv_app_message("KTRGU00ae", {qv_arg_text("fileName", path)}));
        return false;
    }
    if (read != QV_FILE_READ_DONE) {
        // A missing file gets just the message box; other read errors are logged with the system's
        // reason as well. errno is read here before other calls can change it.
        if (read != QV_FILE_READ_MISSING) {
            char reason[QV_ERROR_TEXT_SIZE];
            qv_log(QV_LOG_ERROR, "Error %s getting info for file %s", qv_get_error_text(errno, reason), path);
        }
        AfxMessageBox(qv_app_message("KTRGU000f", {qv_arg_text("fileName", path)}));
        return false;
    }
    QV_Image check;
    qv_image_init_real(&check, nullptr, 0, nullptr, 1);
    // Decoded merely to see that the file is a readable JPEG; the picture is dropped at once and
    // the bytes are sent as they are in the file.
    bool jpeg = qv_jpeg_read_picture_from_memory(&check, content.data(), static_cast<int>(content.size()),
                                                 QV_PICTURE_MAP, path) == QV_OK;
    qv_image_finish(&check);
    if (!jpeg) {
        qv_log(QV_LOG_ERROR, "Failed to check JPEG image %s", path);
        AfxMessageBox(qv_app_message("KTRGU009f", {qv_arg_text("fileName", path)}));
        return false;
    }
    char destination[QV_FULL_PATH_SIZE];
    qv_path_join(destination, sizeof(destination), m_strMapFolder, name);
    // A file chosen from the map folder itself has the same path as its destination and is not
    // written over itself. Otherwise the folder is made first if needed, and the copy is readable
    // and writable by its owner alone.
    if (strcmp(destination, path) != 0 && (qv_mkdirhier(m_strMapFolder) != QV_OK ||
                                            qv_file_write_all(destination, content.data(), content.size(), 0600) != 0)) {
        qv_log(QV_LOG_ERROR, "Error copying map file to %s", destination);
        AfxMessageBox(qv_app_message("KTRGU0008", {qv_arg_text("fileName", destination)}));
        return false;
    }
    char *body = nullptr;
    int length = 0;
    char *boundary = nullptr;
    if (qv_xml_format_addmap(path, name, &body, &length, &boundary) != QV_OK) {
        AfxMessageBox(qv_app_message("KTRGU00ad", {qv_arg_text("fileName", path)}));
        return false;
    }
    PaintedSend send{client, "/addMap.xml", body, length, QV_XML_ADDMAP_CONTENT_TYPE, boundary, 30000, nullptr, QV_OK};
    QV_Status status = send_while_painting(&send);
    QV_HttpdClient_Response *response = send.response;
    // Can be freed here because send_while_painting returns only after the worker has finished
    // with both.
    qv_free(body);
    qv_free(boundary);
    bool uploaded = false;
    if (status != QV_OK || response == nullptr) {
        // No answer came, so there is no server text to show and the error field stays empty.
        AfxMessageBox(qv_app_message("KTRGU00ac", {qv_arg_text("fileName", path), qv_arg_text("hostName", m_strHost),
                                                   qv_arg_text("errMsg", "")}));
        SetStatusCode(0, "KTRGU0082");
    } else if (response->code != 0 || qv_string_get_length(&response->message) > 0) {
        // A message in the answer counts as a refusal even when the code is 0, so success needs
        // both a code of 0 and an empty message.
        AfxMessageBox(qv_app_message("KTRGU00ac", {qv_arg_text("fileName", path), qv_arg_text("hostName", m_strHost),
                                                   qv_arg_text("errMsg", qv_app_failure_text(response))}));
        SetStatusCode(0, "KTRGU0082");
    } else {
        AfxMessageBox(qv_app_message("KTRGU00af"));
        uploaded = true;
    }
    qv_httpd_client_response_free(&response);
    return uploaded;
}

bool CKelvaraApp::ResetSceneChangedAlarm(int index) {
    QV_HttpdClient *client = m_pClient.load();
    if (client == nullptr || !m_bConnected || m_pConfig == nullptr) return false;
    // The page takes a camera ID while callers give an index; an index without a camera returns
    // false and sends nothing.
    int channelId = qv_config_map_index_to_channelId(m_pConfig, index);
    if (channelId < 1) return false;
    char page[80];
    qv_snprintf(page, sizeof(page), "%s?camera=%d", "/resetSceneChangedAlarm.xml", channelId);
    // There is no body: the camera in the page address is the whole request.
    PaintedSend send{client, page, nullptr, 0, nullptr, nullptr, 30000, nullptr, QV_OK};
    QV_Status status = send_while_painting(&send);
    QV_HttpdClient_Response *response = send.response;
    bool reset = false;
    if (status != QV_OK || response == nullptr) {
        AfxMessageBox(qv_app_message("KTRGU00a4", {qv_arg_text("hostName", m_strHost)}));
        SetStatusCode(0, "KTRGU0082");
    } else if (response->code != 0 || qv_string_get_length(&response->message) > 0) {
        CString camera;
        qv_utf_make_mbcs(camera, qv_config_get_camera_name(m_pConfig, channelId));
        AfxMessageBox(qv_app_message("KTRGU0225", {qv_arg_text("camName", camera), qv_arg_text("hostName", m_strHost),
                                                   qv_arg_text("errMsg", qv_app_failure_text(response))}));
        SetStatusCode(0, "KTRGU0082");
    } else {
        reset = true;
    }
    // Freed last because the failure text above is still read from it.
    qv_httpd_client_response_free(&response);
    return reset;
}
