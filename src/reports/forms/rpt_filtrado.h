#pragma once
// TrptFiltrado: the frame of the management reports, a fixed-size MDI child with a filter panel over "Imprimir"
// and "Cancelar". It holds the report query zqMestre and its base statement SQLBase; Enter prints, Esc closes.
// The base print action opens the query, refuses an empty result and previews the layout that the report builds.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "database/forms/form_support.h"
#include "platform/db/query_dataset.h"
#include "platform/report/report.h"
#include "reports/relatorio_filtrado.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TComboBoxEx2;
class TDateEditEx;

class TrptFiltrado : public form_support::TFormBase {
  Q_OBJECT

 public:
  // A report of that caption whose query starts from the base statement, on the data module's connection.
  explicit TrptFiltrado(const std::string& caption = "Relatório", const std::string& sqlBase = "",
                        QWidget* parent = nullptr);
  ~TrptFiltrado() override;

  QWidget* PanelForm;
  QGridLayout* lgFiltros;
  QWidget* PanelBottom;
  QPushButton* BtnPrint;
  QPushButton* BtnCancel;
  db::TQueryDataSet& zqMestre() { return *fMestre; }
  const std::string& SQLBase() const { return fSQLBase; }

  // Opens zqMestre from SQLBase, shows "Não existe dados para exibir." for no row, otherwise previews the
  // layout; any error comes back as "Erro ao Imprimir Relatório <caption>." + CR + its text.
  virtual void BtnPrintClick();
  void BtnCancelClick();

 protected:
  // BtnCancel disabled while it lives, enabled again on every way out.
  class TSemCancelar {
   public:
    explicit TSemCancelar(TrptFiltrado& form);
    ~TSemCancelar();
    TSemCancelar(const TSemCancelar&) = delete;
    TSemCancelar& operator=(const TSemCancelar&) = delete;

   private:
    QPushButton* fBotao;
  };
  // The statement the base print action opens; the base one is SQLBase as it stands.
  virtual relatorios::TComandoRelatorio ComandoRelatorio();
  // The layout over the opened query; the base one lists the query's columns.
  virtual std::unique_ptr<report::TReport> MontarRelatorio();
  // The empty-result message when the dataset holds no row; true then.
  static bool SemDados(db::TQueryDataSet& ds);
  // Titles the layout with the caption and shows it in the preview.
  void Visualizar(report::TReport& relatorio);
  // Sizes the window around the filter panel and fixes that size; the reports call it once their filters
  // are in place.
  void FixarTamanho();
  // The "Período" row of the filters ("De " and " a " editors) at that grid row.
  void NovoPeriodo(int linha, TDateEditEx*& inicio, TDateEditEx*& fim);
  // A labelled fixed-list combo at that grid row.
  TComboBoxEx2* NovaLista(int linha, const char* nome, const char* rotulo, const std::vector<std::string>& itens);
  // A labelled read-only edit holding a choice (initially texto) and its "..." button, at that grid row.
  QLineEdit* NovaEscolha(int linha, const char* nome, const char* rotulo, const char* texto, QToolButton*& botao);
  // A filter label on the panel that names that field (its buddy).
  QLabel* Rotulo(const char* texto, QWidget* campo);
  // The first and last day of the current month.
  static TDateTime InicioDoMes();
  static TDateTime FimDoMes();

  void FormActivate() override {}
  bool FormKeyDown(QKeyEvent& key, QWidget* focado) override;

 private:
  std::unique_ptr<db::TQueryDataSet> fMestre;
  std::string fSQLBase;
};
