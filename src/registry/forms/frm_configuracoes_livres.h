#pragma once
// TfrmConfiguracoesLivres ("Configurações"): the company-wide options of configuracoes that need no support
// code (sale, stock turnover, NF-e emission, the sender mailbox, the delivery platforms) and the external DANFE
// program of the machine settings file. Everything is read at creation; "Salvar" checks, writes, commits once
// and closes. The settings and their rules are configuracoes_livres's; the window only binds them.
#include <map>
#include <string>

#include "database/forms/form_support.h"
#include "registry/configuracoes_livres.h"

class QCheckBox;
class QFormLayout;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TComboBoxEx2;
class TEditEx;

class TfrmConfiguracoesLivres : public form_support::TFormBase {
  Q_OBJECT

 public:
  explicit TfrmConfiguracoesLivres(QWidget* parent = nullptr);

  // The control of a setting of configuracoes_livres::Configuracoes() by its key (a QCheckBox, a TSpinEditEx or
  // a TEditEx); nullptr for those without one.
  QWidget* Controle(const std::string& chave) const;
  // The certificate chooser of the serial button; the emitter's when not set.
  void SetEscolhaCertificado(configuracoes_livres::TEscolhaCertificado escolha) { fEscolha = std::move(escolha); }

  // The pages, the footer and the frame exist from the constructor; the controls from the load at creation.
  QTabWidget* pgcConfiguracoes = nullptr;
  QWidget *tsGeral = nullptr, *tsNFe = nullptr, *tsEstoque = nullptr, *tsEmail = nullptr, *tsDeliveryWeb = nullptr;
  TComboBoxEx2 *cbTipoEmissao = nullptr, *cbNatOpEnt = nullptr, *cbNatOpSai = nullptr;
  QTabWidget* pgcCertificado = nullptr;
  QCheckBox* cbUsarUniDANFE = nullptr;
  TEditEx *edtCaminhoUniDANFE = nullptr, *edtEspecie = nullptr, *edtMarca = nullptr;
  QPlainTextEdit* memInfCplNFe = nullptr;
  QPushButton *btnPastaSchemas = nullptr, *btnCertificado = nullptr, *btnUniNFe = nullptr, *btnUniDANFE = nullptr,
              *btnNumeroSerie = nullptr;
  QPushButton *BtnOk = nullptr, *BtnCancel = nullptr;

  // Loads everything and builds the controls; a setting that cannot be read (a secret of another installation's
  // key) is raised and leaves only Cancelar.
  void FormCreate() override;
  bool FormKeyDown(QKeyEvent& key, QWidget* focado) override;
  void BtnOkClick();
  void BtnCancelClick();
  void btnPastaSchemasClick();
  void btnCertificadoClick();
  void btnUniNFeClick();
  void btnUniDANFEClick();
  void btnNumeroSerieClick();
  // The enabling rules that follow the check boxes.
  void AtualizarEstados();

 private:
  // The parts built at creation from what was loaded: the certificate's tabs, a control per setting (in the
  // settings' order, the certificate's tabs placed on the NF-e page), the external DANFE program, "Estoque", and
  // the handlers of the path buttons.
  void MontarCertificado();
  void MontarConfiguracoes();
  // The setting's control as a row of f; nullptr for the emission type, which is kept apart.
  QWidget* NovoControle(const configuracoes_livres::TConfigLivre& l, QWidget* pagina, QFormLayout& f);
  void MontarUniDANFE();
  void MontarAbaEstoque();
  void LigarEventos();
  // The values of the controls over those loaded.
  configuracoes_livres::TConfiguracoesLivres Lidos() const;
  std::string Caption() const;

  std::map<std::string, QWidget*> fControles;
  configuracoes_livres::TConfiguracoesLivres fCarregados;
  configuracoes_livres::TEscolhaCertificado fEscolha;
};
