#pragma once
// What the card payment dialogs share: the caption by card kind, the OK/Cancel row and Enter/Esc.
#include <QString>
#include <functional>
#include <string>

#include "database/tef_service.h"
#include "platform/rtl/currency.h"

class QBoxLayout;
class QDialog;
class QKeyEvent;
class QLabel;
class QVBoxLayout;
class QPushButton;
class QWidget;

// "Tipo de Operação - Cartão Crédito" (Débito, Voucher, Private Label), a blank and the amount in reais.
std::string TituloOperacao(TTipoTransacao tipo, Currency valor);

// Appends a right-aligned "OK" and "Cancelar" row (no auto-default: Enter goes through the dialog).
void AdicionarBotoes(QWidget* dialogo, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancelar);

// The frame of a SiTef window: modal, the size given, a 19 px font, and a column layout whose first row is the
// centred, word-wrapped title label.
QVBoxLayout* PrepararJanelaSiTef(QDialog* dialogo, int largura, int altura, QLabel*& titulo);

// The SiTef windows' row: "&Confirmar" (left to the caller), "Cancelar" ending with IDCANCEL and "&Voltar"
// ending with IDRETRY, right-aligned, none auto-default.
void AdicionarBotoesSiTef(QDialog* dialogo, QBoxLayout* layout, QPushButton*& confirmar, QPushButton*& cancelar,
                          QPushButton*& voltar);

// Enter runs ok, Esc cancelar; false for any other key.
bool TeclaOkCancelar(const QKeyEvent* evento, const std::function<void()>& ok,
                     const std::function<void()>& cancelar);
