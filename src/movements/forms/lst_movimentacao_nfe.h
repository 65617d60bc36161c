#pragma once
// TlstMovimentacaoNFe: the stock window of one direction (TipoListaMovimentacao "E" entries, "S" exits) over the
// data module's zqMovimentacao, narrowed by period, document kind, status and nature of operation. Its record
// form is TfmdMovimentacaoNFe; "Adicionar" on the NFVC kind opens the NFVC entry form instead. Rows are coloured
// by status, and the list is read again whenever it comes back to the front.
#include "database/forms/lst_base.h"
#include "movements/movimentacao_nfe.h"

class QComboBox;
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

  void FormCreate() override;
  void FormShow() override;
  void FormActivate() override;
  void FormClose() override;
  void BtnAddClick() override;
  void BtnDeleteClick() override;
  // The filter of the five controls, run on every change of any of them.
  void cbTipoChange();
  void BtnLocalizarClick();
  // What the five controls hold.
  movimentacao_nfe::TFiltroLista Filtro() const;

 private:
  void Colorir(int recNo, QColor& texto, QColor& fundo);
  bool fFiltroAtivo = false;
};
