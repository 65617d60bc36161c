#pragma once
// TfchNaturezaOperacao: the record form of one nature of operation (table nat_op) on the data module's zqNatOp.
// Beside the observation, the list "Campos" holds the tags the note forms replace; a double click puts the
// chosen tag where the caret was when the observation was last left.
#include <QString>

#include "database/forms/fch_base.h"

class QListWidget;
class TDBMemoEx;
class TDBRadioGroupEx;

class TfchNaturezaOperacao : public TfchBase {
  Q_OBJECT

 public:
  TfchNaturezaOperacao();

  TDBEditEx* edtDescricao;
  TDBRadioGroupEx* rgTipo;
  TDBRadioGroupEx* rgAlteraProduto;
  TDBRadioGroupEx* rgTransferencia;
  TDBMemoEx* dbmTexto;
  QListWidget* lbCampos;

  // Where a tag goes: the line and the position in that line, both from 0.
  int Linha = 0;
  int Coluna = 0;

  // The text with the tag put at that line and position (cut to the line's end); into an empty text the tag
  // alone; at the end of the text when the line no longer exists.
  static QString InserirTag(const QString& texto, int linha, int coluna, const QString& tag);

  void FormCreate() override;
  // The keyboard starts in the first field.
  void FormShow() override;
  void dbmTextoExit();
  void lbCamposDblClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
