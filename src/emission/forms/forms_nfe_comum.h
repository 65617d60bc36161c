#pragma once
// What the NF-e windows of this folder share: the data module they work on and their plain buttons.
class QPushButton;
class QWidget;
class TDM1;

namespace nfeforms {

// DM1; raises when the data module was not created.
TDM1& DataModule();
// A button that never becomes the dialog's default.
QPushButton* Botao(const char* texto, QWidget* parent);

}  // namespace nfeforms
