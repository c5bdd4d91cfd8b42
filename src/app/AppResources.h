#pragma once
// The program's own pictures, drawn through the window layer: the main icon (128) and the logo of the
// about box (251, of type "PNG").

#include "ui/Ui.h"

inline constexpr UINT IDR_LOGO = 251;

// A picture of the program: its id and type, its size and how it is drawn.
struct CAppPicture {
    UINT id;
    const char *type;
    int width;
    int height;
    void (*draw)(CDC &dc, int width, int height);
};

// The picture of that type and id, or null.
const CAppPicture *qv_app_find_picture(const char *type, UINT id);
// Registers icon 128 with the window layer (GUI thread; once, later calls do nothing).
void qv_app_register_resources();
