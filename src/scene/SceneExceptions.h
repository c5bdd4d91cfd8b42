#pragma once
// Exceptions of the scene editor's drawing code, the common-message numbers they carry, and the
// guard every paint, mouse, key and timer handler of the scene editor runs its body in.

#include <exception>
#include <new>
#include <string>

#include "runtime/ErrorHandler.h"
#include "runtime/QVGuiMessages.h"

// Common messages of the drawing code, the bitmaps and the tooltips.
enum QV_SceneCommonMessage : int {
    QV_CM_INVALID_DC = 93,           // "Invalid device context"
    QV_CM_INVALID_POINT_COUNT = 94,  // "Invalid number of points"
    QV_CM_PEN_FAILED = 95,           // "Pen could not be created"
    QV_CM_BRUSH_FAILED = 96,         // "Brush could not be created"
    QV_CM_INVALID_POINT = 97,        // "Invalid selected point"
    QV_CM_BITMAP_FILE = 102,         // "Bitmap file does not exist or could not be opened"
    QV_CM_BITMAP_HANDLE = 103,       // "Bitmap handle is invalid"
    QV_CM_BAD_PARAMETERS = 105,      // "The function parameters are invalid"
    QV_CM_NO_WINDOW = 108,           // "Window does not exist"
    QV_CM_EMPTY_BITMAP = 112,        // "Empty bitmap file"
    QV_CM_INVALID_BITMAP = 113,      // "Invalid bitmap file"
    QV_CM_NO_COMPRESSION = 114,      // "Unable to compress this DIB"
    QV_CM_DRIVER_COMPRESSION = 115,  // "Driver can't do compression"
    QV_CM_READ_ERROR = 116,          // "read error 1"
    QV_CM_WRITE_ERROR = 117,         // "write error"
};

namespace nsException {

// One message text; thrown by value, caught by reference.
class CExceptionEx : public std::exception {
public:
    explicit CExceptionEx(const char *message) : message_(message != nullptr ? message : "") {}
    // The text of a common message.
    explicit CExceptionEx(QV_SceneCommonMessage message) : CExceptionEx(qv_get_gui_common_message(message, 0)) {}
    const char *GetMessage() const { return message_.c_str(); }
    const char *what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

}  // namespace nsException

namespace nsDrawException {
class CDrawException : public nsException::CExceptionEx {
public:
    using CExceptionEx::CExceptionEx;
};
}  // namespace nsDrawException

namespace nsWndBitmapException {
class CWndBitmapException : public nsException::CExceptionEx {
public:
    using CExceptionEx::CExceptionEx;
};
}  // namespace nsWndBitmapException

// Runs a handler's body. A drawing failure (or memory running out) ends the body with one ERROR
// line naming the handler; answers whether the body ran to its end.
template <class Body>
bool qv_scene_guard(const char *handler, Body &&body) {
    try {
        body();
        return true;
    } catch (const nsException::CExceptionEx &e) {
        qv_log(QV_LOG_ERROR, "%s: %s", handler, e.GetMessage());
    } catch (const std::bad_alloc &) {
        qv_log(QV_LOG_ERROR, "%s: out of memory", handler);
    }
    return false;
}
