#pragma once
// TrptTotalPorCST "Relatório de total por CST": the items of effective movements of a period totalled by stored
// ICMS code, with each code's documents ("Detalhe Notas") and each document's products ("Detalhe Itens").
#include <memory>
#include <string>

#include "reports/forms/rpt_filtrado.h"

class QCheckBox;

class TrptTotalPorCST : public TrptFiltrado {
  Q_OBJECT

 public:
  explicit TrptTotalPorCST(QWidget* parent = nullptr);
  ~TrptTotalPorCST() override;

  TComboBoxEx2* cbOperacao;
  TComboBoxEx2* cbCST;
  TDateEditEx* dtpInicio;
  TDateEditEx* dtpFim;
  QCheckBox* cbDetalheNotas;
  QCheckBox* cbDetalheItens;
  const std::string& SQLBaseNotas() const { return fSQLBaseNotas; }
  const std::string& SQLBaseItens() const { return fSQLBaseItens; }

  // Checking the items checks the notes; unchecking the notes unchecks the items.
  void cbDetalheItensClick();
  void cbDetalheNotasClick();
  void BtnPrintClick() override;

 protected:
  void FormShow() override;

 private:
  std::unique_ptr<db::TQueryDataSet> fNotas;
  std::unique_ptr<db::TQueryDataSet> fItens;
  std::string fSQLBaseNotas;
  std::string fSQLBaseItens;
};
