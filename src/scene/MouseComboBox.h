#pragma once
// A combo box whose list opens with the Down arrow key.

#include "ui/Ui.h"

class CMouseComboBox : public CComboBox {
public:
    CMouseComboBox() = default;
    ~CMouseComboBox() override = default;

protected:
    // Down opens a closed list; every key then gets the combo's own handling (in an open list Down
    // moves the highlight).
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
};
