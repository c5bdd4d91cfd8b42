// A combo box whose list opens with the Down arrow key.
#include "scene/MouseComboBox.h"

#include "scene/SceneExceptions.h"

void CMouseComboBox::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (!UI_CHECK_GUI_THREAD()) return;
    qv_scene_guard("CMouseComboBox::OnKeyDown", [&] {
        if (key == VK_DOWN && !GetDroppedState()) ShowDropDown(TRUE);
    });
    CComboBox::OnKeyDown(key, repeat, flags);
}
