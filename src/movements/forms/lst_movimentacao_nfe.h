#pragma once
// TlstMovimentacaoNFe: the stock window of one direction (TipoListaMovimentacao "E" entries, "S" exits) over the
// data module's zqMovimentacao, narrowed by period, document kind, status and nature of operation. Its record
// form is TfmdMovimentacaoNFe; "Adicionar" on the NFVC kind opens the NFVC entry form instead. Rows are coloured
// by status, and the list is read again whenever it comes back to the front. Its buttons act on the current row:
// emitting, cancelling, correcting and printing the note through the NF-e emitter, copying its key, converting a
// sale into an NF-e, duplicating an NF-e, importing TXT notes and printing the packing list.
#include "database/forms/lst_base.h"
#include "movements/movimentacao_nfe.h"

class QComboBox;
class QPushButton;
class TDateEditEx;

class TlstMovimentacaoNFe : public TlstBase {
  Q_OBJECT

 public:
  TlstMovimentacaoNFe();

  TDateEditEx* dtpInicio;
  TDateEditEx* dtpFim;
  QComboBox* cbTipo;
  QComboBox* cbSituacao;
  QComboBox* cbNatop;
  QPushButton* btnNFe;
  QPushButton* BitBtn2;
  QPushButton* BitBtn4;
  QPushButton* btnImpCCE;
  QPushButton* btnSituacaoServico;
  QPushButton* BitBtn3;
  QPushButton* btnConverterEmNFe;
  QPushButton* cxbDuplicarNFe;
  QPushButton* btnImportarTxt;
  QPushButton* btnRomaneio;

  void FormCreate() override;
  void FormShow() override;
  void FormActivate() override;
  void FormClose() override;
  void BtnAddClick() override;
  void BtnDeleteClick() override;
  // The filter of the five controls, run on every change of any of them.
  void cbTipoChange();
  void BtnLocalizarClick();
  // "DANFE": the note of the row printed through the emitter of its kind.
  void BtnPrintClick() override;
  // "Gerar NFe": the issue run on the row, without printing; every path ends with a commit.
  void btnNFeClick();
  // "Cancelar NFe": the time limits, then the cancel window; a cancellation releases the referenced notes.
  void BitBtn2Click();
  // "Carta Correção": the correction-letter window, NF-e only.
  void BitBtn4Click();
  // "CCE": the note's correction letter printed.
  void btnImpCCEClick();
  void btnSituacaoServicoClick();
  // "Copiar Chave": the row's key to the clipboard.
  void BitBtn3Click();
  // "Conv. em NFe": a "VB" sale becomes an NF-e being assembled, committed.
  void btnConverterEmNFeClick();
  // "Duplicar NFe": a copy in "M", optionally in the other direction; any failure rolls the copy back.
  void cxbDuplicarNFeClick();
  void btnImportarTxtClick();
  void btnRomaneioClick();
  // What the five controls hold.
  movimentacao_nfe::TFiltroLista Filtro() const;

 private:
  void Colorir(int recNo, QColor& texto, QColor& fundo);
  bool fFiltroAtivo = false;
  bool fFiltroPendente = false;  // changed while the record form was open, applied when it closes
  // The record form is open: it works on the shared current row, which re-running the query would move.
  bool FichaAberta() const;
};
